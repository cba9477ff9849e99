// A stand-in for NSS's certutil.exe. It appends how it was started to
// certutil-calls.txt beside itself (UTF-8: "exe=" its own path, "cwd=" the
// current folder, one "arg=" line per argument, then "end"), and then does the
// work with the host's own certutil, with the database folder and the input
// file given as host paths; the tool's output becomes its own, and its exit
// code is the tool's.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/standins/host_command.h"

namespace {

constexpr wchar_t kHostTool[] = L"/usr/bin/certutil";

std::wstring ModulePath() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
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
        std::string record = "exe=" + host_command::Utf8(self) + "\ncwd=" + host_command::Utf8(cwd) + "\n";
        for (int i = 1; i < argc; ++i)
            record += "arg=" + host_command::Utf8(argv[i]) + "\n";
        record += "end\n";
        fwrite(record.data(), 1, record.size(), file);
        fclose(file);
    }

    std::vector<std::wstring> host{kHostTool};
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg == L"2>&1") continue;  // the tool ignores it; the host's would not
        const std::wstring previous = argv[i - 1];
        if (previous == L"-d") {
            const bool sql = arg.rfind(L"sql:", 0) == 0;
            arg = (sql ? L"sql:" : L"") + host_command::HostPath(sql ? arg.substr(4) : arg);
        } else if (previous == L"-i") {
            arg = host_command::HostPath(arg);
        }
        host.push_back(arg);
    }
    std::string output;
    const int code = host_command::Run(host, output);
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), output.data(), static_cast<DWORD>(output.size()), &written,
                nullptr);
    return code < 0 ? 98 : code;
}
