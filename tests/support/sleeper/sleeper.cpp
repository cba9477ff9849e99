// A program that only waits, for the tests that end processes. Started with
// "window" it first shows a window, whose messages it never reads, so that
// asking it to close does nothing and only termination ends it.

#include <windows.h>

#include <cwchar>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    if (commandLine && std::wcsstr(commandLine, L"window")) {
        CreateWindowExW(0, L"STATIC", L"waiting", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                        nullptr, nullptr, nullptr);
    }
    Sleep(INFINITE);
    return 0;
}
