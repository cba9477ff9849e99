#include "platform/system_library.h"

#include <process.h>

#include <string>

namespace {

constexpr wchar_t kCrypt32[] = L"crypt32.dll";
constexpr wchar_t kVersion[] = L"version.dll";
// Not in the headers of the oldest systems this builds for.
constexpr DWORD kSearchSystem32 = 0x00000800;    // LOAD_LIBRARY_SEARCH_SYSTEM32
constexpr DWORD kSearchDllLoadDir = 0x00000100;  // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
using SetDllDirectoryFn = BOOL(WINAPI*)(LPCWSTR);

// Set once the search is restricted: the search flags of LoadLibraryExW
// exist exactly where SetDefaultDllDirectories does.
bool g_searchFlags = false;

template <typename Fn>
Fn Kernel32Function(const char* name) {
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    return kernel32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(kernel32, name))) : nullptr;
}

// Resolves the function on first use and keeps it; a race only resolves it twice.
template <typename Fn>
Fn SystemFunction(Fn& cached, const wchar_t* library, const char* name) {
    if (!cached) {
        const HMODULE module = LoadSystemLibrary(library);
        if (module) cached = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
    return cached;
}

template <typename Fn, typename Result, typename... Args>
Result Call(Fn& cached, const wchar_t* library, const char* name, Result failure, Args... args) {
    const Fn fn = SystemFunction(cached, library, name);
    if (!fn) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return failure;
    }
    return fn(args...);
}

}  // namespace

HMODULE LoadSystemLibrary(const wchar_t* name) {
    if (!name || !*name) return nullptr;
    wchar_t folder[MAX_PATH];
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    const std::wstring path = std::wstring(folder) + L"\\" + name;
    // Already loaded from there: the loader hands out the same module.
    return LoadLibraryWithItsFolder(path.c_str());
}

SystemLibraryPreload::SystemLibraryPreload(const wchar_t* name) {
    if (!name || !*name) return;
    thread_ =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Load, const_cast<wchar_t*>(name), 0, nullptr));
}

SystemLibraryPreload::~SystemLibraryPreload() {
    if (!thread_) return;
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
}

unsigned __stdcall SystemLibraryPreload::Load(void* name) {
    // Nothing may leave the thread; the first use loads the library anyway.
    try {
        LoadSystemLibrary(static_cast<const wchar_t*>(name));
    } catch (...) {
    }
    return 0;
}

int RestrictLibrarySearchToSystem() {
    const auto setDefault = Kernel32Function<SetDefaultDllDirectoriesFn>("SetDefaultDllDirectories");
    if (setDefault && setDefault(kSearchSystem32)) {
        g_searchFlags = true;
        return 1;
    }
    if (const auto setDllDirectory = Kernel32Function<SetDllDirectoryFn>("SetDllDirectoryW")) {
        setDllDirectory(L"");
    }
    return 0;
}

HMODULE LoadLibraryWithItsFolder(const wchar_t* path) {
    if (!path || !*path) return nullptr;
    return LoadLibraryExW(
        path, nullptr, g_searchFlags ? kSearchDllLoadDir | kSearchSystem32 : LOAD_WITH_ALTERED_SEARCH_PATH);
}

