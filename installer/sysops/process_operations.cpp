#include "installer/sysops/process_operations.h"

#include <windows.h>
#include <psapi.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "installer/sysops/text_copies.h"
#include "platform/bounded_text.h"
#include "platform/library_core.h"
#include "platform/win_handles.h"

static_assert(sizeof(SHELLEXECUTEINFOW) == 60);

namespace {

constexpr DWORD kProcessQueryLimitedInformation = 0x1000;
constexpr int kTerminateAttempts = 10;
constexpr DWORD kTerminatePauseMs = 100;
constexpr DWORD kTaskkillWaitMs = 500;
constexpr DWORD kRegistrationWaitMs = 5000;
constexpr size_t kCommandCapacity = 520;

using QueryFullProcessImageNameFn = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);
using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);

// Resolved by the first call and kept; null where the system lacks it.
QueryFullProcessImageNameFn QueryFullProcessImageNameOnce() {
    static const auto fn = reinterpret_cast<QueryFullProcessImageNameFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "QueryFullProcessImageNameW")));
    return fn;
}

UniqueHandle OpenProcessEither(DWORD first, DWORD second, DWORD pid) {
    UniqueHandle process(OpenProcess(first, FALSE, pid));
    if (!process) process.reset(OpenProcess(second, FALSE, pid));
    return process;
}

// The program file of a running process, or empty when it can't be read.
std::wstring ProcessImagePath(DWORD pid) {
    const UniqueHandle process =
        OpenProcessEither(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, kProcessQueryLimitedInformation, pid);
    if (!process) return {};
    wchar_t path[kPathCapacity] = {};
    if (GetModuleFileNameExW(process.get(), nullptr, path, kPathCapacity)) return path;
    if (const auto query = QueryFullProcessImageNameOnce()) {
        DWORD size = kPathCapacity;
        if (query(process.get(), 0, path, &size)) return path;
    }
    return {};
}

// Every process id, however many there are.
ResultCode ListProcessIds(std::vector<DWORD>& ids) {
    ids.resize(1024);
    for (;;) {
        const DWORD capacity = static_cast<DWORD>(ids.size() * sizeof(DWORD));
        DWORD used = 0;
        if (!EnumProcesses(ids.data(), capacity, &used)) return LastSystemError();
        if (used < capacity) {
            ids.resize(used / sizeof(DWORD));
            return RC_SUCCESS;
        }
        ids.resize(ids.size() * 2);
    }
}

std::wstring SystemFolder() {
    wchar_t folder[kPathCapacity];
    const UINT n = GetSystemDirectoryW(folder, kPathCapacity);
    return n && n < kPathCapacity ? folder : L"";
}

std::wstring WindowsFolder() {
    wchar_t folder[kPathCapacity];
    const UINT n = GetSystemWindowsDirectoryW(folder, kPathCapacity);
    return n && n < kPathCapacity ? folder : L"";
}

}  // namespace

ResultCode LaunchProgram(const wchar_t* file, const wchar_t* parameters, int hidden, DWORD waitMs) {
    if (IsEmptyText(file)) return RC_INVALID_ARG;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpFile = file;
    info.lpParameters = parameters ? parameters : L"";
    info.nShow = hidden ? SW_HIDE : SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) return LastSystemError();
    const UniqueHandle process(info.hProcess);
    if (waitMs != 0 && process) WaitForSingleObject(process.get(), waitMs);
    return RC_SUCCESS;
}

ResultCode KillProcessByName(const wchar_t* name) {
    return NoThrow<ResultCode>(RC_NO_MEMORY, [&]() -> ResultCode {
        if (IsEmptyText(name)) return RC_INVALID_ARG;
        std::vector<wchar_t> fileName(name, name + GetTextLengthW(name) + 1);
        PathStripPathW(fileName.data());
        const bool fullPath = CompareTextNoCaseW(fileName.data(), name) != 0;

        EnablePrivilege(L"SeDebugPrivilege", TRUE);
        std::vector<DWORD> ids;
        RETURN_IF_FAILED(ListProcessIds(ids));
        const DWORD self = GetCurrentProcessId();
        for (const DWORD pid : ids) {
            if (pid == 0 || pid == self) continue;
            std::wstring image = ProcessImagePath(pid);
            if (image.empty()) continue;
            const bool match = fullPath ? CompareTextNoCaseW(image.c_str(), name) == 0
                                        : CompareTextNoCaseW(PathFindFileNameW(image.c_str()), name) == 0;
            if (match) KillProcessById(pid);
        }
        return RC_SUCCESS;
    });
}

