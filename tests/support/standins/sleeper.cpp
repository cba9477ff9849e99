// A program that does nothing for the given number of milliseconds (30,000
// when none is given): a process to find, under any file name.

#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::Sleep(argc > 1 ? static_cast<DWORD>(std::atoi(argv[1])) : 30000);
    return 0;
}
