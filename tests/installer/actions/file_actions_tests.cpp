#include <doctest.h>

#include <windows.h>

#include <string>

#include "installer/actions/file_actions.h"
#include "tests/installer/actions/action_fixture.h"
#include "tests/support/system_fixtures.h"

using fixtures::Exists;
using fixtures::ReadFileBytes;
using fixtures::ScratchFolder;
using fixtures::WriteFileBytes;

namespace {

const std::wstring kComServer = fixtures::ProgramFolder() + L"\\tq_test_com_server.dll";
const std::wstring kOlder = fixtures::ProgramFolder() + L"\\tq_test_version_older.dll";
const std::wstring kNewer = fixtures::ProgramFolder() + L"\\tq_test_version_newer.dll";
constexpr wchar_t kServerKey[] = L"CLSID\\{6A1F0C52-3E4B-4D6A-9B0E-5C7D2F18A934}\\InprocServer32";

ResultCode Run(CSetupAction* (*creator)(CScriptElement*), const std::string& element) {
    const ActionScript script(element);
    const ActionPtr action = MakeAction(creator, script);
    return Execute(*action);
}

std::string FileElement(const std::wstring& src, const std::wstring& dest, const std::string& more = "") {
    return "<File Src=\"" + Narrow(src) + "\" Dest=\"" + Narrow(dest) + "\" " + more + "/>";
}

bool ExistsNatively(const std::wstring& path) {
    const Wow64RedirectionOff native;
    return Exists(path);
}

}  // namespace

TEST_CASE("a File element copies into a new folder chain and registers the copy as a COM server") {
    ScratchFolder root(L"file action");
    const std::wstring dest = root / L"app.v1\\bin\\server.dll";
    CHECK(Run(CreateFileAction, FileElement(kComServer, dest, "Register=\"true\"")) == RC_SUCCESS);
    CHECK(ReadFileBytes(dest) == ReadFileBytes(kComServer));
    CHECK(fixtures::ReadRawString(HKEY_CLASSES_ROOT, kServerKey, nullptr, KEY_WOW64_32KEY) == dest);
    CHECK_FALSE(fixtures::KeyExists(HKEY_CLASSES_ROOT, kServerKey, KEY_WOW64_64KEY));
    CHECK(Run(CreateDelFileAction, "<DelFile Src=\"" + Narrow(dest) + "\" Unregister=\"true\"/>") ==
          RC_SUCCESS);
    CHECK_FALSE(Exists(dest));
    // Deleting does not unregister.
    CHECK(fixtures::KeyExists(HKEY_CLASSES_ROOT, kServerKey, KEY_WOW64_32KEY));
    fixtures::RemoveKeyTree(HKEY_CLASSES_ROOT, L"CLSID\\{6A1F0C52-3E4B-4D6A-9B0E-5C7D2F18A934}");
}

TEST_CASE("a File element with CmpVer keeps a newer existing file and succeeds") {
    ScratchFolder root(L"cmpver");
    const std::wstring dest = root / L"module.dll";
    REQUIRE(CopyFileW(kNewer.c_str(), dest.c_str(), FALSE));
    CHECK(Run(CreateFileAction, FileElement(kOlder, dest, "CmpVer=\"true\"")) == RC_SUCCESS);
    CHECK(ReadFileBytes(dest) == ReadFileBytes(kNewer));
    CHECK(Run(CreateFileAction, FileElement(kOlder, dest)) == RC_SUCCESS);
    CHECK(ReadFileBytes(dest) == ReadFileBytes(kOlder));
}

TEST_CASE("a folder copy takes the whole tree; Dest loses a last character only when it is a star") {
    ScratchFolder from(L"tree source"), to(L"tree target");
    CreateDirectoryW((from / L"sub").c_str(), nullptr);
    WriteFileBytes(from / L"sub\\inner.txt", "inner");
    WriteFileBytes(from / L"top.txt", "top");
    struct Case {
        const wchar_t* src;
        const wchar_t* dest;
        const wchar_t* landed;
    };
    const Case cases[] = {
        {L"\\*", L"one\\*", L"one"},
        {L"\\*", L"two", L"two"},
        {L"\\", L"three\\", L"three"},
    };
    for (const Case& c : cases) {
        const std::string element = FileElement(from.path() + c.src, to / c.dest, "Register=\"true\"");
        CAPTURE(element);
        const ActionScript script(element);
        const ActionPtr action = MakeAction(CreateFileAction, script);
        CHECK(Execute(*action) == RC_SUCCESS);
        CHECK(ReadFileBytes(to / c.landed + L"\\sub\\inner.txt") == "inner");
        // A retry takes the same road.
        CHECK(Execute(*action) == RC_SUCCESS);
        CHECK(ReadFileBytes(to / c.landed + L"\\top.txt") == "top");
    }
    CHECK_FALSE(Exists(to / L"tw"));
}

