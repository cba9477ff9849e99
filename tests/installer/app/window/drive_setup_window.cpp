// Drives the product executable as a user would: through its window's buttons
// (the clicks' notifications and keys posted to the real window), and
// unattended with "/S". Each case
// checks what the sample product left in the registry and the file system.

#include <doctest.h>
#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win_handles.h"
#include "resources/resource_ids.h"

namespace {

constexpr wchar_t kProductKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{3D5E7A91-2C4B-4F68-8A1D-6E0B9C2F4A75}";
constexpr wchar_t kComponentKey[] = L"CLSID\\{6B1F3C52-8E4D-4A27-9C1B-2F5D7E9A0C34}\\InprocServer32";
constexpr wchar_t kManagerWindowClass[] = L"TqKeyManagerWindow";
constexpr DWORD kStepTimeout = 180000;

std::wstring ModuleFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring SetupPath() {
    return ModuleFolder() + L"..\\TqSetup.exe";
}

std::wstring InstallFolder() {
    wchar_t programs[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_DEFAULT, programs);
    return std::wstring(programs) + L"\\TqSample\\KeyUserTool";
}

bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool KeyExists(HKEY root, const wchar_t* path) {
    UniqueRegKey key;
    return RegOpenKeyExW(root, path, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

std::wstring ProductValue(const wchar_t* name) {
    wchar_t value[520] = {};
    DWORD size = sizeof(value) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kProductKey, name, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS) {
        return L"";
    }
    return value;
}

bool WaitUntil(const std::function<bool()>& done, DWORD timeout = kStepTimeout) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeout) return false;
        Sleep(200);
    }
    return true;
}

// A started program; one still running when the case ends is ended, so that
// no window outlives the test (its output handles would hold the runner).
struct Process {
    Process() = default;
    Process(Process&&) = default;
    Process& operator=(Process&&) = default;
    ~Process() {
        if (handle && WaitForSingleObject(handle.get(), 0) == WAIT_TIMEOUT)
            TerminateProcess(handle.get(), 99);
    }
    UniqueHandle handle;
    DWORD id = 0;
};

Process Start(const std::wstring& exe, const std::wstring& arguments) {
    std::wstring line = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    Process process;
    if (CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &info)) {
        CloseHandle(info.hThread);
        process.handle.reset(info.hProcess);
        process.id = info.dwProcessId;
    }
    return process;
}

DWORD ExitCodeOf(HANDLE process, DWORD timeout = kStepTimeout) {
    if (WaitForSingleObject(process, timeout) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process, &code);
    return code;
}

struct DialogSearch {
    DWORD id;
    DWORD other;
    int controlId;
    HWND found;
};

