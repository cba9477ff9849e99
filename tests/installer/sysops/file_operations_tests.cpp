#include <doctest.h>

#include <windows.h>

#include <string>

#include "installer/model/multi_encoding_string.h"
#include "installer/sysops/file_operations.h"
#include "installer/sysops/text_copies.h"
#include "platform/bytes.h"
#include "tests/support/system_fixtures.h"

using fixtures::Exists;
using fixtures::IsFolder;
using fixtures::ReadFileBytes;
using fixtures::ScratchFolder;
using fixtures::WriteFileBytes;

namespace {

const std::wstring kOlder = fixtures::ProgramFolder() + L"\\tq_test_version_older.dll";  // "1.0.0.5"
const std::wstring kNewer = fixtures::ProgramFolder() + L"\\tq_test_version_newer.dll";  // "1, 0, 1, 0"

void CopyInto(const std::wstring& from, const std::wstring& to) {
    REQUIRE(CopyFileW(from.c_str(), to.c_str(), FALSE));
}

}  // namespace

TEST_CASE("a folder chain is created up to a last part holding a dot, or whole when it ends in a backslash") {
    struct Case {
        const wchar_t* path;
        const wchar_t* deepestCreated;
        const wchar_t* notCreated;
    };
    const Case cases[] = {
        {L"A\\B.C\\D", L"A\\B.C", L"A\\B.C\\D"},
        {L"A\\B\\C", L"A\\B\\C", nullptr},
        {L"A\\B.C\\D\\", L"A\\B.C\\D", nullptr},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.path, c.path + wcslen(c.path)));
        ScratchFolder root(L"chain");
        CHECK(CreateFolderChain((root / c.path).c_str()) == RC_SUCCESS);
        CHECK(IsFolder(root / c.deepestCreated));
        if (c.notCreated) CHECK_FALSE(Exists(root / c.notCreated));
        // Everything there already: nothing to do.
        CHECK(CreateFolderChain((root / c.path).c_str()) == RC_SUCCESS);
    }
}

TEST_CASE("a folder chain too short, or too long for its buffer, is refused and nothing is created") {
    ScratchFolder root(L"chain");
    CHECK(CreateFolderChain(L"C:\\") == RC_INVALID_ARG);
    CHECK(CreateFolderChain(nullptr) == RC_INVALID_ARG);
    const std::wstring tooLong = root / L"first\\" + std::wstring(260, L'x') + L"\\";
    CHECK(CreateFolderChain(tooLong.c_str()) == RC_INVALID_ARG);
    CHECK_FALSE(Exists(root / L"first"));
}

TEST_CASE("the file version is the version text of the resource, not its fixed numbers") {
    uint32_t version[4] = {};
    REQUIRE(ReadFileVersion(kNewer.c_str(), version) == RC_SUCCESS);
    CHECK(version[0] == 1);
    CHECK(version[1] == 0);
    CHECK(version[2] == 1);
    CHECK(version[3] == 0);
    REQUIRE(ReadFileVersionA(std::string(kOlder.begin(), kOlder.end()).c_str(), version) == RC_SUCCESS);
    CHECK(version[3] == 5);
    // Without a translation table the text is looked up as US English Unicode.
    const std::wstring untranslated = fixtures::ProgramFolder() + L"\\tq_test_version_untranslated.dll";
    REQUIRE(ReadFileVersion(untranslated.c_str(), version) == RC_SUCCESS);
    CHECK(version[0] == 2);
    CHECK(version[3] == 1);

    ScratchFolder root(L"version");
    WriteFileBytes(root / L"plain.txt", "no version here");
    CHECK(ReadFileVersion((root / L"plain.txt").c_str(), version) != RC_SUCCESS);
    CHECK(ReadFileVersion(nullptr, version) == RC_INVALID_ARG);
}

