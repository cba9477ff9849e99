// Runs a program to its end and prints its peak memory: private bytes and
// working set, in bytes, as "peak_private=N peak_working_set=N exit=N".
//   peak_memory PROGRAM [ARGUMENTS...]

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    std::wstring command;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command += L' ';
        command += L'"';
        command += argv[i];
        command += L'"';
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::printf("start failed %lu\n", GetLastError());
        return 3;
    }
    // Sampled while the program runs: not every system keeps the peaks of an
    // ended process.
    SIZE_T peakPrivate = 0, peakWorkingSet = 0;
    do {
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof counters;
        if (GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters)) {
            peakPrivate = std::max({peakPrivate, counters.PeakPagefileUsage, counters.PagefileUsage});
            peakWorkingSet = std::max({peakWorkingSet, counters.PeakWorkingSetSize, counters.WorkingSetSize});
        }
    } while (WaitForSingleObject(process.hProcess, 5) == WAIT_TIMEOUT);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    std::printf("peak_private=%lu peak_working_set=%lu exit=%lu\n", static_cast<unsigned long>(peakPrivate),
                static_cast<unsigned long>(peakWorkingSet), code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
