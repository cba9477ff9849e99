#pragma once
// The thread's last system error as a result code.

#include <windows.h>

#include "platform/result_codes.h"

// The last error, or fallback when the system left none, so that a failure
// never reads as success.
inline ResultCode LastErrorOr(ResultCode fallback = RC_GENERAL_FAILURE) {
    const DWORD error = GetLastError();
    return error != 0 ? error : fallback;
}
