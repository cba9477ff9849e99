#include <doctest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <string>

#include "installer/sysops/process_operations.h"
#include "tests/support/system_fixtures.h"

using fixtures::ChildProcess;
using fixtures::ScratchFolder;

namespace {

const std::wstring kSleeper = fixtures::ProgramFolder() + L"\\tq_test_sleeper.exe";
const std::wstring kComServer = fixtures::ProgramFolder() + L"\\tq_test_com_server.dll";
constexpr wchar_t kServerKey[] = L"CLSID\\{6A1F0C52-3E4B-4D6A-9B0E-5C7D2F18A934}\\InprocServer32";

// A copy of the waiting program under a name of the test's own.
std::wstring PlaceSleeper(const ScratchFolder& folder, const wchar_t* name) {
    std::wstring path = folder / name;
    REQUIRE(CopyFileW(kSleeper.c_str(), path.c_str(), FALSE));
    return path;
}

// Processes whose program file has this name, as the system lists them.
int CountProcessesNamed(const wchar_t* name) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (lstrcmpiW(entry.szExeFile, name) == 0) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

}  // namespace

TEST_CASE("a full path ends only the processes started from it, a bare name those of that name anywhere") {
    ScratchFolder first(L"kill one"), second(L"kill two");
    const std::wstring a = PlaceSleeper(first, L"tq_kill_me.exe");
    const std::wstring b = PlaceSleeper(second, L"tq_kill_me.exe");
    {
        ChildProcess fromA(a), fromB(b);
        REQUIRE(fromA.started());
        REQUIRE(fromB.started());
        CHECK(KillProcessByName(a.c_str()) == RC_SUCCESS);
        CHECK_FALSE(fromA.Running(2000));
        CHECK(fromB.Running());
        // A library's path names no process.
        CHECK(KillProcessByName(kComServer.c_str()) == RC_SUCCESS);
        CHECK(fromB.Running());
    }
    ChildProcess fromA(a), fromB(b);
    CHECK(KillProcessByName(L"TQ_KILL_ME.EXE") == RC_SUCCESS);
    CHECK_FALSE(fromA.Running(2000));
    CHECK_FALSE(fromB.Running(2000));
}

TEST_CASE("ending processes by the installer's own name leaves the installer running") {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    CHECK(KillProcessByName(self) == RC_SUCCESS);
    const std::string narrow = "installer_sysops_tests.exe";
    CHECK(KillProcessByNameA(narrow.c_str()) == RC_SUCCESS);
    CHECK(KillProcessByName(L"") == RC_INVALID_ARG);
    CHECK(KillProcessByNameA(nullptr) == RC_NO_MEMORY);
}

TEST_CASE("a process is ended by its id, also one whose window ignores being asked to close") {
    for (const wchar_t* arguments : {L"", L"window"}) {
        ChildProcess child(kSleeper, arguments);
        REQUIRE(child.started());
        if (*arguments) {
            // Its window is found among the top-level windows, in another process.
            for (int i = 0; i < 50 && !FindProcessMainWindow(child.id()); ++i)
                Sleep(100);
            CHECK(FindProcessMainWindow(child.id()) != nullptr);
        }
        CHECK(KillProcessById(child.id()) == TRUE);
        CHECK_FALSE(child.Running(2000));
    }
    CHECK(KillProcessById(0xFFFFFFF0u) == FALSE);
}

TEST_CASE(
    "a COM library registered with the 32-bit flag lands in the 32-bit view and is unregistered again") {
    CHECK(RegisterComServer(kComServer.c_str(), 0) == RC_SUCCESS);
    CHECK(fixtures::ReadRawString(HKEY_CLASSES_ROOT, kServerKey, nullptr, KEY_WOW64_32KEY) == kComServer);
    CHECK_FALSE(fixtures::KeyExists(HKEY_CLASSES_ROOT, kServerKey, KEY_WOW64_64KEY));
    CHECK(UnregisterComServer(kComServer.c_str(), 0) == RC_SUCCESS);
    CHECK_FALSE(fixtures::KeyExists(HKEY_CLASSES_ROOT, kServerKey, KEY_WOW64_32KEY));
    const std::string narrow(kComServer.begin(), kComServer.end());
    CHECK(RegisterComServerA(narrow.c_str(), 0) == RC_SUCCESS);
    CHECK(UnregisterComServerA(narrow.c_str(), 0) == RC_SUCCESS);
}

TEST_CASE("a registration that fails within its time is a failure") {
    ScratchFolder folder(L"not a server");
    const std::wstring missing = folder / L"missing.dll";
    const std::wstring noExports = fixtures::ProgramFolder() + L"\\tq_test_version_older.dll";
    CHECK(RegisterComServer(noExports.c_str(), 0) == RC_GENERAL_FAILURE);
    CHECK(RegisterComServer(missing.c_str(), 0) == RC_GENERAL_FAILURE);
    CHECK(RegisterComServer(L"", 0) == RC_INVALID_ARG);
    CHECK(UnregisterComServer(nullptr, 0) == RC_INVALID_ARG);
}

TEST_CASE(
    "a server program is run itself with /regserver, and one still running after 5 seconds counts as done") {
    ScratchFolder folder(L"server program");
    const std::wstring server = PlaceSleeper(folder, L"tq_server_program.EXE");
    CHECK(RegisterComServer(server.c_str(), 0) == RC_SUCCESS);
    CHECK(CountProcessesNamed(L"tq_server_program.EXE") == 1);
    KillProcessByName(server.c_str());
    CHECK(CountProcessesNamed(L"tq_server_program.EXE") == 0);
}

TEST_CASE("a program is started through the shell, waited for or not; a missing one is the shell's error") {
    ScratchFolder folder(L"launch");
    const std::wstring program = PlaceSleeper(folder, L"tq_launched.exe");
    CHECK(LaunchProgram(program.c_str(), nullptr, 1, 0) == RC_SUCCESS);
    CHECK(CountProcessesNamed(L"tq_launched.exe") == 1);
    KillProcessByName(program.c_str());
    const std::wstring marker = folder / L"marker.txt";
    const std::wstring parameters = L"/c echo done> \"" + marker + L"\"";
    CHECK(LaunchProgram(L"cmd.exe", parameters.c_str(), 1, INFINITE) == RC_SUCCESS);
    CHECK(fixtures::Exists(marker));  // waited until it ended
    CHECK(LaunchProgram((folder / L"missing.exe").c_str(), nullptr, 1, 0) == ERROR_FILE_NOT_FOUND);
    CHECK(LaunchProgramA(nullptr, nullptr, 1, 0) == RC_NO_MEMORY);
}

TEST_CASE("the privilege, window and WOW64 questions answer from the system") {
    CHECK(EnablePrivilege(L"SeDebugPrivilege", TRUE) == TRUE);
    CHECK(EnablePrivilege(L"NoSuchPrivilege", TRUE) == FALSE);

    const HWND window =
        CreateWindowExW(0, L"STATIC", L"tq", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    REQUIRE(window);
    const HWND found = FindProcessMainWindow(GetCurrentProcessId());
    DWORD owner = 0;
    GetWindowThreadProcessId(found, &owner);
    CHECK(owner == GetCurrentProcessId());
    DestroyWindow(window);
    ChildProcess windowless(kSleeper);
    CHECK(FindProcessMainWindow(windowless.id()) == nullptr);

    SYSTEM_INFO native{};
    GetNativeSystemInfo(&native);
    const bool wow64 = native.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
    CHECK(bool(IsWow64ProcessSafe()) == wow64);
}
