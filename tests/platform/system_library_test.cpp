#include <doctest.h>

#include <windows.h>

#include <string>

#include "platform/system_library.h"

namespace {

std::wstring FolderOf(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring text(path, n);
    return text.substr(0, text.rfind(L'\\'));
}

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return folder;
}

}  // namespace

TEST_CASE("a library outside the always-system set is taken from the system folder, or not at all") {
    for (const wchar_t* name : {L"crypt32.dll", L"version.dll"}) {
        const HMODULE module = LoadSystemLibrary(name);
        REQUIRE(module != nullptr);
        CHECK(CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, FolderOf(module).c_str(), -1,
                             SystemFolder().c_str(), -1) == CSTR_EQUAL);
    }
    CHECK(LoadSystemLibrary(L"tq_no_such_library.dll") == nullptr);
    CHECK(LoadSystemLibrary(L"") == nullptr);
    // A function resolved there answers as the system's does.
    DWORD ignored = 0;
    CHECK(sys::GetFileVersionInfoSizeW((SystemFolder() + L"\\kernel32.dll").c_str(), &ignored) > 0);
    CHECK(sys::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr) != nullptr);
}

TEST_CASE("a preload has the library loaded from the system folder once it ends; no name loads nothing") {
    // A library nothing in this suite uses otherwise.
    constexpr wchar_t kName[] = L"urlmon.dll";
    REQUIRE(GetModuleHandleW(kName) == nullptr);
    { const SystemLibraryPreload none(nullptr); }
    CHECK(GetModuleHandleW(kName) == nullptr);
    { const SystemLibraryPreload preload(kName); }
    const HMODULE module = GetModuleHandleW(kName);
    REQUIRE(module != nullptr);
    CHECK(CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, FolderOf(module).c_str(), -1,
                         SystemFolder().c_str(), -1) == CSTR_EQUAL);
}

// The restriction holds for the rest of this test process; nothing else in
// the suite loads a library by a bare name.
TEST_CASE("once restricted, a library beside the program is no longer found by its bare name") {
    // The program's folder holds this test library.
    constexpr wchar_t kBeside[] = L"tq_test_version_older.dll";
    const HMODULE before = LoadLibraryW(kBeside);
    REQUIRE(before != nullptr);
    REQUIRE(FreeLibrary(before));
    if (!RestrictLibrarySearchToSystem()) {
        MESSAGE("this system has no SetDefaultDllDirectories; only the current folder was left out");
        return;
    }
    const HMODULE after = LoadLibraryW(kBeside);
    CHECK(after == nullptr);
    if (after) FreeLibrary(after);
    // Full paths and system libraries still load.
    const std::wstring beside = FolderOf(nullptr) + L"\\" + kBeside;
    const HMODULE byPath = LoadLibraryWithItsFolder(beside.c_str());
    CHECK(byPath != nullptr);
    if (byPath) FreeLibrary(byPath);
    CHECK(LoadLibraryW(L"version.dll") != nullptr);
}
