// A 64-bit program that loads a library by its name and holds it until told
// to end: holder64.exe LIBRARY READY-EVENT EXIT-EVENT. It sets the first
// event once the library is loaded and ends when the second is set. Exit
// code 2: the library or an event could not be had.

#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    const HMODULE library = LoadLibraryW(argv[1]);
    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
    const HANDLE exit = OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
    if (!library || !ready || !exit) return 2;
    SetEvent(ready);
    WaitForSingleObject(exit, INFINITE);
    FreeLibrary(library);
    return 0;
}
