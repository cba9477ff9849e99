#include <doctest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "installer/sysops/file_operations.h"
#include "installer/sysops/restart_moves.h"
#include "tests/support/system_fixtures.h"

using fixtures::Exists;
using fixtures::ReadFileBytes;
using fixtures::ScratchFolder;
using fixtures::WriteFileBytes;

namespace {

// An old file at the target and a new one to put there.
struct OldAndNew {
    explicit OldAndNew(const wchar_t* name)
        : root(name), source(root / L"new.txt"), target(root / L"target.txt") {
        WriteFileBytes(source, "new");
        WriteFileBytes(target, "old");
    }
    ScratchFolder root;
    std::wstring source, target;
};

}  // namespace

TEST_CASE("what would carry off or cover a file at a name is dropped from the restart's list") {
    using List = std::vector<std::wstring>;
    const std::wstring path = L"C:\\App\\tool.dll";
    struct Case {
        const char* name;
        List entries;
        List kept;
    };
    const Case cases[] = {
        {"a deletion of the name", {L"\\??\\C:\\App\\tool.dll", L""}, {}},
        {"a move away, in another letter case",
         {L"\\??\\c:\\app\\TOOL.DLL", L"\\??\\C:\\Windows\\TEMP\\_@1.tmp",
          L"\\??\\C:\\Windows\\TEMP\\_@1.tmp", L""},
         {L"\\??\\C:\\Windows\\TEMP\\_@1.tmp", L""}},
        {"a move onto the name becomes a deletion of its source",
         {L"\\??\\C:\\App\\tool.dll", L"", L"\\??\\C:\\App\\tool.dll_Discard_1", L"!\\??\\C:\\App\\tool.dll"},
         {L"\\??\\C:\\App\\tool.dll_Discard_1", L""}},
        {"other names stay as they are, in order",
         {L"\\??\\C:\\App\\tool.dll.bak", L"", L"\\??\\C:\\Other\\a", L"!\\??\\C:\\Other\\b"},
         {L"\\??\\C:\\App\\tool.dll.bak", L"", L"\\??\\C:\\Other\\a", L"!\\??\\C:\\Other\\b"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(WithoutRestartMovesOf(c.entries, path) == c.kept);
    }
    // Letter case is ignored outside ASCII too, as the file system does.
    const List cyrillic = {L"\\??\\C:\\App\\\u0414\u0430\u043d\u043d\u044b\u0435", L""};
    CHECK(WithoutRestartMovesOf(cyrillic, L"C:\\APP\\\u0434\u0410\u041d\u041d\u042b\u0415").empty());
}

TEST_CASE("a file deleted while held and then installed again stands after the restart") {
    const OldAndNew f(L"reinstall");
    const std::wstring &source = f.source, &target = f.target;
    {
        // Held without delete sharing: its removal waits for the restart.
        fixtures::HeldFile held(target);
        REQUIRE(held.held());
        int reboot = 0;
        REQUIRE(ForceDeleteFile(target.c_str(), &reboot) == RC_SUCCESS);
        CHECK(reboot == 1);
    }
    int reboot = 1;
    CHECK(CopyFileReplacing(source.c_str(), target.c_str(), 0, &reboot) == RC_SUCCESS);
    CHECK(reboot == 0);
    REQUIRE(fixtures::CarryOutRestartMoves());
    CHECK(ReadFileBytes(target) == "new");
}

TEST_CASE("a file replaced at the restart and then deleted does not come back") {
    const OldAndNew f(L"uninstall after");
    const std::wstring &source = f.source, &target = f.target;
    {
        fixtures::HeldFile held(target);
        REQUIRE(held.held());
        int reboot = 0;
        REQUIRE(CopyFileReplacing(source.c_str(), target.c_str(), 0, &reboot) == RC_SUCCESS);
        CHECK(reboot == 1);
    }
    CHECK(ForceDeleteFile(target.c_str(), nullptr) == RC_SUCCESS);
    REQUIRE(fixtures::CarryOutRestartMoves());
    CHECK_FALSE(Exists(target));
    CHECK_FALSE(Exists(target + L"_Discard_1"));
}

TEST_CASE("a restart list longer than one read is read whole and rewritten without the name") {
    constexpr wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    constexpr wchar_t kList[] = L"PendingFileRenameOperations";
    const fixtures::RawValue saved = fixtures::ReadRaw(HKEY_LOCAL_MACHINE, kSessionManager, kList, 0);
    HKEY key = nullptr;
    REQUIRE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS);
    const OldAndNew f(L"long list");
    const std::wstring& target = f.target;
    // About 40 KB of other names, some as long as the target's, then a move
    // away of the target in another letter case.
    std::vector<std::wstring> others;
    for (int i = 0; i < 400; ++i) {
        std::wstring name = L"\\??\\C:\\Other\\" + std::to_wstring(i) + L"-file-name-of-some-length.bin";
        if (i % 50 == 0) name = L"\\??\\" + target.substr(0, target.size() - 1) + L"X";
        others.push_back(name);
        others.push_back(i % 3 == 0 ? L"" : L"!" + name + L".new");
    }
    std::wstring upper = target;
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    std::wstring packed;
    for (const std::wstring& name : others)
        packed.append(name).push_back(L'\0');
    std::wstring listed = packed;
    listed.append(L"\\??\\" + upper).push_back(L'\0');
    listed.append(L"\\??\\C:\\Other\\aside").push_back(L'\0');
    listed.push_back(L'\0');
    packed.push_back(L'\0');
    REQUIRE(listed.size() * sizeof(wchar_t) > 32u << 10);
    REQUIRE(RegSetValueExW(key, kList, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(listed.data()),
                           static_cast<DWORD>(listed.size() * sizeof(wchar_t))) == ERROR_SUCCESS);

    CHECK(CopyFileReplacing(f.source.c_str(), target.c_str(), 0, nullptr) == RC_SUCCESS);
    const fixtures::RawValue after = fixtures::ReadRaw(HKEY_LOCAL_MACHINE, kSessionManager, kList, 0);
    CHECK(after.type == REG_MULTI_SZ);
    CHECK(std::wstring(reinterpret_cast<const wchar_t*>(after.bytes.data()), after.bytes.size() / 2) ==
          packed);

    if (saved.type == 0) {
        RegDeleteValueW(key, kList);
    } else {
        RegSetValueExW(key, kList, 0, saved.type, saved.bytes.data(), static_cast<DWORD>(saved.bytes.size()));
    }
    RegCloseKey(key);
}
