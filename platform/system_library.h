#pragma once
// Libraries that not every Windows takes from its system folder whatever the
// program's folder holds. The executable imports none of them: it loads each
// at run time from the system folder by its full path, so that a file of the
// same name beside it (a download folder, a temporary folder) is never run.

#include <windows.h>
#include <wincrypt.h>

// The library of that file name (L"crypt32.dll") in the system folder, loaded
// on first use and kept for the life of the process; null when it is missing.
HMODULE LoadSystemLibrary(const wchar_t* name);

// Loads the library of that file name from the system folder, as
// LoadSystemLibrary does, on a thread of its own, so that its first use later
// does not wait for it and the libraries it needs. The library stays loaded,
// as LoadSystemLibrary keeps it; the end of this object waits for the thread.
// Nothing when the name is null or no thread can be started.
class SystemLibraryPreload {
  public:
    explicit SystemLibraryPreload(const wchar_t* name);
    ~SystemLibraryPreload();
    SystemLibraryPreload(const SystemLibraryPreload&) = delete;
    SystemLibraryPreload& operator=(const SystemLibraryPreload&) = delete;

  private:
    static unsigned __stdcall Load(void* name);
    HANDLE thread_ = nullptr;
};

// Called first thing in the process: libraries that the system loads on
// demand later come from the system folder only (SetDefaultDllDirectories
// with LOAD_LIBRARY_SEARCH_SYSTEM32), or, where the system lacks that, at
// least never from the current folder (SetDllDirectoryW with ""). Each is
// resolved at run time. Returns 1 when the first took effect.
int RestrictLibrarySearchToSystem();

// Loads a library given by its full path with its dependencies taken from its
// own folder and then the system folder, never the current one.
HMODULE LoadLibraryWithItsFolder(const wchar_t* path);

// The functions of those libraries that the installer calls. Each behaves as
// the system's function of that name; where the library or the function is
// missing it fails as that function fails (null, FALSE or 0) with the last
// error ERROR_PROC_NOT_FOUND.
namespace sys {

// crypt32
HCERTSTORE CertOpenStore(LPCSTR provider, DWORD encoding, HCRYPTPROV_LEGACY cryptProv, DWORD flags,
                         const void* para);
BOOL CertCloseStore(HCERTSTORE store, DWORD flags);
BOOL CertControlStore(HCERTSTORE store, DWORD flags, DWORD control, const void* para);
BOOL CertAddCertificateContextToStore(HCERTSTORE store, PCCERT_CONTEXT context, DWORD disposition,
                                      PCCERT_CONTEXT* added);
BOOL CertDeleteCertificateFromStore(PCCERT_CONTEXT context);
PCCERT_CONTEXT CertCreateCertificateContext(DWORD encoding, const BYTE* encoded, DWORD size);
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context);
PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous);
BOOL CertFreeCertificateContext(PCCERT_CONTEXT context);
BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD property, void* data, DWORD* size);
BOOL CertSetCertificateContextProperty(PCCERT_CONTEXT context, DWORD property, DWORD flags, const void* data);
BOOL CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT context, DWORD flags, void* reserved,
                                       HCRYPTPROV_OR_NCRYPT_KEY_HANDLE* key, DWORD* keySpec,
                                       BOOL* callerFree);

// version
DWORD GetFileVersionInfoSizeW(const wchar_t* path, DWORD* handle);
DWORD GetFileVersionInfoSizeA(const char* path, DWORD* handle);
BOOL GetFileVersionInfoW(const wchar_t* path, DWORD handle, DWORD size, void* data);
BOOL GetFileVersionInfoA(const char* path, DWORD handle, DWORD size, void* data);
BOOL VerQueryValueW(const void* block, const wchar_t* subBlock, void** buffer, UINT* length);

}  // namespace sys
