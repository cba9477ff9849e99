#include "installer/engine/folder_security.h"

#include <vector>

UniqueSid MakeNtSid(DWORD subAuthority0, DWORD subAuthority1, BYTE count) {
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID sid = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, count, subAuthority0, subAuthority1, 0, 0, 0, 0, 0, 0,
                                  &sid)) {
        return UniqueSid();
    }
    return UniqueSid(sid);
}

UniqueHeapAcl BuildAllowingAcl(std::span<const PSID> sids, DWORD access, BYTE aceFlags) {
    DWORD size = sizeof(ACL);
    for (PSID sid : sids) {
        if (!sid || !IsValidSid(sid)) return UniqueHeapAcl();
        size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
    }
    UniqueHeapAcl acl(static_cast<PACL>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size)));
    if (!acl || !InitializeAcl(acl.get(), size, ACL_REVISION)) return UniqueHeapAcl();
    for (PSID sid : sids) {
        if (!AddAccessAllowedAceEx(acl.get(), ACL_REVISION, aceFlags, access, sid)) return UniqueHeapAcl();
    }
    return acl;
}

AdminOnlyFolderSecurity::AdminOnlyFolderSecurity()
    : administrators_(MakeNtSid(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 2)),
      system_(MakeNtSid(SECURITY_LOCAL_SYSTEM_RID, 0, 1)) {
    if (!administrators_ || !system_) return;
    const PSID sids[] = {administrators_.get(), system_.get()};
    acl_ = BuildAllowingAcl(sids, FILE_ALL_ACCESS, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    if (!acl_ || !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl_.get(), FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        return;
    }
    attributes_ = {sizeof attributes_, &descriptor_, FALSE};
    valid_ = true;
}

ResultCode CreateAdminOnlyFolder(const wchar_t* path) {
    if (!path || !*path) return RC_INVALID_ARG;
    AdminOnlyFolderSecurity security;
    if (!security.attributes()) return RC_NO_MEMORY;
    if (!CreateDirectoryW(path, security.attributes())) return GetLastError();
    return RC_SUCCESS;
}
