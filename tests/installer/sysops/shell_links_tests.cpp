#include <doctest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "installer/sysops/shell_links.h"
#include "tests/support/system_fixtures.h"

using fixtures::Exists;
using fixtures::LoadedLink;
using fixtures::LoadLink;
using fixtures::ScratchFolder;

namespace {

const std::wstring kTarget = fixtures::ProgramFolder() + L"\\tq_test_sleeper.exe";

std::wstring SpecialFolder(int csidl) {
    wchar_t folder[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, folder, csidl, FALSE);
    return folder;
}

}  // namespace

TEST_CASE("a shortcut loads back with its target, arguments, working folder and icon") {
    ScratchFolder root(L"links");
    REQUIRE(CreateLinkFile(root.path().c_str(), L"sub\\deeper", L"My Tool", kTarget.c_str(), L"", 3,
                           L"/a /b") == RC_SUCCESS);
    const LoadedLink link = LoadLink(root / L"sub\\deeper\\My Tool.lnk");
    REQUIRE(link.loaded);
    CHECK(link.path == kTarget);
    CHECK(link.arguments == L"/a /b");
    CHECK(link.workingFolder == fixtures::ProgramFolder());
    CHECK(link.icon == kTarget);
    CHECK(link.iconIndex == 3);

    const std::wstring icon = fixtures::ProgramFolder() + L"\\tq_test_com_server.dll";
    REQUIRE(CreateLinkFile(root.path().c_str(), L"", L"Named.LNK", kTarget.c_str(), icon.c_str(), 0,
                           nullptr) == RC_SUCCESS);
    // No subfolder: the shortcut lies in the root itself, with no second extension.
    const LoadedLink named = LoadLink(root / L"Named.LNK");
    REQUIRE(named.loaded);
    CHECK(named.icon == icon);
    CHECK(named.arguments.empty());
    CHECK_FALSE(Exists(root / L"Named.LNK.lnk"));
}

TEST_CASE("a shortcut that can't be written is reported, and nothing is written for bad arguments") {
    ScratchFolder root(L"unwritable");
    // A folder already stands under the shortcut's name.
    CreateDirectoryW((root / L"Blocked.lnk").c_str(), nullptr);
    CHECK(CreateLinkFile(root.path().c_str(), nullptr, L"Blocked", kTarget.c_str(), nullptr, 0, nullptr) !=
          RC_SUCCESS);
    CHECK(CreateLinkFile(root.path().c_str(), nullptr, L"", kTarget.c_str(), nullptr, 0, nullptr) ==
          RC_INVALID_ARG);
    const std::string narrowRoot(root.path().begin(), root.path().end());
    const std::string narrowTarget(kTarget.begin(), kTarget.end());
    CHECK(CreateLinkFileA(narrowRoot.c_str(), nullptr, "Narrow", narrowTarget.c_str(), nullptr, 0, "-x") ==
          RC_SUCCESS);
    CHECK(LoadLink(root / L"Narrow.lnk").arguments == L"-x");
    CHECK(CreateLinkFileA(narrowRoot.c_str(), nullptr, nullptr, narrowTarget.c_str(), nullptr, 0, nullptr) ==
          RC_NO_MEMORY);
}

TEST_CASE("a shortcut in a special folder goes under that folder's path") {
    const std::wstring folder = SpecialFolder(CSIDL_APPDATA);
    REQUIRE_FALSE(folder.empty());
    REQUIRE(CreateSpecialFolderLink(CSIDL_APPDATA, L"tq link test", L"Special", kTarget.c_str(), nullptr, 0,
                                    nullptr) == RC_SUCCESS);
    const std::wstring written = folder + L"\\tq link test\\Special.lnk";
    CHECK(LoadLink(written).path == kTarget);
    wchar_t built[MAX_PATH] = {};
    CHECK(BuildSpecialFolderLinkPath(CSIDL_APPDATA, L"tq link test\\", L"Special", built) == RC_SUCCESS);
    CHECK(std::wstring(built) == written);
    DeleteFileW(written.c_str());
    RemoveDirectoryW((folder + L"\\tq link test").c_str());
}

TEST_CASE("a special-folder link path joins subfolder and name directly and refuses what can't fit") {
    const std::wstring desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
    wchar_t out[MAX_PATH] = {};
    CHECK(BuildSpecialFolderLinkPath(CSIDL_DESKTOPDIRECTORY, L"Sub", L"Tool.lnk", out) == RC_SUCCESS);
    CHECK(std::wstring(out) == desktop + L"\\SubTool.lnk");
    CHECK(BuildSpecialFolderLinkPath(CSIDL_DESKTOPDIRECTORY, L"Only", nullptr, out) == RC_SUCCESS);
    CHECK(std::wstring(out) == desktop + L"\\Only.lnk");
    char narrow[MAX_PATH] = {};
    // The narrow form adds ".lnk" only to a name.
    CHECK(BuildSpecialFolderLinkPathA(CSIDL_DESKTOPDIRECTORY, "Only", nullptr, narrow) == RC_SUCCESS);
    CHECK(std::string(narrow).substr(std::string(narrow).size() - 5) == "\\Only");
    CHECK(BuildSpecialFolderLinkPath(CSIDL_DESKTOPDIRECTORY, nullptr, L"", out) == RC_INVALID_ARG);
    CHECK(BuildSpecialFolderLinkPath(CSIDL_DESKTOPDIRECTORY, L"Sub", L"Tool", nullptr) == RC_INVALID_ARG);
    const std::wstring tooLong(MAX_PATH, L'n');
    CHECK(BuildSpecialFolderLinkPath(CSIDL_DESKTOPDIRECTORY, nullptr, tooLong.c_str(), out) ==
          RC_INVALID_ARG);
}
