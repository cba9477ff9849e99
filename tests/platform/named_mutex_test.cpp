#include <doctest.h>

#include <windows.h>

#include <string>

#include "platform/named_mutex.h"
#include "tests/support/child_process.h"

namespace {

constexpr wchar_t kChildName[] = L"TQ_TEST_MUTEX_NAME";

std::string UniqueName(const char* stem) {
    return std::string(stem) + "_" + std::to_string(GetCurrentProcessId()) + "_" +
           std::to_string(GetTickCount());
}

DWORD WINAPI TakeAndLeave(void* mutex) {
    WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE);
    return 0;  // ends without releasing it
}

DWORD WINAPI TakeAndHold(void* events) {
    auto* h = static_cast<HANDLE*>(events);  // mutex, taken, done
    WaitForSingleObject(h[0], INFINITE);
    SetEvent(h[1]);
    WaitForSingleObject(h[2], INFINITE);
    ReleaseMutex(h[0]);
    return 0;
}

}  // namespace

TEST_CASE("child: report what a second process finds under a mutex name" * doctest::skip()) {
    const std::string name = ChildArgument(kChildName);
    HANDLE opened = nullptr;
    const bool open = OpenNamedMutex(name.c_str(), &opened) == RC_SUCCESS;
    int createdNew = -1;
    HANDLE created = nullptr;
    const bool create = CreateNamedMutexEx(0, name.c_str(), &createdNew, &created) == RC_SUCCESS;
    ExitProcess(100 + (open ? 10 : 0) + (create ? 1 : 0) + (createdNew == 1 ? 5 : 0));
}

TEST_CASE("a second process meets the same named mutex, and an absent name stays absent") {
    const std::string name = UniqueName("tq_single");
    const std::wstring wide(name.begin(), name.end());
    // Nobody holds it yet: the child cannot open it and creates a new one.
    CHECK(RunTestCaseInChild("child: report what a second process finds under a mutex name", kChildName,
                             wide.c_str()) == 100 + 0 + 1 + 5);
    HANDLE mine = nullptr;
    int createdNew = -1;
    REQUIRE(CreateNamedMutexEx(0, name.c_str(), &createdNew, &mine) == RC_SUCCESS);
    CHECK(createdNew == 1);
    CHECK(RunTestCaseInChild("child: report what a second process finds under a mutex name", kChildName,
                             wide.c_str()) == 100 + 10 + 1 + 0);
    CloseNamedMutex(mine);
}

TEST_CASE("creating an existing mutex returns it with created_new 0") {
    const std::string name = UniqueName("tq_twice");
    HANDLE a = nullptr, b = nullptr;
    int createdNew = -1;
    REQUIRE(CreateNamedMutexEx(0, name.c_str(), &createdNew, &a) == RC_SUCCESS);
    CHECK(createdNew == 1);
    REQUIRE(CreateNamedMutexEx(0, name.c_str(), &createdNew, &b) == RC_SUCCESS);
    CHECK(createdNew == 0);
    // Both handles name one object: taken through one, it is held for the other thread too.
    REQUIRE(LockNamedMutex(a, 0) == RC_SUCCESS);
    CHECK(UnlockNamedMutex(b) == RC_SUCCESS);
    CloseNamedMutex(a);
    CloseNamedMutex(b);
}

TEST_CASE("a global mutex is a Global name the system itself finds") {
    const std::string name = UniqueName("tq_global");
    HANDLE h = nullptr;
    int createdNew = 0;
    REQUIRE(CreateNamedMutexEx(1, name.c_str(), &createdNew, &h) == RC_SUCCESS);
    HANDLE raw = OpenMutexA(SYNCHRONIZE, FALSE, ("Global\\Mutex" + name).c_str());
    CHECK(raw != nullptr);
    CloseHandle(raw);
    CloseNamedMutex(h);
}

TEST_CASE("opening a mutex nobody made fails with a null handle") {
    HANDLE h = reinterpret_cast<HANDLE>(1);
    CHECK(OpenNamedMutex(UniqueName("tq_nobody").c_str(), &h) == RC_OPEN_FAILED);
    CHECK(h == nullptr);
    CHECK(OpenNamedMutex("", &h) == RC_INVALID_ARG);
    CHECK(OpenNamedMutex(nullptr, &h) == RC_INVALID_ARG);
    CHECK(OpenNamedMutex("x", nullptr) == RC_INVALID_ARG);
}

TEST_CASE("an opened mutex can be taken and given back") {
    const std::string name = UniqueName("tq_open");
    HANDLE made = nullptr, opened = nullptr;
    REQUIRE(CreateNamedMutex(name.c_str(), &made) == RC_SUCCESS);
    REQUIRE(OpenNamedMutex(name.c_str(), &opened) == RC_SUCCESS);
    REQUIRE(LockNamedMutex(opened, 1000) == RC_SUCCESS);
    CHECK(UnlockNamedMutex(opened) == RC_SUCCESS);
    CloseNamedMutex(opened);
    CloseNamedMutex(made);
}

TEST_CASE("a mutex whose holder ended without releasing it counts as taken") {
    HANDLE mutex = nullptr;
    REQUIRE(CreateNamedMutex(nullptr, &mutex) == RC_SUCCESS);
    HANDLE thread = CreateThread(nullptr, 0, TakeAndLeave, mutex, 0, nullptr);
    REQUIRE(thread);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CHECK(LockNamedMutex(mutex, 1000) == RC_SUCCESS);
    CHECK(UnlockNamedMutex(mutex) == RC_SUCCESS);
    CloseNamedMutex(mutex);
}

TEST_CASE("a mutex held by another thread times out") {
    HANDLE h[3] = {};
    REQUIRE(CreateNamedMutex(nullptr, &h[0]) == RC_SUCCESS);
    h[1] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    h[2] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, TakeAndHold, h, 0, nullptr);
    REQUIRE(thread);
    WaitForSingleObject(h[1], INFINITE);
    CHECK(LockNamedMutex(h[0], 10) == RC_TIMEOUT);
    CHECK(UnlockNamedMutex(h[0]) == ERROR_NOT_OWNER);
    SetEvent(h[2]);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    for (HANDLE x : h)
        CloseHandle(x);
}

TEST_CASE("mutex calls refuse null arguments") {
    CHECK(LockNamedMutex(nullptr, 0) == RC_INVALID_ARG);
    CHECK(UnlockNamedMutex(nullptr) == RC_INVALID_ARG);
    CHECK(CloseNamedMutex(nullptr) == RC_INVALID_ARG);
    HANDLE h = nullptr;
    CHECK(CreateNamedMutexEx(0, "x", nullptr, &h) == RC_INVALID_ARG);
    int createdNew = 0;
    CHECK(CreateNamedMutexEx(0, "x", &createdNew, nullptr) == RC_INVALID_ARG);
}
