#include "platform/named_event.h"

#include "platform/last_error.h"
#include "platform/object_names.h"
#include "platform/object_security.h"

namespace {

constexpr size_t kEventNameBytes = 256;

}  // namespace

ResultCode CreateNamedEventEx(int global, const char* name, uint32_t* created_new, HANDLE* out) {
    if (!out || !created_new) return RC_INVALID_ARG;
    *out = nullptr;
    const bool named = IsObjectNamed(name);
    OpenSecurity security;
    char fullName[kEventNameBytes] = {};
    if (named) {
        // A named event without its name or its access list would not be the
        // one other processes meet.
        if (!security.ok()) return LastErrorOr();
        RETURN_IF_FAILED(BuildEventName(global, name, fullName, sizeof fullName));
    }
    SECURITY_ATTRIBUTES attributes = security.Attributes(TRUE);
    HANDLE event =
        CreateEventA(security.ok() ? &attributes : nullptr, TRUE, FALSE, named ? fullName : nullptr);
    const DWORD error = GetLastError();
    *created_new = error != ERROR_ALREADY_EXISTS ? 1 : 0;
    if (!event) return LastErrorOr();
    if (named) SetLowIntegrityLabel(event);
    *out = event;
    return RC_SUCCESS;
}

ResultCode CreateNamedEvent(const char* name, HANDLE* out) {
    uint32_t createdNew = 0;
    return CreateNamedEventEx(0, name, &createdNew, out);
}

ResultCode OpenNamedEventEx(int global, const char* name, HANDLE* out) {
    if (!IsObjectNamed(name) || !out) return RC_INVALID_ARG;
    *out = nullptr;
    char fullName[kEventNameBytes] = {};
    RETURN_IF_FAILED(BuildEventName(global, name, fullName, sizeof fullName));
    *out = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, TRUE, fullName);
    return *out ? RC_SUCCESS : LastErrorOr();
}

ResultCode OpenNamedEvent(const char* name, HANDLE* out) {
    return OpenNamedEventEx(0, name, out);
}

ResultCode CloseEventHandle(HANDLE h) {
    return CloseHandle(h) ? RC_SUCCESS : LastErrorOr();
}

ResultCode WaitForEvent(HANDLE h, uint32_t ms) {
    const DWORD r = WaitForSingleObject(h, ms);
    if (r == WAIT_OBJECT_0) return RC_SUCCESS;
    if (r == WAIT_TIMEOUT) return RC_TIMEOUT;
    return LastErrorOr();
}

ResultCode WaitForEvents(const HANDLE* handles, uint32_t count, int wait_all, uint32_t ms, uint32_t* index) {
    if (!handles || count == 0) return RC_INVALID_ARG;
    const DWORD r = WaitForMultipleObjects(count, handles, wait_all == 1, ms);
    if (r == WAIT_TIMEOUT) return RC_TIMEOUT;
    if (r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + count) {
        if (wait_all != 1 && index) *index = r - WAIT_OBJECT_0;
        return RC_SUCCESS;
    }
    return LastErrorOr();
}

ResultCode SignalEvent(HANDLE h) {
    return SetEvent(h) ? RC_SUCCESS : LastErrorOr();
}

ResultCode ClearEvent(HANDLE h) {
    return ResetEvent(h) ? RC_SUCCESS : LastErrorOr();
}
