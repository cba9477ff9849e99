#pragma once
// Named mutexes. Names are placed by BuildMutexName: in the library's private
// object namespace, or under "Global" before Windows Vista, where the system
// lacks the namespace, or when global is non-zero. Created mutexes are open to
// everyone and carry the low integrity label. Handles are not inheritable and
// belong to the caller. The plain forms pass global = 0.

#include <windows.h>

#include <cstdint>

#include "platform/result_codes.h"

// A mutex not owned by the caller; a null or empty name makes an unnamed one.
// *created_new is 1 unless it already existed. RC_INVALID_ARG for a null out or
// created_new; a named mutex whose name or security cannot be built gives that
// error and no handle, never an unnamed mutex.
ResultCode CreateNamedMutexEx(int global, const char* name, int* created_new, HANDLE* out);
ResultCode CreateNamedMutex(const char* name, HANDLE* out);

// Opens an existing mutex for waiting. RC_INVALID_ARG for a null or empty name
// or a null out; RC_OPEN_FAILED (and *out null) when it cannot be opened.
ResultCode OpenNamedMutexEx(int global, const char* name, HANDLE* out);
ResultCode OpenNamedMutex(const char* name, HANDLE* out);

// 0 when acquired, also from an owner that ended without releasing it;
// RC_TIMEOUT; RC_WAIT_FAILED; RC_INVALID_ARG for null.
ResultCode LockNamedMutex(HANDLE h, uint32_t ms);
// 0 or the system's error; RC_INVALID_ARG for null.
ResultCode UnlockNamedMutex(HANDLE h);
ResultCode CloseNamedMutex(HANDLE h);
