#pragma once
// The installer's operations on processes: starting a program through the
// shell, ending the processes of a program file or one process by id,
// registering COM servers, a privilege, a process's window and the WOW64 test.

#include <windows.h>

#include "platform/result_codes.h"

// Starts file's default action through the shell with the parameters (null or
// empty: none), hidden or shown normally, and waits up to waitMs milliseconds
// (0: no wait; INFINITE). 0 once started, else ShellExecuteEx's error.
ResultCode LaunchProgram(const wchar_t* file, const wchar_t* parameters, int hidden, DWORD waitMs);
ResultCode LaunchProgramA(const char* file, const char* parameters, int hidden, DWORD waitMs);

// Ends every process running the program: a full path matches only processes
// started from exactly that file, a bare file name every process of that name.
// This process is never ended. 0 also when nothing matched.
ResultCode KillProcessByName(const wchar_t* name);
ResultCode KillProcessByNameA(const char* name);

// Asks the process's window to close, then terminates it; after ten attempts
// (about a second) hands it to the system's taskkill. TRUE when it ended or
// taskkill was started, FALSE when it could not be opened or taskkill not run.
BOOL KillProcessById(DWORD pid);

// Registers or unregisters a COM server: a program (.exe) with /regserver or
// /unregserver, a library with the system's regsvr32 of the given bitness.
// 0 when the registration program succeeded or still runs after 5 seconds;
// RC_GENERAL_FAILURE when it ended with a non-zero exit code; the system error
// when it could not be started; RC_INVALID_ARG for an empty path.
ResultCode RegisterComServer(const wchar_t* path, int key64);
ResultCode UnregisterComServer(const wchar_t* path, int key64);
ResultCode RegisterComServerA(const char* path, int key64);
ResultCode UnregisterComServerA(const char* path, int key64);
// The common core (reg 1 register, 0 unregister). TRUE when the program was
// started and did not fail within 5 seconds; otherwise FALSE with the reason
// in the thread's last error. A 64-bit library on 32-bit Windows is FALSE.
BOOL RunRegsvr32(const wchar_t* path, int key64, int reg);

// Enables (or disables) a privilege of this process. TRUE when adjusted and held.
BOOL EnablePrivilege(const wchar_t* name, BOOL enable);

// The first top-level window, in Z order, of the process, or null.
HWND FindProcessMainWindow(DWORD pid);

// TRUE when this process is a 32-bit process on 64-bit Windows.
BOOL IsWow64ProcessSafe();
