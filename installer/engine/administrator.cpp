#include "installer/engine/administrator.h"

#include <vector>

#include "installer/engine/folder_security.h"
#include "platform/win_handles.h"

namespace {

// Ends the thread's impersonation when the test is done, whatever its outcome.
class SelfImpersonation {
  public:
    SelfImpersonation() : active_(ImpersonateSelf(SecurityImpersonation) != FALSE) {}
    ~SelfImpersonation() {
        if (active_) RevertToSelf();
    }
    SelfImpersonation(const SelfImpersonation&) = delete;
    SelfImpersonation& operator=(const SelfImpersonation&) = delete;

    bool active() const { return active_; }
    // RevertToSelf's own answer; afterwards the destructor has nothing to do.
    bool End() {
        active_ = false;
        return RevertToSelf() != FALSE;
    }

  private:
    bool active_;
};

// An access check of the token against a descriptor that grants only the
// Administrators group the access asked for.
bool TokenPassesAdministratorCheck(HANDLE token, PSID administrators, BOOL* granted) {
    constexpr DWORD kAccessRead = 1;
    constexpr DWORD kAccessWrite = 2;
    const PSID sids[] = {administrators};
    const UniqueHeapAcl acl = BuildAllowingAcl(sids, kAccessRead | kAccessWrite, 0);
    if (!acl) return false;
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, acl.get(), FALSE) ||
        !SetSecurityDescriptorOwner(&descriptor, administrators, FALSE) ||
        !SetSecurityDescriptorGroup(&descriptor, administrators, FALSE) ||
        !IsValidSecurityDescriptor(&descriptor)) {
        return false;
    }
    GENERIC_MAPPING mapping = {kAccessRead, kAccessWrite, 0, kAccessRead | kAccessWrite};
    BYTE privileges[20] = {};
    DWORD privilegesLength = sizeof privileges;
    DWORD grantedAccess = 0;
    return AccessCheck(&descriptor, token, kAccessRead, &mapping,
                       reinterpret_cast<PPRIVILEGE_SET>(privileges), &privilegesLength, &grantedAccess,
                       granted) != FALSE;
}

}  // namespace

BOOL IsAdministrator() {
    SelfImpersonation impersonation;
    if (!impersonation.active()) return FALSE;
    HANDLE rawToken = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &rawToken)) {
        if (GetLastError() != ERROR_NO_TOKEN ||
            !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) {
            return FALSE;
        }
    }
    const UniqueHandle token(rawToken);
    const UniqueSid administrators = MakeNtSid(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 2);
    if (!administrators) return FALSE;
    BOOL granted = FALSE;
    if (!TokenPassesAdministratorCheck(token.get(), administrators.get(), &granted)) return FALSE;
    if (!impersonation.End()) return FALSE;
    return granted ? TRUE : FALSE;
}
