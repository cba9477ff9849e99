#include "platform/named_mutex.h"

#include "platform/last_error.h"
#include "platform/object_names.h"
#include "platform/object_security.h"

namespace {

constexpr size_t kMutexNameBytes = 260;

}  // namespace

ResultCode CreateNamedMutexEx(int global, const char* name, int* created_new, HANDLE* out) {
    if (!out || !created_new) return RC_INVALID_ARG;
    *out = nullptr;
    const bool named = IsObjectNamed(name);
    OpenSecurity security;
    char fullName[kMutexNameBytes] = {};
    if (named) {
        // An unnamed stand-in would switch the single-instance lock off.
        if (!security.ok()) return LastErrorOr();
        RETURN_IF_FAILED(BuildMutexName(global, name, fullName, sizeof fullName));
    }
    SECURITY_ATTRIBUTES attributes = security.Attributes(FALSE);
    HANDLE mutex = CreateMutexA(security.ok() ? &attributes : nullptr, FALSE, named ? fullName : nullptr);
    const DWORD error = GetLastError();
    *created_new = error != ERROR_ALREADY_EXISTS ? 1 : 0;
    if (!mutex) return LastErrorOr();
    SetLowIntegrityLabel(mutex);
    *out = mutex;
    return RC_SUCCESS;
}

ResultCode CreateNamedMutex(const char* name, HANDLE* out) {
    int createdNew = 0;
    return CreateNamedMutexEx(0, name, &createdNew, out);
}

ResultCode OpenNamedMutexEx(int global, const char* name, HANDLE* out) {
    if (!IsObjectNamed(name) || !out) return RC_INVALID_ARG;
    *out = nullptr;
    char fullName[kMutexNameBytes] = {};
    RETURN_IF_FAILED(BuildMutexName(global, name, fullName, sizeof fullName));
    *out = OpenMutexA(SYNCHRONIZE, FALSE, fullName);
    return *out ? RC_SUCCESS : RC_OPEN_FAILED;
}

ResultCode OpenNamedMutex(const char* name, HANDLE* out) {
    return OpenNamedMutexEx(0, name, out);
}

ResultCode LockNamedMutex(HANDLE h, uint32_t ms) {
    if (!h) return RC_INVALID_ARG;
    switch (WaitForSingleObject(h, ms)) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:  // the holder ended without releasing it; the mutex is ours now
            return RC_SUCCESS;
        case WAIT_TIMEOUT:
            return RC_TIMEOUT;
        default:
            return RC_WAIT_FAILED;
    }
}

ResultCode UnlockNamedMutex(HANDLE h) {
    if (!h) return RC_INVALID_ARG;
    return ReleaseMutex(h) ? RC_SUCCESS : LastErrorOr();
}

ResultCode CloseNamedMutex(HANDLE h) {
    if (!h) return RC_INVALID_ARG;
    return CloseHandle(h) ? RC_SUCCESS : LastErrorOr();
}
