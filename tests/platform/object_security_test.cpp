#include <doctest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstring>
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

TEST_CASE("the low label is one no-write-up label ACE for low integrity, and lands on a kernel object") {
    // The descriptor whose SACL the function applies, read ACE by ACE.
    PSECURITY_DESCRIPTOR built = BuildLowLabelDescriptor();
    REQUIRE(built != nullptr);
    BOOL present = FALSE, defaulted = FALSE;
    PACL labels = nullptr;
    REQUIRE(GetSecurityDescriptorSacl(built, &present, &labels, &defaulted));
    REQUIRE(present);
    REQUIRE(labels != nullptr);
    REQUIRE(labels->AceCount == 1);
    void* ace = nullptr;
    REQUIRE(GetAce(labels, 0, &ace));
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    constexpr BYTE kMandatoryLabelAce = 0x11;
    constexpr DWORD kNoWriteUp = 0x1;
    CHECK(header->AceType == kMandatoryLabelAce);
    DWORD mask = 0;
    std::memcpy(&mask, static_cast<const BYTE*>(ace) + sizeof(ACE_HEADER), sizeof mask);
    CHECK(mask == kNoWriteUp);
    // S-1-16-4096: revision 1, one sub-authority, the mandatory label authority, low.
    const BYTE lowSid[] = {1, 1, 0, 0, 0, 0, 0, 16, 0x00, 0x10, 0x00, 0x00};
    const BYTE* sid = static_cast<const BYTE*>(ace) + sizeof(ACE_HEADER) + sizeof mask;
    REQUIRE(header->AceSize == sizeof(ACE_HEADER) + sizeof mask + sizeof lowSid);
    CHECK(std::memcmp(sid, lowSid, sizeof lowSid) == 0);
    LocalFree(built);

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
    // Some systems accept a label and keep none; where one is kept it is ours.
    if (!label.empty()) CHECK(label == "S:(ML;;NW;;;LW)");
    CHECK(SetLowIntegrityLabel(nullptr) == 0);
}
