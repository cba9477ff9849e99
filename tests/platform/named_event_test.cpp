#include <doctest.h>

#include <windows.h>

#include <string>

#include "platform/named_event.h"
#include "tests/support/child_process.h"

namespace {

constexpr wchar_t kChildName[] = L"TQ_TEST_EVENT_NAME";

std::string UniqueName(const char* stem) {
    return std::string(stem) + "_" + std::to_string(GetCurrentProcessId()) + "_" +
           std::to_string(GetTickCount());
}

}  // namespace

TEST_CASE("child: signal the event a parent named" * doctest::skip()) {
    HANDLE h = nullptr;
    const ResultCode rc = OpenNamedEvent(ChildArgument(kChildName).c_str(), &h);
    ExitProcess(rc == RC_SUCCESS && SignalEvent(h) == RC_SUCCESS ? 42 : 43);
}

TEST_CASE("a second process opens a named event and signals it") {
    const std::string name = UniqueName("tq_event");
    HANDLE h = nullptr;
    uint32_t createdNew = 0;
    REQUIRE(CreateNamedEventEx(0, name.c_str(), &createdNew, &h) == RC_SUCCESS);
    CHECK(createdNew == 1);
    CHECK(WaitForEvent(h, 0) == RC_TIMEOUT);
    const std::wstring wide(name.begin(), name.end());
    CHECK(RunTestCaseInChild("child: signal the event a parent named", kChildName, wide.c_str()) == 42);
    CHECK(WaitForEvent(h, 0) == RC_SUCCESS);
    CHECK(WaitForEvent(h, 0) == RC_SUCCESS);  // manual reset: it stays signalled
    CHECK(ClearEvent(h) == RC_SUCCESS);
    CHECK(WaitForEvent(h, 0) == RC_TIMEOUT);
    CHECK(CloseEventHandle(h) == RC_SUCCESS);
}

TEST_CASE("creating an existing event says so, and an absent one cannot be opened") {
    const std::string name = UniqueName("tq_event2");
    HANDLE a = nullptr, b = nullptr;
    uint32_t createdNew = 0;
    REQUIRE(CreateNamedEventEx(0, name.c_str(), &createdNew, &a) == RC_SUCCESS);
    REQUIRE(CreateNamedEventEx(0, name.c_str(), &createdNew, &b) == RC_SUCCESS);
    CHECK(createdNew == 0);
    CHECK(SignalEvent(a) == RC_SUCCESS);
    CHECK(WaitForEvent(b, 0) == RC_SUCCESS);
    CloseEventHandle(a);
    CloseEventHandle(b);

    HANDLE h = reinterpret_cast<HANDLE>(1);
    CHECK(OpenNamedEvent(UniqueName("tq_nobody").c_str(), &h) == ERROR_FILE_NOT_FOUND);
    CHECK(h == nullptr);
    CHECK(OpenNamedEvent("", &h) == RC_INVALID_ARG);
    CHECK(CreateNamedEventEx(0, "x", nullptr, &h) == RC_INVALID_ARG);
    CHECK(CreateNamedEventEx(0, "x", &createdNew, nullptr) == RC_INVALID_ARG);
}

TEST_CASE("an event is created inheritable") {
    HANDLE h = nullptr;
    REQUIRE(CreateNamedEvent(UniqueName("tq_inherit").c_str(), &h) == RC_SUCCESS);
    DWORD flags = 0;
    REQUIRE(GetHandleInformation(h, &flags));
    CHECK((flags & HANDLE_FLAG_INHERIT) != 0);
    CloseEventHandle(h);
}

TEST_CASE("waiting for any of several events gives the position of the signalled one") {
    HANDLE events[4] = {};
    for (HANDLE& e : events)
        REQUIRE(CreateNamedEvent(nullptr, &e) == RC_SUCCESS);
    uint32_t index = 99;
    CHECK(WaitForEvents(events, 4, 0, 0, &index) == RC_TIMEOUT);
    SignalEvent(events[2]);
    CHECK(WaitForEvents(events, 4, 0, 0, &index) == RC_SUCCESS);
    CHECK(index == 2);
    CHECK(WaitForEvents(events, 4, 0, 0, nullptr) == RC_SUCCESS);
    CHECK(WaitForEvents(events, 4, 1, 0, nullptr) == RC_TIMEOUT);
    for (HANDLE e : events)
        SignalEvent(e);
    CHECK(WaitForEvents(events, 4, 1, 0, nullptr) == RC_SUCCESS);
    for (HANDLE e : events)
        CloseEventHandle(e);
}

TEST_CASE("a wait on a closed handle reports the system's error") {
    HANDLE h = nullptr;
    REQUIRE(CreateNamedEvent(nullptr, &h) == RC_SUCCESS);
    CloseEventHandle(h);
    CHECK(WaitForEvent(h, 0) == ERROR_INVALID_HANDLE);
    CHECK(SignalEvent(h) == ERROR_INVALID_HANDLE);
    CHECK(CloseEventHandle(h) == ERROR_INVALID_HANDLE);
}
