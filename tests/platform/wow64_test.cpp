/*
 * Compares what the platform helpers say about 64-bit Windows, the two registry views and file
 * system redirection with what Windows itself reports. The redirection test watches one marker
 * file, which comes and goes under the system folder's name as redirection is switched. That state
 * belongs to the thread and carries over from step to step, so the order of the switches matters.
 */
#include <doctest.h>

#include <windows.h>

#include <string>

#include "platform/wow64.h"

namespace {

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return folder;
}

}  // namespace

TEST_CASE("a 32-bit process on 64-bit Windows sees 64-bit Windows") {
    BOOL wow64 = FALSE;
    REQUIRE(IsWow64Process(GetCurrentProcess(), &wow64));
    wchar_t syswow64[MAX_PATH] = {};
    const bool hasSysWow64 = GetSystemWow64DirectoryW(syswow64, MAX_PATH) != 0;
    CHECK(Is64BitWindows() == (wow64 && hasSysWow64 ? 1 : 0));
}

TEST_CASE("64-bit Windows keeps two registry views that name different program folders") {
    constexpr REGSAM kView64 = 0x0100, kView32 = 0x0200;  // KEY_WOW64_64KEY, KEY_WOW64_32KEY
    const auto programFiles = [](REGSAM view) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0,
                          KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) {
            return std::wstring();
        }
        wchar_t folder[MAX_PATH] = {};
        // The size is in bytes and leaves out the last element: a registry string may be stored
        // without its NUL, and the zero there then ends it.
        DWORD size = sizeof folder - sizeof(wchar_t);
        const LSTATUS rc = RegQueryValueExW(key, L"ProgramFilesDir", nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(folder), &size);
        RegCloseKey(key);
        return rc == ERROR_SUCCESS ? std::wstring(folder) : std::wstring();
    };
    const std::wstring native = programFiles(kView64);
    const std::wstring wow = programFiles(kView32);
    REQUIRE_FALSE(wow.empty());
    // On 32-bit Windows both flags reach the same key, so the two names must be equal there.
    CHECK((native != wow) == (Is64BitWindows() == 1));
}

TEST_CASE("switching redirection off shows the 64-bit system folder, and switching back hides it again") {
    if (!Is64BitWindows()) {
        SetWow64Redirection(1);  // does nothing here
        SetWow64Redirection(0);
        return;
    }
    wchar_t syswow64[MAX_PATH] = {};
    REQUIRE(GetSystemWow64DirectoryW(syswow64, MAX_PATH) != 0);
    // A file placed in the 32-bit system folder appears under the system folder's
    // name only while redirection is on.
    const std::wstring marker = L"\\tq_wow64_marker.txt";
    // This path names the 32-bit folder directly, so it means the same file whether redirection is
    // on or off.
    const std::wstring real = std::wstring(syswow64) + marker;
    HANDLE file = CreateFileW(real.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    REQUIRE(file != INVALID_HANDLE_VALUE);
    CloseHandle(file);
    const std::wstring seen = SystemFolder() + marker;

    CHECK(Exists(seen));
    SetWow64Redirection(1);
    CHECK_FALSE(Exists(seen));
    SetWow64Redirection(0);
    CHECK(Exists(seen));
    {
        Wow64RedirectionOff off;
        CHECK_FALSE(Exists(seen));
    }
    CHECK(Exists(seen));
    {
        // A switch-off nested in another keeps the state saved by the first.
        Wow64RedirectionOff outer;
        {
            Wow64RedirectionOff inner;
            CHECK_FALSE(Exists(seen));
        }
        CHECK_FALSE(Exists(seen));
    }
    CHECK(Exists(seen));
    SetWow64Redirection(0);  // nothing outstanding: stays on
    CHECK(Exists(seen));
    // The steps since the file was made use CHECK, which lets the test go on after a failure and
    // reach this clean-up.
    DeleteFileW(real.c_str());
}
