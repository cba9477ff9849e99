// Cases that break the rules a suite's run must keep: a fault on the test's
// thread, on another thread and inside a window procedure, an exception that
// reaches std::terminate, an exit with 0 before the summary, a program left
// running, and an end by Wine's X driver. They are
// skipped in a normal run; harness_test.sh selects each and checks that the
// run fails at once and says why.
#include <doctest.h>

#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

void Fault() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

DWORD WINAPI FaultingThread(void*) {
    Fault();
    return 0;
}

LRESULT CALLBACK FaultingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) Fault();
    return DefWindowProcW(window, message, wParam, lParam);
}

void Unexpected() noexcept(false) {
    throw std::runtime_error("nobody catches this");
}

}  // namespace

TEST_CASE("probe: a fault on the test's thread" * doctest::skip()) {
    Fault();
}

TEST_CASE("probe: a fault on another thread" * doctest::skip()) {
    HANDLE thread = CreateThread(nullptr, 0, FaultingThread, nullptr, 0, nullptr);
    REQUIRE(thread != nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

TEST_CASE("probe: a fault in a window procedure" * doctest::skip()) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = FaultingWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TqHarnessProbe";
    REQUIRE(RegisterClassW(&windowClass) != 0);
    HWND window = CreateWindowW(L"TqHarnessProbe", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
    REQUIRE(window != nullptr);
    PostMessageW(window, WM_APP, 0, 0);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
}

TEST_CASE("probe: an exception through a function that can't throw" * doctest::skip()) {
    [&]() noexcept { Unexpected(); }();
}

TEST_CASE("probe: an exit with 0 before the summary" * doctest::skip()) {
    ExitProcess(0);
}

TEST_CASE("probe: a case that passes" * doctest::skip()) {
    CHECK(GetCurrentProcessId() != 0);
}

// A program the suite starts and leaves running: it holds the output the
// suite was given for a minute and a half.
TEST_CASE("probe: a program left running" * doctest::skip()) {
    wchar_t self[MAX_PATH] = {};
    REQUIRE(GetModuleFileNameW(nullptr, self, MAX_PATH) != 0);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --no-skip \"--test-case=probe: a long sleep\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    REQUIRE(CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                           &started));
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
}

TEST_CASE("probe: a long sleep" * doctest::skip()) {
    Sleep(90000);
}

namespace {

// The first run of a case leaves the mark named by TQ_PROBE_MARK and ends as
// Wine's X driver ends a program; a run that finds the mark passes.
bool EndedByXDriver(bool always) {
    wchar_t temp[MAX_PATH] = {};
    wchar_t name[64] = {};
    if (!GetTempPathW(MAX_PATH, temp) || !GetEnvironmentVariableW(L"TQ_PROBE_MARK", name, 64)) return false;
    const std::wstring mark = std::wstring(temp) + name;
    if (always || GetFileAttributesW(mark.c_str()) == INVALID_FILE_ATTRIBUTES) {
        CloseHandle(CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        std::fputs("X Error of failed request:  BadMatch (invalid parameter attributes)\n", stderr);
        std::fflush(stderr);
        ExitProcess(1);
    }
    DeleteFileW(mark.c_str());
    return true;
}

}  // namespace

TEST_CASE("probe: ended by the X driver once" * doctest::skip()) {
    CHECK(EndedByXDriver(false));
}

TEST_CASE("probe: ended by the X driver every time" * doctest::skip()) {
    CHECK(EndedByXDriver(true));
}
