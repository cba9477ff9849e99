// A stand-in for NSS's certutil.exe. It appends how it was started to
// certutil-calls.txt beside itself (UTF-8: "exe=" its own path, "cwd=" the
// current folder, one "arg=" line per argument, then "end"), and then does the
// work with the host's own certutil, started through the test system's way of
// running host programs, with the database folder and the input file given as
// host paths. Its exit code is that tool's.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kHostTool[] = L"/usr/bin/certutil";

std::string Utf8(const std::wstring& text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring ModulePath() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::wstring HostPath(const std::wstring& path) {
    wchar_t full[MAX_PATH] = {};
    ::GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    using ToHostFn = char*(CDECL*)(const wchar_t*);
    auto toHost = reinterpret_cast<ToHostFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!toHost) return path;
    char* host = toHost(full);
    if (!host) return path;
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, host, -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) ::MultiByteToWideChar(CP_UTF8, 0, host, -1, out.data(), n);
    ::HeapFree(::GetProcessHeap(), 0, host);
    return out;
}

std::wstring Quote(const std::wstring& text) {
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
    out.push_back(L'"');
    return out;
}

}  // namespace

int wmain() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv) return 99;
    const std::wstring self = ModulePath();
    const std::wstring log = self.substr(0, self.find_last_of(L'\\') + 1) + L"certutil-calls.txt";
    wchar_t cwd[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, cwd);
    if (FILE* file = _wfopen(log.c_str(), L"ab")) {
        std::string record = "exe=" + Utf8(self) + "\ncwd=" + Utf8(cwd) + "\n";
        for (int i = 1; i < argc; ++i)
            record += "arg=" + Utf8(argv[i]) + "\n";
        record += "end\n";
        fwrite(record.data(), 1, record.size(), file);
        fclose(file);
    }

    std::wstring line = kHostTool;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg == L"2>&1") continue;  // the tool ignores it; the host's would not
        const std::wstring previous = argv[i - 1];
        if (previous == L"-d") {
            const bool sql = arg.rfind(L"sql:", 0) == 0;
            arg = (sql ? L"sql:" : L"") + HostPath(sql ? arg.substr(4) : arg);
        } else if (previous == L"-i") {
            arg = HostPath(arg);
        }
        line += L" " + Quote(arg);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &process)) {
        return 98;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 97;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
