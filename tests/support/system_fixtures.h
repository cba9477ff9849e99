#pragma once
// Fixtures for tests that change the real system: a throw-away folder, small
// file helpers, registry read-back through the system's own functions, child
// processes, and the restart that carries out moves left for it. Everything
// here uses Win32 directly, never the code under test.

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <string_view>
#include <vector>

namespace fixtures {

// The folder of the running test program, where the built fixtures lie.
inline std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.rfind(L'\\'));
}

// A fresh folder under the temporary folder, removed with all in it when the
// test ends. Its name holds blanks on purpose, and no dot: a folder chain
// takes a last part after a dot for a file name.
class ScratchFolder {
  public:
    explicit ScratchFolder(std::wstring_view hint = L"scratch") {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        static unsigned counter = 0;
        path_ = std::wstring(temp) + L"tq " + std::wstring(hint) + L" " +
                std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~ScratchFolder() {
        std::wstring from = path_;
        from.push_back(L'\0');  // the shell wants a double terminator
        SHFILEOPSTRUCTW op{};
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
        SHFileOperationW(&op);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& path() const { return path_; }
    std::wstring operator/(std::wstring_view name) const { return path_ + L"\\" + std::wstring(name); }

  private:
    std::wstring path_;
};

inline bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline bool IsFolder(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

inline void WriteFileBytes(const std::wstring& path, std::string_view bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// The file's bytes, or "<missing>" when it can't be opened.
inline std::string ReadFileBytes(const std::wstring& path) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    return bytes;
}

// An open handle that keeps others from deleting, renaming or writing the file.
class HeldFile {
  public:
    explicit HeldFile(const std::wstring& path, DWORD share = FILE_SHARE_READ)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~HeldFile() { Release(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Release() {
        if (held()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE handle_;
};

// Carries out the moves and deletions left for the next restart, as the
// system's start does (the prefix's boot program).
inline bool CarryOutRestartMoves() {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(system) + L"\\wineboot.exe\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        return false;
    }
    const bool ended = WaitForSingleObject(started.hProcess, 60000) == WAIT_OBJECT_0;
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
    return ended;
}

// A child process of a program file, ended (if still running) when the test ends.
class ChildProcess {
  public:
    explicit ChildProcess(const std::wstring& program, const std::wstring& arguments = L"") {
        std::wstring command = L"\"" + program + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION started{};
        if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &started)) {
            process_ = started.hProcess;
            CloseHandle(started.hThread);
            id_ = started.dwProcessId;
            WaitForInputIdle(process_, 2000);
        }
    }
    ~ChildProcess() {
        if (!process_) return;
        if (Running()) TerminateProcess(process_, 1);
        WaitForSingleObject(process_, 5000);
        CloseHandle(process_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return process_ != nullptr; }
    DWORD id() const { return id_; }
    // True while the process runs; waits up to waitMs for it to end first.
    bool Running(DWORD waitMs = 0) const {
        return process_ && WaitForSingleObject(process_, waitMs) == WAIT_TIMEOUT;
    }

  private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
};

// A registry key read through the system's functions in a chosen view.
inline bool KeyExists(HKEY root, const wchar_t* path, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The value's type and bytes in the view; type 0 when absent.
struct RawValue {
    DWORD type = 0;
    std::vector<BYTE> bytes;
};
inline RawValue ReadRaw(HKEY root, const wchar_t* path, const wchar_t* name, REGSAM view) {
    RawValue value;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return value;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.bytes.resize(size);
        RegQueryValueExW(key, name, nullptr, &value.type, value.bytes.data(), &size);
    } else {
        value.type = 0;
    }
    RegCloseKey(key);
    return value;
}

inline std::wstring ReadRawString(HKEY root, const wchar_t* path, const wchar_t* name, REGSAM view) {
    const RawValue value = ReadRaw(root, path, name, view);
    if (value.type != REG_SZ) return L"<missing>";
    std::wstring text(reinterpret_cast<const wchar_t*>(value.bytes.data()), value.bytes.size() / 2);
    return text.substr(0, text.find(L'\0'));
}

// Removes a test key tree in both views, before and after a test.
inline void RemoveKeyTree(HKEY root, const wchar_t* path) {
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, path, 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) continue;
        RegCloseKey(key);
        // SHDeleteKey follows the process's own view only, so walk by hand.
        for (int guard = 0; guard < 1000; ++guard) {
            if (RegOpenKeyExW(root, path, 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) break;
            wchar_t name[256];
            DWORD n = 256;
            const LONG found = RegEnumKeyExW(key, 0, name, &n, nullptr, nullptr, nullptr, nullptr);
            RegCloseKey(key);
            if (found != ERROR_SUCCESS) break;
            RemoveKeyTree(root, (std::wstring(path) + L"\\" + name).c_str());
        }
        using DeleteKeyEx = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
        const auto deleteKeyEx = reinterpret_cast<DeleteKeyEx>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"advapi32"), "RegDeleteKeyExW")));
        if (deleteKeyEx) deleteKeyEx(root, path, view, 0);
    }
}

// The registry key the tests write under, removed in both views of both
// roots before and after each test that holds one of these.
constexpr wchar_t kTestKey[] = L"Software\\TqSysopsTest";
struct CleanTestKey {
    CleanTestKey() { Clean(); }
    ~CleanTestKey() { Clean(); }
    CleanTestKey(const CleanTestKey&) = delete;
    CleanTestKey& operator=(const CleanTestKey&) = delete;
    static void Clean() {
        RemoveKeyTree(HKEY_LOCAL_MACHINE, kTestKey);
        RemoveKeyTree(HKEY_CURRENT_USER, kTestKey);
    }
};

// What the shell reads back from a shortcut file.
struct LoadedLink {
    bool loaded = false;
    std::wstring path, arguments, workingFolder, icon;
    int iconIndex = -1;
};

inline LoadedLink LoadLink(const std::wstring& file) {
    LoadedLink out;
    CoInitialize(nullptr);
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* persist = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
            if (SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
                wchar_t text[MAX_PATH] = {};
                out.loaded = true;
                link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
                out.path = text;
                link->GetArguments(text, MAX_PATH);
                out.arguments = text;
                link->GetWorkingDirectory(text, MAX_PATH);
                out.workingFolder = text;
                link->GetIconLocation(text, MAX_PATH, &out.iconIndex);
                out.icon = text;
            }
            persist->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return out;
}

}  // namespace fixtures