namespace sys {

HCERTSTORE CertOpenStore(LPCSTR provider, DWORD encoding, HCRYPTPROV_LEGACY cryptProv, DWORD flags,
                         const void* para) {
    static decltype(&::CertOpenStore) fn;
    return Call(fn, kCrypt32, "CertOpenStore", HCERTSTORE(nullptr), provider, encoding, cryptProv, flags,
                para);
}

BOOL CertCloseStore(HCERTSTORE store, DWORD flags) {
    static decltype(&::CertCloseStore) fn;
    return Call(fn, kCrypt32, "CertCloseStore", FALSE, store, flags);
}

BOOL CertControlStore(HCERTSTORE store, DWORD flags, DWORD control, const void* para) {
    static decltype(&::CertControlStore) fn;
    return Call(fn, kCrypt32, "CertControlStore", FALSE, store, flags, control, para);
}

BOOL CertAddCertificateContextToStore(HCERTSTORE store, PCCERT_CONTEXT context, DWORD disposition,
                                      PCCERT_CONTEXT* added) {
    static decltype(&::CertAddCertificateContextToStore) fn;
    return Call(fn, kCrypt32, "CertAddCertificateContextToStore", FALSE, store, context, disposition, added);
}

BOOL CertDeleteCertificateFromStore(PCCERT_CONTEXT context) {
    static decltype(&::CertDeleteCertificateFromStore) fn;
    return Call(fn, kCrypt32, "CertDeleteCertificateFromStore", FALSE, context);
}

PCCERT_CONTEXT CertCreateCertificateContext(DWORD encoding, const BYTE* encoded, DWORD size) {
    static decltype(&::CertCreateCertificateContext) fn;
    return Call(fn, kCrypt32, "CertCreateCertificateContext", PCCERT_CONTEXT(nullptr), encoding, encoded,
                size);
}

PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context) {
    static decltype(&::CertDuplicateCertificateContext) fn;
    return Call(fn, kCrypt32, "CertDuplicateCertificateContext", PCCERT_CONTEXT(nullptr), context);
}

PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous) {
    static decltype(&::CertEnumCertificatesInStore) fn;
    return Call(fn, kCrypt32, "CertEnumCertificatesInStore", PCCERT_CONTEXT(nullptr), store, previous);
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT context) {
    static decltype(&::CertFreeCertificateContext) fn;
    return Call(fn, kCrypt32, "CertFreeCertificateContext", FALSE, context);
}

BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD property, void* data, DWORD* size) {
    static decltype(&::CertGetCertificateContextProperty) fn;
    return Call(fn, kCrypt32, "CertGetCertificateContextProperty", FALSE, context, property, data, size);
}

BOOL CertSetCertificateContextProperty(PCCERT_CONTEXT context, DWORD property, DWORD flags,
                                       const void* data) {
    static decltype(&::CertSetCertificateContextProperty) fn;
    return Call(fn, kCrypt32, "CertSetCertificateContextProperty", FALSE, context, property, flags, data);
}

BOOL CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT context, DWORD flags, void* reserved,
                                       HCRYPTPROV_OR_NCRYPT_KEY_HANDLE* key, DWORD* keySpec,
                                       BOOL* callerFree) {
    static decltype(&::CryptAcquireCertificatePrivateKey) fn;
    return Call(fn, kCrypt32, "CryptAcquireCertificatePrivateKey", FALSE, context, flags, reserved, key,
                keySpec, callerFree);
}

DWORD GetFileVersionInfoSizeW(const wchar_t* path, DWORD* handle) {
    static decltype(&::GetFileVersionInfoSizeW) fn;
    return Call(fn, kVersion, "GetFileVersionInfoSizeW", DWORD(0), path, handle);
}

DWORD GetFileVersionInfoSizeA(const char* path, DWORD* handle) {
    static decltype(&::GetFileVersionInfoSizeA) fn;
    return Call(fn, kVersion, "GetFileVersionInfoSizeA", DWORD(0), path, handle);
}

BOOL GetFileVersionInfoW(const wchar_t* path, DWORD handle, DWORD size, void* data) {
    static decltype(&::GetFileVersionInfoW) fn;
    return Call(fn, kVersion, "GetFileVersionInfoW", FALSE, path, handle, size, data);
}

BOOL GetFileVersionInfoA(const char* path, DWORD handle, DWORD size, void* data) {
    static decltype(&::GetFileVersionInfoA) fn;
    return Call(fn, kVersion, "GetFileVersionInfoA", FALSE, path, handle, size, data);
}

BOOL VerQueryValueW(const void* block, const wchar_t* subBlock, void** buffer, UINT* length) {
    static decltype(&::VerQueryValueW) fn;
    return Call(fn, kVersion, "VerQueryValueW", FALSE, block, subBlock, buffer, length);
}

}  // namespace sys
