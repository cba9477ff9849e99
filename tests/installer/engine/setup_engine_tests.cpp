#include <doctest.h>

#include <windows.h>

#include <sddl.h>

#include <string>
#include <vector>

#include "installer/engine/command_line.h"
#include "installer/engine/folder_security.h"
#include "installer/engine/installed_version.h"
#include "installer/engine/setup_engine.h"
#include "installer/model/version.h"
#include "installer/sysops/file_operations.h"
#include "tests/support/package_builder.h"

namespace {

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ScriptText(const std::string& extra = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config>"
           "<SetupInfo><ProductCode>{5A1E-TEST}</ProductCode><ProductName>Key Tool</ProductName>"
           "<Publisher>Bank</Publisher><Version>2.1.4.15</Version><InstallDir>$(pf32)\\Bank</InstallDir>"
           "</SetupInfo><CustomInfo><Where>$(srcroot)</Where>" +
           extra + "</CustomInfo></Config>";
}

std::vector<BYTE> SamplePackage(const std::string& script) {
    return PackageBuilder::Build(
        {DirNode("PackageFiles", {FileNode("SetupScript.xml", script),
                                  DirNode("CertToReg", {FileNode("root.cer", "cert")})})});
}

// Runs the self-deletion's command for the file (and its folder) to its end.
void RunDeletionCommand(const std::wstring& path, const std::wstring& folder) {
    wchar_t interpreter[MAX_PATH] = {};
    REQUIRE(GetEnvironmentVariableW(L"COMSPEC", interpreter, MAX_PATH) > 0);
    wchar_t command[520] = {};
    REQUIRE(BuildSelfDeleteCommand(interpreter, path.c_str(), folder.c_str(), command, 520));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    REQUIRE(CreateProcessW(interpreter, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process));
    WaitForSingleObject(process.hProcess, 20000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
}

BOOL Load(CSetupEngine& engine, const std::vector<BYTE>& package) {
    return engine.LoadPackageBytes(package.data(), static_cast<uint32_t>(package.size()), kSetupScriptPath,
                                   0);
}

// Points the temporary folder somewhere else for one test.
struct TemporaryFolderOverride {
    explicit TemporaryFolderOverride(const std::wstring& name) {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        wchar_t old[MAX_PATH] = {};
        GetEnvironmentVariableW(L"TMP", old, MAX_PATH);
        oldValue = old;
        path = std::wstring(temp) + name + L"\\";
        CreateDirectoryW(path.c_str(), nullptr);
        SetEnvironmentVariableW(L"TMP", path.c_str());
    }
    ~TemporaryFolderOverride() {
        SetEnvironmentVariableW(L"TMP", oldValue.empty() ? nullptr : oldValue.c_str());
        // The engine made it the current folder, which can't be removed.
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        SetCurrentDirectoryW(temp);
        ForceDeleteFolder(path.c_str(), nullptr);
    }
    std::wstring path;
    std::wstring oldValue;
};

}  // namespace

TEST_CASE("the command line picks the mode, the silent flag and the relaunch") {
    struct Case {
        std::vector<const wchar_t*> options;
        const wchar_t* fileName;
        SetupMode mode;
        BOOL silent;
        BOOL copy;
        BOOL mayDeleteSelf;
    };
    const Case cases[] = {
        {{}, L"TqSetup.exe", SETUP_MODE_INSTALL, FALSE, FALSE, TRUE},
        {{L"/repair"}, L"TqSetup.exe", SETUP_MODE_REPAIR, FALSE, FALSE, TRUE},
        {{L"/UPGRADE", L"/UNINSTALL"}, L"TqSetup.exe", SETUP_MODE_UPGRADE, FALSE, FALSE, TRUE},
        {{L"/S", L"/UNINSTALL_COPY"}, L"TqSetup.exe", SETUP_MODE_UNINSTALL, TRUE, TRUE, TRUE},
        {{L"-s"}, L"TqSetup.exe", SETUP_MODE_INSTALL, TRUE, FALSE, TRUE},
        {{L"/Silent", L"/x"}, L"TqSetup.exe", SETUP_MODE_INSTALL, TRUE, FALSE, TRUE},
        {{}, L"MyUninstall.EXE", SETUP_MODE_UNINSTALL_RELAUNCH, FALSE, FALSE, FALSE},
        {{}, L"uninstall.exe.bak", SETUP_MODE_UNINSTALL_RELAUNCH, FALSE, FALSE, FALSE},
        {{L"/UNINSTALL"}, L"MyUninstall.exe", SETUP_MODE_UNINSTALL, FALSE, FALSE, TRUE},
        {{L"/UNINSTALLX"}, L"TqSetup.exe", SETUP_MODE_INSTALL, FALSE, FALSE, TRUE},
    };
    for (const Case& c : cases) {
        CAPTURE(c.options.size());
        const SetupCommandLine line = ReadSetupCommandLine(c.options, c.fileName);
        CHECK(line.mode == c.mode);
        CHECK(line.silent == c.silent);
        CHECK(line.uninstallCopy == c.copy);
        CHECK(line.mayDeleteSelf == c.mayDeleteSelf);
    }
}

TEST_CASE("the executable deletes itself as the copy always, as the uninstaller only after a success") {
    struct Case {
        SetupMode mode;
        BOOL copy, mayDelete, succeeded;
        bool expected;
    };
    const Case cases[] = {
        {SETUP_MODE_UNINSTALL, TRUE, TRUE, FALSE, true},
        {SETUP_MODE_UNINSTALL, FALSE, TRUE, TRUE, true},
        {SETUP_MODE_UNINSTALL, FALSE, TRUE, FALSE, false},
        {SETUP_MODE_UNINSTALL, FALSE, FALSE, TRUE, false},
        {SETUP_MODE_INSTALL, TRUE, TRUE, TRUE, false},
        {SETUP_MODE_UNINSTALL_RELAUNCH, FALSE, FALSE, TRUE, false},
    };
    for (const Case& c : cases)
        CHECK(ShouldDeleteSelf(c.mode, c.copy, c.mayDelete, c.succeeded) == c.expected);
}

TEST_CASE("the deletion command removes exactly a file whose path holds blanks and an ampersand") {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder =
        std::wstring(temp) + L"self delete " + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring target = folder + L"a b&c.exe";
    for (const std::wstring& name : {target, folder + L"a", folder + L"c.exe", folder + L"b"}) {
        HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        REQUIRE(file != INVALID_HANDLE_VALUE);
        CloseHandle(file);
    }
    RunDeletionCommand(target, folder);
    CHECK_FALSE(Exists(target));
    CHECK(Exists(folder + L"a"));
    CHECK(Exists(folder + L"b"));
    CHECK(Exists(folder + L"c.exe"));
    ForceDeleteFolder(folder.c_str(), nullptr);

    wchar_t tooShort[10] = {};
    CHECK_FALSE(BuildSelfDeleteCommand(L"C:\\cmd.exe", target.c_str(), nullptr, tooShort, 10));
}

TEST_CASE("the uninstaller copy stands alone in a new folder only administrators may change, gone with it") {
    CSetupEngine engine;
    wchar_t first[MAX_PATH] = {}, second[MAX_PATH] = {};
    REQUIRE(engine.MakeUninstallCopy(first));
    // A second copy in the same second draws again instead of sharing the folder.
    REQUIRE(engine.MakeUninstallCopy(second));
    CMultiEncodingString temp;
    REQUIRE(engine.GetTempDir(temp));
    for (const std::wstring& copy : {std::wstring(first), std::wstring(second)}) {
        CAPTURE(std::string(copy.begin(), copy.end()));
        REQUIRE(copy.starts_with(temp.GetWide()));
        // "Uninstallation_%08X\Uninstallation_%08X.exe", one number in both.
        const std::wstring rest = copy.substr(std::wstring(temp.GetWide()).size());
        REQUIRE(rest.size() == 23 + 1 + 23 + 4);
        CHECK(rest.substr(0, 15) == L"Uninstallation_");
        CHECK(rest.substr(23, 1) == L"\\");
        CHECK(rest.substr(24, 23) == rest.substr(0, 23));
        CHECK(rest.ends_with(L".exe"));
        const std::wstring folder = copy.substr(0, copy.rfind(L'\\'));
        // Its access list is the package folder's (tested below); Wine keeps
        // no access list on a folder here, so it can't be read back.
        // The self-deletion's command removes the copy and then its folder.
        RunDeletionCommand(copy, folder);
        CHECK_FALSE(Exists(copy));
        CHECK_FALSE(Exists(folder));
    }
}

TEST_CASE("the package folder's access list lets only Administrators and SYSTEM in, inheriting nothing") {
    AdminOnlyFolderSecurity security;
    REQUIRE(security.descriptor() != nullptr);
    LPWSTR text = nullptr;
    REQUIRE(ConvertSecurityDescriptorToStringSecurityDescriptorW(security.descriptor(), SDDL_REVISION_1,
                                                                 DACL_SECURITY_INFORMATION, &text, nullptr));
    CHECK(std::wstring(text) == L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)");
    LocalFree(text);
}

TEST_CASE("a package loads into a new folder, never one that was there") {
    const std::vector<BYTE> package = SamplePackage(ScriptText());
    CSetupEngine first;
    REQUIRE(Load(first, package));
    const std::wstring folder = first.m_info.m_strPackageDir.GetWide();
    CMultiEncodingString temp;
    REQUIRE(first.GetTempDir(temp));
    CHECK(folder.starts_with(temp.GetWide()));
    const std::wstring name = folder.substr(std::wstring(temp.GetWide()).size());
    CHECK(name.size() == std::wstring(L"TqKeyPackage_00000000\\").size());
    CHECK(name.starts_with(L"TqKeyPackage_0000"));
    CHECK(Exists(folder + L"PackageFiles\\CertToReg\\root.cer"));

    CHECK(std::wstring(first.m_info.m_strProductCode.GetWide()) == L"{5A1E-TEST}");
    CHECK(std::wstring(first.m_info.m_strProductName.GetWide()) == L"Key Tool");
    CHECK(std::wstring(first.m_info.m_strPublisher.GetWide()) == L"Bank");
    CHECK(std::wstring(first.m_info.m_strInstallDir.GetWide()).ends_with(L"\\Bank"));
    const unsigned version[4] = {2, 1, 4, 15};
    CHECK(CompareVersions(first.m_info.m_dwVersion, version) == 0);

    // A second run in the same second draws again instead of sharing the folder.
    CSetupEngine second;
    REQUIRE(Load(second, package));
    CHECK(std::wstring(second.m_info.m_strPackageDir.GetWide()) != folder);

    CHECK(first.Cleanup());
    CHECK_FALSE(Exists(folder));
    CHECK(Exists(second.m_info.m_strPackageDir.GetWide()));
}

TEST_CASE("a damaged package or script fails the load and leaves nothing after the clean-up") {
    struct Case {
        const char* what;
        std::vector<BYTE> package;
    };
    std::vector<BYTE> cut = SamplePackage(ScriptText());
    cut.erase(cut.begin() + static_cast<long>(cut.size() / 2));
    const Case cases[] = {
        {"a byte missing", cut},
        {"no script", PackageBuilder::Build({DirNode("PackageFiles", {FileNode("other.xml", "x")})})},
        {"unknown macro", SamplePackage(ScriptText("<Bad>$(Nobody)</Bad>"))},
        {"macro cycle", SamplePackage(ScriptText("<A>$(B)</A><B>$(A)</B>"))},
        {"not XML", SamplePackage("<?xml version=\"1.0\"?><Config>")},
        {"no product code", SamplePackage("<?xml version=\"1.0\" encoding=\"utf-8\"?><Config/>")},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        CSetupEngine engine;
        CHECK_FALSE(Load(engine, c.package));
        const std::wstring folder = engine.m_info.m_strPackageDir.GetWide();
        engine.Cleanup();
        if (!folder.empty()) CHECK_FALSE(Exists(folder));
    }
}

TEST_CASE("a temporary folder outside the system code page works throughout") {
    // Cyrillic and Chinese: outside the Western and the Chinese code page alike.
    TemporaryFolderOverride temp(L"\u0422\u0435\u043C\u043F_\u4E2D\u6587");
    CSetupEngine engine;
    REQUIRE(Load(engine, SamplePackage(ScriptText())));
    const std::wstring folder = engine.m_info.m_strPackageDir.GetWide();
    CHECK(folder.starts_with(temp.path));
    CMultiEncodingString where;
    REQUIRE(engine.GetString(CMultiEncodingString(L"Where"), where));
    CHECK(std::wstring(where.GetWide()) == folder);
    CHECK(Exists(folder + L"PackageFiles\\SetupScript.xml"));
    engine.Cleanup();
    CHECK_FALSE(Exists(folder));
}

TEST_CASE("only one instance holds the product's mutex, and it is free again after the clean-up") {
    const std::string name = "TqSetupTest_" + std::to_string(GetCurrentProcessId());
    CSetupEngine first;
    CSetupEngine second;
    CHECK(first.AcquireSingleInstance(name.c_str()));
    CHECK_FALSE(second.AcquireSingleInstance(name.c_str()));
    CHECK(first.Cleanup());
    CHECK(second.AcquireSingleInstance(name.c_str()));
    // Without a name or a product code there is nothing to hold.
    CSetupEngine unnamed;
    CHECK_FALSE(unnamed.AcquireSingleInstance(nullptr));
}

TEST_CASE("the installed version is read from the product's Uninstall key and compared") {
    const std::wstring code = L"{TqSetupTest-" + std::to_wstring(GetCurrentProcessId()) + L"}";
    const std::wstring key = std::wstring(kUninstallKeyPrefix) + code;
    CSetupEngine engine;
    engine.m_info.m_strProductCode.AssignW(code.c_str());
    engine.m_info.m_dwVersion[0] = 2;
    engine.m_info.m_dwVersion[1] = 1;
    engine.m_info.m_dwVersion[2] = 4;
    engine.m_info.m_dwVersion[3] = 15;

    VersionCheckResult result = VERSION_SAME_INSTALLED;
    REQUIRE(engine.CompareInstalledVersion(&result));
    CHECK(result == VERSION_NOT_INSTALLED);

    struct Case {
        std::wstring installed;
        BOOL answered;
        VersionCheckResult expected;
    };
    const Case cases[] = {
        {L"2.1.4.9", TRUE, VERSION_OLDER_INSTALLED},
        {L"2.1.5.0", TRUE, VERSION_NEWER_INSTALLED},
        {L"2,1,4,15", TRUE, VERSION_SAME_INSTALLED},
        {L"two", TRUE, VERSION_OLDER_INSTALLED},
        {std::wstring(100, L'9'), FALSE, VERSION_NOT_INSTALLED},
    };
    for (const Case& c : cases) {
        CAPTURE(c.installed.size());
        HKEY handle = nullptr;
        REQUIRE(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                                nullptr) == ERROR_SUCCESS);
        RegSetValueExW(handle, L"DisplayVersion", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(c.installed.c_str()),
                       static_cast<DWORD>((c.installed.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
        result = VERSION_NOT_INSTALLED;
        CHECK(engine.CompareInstalledVersion(&result) == c.answered);
        if (c.answered) CHECK(result == c.expected);
    }
    UninstallEntry entry = {};
    CHECK(ReadUninstallEntry(code.c_str(), &entry) == ERROR_FILE_NOT_FOUND);

    HKEY handle = nullptr;
    REQUIRE(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                            nullptr) == ERROR_SUCCESS);
    const std::wstring uninstall = L"\"C:\\Program Files\\Bank\\MyUninstall.exe\"";
    const std::wstring displayVersion = L"2.1.4.9";
    const DWORD language = 2052;
    RegSetValueExW(handle, L"UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(uninstall.c_str()),
                   static_cast<DWORD>((uninstall.size() + 1) * sizeof(wchar_t)));
    RegSetValueExW(handle, L"DisplayVersion", 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(displayVersion.c_str()),
                   static_cast<DWORD>((displayVersion.size() + 1) * sizeof(wchar_t)));
    RegSetValueExW(handle, L"Language", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&language),
                   sizeof language);
    RegCloseKey(handle);
    REQUIRE(ReadUninstallEntry(code.c_str(), &entry) == RC_SUCCESS);
    CHECK(std::wstring(entry.szUninstallString) == uninstall);
    CHECK(std::wstring(entry.szProductCode) == code);
    CHECK(entry.dwVersion[3] == 9u);
    CHECK(entry.dwLanguage == 2052u);

    const std::string narrowCode(code.begin(), code.end());
    UninstallEntryA narrow = {};
    REQUIRE(ReadUninstallEntryA(narrowCode.c_str(), &narrow) == RC_SUCCESS);
    CHECK(std::string(narrow.szUninstallString) == "\"C:\\Program Files\\Bank\\MyUninstall.exe\"");
    unsigned parts[4] = {};
    REQUIRE(ReadInstalledVersionA(narrowCode.c_str(), parts) == RC_SUCCESS);
    CHECK(parts[2] == 4u);

    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
    CHECK(ReadInstalledVersion(L"", entry.dwVersion) == RC_INVALID_ARG);
    CHECK(ReadInstalledVersionA(nullptr, parts) == RC_INVALID_ARG);
}

namespace {

DWORD WINAPI AskForEngine(void* out) {
    *static_cast<CSetupEngine**>(out) = GetSetupEngine();
    return 0;
}

}  // namespace

TEST_CASE("every thread gets the one engine") {
    CSetupEngine* engines[8] = {};
    HANDLE threads[8] = {};
    for (int i = 0; i < 8; ++i)
        threads[i] = CreateThread(nullptr, 0, AskForEngine, &engines[i], 0, nullptr);
    WaitForMultipleObjects(8, threads, TRUE, 20000);
    for (HANDLE thread : threads)
        CloseHandle(thread);
    REQUIRE(engines[0] != nullptr);
    for (CSetupEngine* engine : engines)
        CHECK(engine == engines[0]);
    CHECK(GetSetupEngine() == engines[0]);
}
