#pragma once
// Which processes use a file, as the Restart Manager of Windows Vista and
// later tells it: it sees every process, 64-bit ones too, which a 32-bit
// module snapshot cannot list.

#include <windows.h>
#include <restartmanager.h>

#include <span>
#include <string>
#include <vector>

#include "platform/result_codes.h"

// The Restart Manager's functions, looked up at run time in rstrtmgr.dll of
// the system folder.
struct RestartManagerFunctions {
    DWORD(WINAPI* startSession)(DWORD* session, DWORD flags, WCHAR* key);
    DWORD(WINAPI* registerResources)
    (DWORD session, UINT fileCount, LPCWSTR* files, UINT processCount, RM_UNIQUE_PROCESS* processes,
     UINT serviceCount, LPCWSTR* services);
    DWORD(WINAPI* getList)
    (DWORD session, UINT* needed, UINT* count, RM_PROCESS_INFO* processes, LPDWORD rebootReasons);
    DWORD(WINAPI* endSession)(DWORD session);
};

// Adds to processIds the ids of the processes that use any of the files. 0;
// ERROR_PROC_NOT_FOUND when the system has no Restart Manager; else the
// Restart Manager's error.
ResultCode FindFileUsers(std::span<const std::wstring> files, std::vector<DWORD>& processIds);

// The paths under which the system folders would hold the named file: the
// system folder as this process sees it and, on 64-bit Windows, the native
// one ("Sysnative"). Only paths of existing files; none for a name that
// holds a folder part.
std::vector<std::wstring> SystemFolderCandidates(const std::wstring& fileName);

// Tests put stand-ins here; null restores the system's functions. The
// product never calls it.
void SetRestartManagerFunctionsForTesting(const RestartManagerFunctions* functions);
