// A program that only waits, for the tests that end processes. It has no
// window, so only termination ends it.

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    Sleep(INFINITE);
    return 0;
}
