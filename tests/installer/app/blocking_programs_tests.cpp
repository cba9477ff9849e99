#include <doctest.h>
#include <windows.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "installer/app/blocking_programs.h"
#include "installer/sysops/file_users.h"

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

std::wstring OwnFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    *PathFindFileNameW(path) = L'\0';
    return path;
}

constexpr wchar_t kHeldLibrary[] = L"TqTestCsp64.dll";

// The 64-bit holder, holding a 64-bit library of the listed name that lies in
// the native system folder, as a 64-bit browser holds the key's provider.
class Holder64 {
  public:
    Holder64() {
        wchar_t windows[MAX_PATH] = {};
        GetSystemWindowsDirectoryW(windows, MAX_PATH);
        library_ = std::wstring(windows) + L"\\Sysnative\\" + kHeldLibrary;
        if (!CopyFileW((OwnFolder() + L"tq_test_module64.bin").c_str(), library_.c_str(), FALSE)) return;
        const std::wstring tag = std::to_wstring(GetCurrentProcessId());
        const std::wstring readyName = L"TqHolderReady" + tag, exitName = L"TqHolderExit" + tag;
        ready_ = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
        exit_ = CreateEventW(nullptr, TRUE, FALSE, exitName.c_str());
        std::wstring line = L"\"" + OwnFolder() + L"tq_test_holder64.exe\" " + kHeldLibrary + L" " +
                            readyName + L" " + exitName;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process_)) {
            return;
        }
        const HANDLE either[] = {ready_, process_.hProcess};
        holding_ = WaitForMultipleObjects(2, either, FALSE, 30000) == WAIT_OBJECT_0;
    }
    ~Holder64() {
        if (exit_) SetEvent(exit_);
        if (process_.hProcess) {
            if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0)
                TerminateProcess(process_.hProcess, 1);
            WaitForSingleObject(process_.hProcess, 5000);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
        if (ready_) CloseHandle(ready_);
        if (exit_) CloseHandle(exit_);
        DeleteFileW(library_.c_str());
    }
    Holder64(const Holder64&) = delete;
    Holder64& operator=(const Holder64&) = delete;

    bool holding() const { return holding_; }
    DWORD id() const { return process_.dwProcessId; }
    const std::wstring& library() const { return library_; }

  private:
    std::wstring library_;
    HANDLE ready_ = nullptr;
    HANDLE exit_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool holding_ = false;
};

// Volume and file index: two paths name the same file when these agree.
bool SameFile(const std::wstring& a, const std::wstring& b) {
    auto identity = [](const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
        HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        const bool ok = GetFileInformationByHandle(file, &info) != FALSE;
        CloseHandle(file);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return identity(a, x) && identity(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

// A Restart Manager that knows one user of one file: it answers that process
// for a session in which that very file was registered.
struct RestartManagerStandIn {
    static inline std::wstring usedFile;
    static inline DWORD user = 0;
    static inline std::vector<std::wstring> registered;
    static inline int sessions = 0, ended = 0;

    RestartManagerStandIn(const std::wstring& file, DWORD id) {
        usedFile = file;
        user = id;
        registered.clear();
        sessions = ended = 0;
        static const RestartManagerFunctions table{Start, Register, GetList, End};
        SetRestartManagerFunctionsForTesting(&table);
    }
    ~RestartManagerStandIn() { SetRestartManagerFunctionsForTesting(nullptr); }

    static DWORD WINAPI Start(DWORD* session, DWORD, WCHAR* key) {
        *session = 7;
        key[0] = L'\0';
        ++sessions;
        return ERROR_SUCCESS;
    }
    static DWORD WINAPI Register(DWORD, UINT n, LPCWSTR* files, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*) {
        for (UINT i = 0; i < n; ++i)
            registered.emplace_back(files[i]);
        return ERROR_SUCCESS;
    }
    static DWORD WINAPI GetList(DWORD, UINT* needed, UINT* count, RM_PROCESS_INFO* info, LPDWORD reasons) {
        *reasons = 0;
        bool used = false;
        for (const std::wstring& file : registered)
            used = used || SameFile(file, usedFile);
        *needed = used ? 1 : 0;
        if (*count < *needed) return ERROR_MORE_DATA;
        *count = *needed;
        if (used) info[0].Process.dwProcessId = user;
        return ERROR_SUCCESS;
    }
    static DWORD WINAPI End(DWORD) {
        ++ended;
        return ERROR_SUCCESS;
    }
};

}  // namespace

TEST_CASE("a 64-bit program that holds a listed module is found through the files it uses") {
    Holder64 holder;
    REQUIRE(holder.holding());
    std::vector<PROCESSENTRY32W> blocking(kMaxBlockingCandidates);
    ResultCode search = RC_GENERAL_FAILURE;

    SUBCASE("its module snapshot alone does not show the module") {
        CHECK(FindMatchingModule(holder.id(), MatchModuleName, kHeldLibrary) == RC_NOT_FOUND);
        const RestartManagerFunctions none{};
        SetRestartManagerFunctionsForTesting(&none);
        CHECK(FindBlockingPrograms(L"tq_test_holder64.exe", kHeldLibrary, blocking.data(), &search) == 0);
        SetRestartManagerFunctionsForTesting(nullptr);
    }
    SUBCASE("the Restart Manager, asked about the module's file in the system folders, names it") {
        RestartManagerStandIn standIn(holder.library(), holder.id());
        REQUIRE(FindBlockingPrograms(L"nothing.exe|TQ_TEST_HOLDER64.EXE", L"none.dll|tqtestcsp64.DLL",
                                     blocking.data(), &search) == 1);
        CHECK(blocking[0].th32ProcessID == holder.id());
        CHECK(search == RC_SUCCESS);
        CHECK(standIn.sessions == 1);
        CHECK(standIn.ended == 1);
        // Names with a folder part name no system file.
        CHECK(SystemFolderCandidates(L"..\\TqTestCsp64.dll").empty());
        CHECK(SystemFolderCandidates(L"C:TqTestCsp64.dll").empty());
    }
}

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
