// Runs a program, and every process it starts, to their end, and prints the
// wall time from the start to the end of the last of them and the highest
// peak of private bytes that one of them reached:
//   "seconds=S peak_private=N processes=N exit=N"
// An uninstaller that hands over to a copy of itself is measured whole.
//   run_measured PROGRAM [ARGUMENTS...]

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// The processes in the job now; the list grows until it holds them all.
std::vector<DWORD> JobProcesses(HANDLE job) {
    std::vector<BYTE> area(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + 64 * sizeof(ULONG_PTR));
    for (;;) {
        auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(area.data());
        if (QueryInformationJobObject(job, JobObjectBasicProcessIdList, list, static_cast<DWORD>(area.size()),
                                      nullptr) ||
            GetLastError() != ERROR_MORE_DATA) {
            std::vector<DWORD> ids;
            for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) {
                ids.push_back(static_cast<DWORD>(list->ProcessIdList[i]));
            }
            return ids;
        }
        area.resize(area.size() * 2);
    }
}

DWORD ActiveProcesses(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr))
        return 0;
    return info.ActiveProcesses;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    std::wstring command;
    // Quoted only where needed: some programs (NSIS's among them) read an
    // option such as /S only when it stands bare.
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        const bool quote = argument.empty() || argument.find_first_of(L" \t") != std::wstring::npos;
        if (i > 1) command += L' ';
        command += quote ? L"\"" + argument + L"\"" : argument;
    }
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) {
        std::printf("no job object %lu\n", GetLastError());
        return 3;
    }
    // The desktop's process starts with the first window of a session and
    // ends a while after the last; held from here, it is no part of a run.
    GetDesktopWindow();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    // Suspended until it is in the job, so that nothing it starts escapes.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &process)) {
        std::printf("start failed %lu\n", GetLastError());
        return 3;
    }
    if (!AssignProcessToJobObject(job, process.hProcess)) {
        std::printf("no job for the process %lu\n", GetLastError());
        TerminateProcess(process.hProcess, 1);
        return 3;
    }
    ResumeThread(process.hThread);
    // Sampled while the processes run: not every system keeps the peaks of
    // an ended process.
    SIZE_T peakPrivate = 0;
    std::set<DWORD> seen;
    for (;;) {
        for (DWORD id : JobProcesses(job)) {
            HANDLE member = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
            if (!member) continue;
            seen.insert(id);
            PROCESS_MEMORY_COUNTERS counters = {};
            counters.cb = sizeof counters;
            if (GetProcessMemoryInfo(member, &counters, sizeof counters)) {
                peakPrivate = std::max({peakPrivate, counters.PeakPagefileUsage, counters.PagefileUsage});
            }
            CloseHandle(member);
        }
        if (WaitForSingleObject(process.hProcess, 2) == WAIT_TIMEOUT) continue;
        if (ActiveProcesses(job) == 0) break;
        Sleep(2);
    }
    QueryPerformanceCounter(&end);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    const double seconds =
        static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    std::printf("seconds=%.4f peak_private=%lu processes=%u exit=%lu\n", seconds,
                static_cast<unsigned long>(peakPrivate), static_cast<unsigned>(seen.size()), code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(job);
    return 0;
}