TEST_CASE("with the version test an older source leaves a newer target; otherwise the target is replaced") {
    struct Case {
        const char* name;
        const std::wstring& source;
        const std::wstring& target;
        int compareVersions;
        bool replaced;
    };
    const Case cases[] = {
        {"older over newer, compared", kOlder, kNewer, 1, false},
        {"older over newer, not compared", kOlder, kNewer, 0, true},
        {"newer over older, compared", kNewer, kOlder, 1, true},
        {"equal versions, compared", kOlder, kOlder, 1, true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        ScratchFolder root(L"replace");
        const std::wstring target = root / L"target.dll";
        CopyInto(c.target, target);
        // The same version with other bytes, so that a replacement shows.
        WriteFileBytes(root / L"tail", "x");
        const std::string before = ReadFileBytes(target) + "tail";
        WriteFileBytes(target, before);
        CHECK(CopyFileReplacing(c.source.c_str(), target.c_str(), c.compareVersions, nullptr) == RC_SUCCESS);
        CHECK((ReadFileBytes(target) == ReadFileBytes(c.source)) == c.replaced);
        if (!c.replaced) CHECK(ReadFileBytes(target) == before);
    }
}

TEST_CASE("copying a file onto itself, under any spelling, leaves it as it was") {
    ScratchFolder root(L"self");
    const std::wstring file = root / L"same.txt";
    WriteFileBytes(file, "content");
    for (const std::wstring& spelling : {file, root / L".\\SAME.TXT"}) {
        int reboot = -1;
        CHECK(CopyFileReplacing(file.c_str(), spelling.c_str(), 0, &reboot) == RC_SUCCESS);
        CHECK(ReadFileBytes(file) == "content");
    }
}

TEST_CASE("a copy that fails leaves the old target in place and nothing beside it") {
    ScratchFolder root(L"fails");
    const std::wstring source = root / L"source.txt", target = root / L"target.txt";
    WriteFileBytes(source, "new");
    WriteFileBytes(target, "old");
    fixtures::HeldFile lockedSource(source, 0);
    REQUIRE(lockedSource.held());
    CHECK(CopyFileReplacing(source.c_str(), target.c_str(), 0, nullptr) != RC_SUCCESS);
    CHECK(ReadFileBytes(target) == "old");
    WIN32_FIND_DATAW entry;
    int entries = 0;
    const HANDLE found = FindFirstFileW((root / L"*").c_str(), &entry);
    do {
        if (entry.cFileName[0] != L'.') ++entries;
    } while (FindNextFileW(found, &entry));
    FindClose(found);
    CHECK(entries == 2);
}

TEST_CASE("copy arguments: a missing source gives 2, a folder or an empty name is refused") {
    ScratchFolder root(L"args");
    WriteFileBytes(root / L"file.txt", "x");
    CreateDirectoryW((root / L"folder").c_str(), nullptr);
    CHECK(CopyFileReplacing((root / L"missing.txt").c_str(), (root / L"t.txt").c_str(), 0, nullptr) ==
          ERROR_FILE_NOT_FOUND);
    CHECK(CopyFileReplacing((root / L"folder").c_str(), (root / L"t.txt").c_str(), 0, nullptr) ==
          RC_INVALID_ARG);
    CHECK(CopyFileReplacing((root / L"file.txt").c_str(), (root / L"folder").c_str(), 0, nullptr) ==
          RC_INVALID_ARG);
    CHECK(CopyFileReplacing(L"", (root / L"t.txt").c_str(), 0, nullptr) == RC_INVALID_ARG);
    CHECK(CopyFileReplacingA(nullptr, "C:\\t.txt", 0, nullptr) == RC_NO_MEMORY);
}

TEST_CASE("a target held open without delete sharing takes the new file's content at the restart") {
    ScratchFolder root(L"held target");
    const std::wstring source = root / L"source.txt", target = root / L"target.txt";
    WriteFileBytes(source, "new");
    WriteFileBytes(target, "old");
    // A discard name left by an earlier run is not reused.
    WriteFileBytes(target + L"_Discard_1", "earlier");
    fixtures::HeldFile held(target);
    REQUIRE(held.held());
    int reboot = 0;
    CHECK(CopyFileReplacing(source.c_str(), target.c_str(), 0, &reboot) == RC_SUCCESS);
    CHECK(reboot == 1);
    CHECK(ReadFileBytes(target) == "old");
    CHECK(ReadFileBytes(target + L"_Discard_2") == "new");
    held.Release();
    REQUIRE(fixtures::CarryOutRestartMoves());
    CHECK(ReadFileBytes(target) == "new");
    CHECK_FALSE(Exists(target + L"_Discard_2"));
    CHECK(ReadFileBytes(target + L"_Discard_1") == "earlier");
}

TEST_CASE("a target held open with delete sharing is replaced, and its name never goes missing") {
    ScratchFolder root(L"shared target");
    const std::wstring source = root / L"source.txt", target = root / L"target.txt";
    WriteFileBytes(source, "new");
    WriteFileBytes(target, "old");
    fixtures::HeldFile held(target, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    REQUIRE(held.held());
    const ResultCode result = CopyFileReplacing(source.c_str(), target.c_str(), 0, nullptr);
    held.Release();
    CHECK(result == RC_SUCCESS);
    CHECK(ReadFileBytes(target) == "new");
    REQUIRE(fixtures::CarryOutRestartMoves());
    CHECK(ReadFileBytes(target) == "new");
}

namespace {

// Stands in for the system's rename and refuses to put a staged copy (a "_@"
// file beside the target) under the target's name, as a full disk, a virus
// scanner or a name taken in between can make the system refuse it.
std::wstring g_refusedTarget;

BOOL WINAPI RefuseStagedOntoTarget(const wchar_t* from, const wchar_t* to, DWORD flags) {
    const std::wstring source(from ? from : L"");
    const size_t slash = source.find_last_of(L'\\');
    const bool staged = slash != std::wstring::npos && source.compare(slash + 1, 2, L"_@") == 0 &&
                        g_refusedTarget.compare(0, slash + 1, source, 0, slash + 1) == 0;
    if (staged && to && lstrcmpiW(to, g_refusedTarget.c_str()) == 0 &&
        !(flags & MOVEFILE_DELAY_UNTIL_REBOOT)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return MoveFileExW(from, to, flags);
}

}  // namespace

TEST_CASE("a replacement whose last rename fails leaves the old file under the target's name") {
    ScratchFolder root(L"refused rename");
    const std::wstring source = root / L"source.txt", target = root / L"target.txt";
    WriteFileBytes(source, "new");
    WriteFileBytes(target, "old");
    g_refusedTarget = target;
    SetFileMoveForTesting(RefuseStagedOntoTarget);
    int reboot = 0;
    const ResultCode result = CopyFileReplacing(source.c_str(), target.c_str(), 0, &reboot);
    SetFileMoveForTesting(nullptr);
    CHECK(result == ERROR_ACCESS_DENIED);
    REQUIRE(Exists(target));
    CHECK(ReadFileBytes(target) == "old");
    // Nothing is left for the restart to carry off or bring in.
    REQUIRE(fixtures::CarryOutRestartMoves());
    CHECK(ReadFileBytes(target) == "old");
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((root / L"_@*").c_str(), &found);
    CHECK(search == INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

TEST_CASE("a target library loaded by a program is moved aside and the new file stands in its place") {
    ScratchFolder root(L"loaded");
    const std::wstring target = root / L"module.dll";
    CopyInto(kOlder, target);
    const HMODULE loaded = LoadLibraryW(target.c_str());
    REQUIRE(loaded);
    int reboot = 0;
    CHECK(CopyFileReplacing(kNewer.c_str(), target.c_str(), 0, &reboot) == RC_SUCCESS);
    CHECK(ReadFileBytes(target) == ReadFileBytes(kNewer));
    FreeLibrary(loaded);
    REQUIRE(fixtures::CarryOutRestartMoves());
    CHECK(ReadFileBytes(target) == ReadFileBytes(kNewer));
}

TEST_CASE("a running target program is ended and replaced") {
    ScratchFolder root(L"running");
    const std::wstring target = root / L"tool.exe";
    CopyInto(fixtures::ProgramFolder() + L"\\tq_test_sleeper.exe", target);
    fixtures::ChildProcess running(target);
    REQUIRE(running.started());
    REQUIRE(running.Running());
    CHECK(CopyFileReplacing(kOlder.c_str(), target.c_str(), 0, nullptr) == RC_SUCCESS);
    CHECK_FALSE(running.Running(2000));
    CHECK(ReadFileBytes(target) == ReadFileBytes(kOlder));
}

TEST_CASE("deleting a missing file succeeds with no restart; a folder is refused") {
    ScratchFolder root(L"delete");
    int reboot = -1;
    CHECK(ForceDeleteFile((root / L"missing.txt").c_str(), &reboot) == RC_SUCCESS);
    CHECK(reboot == 0);
    CHECK(ForceDeleteFile(root.path().c_str(), nullptr) == RC_INVALID_ARG);
    CHECK(ForceDeleteFile(L"C:", nullptr) == RC_INVALID_ARG);
    WriteFileBytes(root / L"plain.txt", "x");
    SetFileAttributesW((root / L"plain.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    CHECK(ForceDeleteFileA(std::string(root.path().begin(), root.path().end()).append("\\plain.txt").c_str(),
                           &reboot) == RC_SUCCESS);
    CHECK_FALSE(Exists(root / L"plain.txt"));
}

TEST_CASE("a file held open is deleted at the restart and the caller is told") {
    ScratchFolder root(L"held");
    const std::wstring file = root / L"held.txt";
    WriteFileBytes(file, "x");
    fixtures::HeldFile held(file);
    int reboot = 0;
    CHECK(ForceDeleteFile(file.c_str(), &reboot) == RC_SUCCESS);
    CHECK(reboot == 1);
    held.Release();
    REQUIRE(fixtures::CarryOutRestartMoves());
    CHECK_FALSE(Exists(file));
}

TEST_CASE("a folder tree is deleted with its read-only and loaded files") {
    ScratchFolder root(L"tree");
    const std::wstring tree = root / L"tree";
    CreateDirectoryW(tree.c_str(), nullptr);
    CreateDirectoryW((tree + L"\\nested").c_str(), nullptr);
    WriteFileBytes(tree + L"\\nested\\read-only.txt", "x");
    SetFileAttributesW((tree + L"\\nested\\read-only.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    CopyInto(kOlder, tree + L"\\loaded.dll");
    const HMODULE loaded = LoadLibraryW((tree + L"\\loaded.dll").c_str());
    REQUIRE(loaded);
    int reboot = 0;
    CHECK(ForceDeleteFolder(tree.c_str(), &reboot) == RC_SUCCESS);
    FreeLibrary(loaded);
    REQUIRE(fixtures::CarryOutRestartMoves());
    CHECK_FALSE(Exists(tree));
    CHECK(ForceDeleteFolder((root / L"missing").c_str(), &reboot) == RC_SUCCESS);
    CHECK(reboot == 0);
}

TEST_CASE("a folder copy copies the whole tree, and an empty folder copies nothing") {
    ScratchFolder from(L"from"), to(L"to"), empty(L"empty");
    CreateDirectoryW((from / L"sub").c_str(), nullptr);
    WriteFileBytes(from / L"top.txt", "top");
    WriteFileBytes(from / L"sub\\inner.txt", "inner");
    CHECK(CopyFolder(from.path().c_str(), to.path().c_str()) == RC_SUCCESS);
    CHECK(ReadFileBytes(to / L"top.txt") == "top");
    CHECK(ReadFileBytes(to / L"sub\\inner.txt") == "inner");

    ScratchFolder target(L"target");
    CHECK(CopyFolder(empty.path().c_str(), target.path().c_str()) == RC_SUCCESS);
    CHECK(RemoveDirectoryW(target.path().c_str()));  // still empty
    CHECK(CopyFolder((from / L"top.txt").c_str(), to.path().c_str()) == RC_INVALID_ARG);
    CHECK(CopyFolder((from / L"missing").c_str(), to.path().c_str()) == ERROR_FILE_NOT_FOUND);
}

TEST_CASE("a folder path gets one trailing backslash, merged pairs and backslashes for slashes") {
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    };
    const Case cases[] = {
        {L"C:\\a", L"C:\\a\\"},
        {L"C:/a/", L"C:\\a\\\\"},  // the slashes are turned after the pairs were merged
        {L"C:\\a\\", L"C:\\a\\"},
        {L"C:\\a\\\\\\\\b", L"C:\\a\\\\b\\"},  // each pair once, left to right
        {L"\\\\server\\share", L"\\\\server\\share\\"},
        {nullptr, L"\\"},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.out, c.out + wcslen(c.out)));
        CHECK(std::wstring(NormalizeFolderPath(c.in).GetWide()) == c.out);
    }
}

TEST_CASE("the folder test and the stub answer as stated, in both forms") {
    ScratchFolder root(L"isdir");
    WriteFileBytes(root / L"file.txt", "x");
    CHECK(IsDirectory(root.path().c_str()) == 1);
    CHECK(IsDirectory((root / L"file.txt").c_str()) == 0);
    CHECK(IsDirectory((root / L"missing").c_str()) == 0);
    CHECK(IsDirectoryA(std::string(root.path().begin(), root.path().end()).c_str()) == 1);
    CHECK(FileOperationStub(L"a", L"b") == RC_GENERAL_FAILURE);
    CHECK(FileOperationStubA("a", "b") == RC_GENERAL_FAILURE);
    CHECK(FileOperationStubA(nullptr, "b") == RC_NO_MEMORY);
    const std::string narrow = std::string(root.path().begin(), root.path().end()) + "\\x\\y\\";
    CHECK(CreateFolderChainA(narrow.c_str()) == RC_SUCCESS);
    CHECK(IsFolder(root / L"x\\y"));
    const std::string x = std::string(root.path().begin(), root.path().end()) + "\\x";
    CHECK(ForceDeleteFolderA(x.c_str(), nullptr) == RC_SUCCESS);
    CHECK_FALSE(Exists(root / L"x"));
}

TEST_CASE("the converting copies hold the text and its terminator; a null text gives none") {
    char* narrow = nullptr;
    CHECK(WideToAnsiAlloc(L"abc", &narrow) == 4);
    CHECK(std::string(narrow) == "abc");
    FreeArray(&narrow);
    CHECK(narrow == nullptr);
    wchar_t* wide = nullptr;
    CHECK(AnsiToWideAlloc("", &wide) == 1);
    CHECK(wide[0] == L'\0');
    FreeArray(&wide);
    CHECK(AnsiToWideAlloc(nullptr, &wide) == 0);
    CHECK(wide == nullptr);
    CHECK(WideToAnsiAlloc(nullptr, &narrow) == 0);
}