TEST_CASE("the platform filter runs an element only on its own platform, compared exactly") {
    SYSTEM_INFO native{};
    GetNativeSystemInfo(&native);
    const bool is64 = native.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
    struct Case {
        const char* os;
        bool runs;
    };
    const Case cases[] = {{"", true}, {"os64", is64}, {"os32", !is64}, {"OS64", false}, {"os", false}};
    for (const Case& c : cases) {
        CAPTURE(c.os);
        ScratchFolder root(L"filter");
        const std::wstring dest = root / L"copied.txt";
        WriteFileBytes(root / L"source.txt", "x");
        CHECK(Run(CreateFileAction,
                  FileElement(root / L"source.txt", dest, std::string("os=\"") + c.os + "\"")) == RC_SUCCESS);
        CHECK(Exists(dest) == c.runs);
        CHECK(Run(CreateDelFileAction, "<DelFile Src=\"" + Narrow(root / L"source.txt") + "\" os=\"" + c.os +
                                           "\"/>") == RC_SUCCESS);
        CHECK(Exists(root / L"source.txt") != c.runs);
    }
}

TEST_CASE("a File element whose Dest has no folder, or is a drive root, fails and copies nothing") {
    ScratchFolder root(L"bad dest");
    WriteFileBytes(root / L"source.txt", "x");
    CHECK(Run(CreateFileAction, FileElement(root / L"source.txt", L"bare.txt")) == RC_INVALID_ARG);
    CHECK(Run(CreateFileAction, FileElement(root / L"source.txt", L"C:\\")) == RC_BAD_DATA);
    CHECK(Run(CreateFileAction, FileElement(root / L"missing.txt", root / L"copy.txt")) ==
          ERROR_FILE_NOT_FOUND);
    CHECK_FALSE(Exists(root / L"copy.txt"));
}

TEST_CASE("while a file action exists, System32 is the native system folder, not SysWOW64") {
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring native = std::wstring(windows) + L"\\system32\\tq_native_probe.txt";
    const std::wstring wow64 = std::wstring(windows) + L"\\syswow64\\tq_native_probe.txt";
    ScratchFolder root(L"native");
    WriteFileBytes(root / L"probe.txt", "probe");
    CHECK(Run(CreateFileAction, FileElement(root / L"probe.txt", native)) == RC_SUCCESS);
    CHECK(ExistsNatively(native));
    CHECK_FALSE(Exists(wow64));
    CHECK_FALSE(Exists(native));  // redirected again once the action is gone
    CHECK(Run(CreateDelFileAction, "<DelFile Src=\"" + Narrow(native) + "\"/>") == RC_SUCCESS);
    CHECK_FALSE(ExistsNatively(native));
}

TEST_CASE("DelDir leaves a folder that holds something unless told not to check") {
    ScratchFolder root(L"deldir");
    const std::wstring full = root / L"full", empty = root / L"empty";
    CreateDirectoryW(full.c_str(), nullptr);
    CreateDirectoryW((full + L"\\nested").c_str(), nullptr);
    WriteFileBytes(full + L"\\nested\\file.txt", "x");
    CreateDirectoryW(empty.c_str(), nullptr);
    CHECK(Run(CreateDelDirAction, "<DelDir Src=\"" + Narrow(full) + "\"/>") == RC_SUCCESS);
    CHECK(Exists(full + L"\\nested\\file.txt"));
    CHECK(Run(CreateDelDirAction, "<DelDir Src=\"" + Narrow(empty) + "\"/>") == RC_SUCCESS);
    CHECK_FALSE(Exists(empty));
    CHECK(Run(CreateDelDirAction, "<DelDir Src=\"" + Narrow(full) + "\" CheckIsEmpty=\"false\"/>") ==
          RC_SUCCESS);
    CHECK_FALSE(Exists(full));
    CHECK(Run(CreateDelDirAction, "<DelDir Src=\"" + Narrow(full) + "\"/>") == RC_SUCCESS);  // missing
    CHECK(Run(CreateDelFileAction, "<DelFile Src=\"" + Narrow(root / L"missing.txt") + "\"/>") == RC_SUCCESS);
}

TEST_CASE("a CreateShortcut element writes a shortcut that loads back, in RootPath or its subfolder") {
    ScratchFolder root(L"shortcut");
    const std::wstring target = fixtures::ProgramFolder() + L"\\tq_test_sleeper.exe";
    CHECK(Run(CreateCreateShortcutAction, "<CreateShortcut RootPath=\"" + Narrow(root.path()) +
                                              "\" SubDirName=\"Tools\" Name=\"Sleeper\" Src=\"" +
                                              Narrow(target) + "\" CmdLine=\"--wait\" Index=\"2\"/>") ==
          RC_SUCCESS);
    const fixtures::LoadedLink link = fixtures::LoadLink(root / L"Tools\\Sleeper.lnk");
    REQUIRE(link.loaded);
    CHECK(link.path == target);
    CHECK(link.arguments == L"--wait");
    CHECK(link.iconIndex == 2);
    CHECK(Run(CreateCreateShortcutAction, "<CreateShortcut RootPath=\"" + Narrow(root.path()) +
                                              "\" Name=\"Direct.lnk\" Src=\"" + Narrow(target) + "\"/>") ==
          RC_SUCCESS);
    CHECK(fixtures::LoadLink(root / L"Direct.lnk").loaded);
}