BOOL CALLBACK MatchDialog(HWND hwnd, LPARAM data) {
    auto* s = reinterpret_cast<DialogSearch*>(data);
    wchar_t className[16] = {};
    GetClassNameW(hwnd, className, 16);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    const bool processMatches = s->id ? owner == s->id : owner != s->other;
    if (processMatches && IsWindowVisible(hwnd) && std::wstring(className) == L"#32770" &&
        GetDlgItem(hwnd, s->controlId)) {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// The visible top-level dialog of a process (of any process but `other` when
// id is 0) that has a child control with the given id.
HWND FindDialog(DWORD id, int controlId, DWORD other = 0) {
    DialogSearch search = {id, other, controlId, nullptr};
    EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool Ready(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    return button && IsWindowVisible(button) && IsWindowEnabled(button);
}

std::wstring TextOf(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// What a click on the button tells its dialog.
void Click(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The main window of a setup process once its start state shows.
HWND WaitForSetupWindow(DWORD id, int startButton, DWORD other = 0) {
    HWND window = nullptr;
    WaitUntil([&] {
        window = FindDialog(id, IDC_BTN_FINISH, other);
        return window && Ready(window, startButton);
    });
    return window;
}

// The running manager tool, once the setup process has ended: the window
// starts it on closing, so it is in the process list by then. Null when no
// tool runs.
Process RunningManagerTool() {
    Process tool;
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more && !tool.handle;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (lstrcmpiW(entry.szExeFile, L"TqKeyManager.exe") != 0) continue;
        tool.handle.reset(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE,
                                      entry.th32ProcessID));
        tool.id = entry.th32ProcessID;
    }
    return tool;
}

struct WindowSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK MatchToolWindow(HWND hwnd, LPARAM data) {
    auto* s = reinterpret_cast<WindowSearch*>(data);
    wchar_t className[32] = {};
    GetClassNameW(hwnd, className, 32);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == s->process && std::wstring(className) == kManagerWindowClass) {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Closes the tool through its window, which it shows even when started
// hidden, and waits for it to end.
void CloseManagerTool(Process& tool) {
    WindowSearch search = {tool.id, nullptr};
    while (EnumWindows(MatchToolWindow, reinterpret_cast<LPARAM>(&search)) && !search.found &&
           WaitForSingleObject(tool.handle.get(), 100) == WAIT_TIMEOUT) {
    }
    CHECK(search.found != nullptr);
    if (search.found) PostMessageW(search.found, WM_CLOSE, 0, 0);
    CHECK(ExitCodeOf(tool.handle.get(), INFINITE) == 0);
}

// Posts a marker behind whatever was posted to the window's thread and waits
// until the thread has handled it, or until the process has ended.
void FlushQueue(HWND window, HANDLE process) {
    HWND progress = GetDlgItem(window, IDC_PROGRESS);
    const LRESULT before = SendMessageW(progress, PBM_GETPOS, 0, 0);
    const WPARAM marker = before == 7 ? 8 : 7;
    PostMessageW(progress, PBM_SETPOS, marker, 0);
    while (IsWindow(window) && SendMessageW(progress, PBM_GETPOS, 0, 0) != static_cast<LRESULT>(marker) &&
           WaitForSingleObject(process, 50) == WAIT_TIMEOUT) {
    }
    PostMessageW(progress, PBM_SETPOS, before, 0);
}

void CheckInstalled() {
    const std::wstring folder = InstallFolder();
    CHECK(ProductValue(L"DisplayVersion") == L"1.2.0.0");
    CHECK(ProductValue(L"UninstallString") == folder + L"\\TqUninstall.exe");
    CHECK(FileExists(folder + L"\\TqKeyManager.exe"));
    CHECK(FileExists(folder + L"\\TqUninstall.exe"));
    CHECK(FileExists(folder + L"\\Res\\logo.png"));
    CHECK(KeyExists(HKEY_CLASSES_ROOT, kComponentKey));
}

void CheckRemoved() {
    CHECK(WaitUntil([] { return !KeyExists(HKEY_LOCAL_MACHINE, kProductKey); }));
    CHECK(WaitUntil([] { return !FileExists(InstallFolder()); }));
    CHECK_FALSE(KeyExists(HKEY_CLASSES_ROOT, kComponentKey));
    CHECK_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\TqSample"));
}

}  // namespace

TEST_CASE("the window installs through Install and Finish, and the installed uninstaller removes it") {
    REQUIRE(FileExists(SetupPath()));
    // Cancel before Install closes the window: a cancelled run.
    Process cancelled = Start(SetupPath(), L"");
    REQUIRE(cancelled.handle);
    HWND first = WaitForSetupWindow(cancelled.id, IDC_BTN_INSTALL);
    REQUIRE(first);
    Click(first, IDC_BTN_CANCEL);
    CHECK(ExitCodeOf(cancelled.handle.get()) == 1);

    Process setup = Start(SetupPath(), L"");
    REQUIRE(setup.handle);
    HWND window = WaitForSetupWindow(setup.id, IDC_BTN_INSTALL);
    REQUIRE(window);
    CHECK_FALSE(TextOf(window).empty());
    CHECK_FALSE(TextOf(GetDlgItem(window, IDC_STATUS_TEXT)).empty());
    CHECK_FALSE(IsWindowVisible(GetDlgItem(window, IDC_BTN_FINISH)));

    // A second instance is refused with the script's message and leaves the first alone.
    Process second = Start(SetupPath(), L"");
    REQUIRE(second.handle);
    HWND refusal = nullptr;
    CHECK(WaitUntil([&] { return (refusal = FindDialog(second.id, IDOK)) != nullptr; }));
    if (refusal) Click(refusal, IDOK);
    CHECK(ExitCodeOf(second.handle.get()) == 1);
    CHECK(Ready(window, IDC_BTN_INSTALL));

    // Escape does nothing; Enter presses the focused button, but not a disabled one.
    HWND install = GetDlgItem(window, IDC_BTN_INSTALL);
    PostMessageW(install, WM_KEYDOWN, VK_ESCAPE, 0);
    EnableWindow(install, FALSE);
    PostMessageW(install, WM_KEYDOWN, VK_RETURN, 0);
    FlushQueue(window, setup.handle.get());
    CHECK(IsWindow(window));
    CHECK(IsWindowEnabled(GetDlgItem(window, IDC_BTN_CANCEL)));  // Install would have disabled it
    CHECK_FALSE(IsWindowVisible(GetDlgItem(window, IDC_BTN_FINISH)));
    CHECK_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kProductKey));
    EnableWindow(install, TRUE);
    PostMessageW(install, WM_KEYDOWN, VK_RETURN, 0);
    REQUIRE(WaitUntil([&] { return Ready(window, IDC_BTN_FINISH); }));
    // The whole end state: Cancel gone and the script's result text.
    CHECK(WaitUntil([&] {
        return TextOf(GetDlgItem(window, IDC_STATUS_TEXT)).find(L"has been installed") != std::wstring::npos;
    }));
    CHECK_FALSE(IsWindowVisible(GetDlgItem(window, IDC_BTN_CANCEL)));
    CHECK(IsWindowVisible(GetDlgItem(window, IDC_PROGRESS)));
    CHECK(SendMessageW(GetDlgItem(window, IDC_PROGRESS), PBM_GETPOS, 0, 0) == 100);
    CHECK_FALSE(IsWindowVisible(GetDlgItem(window, IDC_BTN_INSTALL)));
    CheckInstalled();
    Click(window, IDC_BTN_FINISH);
    CHECK(ExitCodeOf(setup.handle.get()) == 0);
    // The window, on closing, started the installed manager tool.
    Process tool = RunningManagerTool();
    CHECK(tool.handle);
    if (tool.handle) CloseManagerTool(tool);

    // The uninstaller hands over to its temporary copy and ends with success.
    Process uninstaller = Start(InstallFolder() + L"\\TqUninstall.exe", L"");
    REQUIRE(uninstaller.handle);
    CHECK(ExitCodeOf(uninstaller.handle.get()) == 0);
    HWND copyWindow = WaitForSetupWindow(0, IDC_BTN_UNINSTALL, uninstaller.id);
    REQUIRE(copyWindow);
    Process copy;
    GetWindowThreadProcessId(copyWindow, &copy.id);
    copy.handle.reset(
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, copy.id));
    REQUIRE(copy.handle);
    CHECK_FALSE(IsWindowVisible(GetDlgItem(copyWindow, IDC_BTN_INSTALL)));
    Click(copyWindow, IDC_BTN_UNINSTALL);
    REQUIRE(WaitUntil([&] { return Ready(copyWindow, IDC_BTN_FINISH); }));
    Click(copyWindow, IDC_BTN_FINISH);
    CHECK(ExitCodeOf(copy.handle.get()) == 0);
    CheckRemoved();
    CHECK_FALSE(RunningManagerTool().handle);  // nothing left to start
}

