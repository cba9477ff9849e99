#pragma once
// The access list and the integrity label of every kernel object the library
// creates: open to everyone, and reachable from low-integrity processes.

#include <windows.h>

// Fills the caller's absolute descriptor with a DACL granting GENERIC_ALL to
// Everyone and, where the system knows it, ALL APPLICATION PACKAGES.
// *outAcl receives the heap ACL as soon as it exists (null before); the
// caller frees a non-null *outAcl with HeapFree on the process heap once the
// object is made, whatever the result. 1 when every step succeeded, else 0.
int BuildOpenSecurityDescriptor(SECURITY_DESCRIPTOR* descriptor, PACL* outAcl);

// Gives a kernel object the low mandatory label (no write-up). 1 on success,
// 0 on any failure, a null handle and systems before Vista included.
int SetLowIntegrityLabel(HANDLE handle);

// The self-relative descriptor whose SACL SetLowIntegrityLabel applies, or
// null when the system cannot build it; freed with LocalFree.
PSECURITY_DESCRIPTOR BuildLowLabelDescriptor();

// An open descriptor and its ACL for one create call.
class OpenSecurity {
  public:
    // ok() tells whether the descriptor was built.
    OpenSecurity() : ok_(BuildOpenSecurityDescriptor(&descriptor_, &acl_) == 1) {}
    ~OpenSecurity() {
        if (acl_) HeapFree(GetProcessHeap(), 0, acl_);
    }
    OpenSecurity(const OpenSecurity&) = delete;
    OpenSecurity& operator=(const OpenSecurity&) = delete;

    bool ok() const { return ok_; }
    // Security attributes pointing at the descriptor.
    SECURITY_ATTRIBUTES Attributes(BOOL inherit) {
        return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), &descriptor_, inherit};
    }

  private:
    SECURITY_DESCRIPTOR descriptor_{};
    PACL acl_ = nullptr;
    bool ok_;
};
