#include "platform/security_attributes.h"

#include "platform/bytes.h"

namespace {

struct SidFree {
    PSID sid = nullptr;
    ~SidFree() {
        if (sid) FreeSid(sid);
    }
};

void FreeDescriptorDacl(SECURITY_DESCRIPTOR* sd) {
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) && present && dacl) {
        HeapFree(GetProcessHeap(), 0, dacl);
    }
}

}  // namespace

DWORD InitAuthenticatedUsersDescriptor(SECURITY_DESCRIPTOR* sd) {
    if (!sd) return ERROR_INVALID_PARAMETER;
    if (!InitializeSecurityDescriptor(sd, SECURITY_DESCRIPTOR_REVISION)) return GetLastError();
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    SidFree users;
    if (!AllocateAndInitializeSid(&ntAuthority, 1, SECURITY_AUTHENTICATED_USER_RID, 0, 0, 0, 0, 0, 0, 0,
                                  &users.sid)) {
        return GetLastError();
    }
    const DWORD aclSize = GetLengthSid(users.sid) + 16;
    auto* acl = static_cast<PACL>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, aclSize));
    if (!acl) return ERROR_NOT_ENOUGH_MEMORY;
    if (!InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, users.sid) ||
        !SetSecurityDescriptorDacl(sd, TRUE, acl, FALSE)) {
        const DWORD error = GetLastError();
        HeapFree(GetProcessHeap(), 0, acl);
        return error;
    }
    return 0;
}

SECURITY_ATTRIBUTES* MakeOpenSecurityAttributes(SECURITY_ATTRIBUTES* attrs) {
    if (!attrs) return nullptr;
    FillBytes(attrs, 0, sizeof *attrs);
    void* block = nullptr;
    if (AllocateBytes(&block, nullptr, sizeof(SECURITY_DESCRIPTOR)) != RC_SUCCESS) return nullptr;
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(block);
    // The Authenticated Users descriptor proves the system builds descriptors;
    // what the object gets is a descriptor without an access list.
    if (InitAuthenticatedUsersDescriptor(sd) != 0) {
        FreeBytes(&block);
        return nullptr;
    }
    FreeDescriptorDacl(sd);
    if (!InitializeSecurityDescriptor(sd, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(sd, TRUE, nullptr, FALSE)) {
        FreeBytes(&block);
        return nullptr;
    }
    attrs->nLength = sizeof(SECURITY_ATTRIBUTES);
    attrs->lpSecurityDescriptor = sd;
    attrs->bInheritHandle = TRUE;
    return attrs;
}
