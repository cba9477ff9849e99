#include <doctest.h>

#include <windows.h>

#include "platform/worker_thread.h"

namespace {

struct Shared {
    WorkerThread* volatile wt = nullptr;
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Shared() { CloseHandle(started); }
};

// Ends by itself once asked, with exit code 7.
DWORD WINAPI Cooperative(void* p) {
    auto* s = static_cast<Shared*>(p);
    SetEvent(s->started);
    while (!s->wt || !IsWorkerStopRequested(s->wt))
        Sleep(5);
    return 7;
}

DWORD WINAPI Stubborn(void* p) {
    SetEvent(static_cast<Shared*>(p)->started);
    for (;;)
        Sleep(5);
}

DWORD WINAPI Quick(void*) {
    return 3;
}

// A worker on routine(&shared), known to have started.
struct StartedWorker {
    Shared s;
    WorkerThread* wt = nullptr;
    explicit StartedWorker(WorkerRoutine routine) {
        REQUIRE(StartWorkerThread(routine, &s, &wt) == RC_SUCCESS);
        s.wt = wt;
        WaitForSingleObject(s.started, INFINITE);
    }
};

// A handle of our own, to read the exit code after the record is gone.
HANDLE Duplicate(HANDLE h) {
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    return copy;
}

DWORD ExitCode(HANDLE thread) {
    WaitForSingleObject(thread, 5000);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code;
}

}  // namespace

TEST_CASE("a worker that watches for the stop request ends by itself") {
    StartedWorker w(Cooperative);
    CHECK(GetWorkerThreadState(w.wt) == kWorkerNew);
    HANDLE thread = Duplicate(w.wt->thread);
    CHECK(StopWorkerThread(w.wt) == RC_SUCCESS);
    CHECK(ExitCode(thread) == 7);
}

TEST_CASE("a worker that ignores the stop request is ended with exit code 22") {
    StartedWorker w(Stubborn);
    HANDLE thread = Duplicate(w.wt->thread);
    CHECK(StopWorkerThread(w.wt) == RC_SUCCESS);
    CHECK(ExitCode(thread) == kWorkerForcedExitCode);
}

TEST_CASE("waiting for a worker marks it stopped once it has ended") {
    StartedWorker w(Cooperative);
    CHECK(WaitWorkerThread(w.wt, 10) == RC_TIMEOUT);
    REQUIRE(SetWorkerThreadState(w.wt, kWorkerStopRequested) == RC_SUCCESS);
    CHECK(WaitWorkerThread(w.wt, 5000) == RC_SUCCESS);
    CHECK(GetWorkerThreadState(w.wt) == kWorkerStopped);
    CHECK(WaitWorkerThread(w.wt, 0) == RC_SUCCESS);
    CHECK(CloseWorkerThread(w.wt) == RC_SUCCESS);
}

TEST_CASE("only the states running, stop requested and stopped can be set") {
    WorkerThread* wt = nullptr;
    REQUIRE(StartWorkerThread(Quick, nullptr, &wt) == RC_SUCCESS);
    const struct {
        uint32_t state;
        ResultCode rc;
    } cases[] = {{0, RC_INVALID_ARG}, {1, RC_SUCCESS}, {2, RC_SUCCESS}, {3, RC_SUCCESS}, {4, RC_INVALID_ARG}};
    for (const auto& c : cases) {
        CAPTURE(c.state);
        CHECK(SetWorkerThreadState(wt, c.state) == c.rc);
        if (c.rc == RC_SUCCESS) CHECK(GetWorkerThreadState(wt) == c.state);
    }
    CHECK(SetWorkerThreadState(wt, kWorkerStopRequested) == RC_SUCCESS);
    CHECK(IsWorkerStopRequested(wt) == 1);
    CHECK(WaitWorkerThread(wt, 5000) == RC_SUCCESS);
    CHECK(StopWorkerThread(wt) == RC_SUCCESS);
}

TEST_CASE("a suspended worker counts its suspensions") {
    StartedWorker w(Stubborn);
    CHECK(SuspendWorkerThread(w.wt) == 0);
    CHECK(SuspendWorkerThread(w.wt) == 1);
    CHECK(ResumeWorkerThread(w.wt) == 2);
    CHECK(ResumeWorkerThread(w.wt) == 1);
    CHECK(StopWorkerThread(w.wt) == RC_SUCCESS);
}

TEST_CASE("worker calls refuse null records") {
    WorkerThread* wt = nullptr;
    CHECK(StartWorkerThread(nullptr, nullptr, &wt) == RC_INVALID_ARG);
    CHECK(StartWorkerThread(Quick, nullptr, nullptr) == RC_INVALID_ARG);
    CHECK(StopWorkerThread(nullptr) == RC_INVALID_ARG);
    CHECK(WaitWorkerThread(nullptr, 0) == RC_INVALID_ARG);
    CHECK(CloseWorkerThread(nullptr) == RC_INVALID_ARG);
    CHECK(SuspendWorkerThread(nullptr) == RC_INVALID_ARG);
    CHECK(GetWorkerThreadState(nullptr) == 0);
    CHECK(IsWorkerStopRequested(nullptr) == 0);
    WorkerThread empty{};
    CHECK(SetWorkerThreadState(&empty, 1) == RC_INVALID_ARG);
}
