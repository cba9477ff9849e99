#pragma once
// Running a tool with the installing user's ordinary rights rather than the
// administrator's, for tools that read what the user can write.

#include <windows.h>

#include "platform/win_handles.h"

// A primary token of this process's user with ordinary rights: the
// Administrators group for deny only, no privilege but bypassing traverse
// checking, medium integrity where the system has integrity levels, and a
// default access list for what it makes that allows the user and SYSTEM.
// Null on failure, the system's error kept.
UniqueHandle MakeOrdinaryUserToken();

// CreateProcessA with such a token; the other arguments as CreateProcessA
// takes them (no application name, no creation flags, no environment or
// folder of its own). FALSE with the system's error when either fails.
BOOL CreateProcessWithOrdinaryRights(char* commandLine, BOOL inheritHandles, STARTUPINFOA* startup,
                                     PROCESS_INFORMATION* process);

// Lets this process's user read and run what the folder holds, so that a
// tool started with ordinary rights can load from it; write access is not
// given. FALSE with the system's error on failure.
BOOL AllowUserToReadFolder(const wchar_t* folder);
