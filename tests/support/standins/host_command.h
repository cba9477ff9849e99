#pragma once
// Runs a program of the host system from a test program. The test system
// starts host programs through CreateProcess but gives back no handle to wait
// on and no way to their output, so a host shell runs the program with its
// output sent to a file and leaves its exit code in a second file, which is
// waited for.

#include <windows.h>

#include <string>
#include <vector>

namespace host_command {

inline std::string Utf8(const std::wstring& text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

inline std::wstring Wide(const std::string& text) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
    return out;
}

// The host's path of a path of the test system (made absolute first).
inline std::wstring HostPath(const std::wstring& path) {
    wchar_t full[MAX_PATH] = {};
    ::GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    using ToHostFn = char*(CDECL*)(const wchar_t*);
    auto toHost = reinterpret_cast<ToHostFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    char* host = toHost ? toHost(full) : nullptr;
    if (!host) return path;
    std::wstring out = Wide(host);
    ::HeapFree(::GetProcessHeap(), 0, host);
    return out;
}

// One argument for the host shell.
inline std::wstring ShellQuote(const std::wstring& text) {
    std::wstring out = L"'";
    for (wchar_t c : text) {
        if (c == L'\'') {
            out += L"'\\''";
        } else {
            out.push_back(c);
        }
    }
    return out + L"'";
}

// One argument for the command line the test system splits.
inline std::wstring WindowsQuote(const std::wstring& text) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

inline std::string ReadWhole(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string text;
    char chunk[4096];
    DWORD read = 0;
    while (::ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read)
        text.append(chunk, read);
    ::CloseHandle(file);
    return text;
}

// Runs argv (host paths, argv[0] the program) and waits up to a minute.
// The exit code, or -1 when it could not be run or did not end.
inline int Run(const std::vector<std::wstring>& argv, std::string& output) {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    wchar_t base[MAX_PATH] = {};
    ::GetTempFileNameW(temp, L"hc", 0, base);
    const std::wstring out = std::wstring(base) + L".out";
    const std::wstring done = std::wstring(base) + L".done";
    std::wstring script;
    for (const std::wstring& arg : argv)
        script += ShellQuote(arg) + L" ";
    script += L"</dev/null >" + ShellQuote(HostPath(out)) + L" 2>&1; echo $? >" +
              ShellQuote(HostPath(done) + L".tmp") + L"; mv " + ShellQuote(HostPath(done) + L".tmp") + L" " +
              ShellQuote(HostPath(done));
    std::wstring line = L"/bin/sh -c " + WindowsQuote(script);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        return -1;
    }
    if (process.hThread) ::CloseHandle(process.hThread);
    if (process.hProcess) ::CloseHandle(process.hProcess);
    for (int i = 0; i < 1200 && ::GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        ::Sleep(50);
    const std::string code = ReadWhole(done);
    output = ReadWhole(out);
    ::DeleteFileW(base);
    ::DeleteFileW(out.c_str());
    ::DeleteFileW(done.c_str());
    return code.empty() ? -1 : std::atoi(code.c_str());
}

}  // namespace host_command
