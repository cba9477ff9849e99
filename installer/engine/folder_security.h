#pragma once
// Access lists for what the installer creates.

#include <windows.h>

#include <span>

#include "platform/owned.h"
#include "platform/result_codes.h"

namespace detail {
inline void FreeProcessHeapBlock(PACL acl) {
    ::HeapFree(::GetProcessHeap(), 0, acl);
}
inline void FreeSidBlock(PSID sid) {
    ::FreeSid(sid);
}
}  // namespace detail

using UniqueHeapAcl = Owned<PointerTraits<PACL, detail::FreeProcessHeapBlock>>;
using UniqueSid = Owned<PointerTraits<PSID, detail::FreeSidBlock>>;

// A well-known SID under the NT authority (one or two sub-authorities).
UniqueSid MakeNtSid(DWORD subAuthority0, DWORD subAuthority1, BYTE count);

// A new DACL on the process heap that allows each SID the access mask, with
// the ACE flags given; null on failure.
UniqueHeapAcl BuildAllowingAcl(std::span<const PSID> sids, DWORD access, BYTE aceFlags);

// The security of a folder that nobody but Administrators and SYSTEM may use:
// full access for the two, nothing inherited from the parent, everything made
// inside covered.
class AdminOnlyFolderSecurity {
  public:
    AdminOnlyFolderSecurity();
    AdminOnlyFolderSecurity(const AdminOnlyFolderSecurity&) = delete;
    AdminOnlyFolderSecurity& operator=(const AdminOnlyFolderSecurity&) = delete;

    // Null when the descriptor could not be built.
    SECURITY_ATTRIBUTES* attributes() { return valid_ ? &attributes_ : nullptr; }
    PSECURITY_DESCRIPTOR descriptor() { return valid_ ? &descriptor_ : nullptr; }

  private:
    UniqueSid administrators_;
    UniqueSid system_;
    UniqueHeapAcl acl_;
    SECURITY_DESCRIPTOR descriptor_ = {};
    SECURITY_ATTRIBUTES attributes_ = {};
    bool valid_ = false;
};

// Creates a folder with that security. The system's error, ERROR_ALREADY_EXISTS
// when something of that name was already there: an existing folder is never
// taken over.
ResultCode CreateAdminOnlyFolder(const wchar_t* path);
