#include <doctest.h>
#include <windows.h>
#include <shlwapi.h>

#include <fstream>
#include <sstream>
#include <string>

#include "installer/app/firefox_root_cert.h"
#include "tests/support/standins/named_process.h"
#include "tests/support/standins/registration.h"

namespace {

std::wstring TempPath(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

void WriteValue(HKEY root, const std::wstring& key, REGSAM view, const wchar_t* name,
                const std::wstring& value) {
    HKEY handle = nullptr;
    REQUIRE(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &handle,
                            nullptr) == ERROR_SUCCESS);
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

void DeleteTree(const wchar_t* key, REGSAM view) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | view, &handle) != ERROR_SUCCESS)
        return;
    SHDeleteKeyW(handle, key);
    RegCloseKey(handle);
}

std::string AnsiText(const std::wstring& text) {
    char out[MAX_PATH * 3] = {};
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out, sizeof out, nullptr, nullptr);
    return out;
}

std::string ReadText(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

TEST_CASE("a browser counts as running only under its exact lower-case file name") {
    // The test system may run neither; nothing else here is named so.
    REQUIRE(IsBrowserRunning() == FALSE);
    {
        NamedProcess capital(TempPath(L"TqCapital"), L"Firefox.exe");
        REQUIRE(capital.started());
        CHECK(IsBrowserRunning() == FALSE);
    }
    for (const wchar_t* name : {L"firefox.exe", L"chrome.exe"}) {
        CAPTURE(std::wstring(name));
        NamedProcess browser(TempPath(L"TqBrowser"), name);
        REQUIRE(browser.started());
        CHECK(IsBrowserRunning() == TRUE);
    }
}

TEST_CASE("output longer than a pipe's buffer is read whole; a zero byte ends a piece") {
    const std::wstring file = TempPath(L"tq-long-listing.txt");
    std::string expected;
    for (int i = 0; i < 20000; ++i)
        expected += "line " + std::to_string(i) + "\r\n";
    std::ofstream(file.c_str(), std::ios::binary) << expected;
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    char shortFile[MAX_PATH] = {};
    WideCharToMultiByte(CP_ACP, 0, file.c_str(), -1, shortFile, MAX_PATH, nullptr, nullptr);
    const std::string command = "cmd.exe /c type \"" + std::string(shortFile) + "\"";
    std::string output;
    REQUIRE(RunHiddenCaptureOutput(command.c_str(), output) == 1);
    CHECK(output.size() == expected.size());
    CHECK(output == expected);
    CHECK(RunHiddenCaptureOutput("C:\\no\\such\\program.exe", output) == 2);
    CHECK(RunHiddenAndWait("C:\\no\\such\\program.exe") == 2);
    CHECK(RunHiddenAndWait("cmd.exe /c exit 3") == 1);

    std::string text = "a";
    PipeBytesToText(text, "bc\0de", 5);
    CHECK(text == "abc");
    DeleteFileW(file.c_str());
}

TEST_CASE("the tool runs with the user's ordinary rights, not the administrator's") {
    const std::wstring report = TempPath(L"tq-token-probe.txt");
    std::string probe = "\"";
    probe += AnsiText(StandInRegistration::Folder());
    probe += "tq_test_token_probe.exe\" \"";
    probe += AnsiText(report);
    probe += "\"";
    for (const bool captured : {true, false}) {
        CAPTURE(captured);
        DeleteFileW(report.c_str());
        std::string output;
        REQUIRE((captured ? RunHiddenCaptureOutput(probe.c_str(), output)
                          : RunHiddenAndWait(probe.c_str())) == 1);
        const std::string line = ReadText(report);
        CAPTURE(line);
        if (captured) CHECK(output == line);
        CHECK(line.find("administrators=deny-only ") != std::string::npos);
        // Bypassing traverse checking is all that is left.
        CHECK(line.find(" privileges=1 ") != std::string::npos);
    }
    DeleteFileW(report.c_str());
}

TEST_CASE("Firefox's install folder is found in each registry view, the last version winning") {
    const wchar_t* kKey = L"Mozilla\\Mozilla Firefox";
    DeleteTree(L"Mozilla", KEY_WOW64_32KEY);
    DeleteTree(L"Mozilla", KEY_WOW64_64KEY);
    DeleteTree(L"Microsoft\\Windows\\CurrentVersion\\App Paths\\firefox.exe", KEY_WOW64_32KEY);
    wchar_t out[130] = {};
    CHECK(FindFirefoxInstallDir(out, sizeof(out), FALSE, FALSE) == FALSE);
    CHECK(FindFirefoxPath(out, sizeof(out)) == FALSE);

    const std::wstring key = std::wstring(L"SOFTWARE\\") + kKey;
    WriteValue(HKEY_LOCAL_MACHINE, key + L"\\115.0 (x86 en-US)\\Main", KEY_WOW64_32KEY, L"Install Directory",
               L"C:\\Program Files (x86)\\Firefox 115");
    WriteValue(HKEY_LOCAL_MACHINE, key + L"\\128.0 (x86 en-US)\\Main", KEY_WOW64_32KEY, L"Install Directory",
               L"C:\\Program Files (x86)\\Firefox 128");
    WriteValue(HKEY_LOCAL_MACHINE, key + L"\\128.0 (x64 en-US)\\Main", KEY_WOW64_64KEY, L"Install Directory",
               L"C:\\Program Files\\Firefox");

    struct Case {
        BOOL on64;
        BOOL wow;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {FALSE, FALSE, L"C:\\Program Files (x86)\\Firefox 128"},
        {TRUE, FALSE, L"C:\\Program Files\\Firefox"},
        {TRUE, TRUE, L"C:\\Program Files (x86)\\Firefox 128"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.on64);
        CAPTURE(c.wow);
        wchar_t found[130] = {};
        REQUIRE(FindFirefoxInstallDir(found, sizeof(found), c.on64, c.wow) == TRUE);
        CHECK(std::wstring(found) == c.expected);
    }
    wchar_t tooSmall[8] = {};
    CHECK(FindFirefoxInstallDir(tooSmall, sizeof(tooSmall), FALSE, FALSE) == FALSE);

    wchar_t path[130] = {};
    CHECK(FindFirefoxPath(path, sizeof(path)) == TRUE);
    CHECK(std::wstring(path) == L"C:\\Program Files (x86)\\Firefox 128");

    DeleteTree(L"Mozilla", KEY_WOW64_32KEY);
    WriteValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\firefox.exe",
               KEY_WOW64_32KEY, L"Path", L"C:\\Apps\\Firefox");
    wchar_t appPath[130] = {};
    CHECK(FindFirefoxPath(appPath, sizeof(appPath)) == TRUE);
    CHECK(std::wstring(appPath) == L"C:\\Apps\\Firefox");
    DeleteTree(L"Microsoft\\Windows\\CurrentVersion\\App Paths\\firefox.exe", KEY_WOW64_32KEY);
    DeleteTree(L"Mozilla", KEY_WOW64_64KEY);
}

