#include <doctest.h>
#include <windows.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "installer/app/blocking_programs.h"

namespace {

std::wstring OwnFileName() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return PathFindFileNameW(path);
}

PROCESSENTRY32W Record(const wchar_t* exe) {
    PROCESSENTRY32W record{};
    record.dwSize = sizeof(record);
    lstrcpynW(record.szExeFile, exe, MAX_PATH);
    return record;
}

}  // namespace

TEST_CASE("names match list items ignoring case, by the file name after the last backslash") {
    struct Case {
        const wchar_t* exe;
        const wchar_t* list;
        ResultCode expected;
    };
    const Case cases[] = {
        {L"A.EXE", L"a.exe|B.EXE", RC_SUCCESS},
        {L"b.exe", L"a.exe|B.EXE", RC_SUCCESS},
        {L"C:\\Program Files\\Browser\\B.exe", L"a.exe|B.EXE", RC_SUCCESS},
        {L"c.exe", L"a.exe|B.EXE|nothing.exe", RC_NOT_FOUND},
        {L"a.ex", L"a.exe", RC_NOT_FOUND},
        {L"a.exe", L"", RC_NOT_FOUND},
        {L"a.exe", L"||a.exe||", RC_SUCCESS},
    };
    for (const Case& c : cases) {
        CAPTURE(std::wstring(c.exe));
        const PROCESSENTRY32W record = Record(c.exe);
        CHECK(MatchProcessName(&record, c.list) == c.expected);
    }
}

TEST_CASE("a name list of any length is searched whole") {
    std::wstring list;
    while (list.size() < 20000)
        list += L"some-long-browser-name.exe|";
    list += L"last.exe";
    const PROCESSENTRY32W record = Record(L"LAST.EXE");
    CHECK(MatchProcessName(&record, list.c_str()) == RC_SUCCESS);
    MODULEENTRY32W module{};
    lstrcpyW(module.szModule, L"Last.exe");
    CHECK(MatchModuleName(&module, list.c_str()) == RC_SUCCESS);
}

TEST_CASE("the process search refuses bad arguments") {
    PROCESSENTRY32W records[2];
    DWORD count = 2;
    DWORD zero = 0;
    DWORD huge = 0xFFFFFFFF;
    CHECK(EnumMatchingProcesses(nullptr, L"a.exe", records, &count) == RC_INVALID_ARG);
    CHECK(EnumMatchingProcesses(MatchProcessName, nullptr, records, &count) == RC_INVALID_ARG);
    CHECK(EnumMatchingProcesses(MatchProcessName, L"a.exe", nullptr, &count) == RC_INVALID_ARG);
    CHECK(EnumMatchingProcesses(MatchProcessName, L"a.exe", records, nullptr) == RC_INVALID_ARG);
    CHECK(EnumMatchingProcesses(MatchProcessName, L"a.exe", records, &zero) == RC_INVALID_ARG);
    CHECK(EnumMatchingProcesses(MatchProcessName, L"a.exe", records, &huge) == RC_INVALID_ARG);
    CHECK(FindMatchingModule(GetCurrentProcessId(), nullptr, L"a.dll") == RC_INVALID_ARG);
    CHECK(FindMatchingModule(GetCurrentProcessId(), MatchModuleName, nullptr) == RC_INVALID_ARG);
}

TEST_CASE("a running program that holds a listed module blocks; one without it does not") {
    const std::wstring self = OwnFileName();
    std::vector<PROCESSENTRY32W> records(kMaxBlockingCandidates);
    DWORD count = kMaxBlockingCandidates;
    REQUIRE(EnumMatchingProcesses(MatchProcessName, self.c_str(), records.data(), &count) == RC_SUCCESS);
    bool foundSelf = false;
    for (DWORD i = 0; i < count; ++i)
        foundSelf = foundSelf || records[i].th32ProcessID == GetCurrentProcessId();
    CHECK(foundSelf);

    CHECK(FindMatchingModule(GetCurrentProcessId(), MatchModuleName, L"none.dll|KERNEL32.DLL") == RC_SUCCESS);
    CHECK(FindMatchingModule(GetCurrentProcessId(), MatchModuleName, L"none.dll") == RC_NOT_FOUND);

    ResultCode search = RC_GENERAL_FAILURE;
    CHECK(FindBlockingPrograms(self.c_str(), L"kernel32.dll", records.data(), &search) >= 1);
    CHECK(search == RC_SUCCESS);
    CHECK(FindBlockingPrograms(self.c_str(), L"none.dll", records.data(), &search) == 0);
    CHECK(search == RC_NOT_FOUND);
    CHECK(FindBlockingPrograms(L"no-such-program.exe", L"kernel32.dll", records.data(), &search) == 0);
    CHECK(search == RC_SUCCESS);
}