TEST_CASE("an unattended install and uninstall need no window, and a newer version is refused") {
    // Started for sign-in, the tool is given no "/RunMode AutoRun" and stays
    // up, so that the start is seen.
    Process install = Start(SetupPath(), L"/S /Scene AutoRun");
    REQUIRE(install.handle);
    CHECK(ExitCodeOf(install.handle.get()) == 0);
    CheckInstalled();
    Process tool = RunningManagerTool();
    CHECK(tool.handle);
    if (tool.handle) CloseManagerTool(tool);

    Process uninstall = Start(InstallFolder() + L"\\TqUninstall.exe", L"/S");
    REQUIRE(uninstall.handle);
    CHECK(ExitCodeOf(uninstall.handle.get()) == 0);
    CheckRemoved();

    // A newer installed version: refused without a question, nothing installed.
    UniqueRegKey key;
    REQUIRE(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_WRITE, nullptr, key.put(),
                            nullptr) == ERROR_SUCCESS);
    const wchar_t newer[] = L"9.0.0.0";
    RegSetValueExW(key.get(), L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(newer),
                   sizeof(newer));
    key.reset();
    Process refused = Start(SetupPath(), L"/S");
    REQUIRE(refused.handle);
    CHECK(ExitCodeOf(refused.handle.get()) == 1);
    CHECK_FALSE(FileExists(InstallFolder() + L"\\TqKeyManager.exe"));
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kProductKey);
}