TEST_CASE("the NSS module command loads the library from its folder and adds, finds and deletes a module") {
    const std::wstring folder = StandInRegistration::Folder() + L"support\\nss";
    const std::wstring library = folder + L"\\nss3.dll";
    const std::wstring log = folder + L"\\nss-calls.txt";
    DeleteFileW(log.c_str());
    DeleteFileW((folder + L"\\nss-modules.txt").c_str());
    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);

    BOOL found = TRUE;
    CHECK(RunNssModuleCommand(folder.c_str(), library.c_str(), "C:\\profile", "Tq Key", "C:\\tqp11.dll", 3,
                              &found) == RC_SUCCESS);
    CHECK(found == FALSE);
    CHECK(RunNssModuleCommand(folder.c_str(), library.c_str(), "C:\\profile", "Tq Key", "C:\\tqp11.dll", 1,
                              nullptr) == RC_SUCCESS);
    CHECK(RunNssModuleCommand(folder.c_str(), library.c_str(), "C:\\profile", "Tq Key", "C:\\tqp11.dll", 0,
                              &found) == RC_SUCCESS);
    CHECK(found == TRUE);
    CHECK(RunNssModuleCommand(folder.c_str(), library.c_str(), "C:\\profile", "Tq Key", "C:\\tqp11.dll", 2,
                              nullptr) == RC_SUCCESS);
    CHECK(RunNssModuleCommand(folder.c_str(), library.c_str(), "C:\\profile", "Tq Key", "C:\\tqp11.dll", 0,
                              nullptr) == RC_INVALID_ARG);
    CHECK(RunNssModuleCommand(folder.c_str(), library.c_str(), "fail", "Tq Key", "C:\\tqp11.dll", 1,
                              nullptr) == 0xFFFFFFFFu);
    CHECK(RunNssModuleCommand(folder.c_str(), library.c_str(), nullptr, "Tq Key", "C:\\tqp11.dll", 1,
                              nullptr) == RC_INVALID_ARG);
    CHECK(RunNssModuleCommand(folder.c_str(), (folder + L"\\missing.dll").c_str(), "C:\\profile", "Tq Key",
                              "C:\\tqp11.dll", 1, nullptr) == ERROR_MOD_NOT_FOUND);
    wchar_t after[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, after);
    CHECK(std::wstring(after) == before);

    char folderAnsi[MAX_PATH] = {};
    WideCharToMultiByte(CP_ACP, 0, folder.c_str(), -1, folderAnsi, MAX_PATH, nullptr, nullptr);
    const std::string expected = std::string("init C:\\profile [][] secmod.db 0 cwd=") + folderAnsi +
                                 "\nfind Tq Key\nshutdown\n"
                                 "init C:\\profile [][] secmod.db 0 cwd=" +
                                 folderAnsi +
                                 "\nadd Tq Key C:\\tqp11.dll\nshutdown\n"
                                 "init C:\\profile [][] secmod.db 0 cwd=" +
                                 folderAnsi +
                                 "\nfind Tq Key\ndestroy\nshutdown\n"
                                 "init C:\\profile [][] secmod.db 0 cwd=" +
                                 folderAnsi +
                                 "\ndelete Tq Key\nshutdown\n"
                                 "init C:\\profile [][] secmod.db 0 cwd=" +
                                 folderAnsi + "\nshutdown\ninit fail [][] secmod.db 0 cwd=" + folderAnsi +
                                 "\n";
    CHECK(ReadText(log) == expected);
}
