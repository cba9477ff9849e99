#include <doctest.h>

#include <windows.h>
#include <sddl.h>

#include <cstring>
#include <string>

#include "platform/bytes.h"
#include "platform/security_attributes.h"

namespace {

// The descriptor's access list as the system writes it in SDDL.
std::string DaclText(PSECURITY_DESCRIPTOR sd) {
    LPSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              &text, nullptr)) {
        return "(none)";
    }
    std::string result(text);
    LocalFree(text);
    return result;
}

}  // namespace

TEST_CASE("the authenticated-users descriptor grants them everything and no one else anything") {
    SECURITY_DESCRIPTOR sd{};
    REQUIRE(InitAuthenticatedUsersDescriptor(&sd) == 0);
    CHECK(DaclText(&sd) == "D:(A;;GA;;;AU)");
    BOOL present = FALSE, defaulted = TRUE;
    PACL acl = nullptr;
    REQUIRE(GetSecurityDescriptorDacl(&sd, &present, &acl, &defaulted));
    CHECK(present);
    CHECK_FALSE(defaulted);
    HeapFree(GetProcessHeap(), 0, acl);
}

TEST_CASE("open security attributes come back filled on success") {
    SECURITY_ATTRIBUTES attrs;
    std::memset(&attrs, 0xCC, sizeof attrs);
    REQUIRE(MakeOpenSecurityAttributes(&attrs) == &attrs);
    CHECK(attrs.nLength == 12);
    CHECK(attrs.bInheritHandle == TRUE);
    REQUIRE(attrs.lpSecurityDescriptor != nullptr);
    BOOL present = FALSE, defaulted = TRUE;
    PACL acl = reinterpret_cast<PACL>(1);
    REQUIRE(GetSecurityDescriptorDacl(attrs.lpSecurityDescriptor, &present, &acl, &defaulted));
    CHECK(present);
    CHECK(acl == nullptr);  // no access list: open to everyone

    // An object made with them is reachable by name.
    HANDLE event = CreateEventW(&attrs, TRUE, FALSE, L"tq_open_attrs_event");
    CHECK(event != nullptr);
    CloseHandle(event);
    FreeBytes(&attrs.lpSecurityDescriptor);
    CHECK(MakeOpenSecurityAttributes(nullptr) == nullptr);
}
