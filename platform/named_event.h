#pragma once
// Named manual-reset events. Names are placed by BuildEventName: in the
// library's private object namespace, or under "Global" before Windows Vista,
// where the system lacks the namespace, or when global is non-zero. Created
// events are open to everyone and carry the low integrity label. The plain
// forms pass global = 0. Handles belong to the caller.

#include <windows.h>

#include <cstdint>

#include "platform/result_codes.h"

// A manual-reset event, not signalled, inheritable handle; a null or empty
// name makes an unnamed one. *created_new is 1 unless it already existed.
// RC_INVALID_ARG for a null out or created_new; a named event whose name or
// security cannot be built gives that error and no handle.
ResultCode CreateNamedEventEx(int global, const char* name, uint32_t* created_new, HANDLE* out);
ResultCode CreateNamedEvent(const char* name, HANDLE* out);

// Opens an existing event for wait and set/reset, inheritable handle.
// RC_INVALID_ARG for a null or empty name or a null out; the system's error
// when it does not exist.
ResultCode OpenNamedEventEx(int global, const char* name, HANDLE* out);
ResultCode OpenNamedEvent(const char* name, HANDLE* out);

ResultCode CloseEventHandle(HANDLE h);

// 0 when signalled, RC_TIMEOUT, or the system's last error.
ResultCode WaitForEvent(HANDLE h, uint32_t ms);
// wait_all 1: 0 when all are signalled. Otherwise 0 when one is, and *index
// (when given) receives its position. RC_TIMEOUT, or the system's last error.
ResultCode WaitForEvents(const HANDLE* handles, uint32_t count, int wait_all, uint32_t ms, uint32_t* index);

ResultCode SignalEvent(HANDLE h);
ResultCode ClearEvent(HANDLE h);
