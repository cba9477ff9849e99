#pragma once
// Puts the COM stand-ins of standin_com.dll in place of the system's servers
// for the trusted-zone and task-scheduler classes while an object of this
// type lives, and puts the system's registration back afterwards. Suites that
// run at the same time take turns through a named mutex.

#include <windows.h>
#include <shlwapi.h>

#include <string>
#include <vector>

class StandInRegistration {
  public:
    StandInRegistration() {
        lock_ = ::CreateMutexW(nullptr, FALSE, L"Global\\TqStandInRegistration");
        if (lock_) ::WaitForSingleObject(lock_, INFINITE);
        const std::wstring dll = Folder() + L"support\\standin_com.dll";
        for (const wchar_t* clsid : kClasses) {
            const std::wstring key = std::wstring(L"CLSID\\") + clsid + L"\\InprocServer32";
            Saved saved{key, ReadDefault(key)};
            saved_.push_back(saved);
            WriteDefault(key, dll);
        }
        ::SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\TqStandIns");
    }
    ~StandInRegistration() {
        for (const Saved& saved : saved_)
            WriteDefault(saved.key, saved.value);
        if (lock_) {
            ::ReleaseMutex(lock_);
            ::CloseHandle(lock_);
        }
    }
    StandInRegistration(const StandInRegistration&) = delete;
    StandInRegistration& operator=(const StandInRegistration&) = delete;

    // The test program's folder with its trailing backslash.
    static std::wstring Folder() {
        wchar_t path[MAX_PATH] = {};
        ::GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring folder(path);
        return folder.substr(0, folder.find_last_of(L'\\') + 1);
    }

    // A value the stand-ins left under their trace key (0 when absent).
    static DWORD Trace(const wchar_t* subKey, const wchar_t* name) {
        std::wstring key = L"Software\\TqStandIns";
        if (subKey) key.append(L"\\").append(subKey);
        DWORD value = 0;
        DWORD size = sizeof(value);
        if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
            ERROR_SUCCESS) {
            return 0;
        }
        return value;
    }

  private:
    struct Saved {
        std::wstring key;
        std::wstring value;
    };
    static constexpr const wchar_t* kClasses[] = {
        L"{7B8A2D94-0AC9-11D1-896C-00C04FB6BFC4}",  // Internet security manager
        L"{7B8A2D95-0AC9-11D1-896C-00C04FB6BFC4}",  // Internet zone manager
        L"{148BD52A-A2AB-11CE-B11F-00AA00530503}",  // task scheduler
    };
    static std::wstring ReadDefault(const std::wstring& key) {
        wchar_t value[MAX_PATH] = {};
        DWORD size = sizeof(value);
        ::RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size);
        return value;
    }
    static void WriteDefault(const std::wstring& key, const std::wstring& value) {
        HKEY handle = nullptr;
        if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                              nullptr) != ERROR_SUCCESS) {
            return;
        }
        ::RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(handle);
    }
    HANDLE lock_ = nullptr;
    std::vector<Saved> saved_;
};
