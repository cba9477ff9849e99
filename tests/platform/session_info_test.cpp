#include <doctest.h>

#include <windows.h>

#include <cstring>

#include "platform/os_version.h"
#include "platform/session_info.h"

TEST_CASE("the process's user name is the one the system reports") {
    char expected[260] = {};
    DWORD size = sizeof expected;
    REQUIRE(GetUserNameA(expected, &size));
    const char* name = GetProcessUserName();
    REQUIRE(name != nullptr);
    CHECK(std::strcmp(name, expected) == 0);
    CHECK(GetProcessUserName() == name);  // cached
}

TEST_CASE("the service accounts are told apart by name, without regard to case") {
    DWORD session = 0;
    REQUIRE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    if (GetOsVersionCode() >= kOsVersionVista && session == 0) {
        // Session 0 is the services' own from Vista on, whatever the name.
        CHECK(IsServiceAccountProcess("alice") == 1);
        return;
    }
    const struct {
        const char* name;
        int answer;
    } cases[] = {
        {"SYSTEM", 1},  {"system", 1}, {"Local Service", 1}, {"NETWORK SERVICE", 1}, {"alice", 0},
        {"SYSTEM ", 0}, {"", 0},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        CHECK(IsServiceAccountProcess(c.name) == c.answer);
    }
}

TEST_CASE("a desktop user's process is neither a service nor remote, and belongs to the console") {
    CHECK(IsServiceAccountProcess(nullptr) == 0);
    CHECK(IsRemoteDesktopSession() == (GetSystemMetrics(SM_REMOTESESSION) != 0 ? 1 : 0));
    CHECK(IsConsoleUserProcess() == 1);
}
