// Cases that break the rules a suite's run must keep: a fault on the test's
// thread, on another thread and inside a window procedure, an exception that
// reaches std::terminate, and an exit with 0 before the summary. They are
// skipped in a normal run; harness_test.sh selects each and checks that the
// run fails at once and says why.
#include <doctest.h>

#include <windows.h>

#include <stdexcept>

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
