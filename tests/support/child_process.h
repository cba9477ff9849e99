#pragma once
// Runs one test case of this test program in a second process, so that a
// test can see its kernel objects from outside. The case is marked
// doctest::skip() and so runs only when asked for; it ends its process with
// ExitProcess and a code of its own, which is returned (or -1 when the child
// could not be run).

#include <windows.h>

#include <string>

inline int RunTestCaseInChild(const char* testCase, const wchar_t* variable, const wchar_t* value) {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const std::string narrow(testCase);
    std::wstring command = L"\"" + std::wstring(exe) + L"\" --no-skip --test-case=\"" +
                           std::wstring(narrow.begin(), narrow.end()) + L"\"";
    SetEnvironmentVariableW(variable, value);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const BOOL started =
        CreateProcessW(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableW(variable, nullptr);
    if (!started) return -1;
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = static_cast<DWORD>(-1);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

// The value the parent gave the child, as narrow text.
inline std::string ChildArgument(const wchar_t* variable) {
    char value[512] = {};
    GetEnvironmentVariableA(std::string(variable, variable + wcslen(variable)).c_str(), value, sizeof value);
    return value;
}
