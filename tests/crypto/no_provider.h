#pragma once
// A system without CryptoAPI providers, within one test: the program's
// import of CryptAcquireContextW answers "no provider" while an object of
// this type lives, and the global random pool is unseeded again, so that it
// polls and earns nothing. Afterwards the pool polls the real providers.

#include <windows.h>

#include <cstring>

#include "crypto/rand_pool.h"

class NoCryptoProviders {
  public:
    NoCryptoProviders() {
        slot_ = FindImport("advapi32.dll", "CryptAcquireContextW");
        if (slot_) Swap(reinterpret_cast<void*>(&Refuse));
        Unseed();
    }
    ~NoCryptoProviders() {
        if (slot_) Swap(original_);
        Unseed();
    }
    NoCryptoProviders(const NoCryptoProviders&) = delete;
    NoCryptoProviders& operator=(const NoCryptoProviders&) = delete;

    bool active() const { return slot_ != nullptr; }

  private:
    static BOOL WINAPI Refuse(HCRYPTPROV*, LPCWSTR, LPCWSTR, DWORD, DWORD) {
        SetLastError(static_cast<DWORD>(NTE_PROV_TYPE_NOT_DEF));
        return FALSE;
    }

    static void Unseed() {
        RandPool* pool = GetGlobalRandPool();
        if (!pool || !CRYPTO_THREAD_write_lock(pool->lock)) return;
        pool->seeded = 0;
        pool->entropy = 0;
        CRYPTO_THREAD_unlock(pool->lock);
    }

    // The import address table slot of a function in the program's image.
    static void** FindImport(const char* library, const char* function) {
        auto* base = reinterpret_cast<uint8_t*>(GetModuleHandleW(nullptr));
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (!imports.VirtualAddress) return nullptr;
        for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name;
             ++d) {
            if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), library) != 0) continue;
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
                auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                    return reinterpret_cast<void**>(&slots->u1.Function);
            }
        }
        return nullptr;
    }

    void Swap(void* replacement) {
        DWORD old = 0;
        VirtualProtect(slot_, sizeof(void*), PAGE_READWRITE, &old);
        if (!original_) original_ = *slot_;
        *slot_ = replacement;
        VirtualProtect(slot_, sizeof(void*), old, &old);
    }

    void** slot_ = nullptr;
    void* original_ = nullptr;
};
