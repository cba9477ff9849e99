#include "installer/engine/administrator.h"

#include <aclapi.h>

#include <vector>

#include "platform/owned.h"
#include "platform/win_handles.h"

namespace {

void FreeSidNoResult(PSID sid) {
    ::FreeSid(sid);
}
using UniqueSid = Owned<PointerTraits<PSID, FreeSidNoResult>>;

// The access check of a token against a descriptor that grants the
// Administrators group, and only it, the access asked for.
BOOL TokenIsAdministrator(HANDLE token) {
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    UniqueSid admins;
    if (!::AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                                    0, 0, 0, 0, 0, admins.put())) {
        return FALSE;
    }
    constexpr DWORD kAccessRead = 1;
    constexpr DWORD kAccessWrite = 2;
    const DWORD aclSize = ::GetLengthSid(admins.get()) + 16;
    std::vector<BYTE> aclBytes(aclSize);
    auto* acl = reinterpret_cast<PACL>(aclBytes.data());
    SECURITY_DESCRIPTOR descriptor;
    if (!::InitializeAcl(acl, aclSize, ACL_REVISION2) ||
        !::AddAccessAllowedAce(acl, ACL_REVISION2, kAccessRead | kAccessWrite, admins.get()) ||
        !::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorOwner(&descriptor, admins.get(), FALSE) ||
        !::SetSecurityDescriptorGroup(&descriptor, admins.get(), FALSE) ||
        !::IsValidSecurityDescriptor(&descriptor)) {
        return FALSE;
    }
    GENERIC_MAPPING mapping = {kAccessRead, kAccessWrite, 0, kAccessRead | kAccessWrite};
    // Room for one privilege, which is all such a check can report.
    alignas(PRIVILEGE_SET) BYTE privileges[20] = {};
    DWORD privilegesSize = sizeof(privileges);
    DWORD granted = 0;
    BOOL status = FALSE;
    if (!::AccessCheck(&descriptor, token, kAccessRead, &mapping,
                       reinterpret_cast<PPRIVILEGE_SET>(privileges), &privilegesSize, &granted, &status)) {
        return FALSE;
    }
    return status;
}

}  // namespace

BOOL IsAdministrator() {
    if (!::ImpersonateSelf(SecurityImpersonation)) return FALSE;
    UniqueHandle token;
    BOOL opened = ::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.put());
    if (!opened && ::GetLastError() == ERROR_NO_TOKEN) {
        opened = ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put());
    }
    const BOOL answer = opened ? TokenIsAdministrator(token.get()) : FALSE;
    // The impersonation ends on every way out; a thread left impersonating
    // would run the rest of the program under the copied token.
    if (!::RevertToSelf()) return FALSE;
    return answer;
}
