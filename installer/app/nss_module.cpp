#include <windows.h>

#include "installer/app/firefox_root_cert.h"
#include "platform/system_library.h"
#include "platform/win_handles.h"

namespace {

// NSS's own entry points; SECStatus is 0 for success.
using SecStatus = int;
using NssInitializeFn = SecStatus(__cdecl*)(const char* configDir, const char* certPrefix,
                                            const char* keyPrefix, const char* secmodName,
                                            unsigned int flags);
using NssShutdownFn = SecStatus(__cdecl*)();
using AddModuleFn = SecStatus(__cdecl*)(const char* name, const char* library, unsigned long mechanisms,
                                        unsigned long ciphers);
using DeleteModuleFn = SecStatus(__cdecl*)(const char* name, int* type);
using FindModuleFn = void*(__cdecl*)(const char* name);
using DestroyModuleFn = void(__cdecl*)(void* module);

constexpr DWORD kPathCapacity = 260;

template <typename Fn>
bool Resolve(HMODULE library, const char* name, Fn& out) {
    out = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
    return out != nullptr;
}

ResultCode LastError() {
    const DWORD error = ::GetLastError();
    return error ? error : RC_GENERAL_FAILURE;
}

}  // namespace

ResultCode RunNssModuleCommand(const wchar_t* nssFolder, const wchar_t* nssLibrary, const char* configFolder,
                               const char* moduleName, const char* moduleLibrary, int operation,
                               BOOL* found) {
    if (!nssFolder || !nssLibrary || !configFolder || !moduleName || !moduleLibrary) return RC_INVALID_ARG;
    wchar_t saved[kPathCapacity] = {};
    const DWORD savedLength = ::GetCurrentDirectoryW(kPathCapacity, saved);
    if (savedLength == 0 || savedLength >= kPathCapacity) return LastError();
    // The library's own dependencies load from its folder.
    if (!::SetCurrentDirectoryW(nssFolder)) return LastError();
    const auto restoreFolder = [&saved] { ::SetCurrentDirectoryW(saved); };
    ScopeExit<decltype(restoreFolder)> restore(restoreFolder);

    // By its path, its own dependencies beside it: the process's library
    // search leaves out the current folder.
    UniqueModule library(LoadLibraryWithItsFolder(nssLibrary));
    if (!library) return LastError();
    NssInitializeFn initialize = nullptr;
    NssShutdownFn shutdown = nullptr;
    AddModuleFn addModule = nullptr;
    DeleteModuleFn deleteModule = nullptr;
    FindModuleFn findModule = nullptr;
    if (!Resolve(library.get(), "NSS_Initialize", initialize) ||
        !Resolve(library.get(), "NSS_Shutdown", shutdown) ||
        !Resolve(library.get(), "SECMOD_AddNewModule", addModule) ||
        !Resolve(library.get(), "SECMOD_DeleteModule", deleteModule) ||
        !Resolve(library.get(), "SECMOD_FindModule", findModule)) {
        return LastError();
    }
    DestroyModuleFn destroyModule = nullptr;
    Resolve(library.get(), "SECMOD_DestroyModule", destroyModule);

    const SecStatus initialized = initialize(configFolder, "", "", "secmod.db", 0);
    if (initialized != 0) return static_cast<ResultCode>(initialized);
    ResultCode result = RC_SUCCESS;
    if (operation == 1) {
        result = static_cast<ResultCode>(addModule(moduleName, moduleLibrary, 0, 0));
    } else if (operation == 2) {
        int type = 0;
        result = static_cast<ResultCode>(deleteModule(moduleName, &type));
    } else if (!found) {
        result = RC_INVALID_ARG;
    } else {
        void* module = findModule(moduleName);
        *found = module ? TRUE : FALSE;
        if (module && destroyModule) destroyModule(module);
    }
    shutdown();
    return result;
}