BOOL KillProcessById(DWORD pid) {
    return NoThrow<BOOL>(FALSE, [&]() -> BOOL {
        EnablePrivilege(L"SeDebugPrivilege", TRUE);
        const UniqueHandle process =
            OpenProcessEither(PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION,
                              PROCESS_TERMINATE | kProcessQueryLimitedInformation, pid);
        if (!process) return FALSE;
        if (const HWND window = FindProcessMainWindow(pid)) {
            PostMessageW(window, WM_CLOSE, 0, 0);
            PostMessageW(window, WM_QUIT, 0, 0);
        }
        for (int attempt = 0; attempt < kTerminateAttempts; ++attempt) {
            TerminateProcess(process.get(), 0);
            SleepMilliseconds(kTerminatePauseMs);
            DWORD code = 0;
            if (GetExitCodeProcess(process.get(), &code) && code != STILL_ACTIVE) return TRUE;
        }
        // By its full path: the current folder is the package folder, where a
        // program of that name must not be the one that runs.
        const std::wstring system = SystemFolder();
        if (system.empty()) return FALSE;
        const std::wstring taskkill = system + L"\\taskkill.exe";
        const std::wstring parameters = L"/F /PID " + std::to_wstring(pid);
        return LaunchProgram(taskkill.c_str(), parameters.c_str(), 1, kTaskkillWaitMs) == RC_SUCCESS;
    });
}

BOOL RunRegsvr32(const wchar_t* path, int key64, int reg) {
    return NoThrow<BOOL>(FALSE, [&]() -> BOOL {
        if (IsEmptyText(path)) {
            SetLastError(static_cast<DWORD>(RC_INVALID_ARG));
            return FALSE;
        }
        const wchar_t* dot = wcsrchr(path, L'.');
        std::wstring program, command;
        if (dot && CompareTextNoCaseW(dot, L".exe") == 0) {
            program = path;
            command = L"\"" + program + L"\"" + (reg ? L" /regserver" : L" /unregserver");
        } else {
            const std::wstring windows = WindowsFolder();
            if (windows.empty()) return FALSE;
            if (IsWow64ProcessSafe()) {
                program = windows + (key64 ? L"\\System32\\regsvr32.exe" : L"\\SysWow64\\regsvr32.exe");
            } else if (!key64) {
                program = windows + L"\\System32\\regsvr32.exe";
            } else {
                SetLastError(ERROR_NOT_SUPPORTED);
                return FALSE;
            }
            command = program + (reg ? L"" : L" /u ") + L" /s \"" + path + L"\"";
        }
        if (command.size() >= kCommandCapacity) {
            SetLastError(static_cast<DWORD>(RC_INVALID_ARG));
            return FALSE;
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        PROCESS_INFORMATION started{};
        // The program is named apart from the command line, so that a blank in
        // the Windows folder can't make another program run.
        if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &started)) {
            return FALSE;
        }
        const UniqueHandle process(started.hProcess), thread(started.hThread);
        if (WaitForSingleObject(process.get(), kRegistrationWaitMs) != WAIT_OBJECT_0) return TRUE;
        DWORD code = 0;
        if (GetExitCodeProcess(process.get(), &code) && code != 0) {
            SetLastError(static_cast<DWORD>(RC_GENERAL_FAILURE));
            return FALSE;
        }
        return TRUE;
    });
}

ResultCode RegisterComServer(const wchar_t* path, int key64) {
    if (IsEmptyText(path)) return RC_INVALID_ARG;
    return RunRegsvr32(path, key64 ? 1 : 0, 1) ? RC_SUCCESS : LastSystemError();
}

ResultCode UnregisterComServer(const wchar_t* path, int key64) {
    if (IsEmptyText(path)) return RC_INVALID_ARG;
    return RunRegsvr32(path, key64 ? 1 : 0, 0) ? RC_SUCCESS : LastSystemError();
}

BOOL EnablePrivilege(const wchar_t* name, BOOL enable) {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &rawToken)) return FALSE;
    const UniqueHandle token(rawToken);
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    if (!LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid)) return FALSE;
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    if (!AdjustTokenPrivileges(token.get(), FALSE, &privileges, sizeof(privileges), nullptr, nullptr)) {
        return FALSE;
    }
    return GetLastError() != ERROR_NOT_ALL_ASSIGNED;
}

HWND FindProcessMainWindow(DWORD pid) {
    for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == pid) return window;
    }
    return nullptr;
}

BOOL IsWow64ProcessSafe() {
    const auto isWow64 = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    return isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64;
}

// The ANSI forms.

ResultCode LaunchProgramA(const char* file, const char* parameters, int hidden, DWORD waitMs) {
    const WideCopy wideFile(file), wideParameters(parameters);
    return wideFile ? LaunchProgram(wideFile.get(), wideParameters.get(), hidden, waitMs) : RC_NO_MEMORY;
}

ResultCode KillProcessByNameA(const char* name) {
    const WideCopy wide(name);
    return wide ? KillProcessByName(wide.get()) : RC_NO_MEMORY;
}

ResultCode RegisterComServerA(const char* path, int key64) {
    const WideCopy wide(path);
    return wide ? RegisterComServer(wide.get(), key64) : RC_NO_MEMORY;
}

ResultCode UnregisterComServerA(const char* path, int key64) {
    const WideCopy wide(path);
    return wide ? UnregisterComServer(wide.get(), key64) : RC_NO_MEMORY;
}
