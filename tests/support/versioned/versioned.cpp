// A library that is only a version resource, for the version tests of the
// file copy. It exports nothing, so it is no COM server either.

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
