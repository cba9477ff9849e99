#include <doctest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "platform/object_security.h"
#include "platform/os_version.h"

TEST_CASE("the open descriptor grants everything to Everyone and, where known, to app packages") {
    SECURITY_DESCRIPTOR sd{};
    PACL acl = reinterpret_cast<PACL>(1);
    REQUIRE(BuildOpenSecurityDescriptor(&sd, &acl) == 1);
    REQUIRE(acl != nullptr);
    LPSTR text = nullptr;
    REQUIRE(ConvertSecurityDescriptorToStringSecurityDescriptorA(&sd, SDDL_REVISION_1,
                                                                 DACL_SECURITY_INFORMATION, &text, nullptr));
    const std::string dacl(text);
    LocalFree(text);
    BYTE packages[68];
    DWORD size = sizeof packages;
    const bool knowsPackages =
        CreateWellKnownSid(static_cast<WELL_KNOWN_SID_TYPE>(84), nullptr, packages, &size);
    CHECK(dacl == (knowsPackages ? "D:(A;;GA;;;WD)(A;;GA;;;AC)" : "D:(A;;GA;;;WD)"));
    CHECK(acl->AclSize % 4 == 0);
    CHECK(acl->AclRevision == ACL_REVISION);
    HeapFree(GetProcessHeap(), 0, acl);
    CHECK(BuildOpenSecurityDescriptor(nullptr, &acl) == 0);
}

TEST_CASE("the low label lands on a kernel object as the system reads it back") {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    REQUIRE(event);
    // Systems before Vista have no integrity levels and may refuse the label.
    const int labelled = SetLowIntegrityLabel(event);
    if (GetOsVersionCode() >= kOsVersionVista) CHECK(labelled == 1);
    PSECURITY_DESCRIPTOR sd = nullptr;
    PACL sacl = nullptr;
    constexpr SECURITY_INFORMATION kLabel = 0x10;
    REQUIRE(GetSecurityInfo(event, SE_KERNEL_OBJECT, kLabel, nullptr, nullptr, nullptr, &sacl, &sd) ==
            ERROR_SUCCESS);
    LPSTR text = nullptr;
    REQUIRE(
        ConvertSecurityDescriptorToStringSecurityDescriptorA(sd, SDDL_REVISION_1, kLabel, &text, nullptr));
    const std::string label(text);
    LocalFree(text);
    LocalFree(sd);
    CloseHandle(event);
    if (label.empty()) {
        MESSAGE("this system accepts integrity labels but keeps none");
    } else {
        CHECK(label == "S:(ML;;NW;;;LW)");
    }
    CHECK(SetLowIntegrityLabel(nullptr) == 0);
}
