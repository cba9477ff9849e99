// Holds a file open without any sharing until it is ended, so that the
// installer meets a file in use.
//   file_holder PATH

#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    HANDLE file =
        CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    Sleep(INFINITE);
    return 0;
}
