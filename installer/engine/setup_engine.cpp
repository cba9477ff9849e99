#include "installer/engine/setup_engine.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "installer/engine/action_factory.h"
#include "installer/engine/administrator.h"
#include "installer/engine/command_line.h"
#include "installer/engine/folder_security.h"
#include "installer/engine/fresh_name.h"
#include "installer/engine/installed_version.h"
#include "installer/model/version.h"
#include "installer/sysops/file_operations.h"
#include "installer/sysops/process_operations.h"
#include "platform/bounded_text.h"
#include "platform/library_core.h"
#include "platform/named_mutex.h"
#include "platform/os_version.h"
#include "platform/system_info.h"
#include "platform/win_handles.h"
#include "platform/wow64.h"

namespace {

constexpr unsigned kPropertyBagCapacity = 2048;
// The copy lives alone in a folder of its own, named like it.
constexpr wchar_t kUninstallCopyFolderFormat[] = L"%sUninstallation_%08X";
constexpr wchar_t kUninstallCopyFormat[] = L"%s\\Uninstallation_%08X.exe";
constexpr wchar_t kUninstallCopyOption[] = L"/UNINSTALL_COPY";
constexpr wchar_t kSilentSuffix[] = L" /S";
constexpr wchar_t kInterpreterVariable[] = L"COMSPEC";
// Both paths quoted: a blank or "&" in a path must not split the command.
constexpr wchar_t kSelfDeleteFormat[] = L"\"%s\" /c del \"%s\"";
// rd without /s removes the folder only when it is empty.
constexpr wchar_t kFolderDeleteFormat[] = L" & rd \"%s\"";
constexpr wchar_t kIconRefreshProgram[] = L"\\ie4uinit.exe";
constexpr wchar_t kIconRefreshOption[] = L"-show";

// The process-wide owner of the engine; deletes it at process exit.
class CSetupEngineHolder {
  public:
    CSetupEngineHolder() { InitializeCriticalSection(&lock_); }
    ~CSetupEngineHolder() {
        Set(nullptr);
        DeleteCriticalSection(&lock_);
    }
    CSetupEngineHolder(const CSetupEngineHolder&) = delete;
    CSetupEngineHolder& operator=(const CSetupEngineHolder&) = delete;

    CSetupEngine* Get() {
        if (CSetupEngine* engine = engine_) return engine;
        EnterCriticalSection(&lock_);
        ++inside_;
        if (!engine_) Set(new (std::nothrow) CSetupEngine());
        CSetupEngine* engine = engine_;
        --inside_;
        LeaveCriticalSection(&lock_);
        return engine;
    }

  private:
    void Set(CSetupEngine* engine) {
        CSetupEngine* old = engine_;
        if (old && old != engine) delete old;
        engine_ = engine;
        owned_ = engine != nullptr;
    }

    CRITICAL_SECTION lock_;
    LONG inside_ = 0;
    bool owned_ = false;
    CSetupEngine* volatile engine_ = nullptr;
};

// Made on first use, so that no other static's start-up can come before it.
CSetupEngineHolder& EngineHolder() {
    static CSetupEngineHolder holder;
    return holder;
}

bool OwnPath(wchar_t (&path)[MAX_PATH]) {
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return length != 0 && length < MAX_PATH;
}

}  // namespace

CSetupEngine* GetSetupEngine() {
    return EngineHolder().Get();
}

CSetupEngine::CSetupEngine()
    : m_propBag(kPropertyBagCapacity),
      m_pFactory(nullptr),
      m_hMutex(nullptr),
      m_nLanguage(kLangEnglish),
      m_bCancel(0),
      m_bMayDeleteSelf(TRUE),
      m_bUninstallCopy(FALSE),
      m_nMode(SETUP_MODE_INSTALL),
      m_bSilent(FALSE),
      m_bUninstallSucceeded(FALSE) {
    InitCommonLibrary();
    m_pFactory = new (std::nothrow) CActionFactory();
    SetTempAsCurrentDir();
    char guid[65] = {};
    CreateGuidString(guid, 64);
    m_strSessionId = CMultiEncodingString(guid, CP_ACP, CP_UTF8);
    m_info.m_strSessionId = m_strSessionId;
    LanguageCode language = kLangEnglish;
    if (GetSystemLanguageCode(&language) == RC_SUCCESS) m_nLanguage = language;
}

CSetupEngine::~CSetupEngine() {
    // A load started and never taken ends first; the clean-up removes its folder.
    BOOL ignored = FALSE;
    TakeStartedLoad(0, nullptr, 0, &ignored);
    delete m_pFactory;
    m_pFactory = nullptr;
    Cleanup();
}

BOOL CSetupEngine::HandleCmdLine(int* exitNow) {
    if (exitNow) *exitNow = 0;
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) return FALSE;
    wchar_t ownPath[MAX_PATH] = {};
    const wchar_t* ownName = L"";
    if (OwnPath(ownPath)) {
        const wchar_t* slash = wcsrchr(ownPath, L'\\');
        ownName = slash ? slash + 1 : ownPath;
    }
    const std::span<const wchar_t* const> options(arguments + (count > 0 ? 1 : 0),
                                                  static_cast<size_t>(count > 0 ? count - 1 : 0));
    const SetupCommandLine line = ReadSetupCommandLine(options, ownName);
    LocalFree(arguments);

    m_bSilent = line.silent;
    m_info.m_bSilent = line.silent;
    m_nMode = line.mode;
    m_info.m_nActionMode = line.mode;
    m_bUninstallCopy = line.uninstallCopy;
    m_bMayDeleteSelf = line.mayDeleteSelf;
    if (m_nMode != SETUP_MODE_UNINSTALL_RELAUNCH) return TRUE;
    if (exitNow) *exitNow = 1;
    return LaunchUninstallCopy();
}

BOOL CSetupEngine::GetTempDir(CMultiEncodingString& out) {
    out.Reset(TRUE);
    wchar_t path[520] = {};
    const DWORD length = GetTempPathW(520, path);
    if (length && length < 520) {
        if (PathFileExistsW(path)) {
            out.AssignW(path);
            return TRUE;
        }
        wchar_t longPath[520] = {};
        const DWORD longLength = GetLongPathNameW(path, longPath, 520);
        if (longLength && longLength < 520 && PathFileExistsW(longPath)) {
            out.AssignW(longPath);
            return TRUE;
        }
    }
    wchar_t windows[520] = {};
    wchar_t windowsWithSlash[520] = {};
    const UINT windowsLength = GetWindowsDirectoryW(windows, 520);
    const bool haveWindows = windowsLength && windowsLength < 520 && PathFileExistsW(windows);
    if (haveWindows) {
        SafeFormatW(windowsWithSlash, 520, L"%s\\", windows);
        wchar_t windowsTemp[520] = {};
        if (SafeFormatW(windowsTemp, 520, L"%s\\Temp\\", windows) && PathFileExistsW(windowsTemp)) {
            out.AssignW(windowsTemp);
            return TRUE;
        }
    }
    wchar_t common[520] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common)) &&
        SafeConcatW(common, 520, L"\\") && PathFileExistsW(common)) {
        out.AssignW(common);
        return TRUE;
    }
    if (!haveWindows) return FALSE;
    out.AssignW(windowsWithSlash);
    return TRUE;
}

void CSetupEngine::SetTempAsCurrentDir() {
    CMultiEncodingString temp;
    GetTempDir(temp);
    SetCurrentDirectoryW(temp.GetWide());
}

BOOL CSetupEngine::MakeUninstallCopy(wchar_t (&target)[MAX_PATH]) {
    wchar_t source[MAX_PATH] = {};
    if (!OwnPath(source)) return FALSE;
    CMultiEncodingString temp;
    const bool haveTemp = GetTempDir(temp) != FALSE;
    // The copy runs as administrator from a folder this run has just made,
    // which only Administrators and SYSTEM may change: nobody can replace it
    // before it starts, nor put a library beside it. A folder or copy that was
    // already there, left by an earlier run or planted, is never used.
    const ResultCode copied = CreateWithFreshNumber([&](unsigned n) -> ResultCode {
        wchar_t folder[MAX_PATH] = {};
        if (!SafeFormatW(folder, MAX_PATH, kUninstallCopyFolderFormat, haveTemp ? temp.GetWide() : L"", n) ||
            !SafeFormatW(target, MAX_PATH, kUninstallCopyFormat, folder, n)) {
            return RC_INVALID_ARG;
        }
        RETURN_IF_FAILED(CreateAdminOnlyFolder(folder));
        if (!CopyFileW(source, target, TRUE)) {
            const ResultCode error = GetLastError();
            RemoveDirectoryW(folder);
            // The folder was new: any failure here is not a name to draw again.
            return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? RC_GENERAL_FAILURE : error;
        }
        return RC_SUCCESS;
    });
    return copied == RC_SUCCESS;
}

BOOL CSetupEngine::LaunchUninstallCopy() {
    wchar_t target[MAX_PATH] = {};
    if (!MakeUninstallCopy(target)) return FALSE;
    wchar_t parameters[100] = {};
    SafeCopyTextW(parameters, 100, kUninstallCopyOption);
    if (m_bSilent) SafeConcatW(parameters, 100, kSilentSuffix);
    return LaunchProgram(target, parameters, m_bSilent, 0) == RC_SUCCESS;
}

BOOL CSetupEngine::LoadPackageA(UINT resourceId, const char* scriptPath, int scriptOnly) {
    if (scriptPath && std::strcmp(scriptPath, "\\PackageFiles\\SetupScript.xml") == 0) {
        return LoadPackage(resourceId, kSetupScriptPath, scriptOnly);
    }
    return CallWithWide(scriptPath, FALSE, [&](const wchar_t* widePath) {
        return LoadPackage(resourceId, widePath, scriptOnly);
    });
}

BOOL CSetupEngine::AcquireSingleInstance(const char* name) {
    if (m_hMutex) return TRUE;
    const char* mutexName = (name && *name) ? name : m_info.m_strProductCode.GetAnsi();
    // Without a name the mutex would be unnamed and never seen by another instance.
    if (!*mutexName) return FALSE;
    // Creating and looking are one step, so two instances can't both pass.
    int createdNew = 0;
    HANDLE mutex = nullptr;
    if (CreateNamedMutexEx(0, mutexName, &createdNew, &mutex) != RC_SUCCESS || !mutex) return FALSE;
    if (!createdNew) {
        CloseNamedMutex(mutex);
        return FALSE;
    }
    m_hMutex = mutex;
    return TRUE;
}

BOOL CSetupEngine::Cleanup() {
    if (m_hMutex) {
        UnlockNamedMutex(m_hMutex);
        CloseNamedMutex(m_hMutex);
        m_hMutex = nullptr;
    }
    if (!m_info.m_strPackageDir.IsEmpty() &&
        ForceDeleteFolder(m_info.m_strPackageDir.GetWide(), nullptr) == RC_SUCCESS &&
        !IsDirectory(m_info.m_strPackageDir.GetWide())) {
        m_info.m_strPackageDir.Reset(TRUE);
    }
    return DeleteSelf();
}

bool ShouldDeleteSelf(SetupMode mode, BOOL uninstallCopy, BOOL mayDeleteSelf, BOOL uninstallSucceeded) {
    if (mode != SETUP_MODE_UNINSTALL) return false;
    // A cancelled or failed uninstall keeps the installed uninstaller, or the
    // product would be left without it.
    return uninstallCopy || (mayDeleteSelf && uninstallSucceeded);
}

BOOL BuildSelfDeleteCommand(const wchar_t* interpreter, const wchar_t* path, const wchar_t* folder,
                            wchar_t* command, size_t size) {
    if (!interpreter || !*interpreter || !path || !*path) return FALSE;
    if (!SafeFormatW(command, size, kSelfDeleteFormat, interpreter, path)) return FALSE;
    if (!folder || !*folder) return TRUE;
    wchar_t folderPart[MAX_PATH + 16] = {};
    return SafeFormatW(folderPart, MAX_PATH + 16, kFolderDeleteFormat, folder) &&
                   SafeConcatW(command, size, folderPart)
               ? TRUE
               : FALSE;
}

BOOL CSetupEngine::DeleteSelf() {
    if (!ShouldDeleteSelf(m_info.m_nActionMode, m_bUninstallCopy, m_bMayDeleteSelf, m_bUninstallSucceeded)) {
        return TRUE;
    }

    wchar_t path[MAX_PATH] = {};
    wchar_t interpreter[MAX_PATH] = {};
    if (!OwnPath(path)) return FALSE;
    const DWORD interpreterLength = GetEnvironmentVariableW(kInterpreterVariable, interpreter, MAX_PATH);
    if (interpreterLength == 0 || interpreterLength >= MAX_PATH) return FALSE;
    MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD shortLength = GetShortPathNameW(path, shortPath, MAX_PATH);
    if (shortLength == 0 || shortLength >= MAX_PATH) return FALSE;
    // The copy's folder was made for it alone and goes after it; it is
    // removed only once empty. The installed uninstaller's folder stays.
    wchar_t folder[MAX_PATH] = {};
    if (m_bUninstallCopy) {
        SafeCopyTextW(folder, MAX_PATH, shortPath);
        if (wchar_t* slash = wcsrchr(folder, L'\\')) *slash = L'\0';
        wchar_t longFolder[MAX_PATH] = {};
        SafeCopyTextW(longFolder, MAX_PATH, path);
        if (wchar_t* slash = wcsrchr(longFolder, L'\\')) {
            *slash = L'\0';
            MoveFileExW(longFolder, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        }
    }
    wchar_t command[520] = {};
    if (!BuildSelfDeleteCommand(interpreter, shortPath, folder, command, 520)) return FALSE;

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process = {};
    // Without a console of its own: a hidden one would be made and never
    // seen, at the cost of a console host process.
    if (!CreateProcessW(interpreter, command, nullptr, nullptr, FALSE, CREATE_SUSPENDED | DETACHED_PROCESS,
                        nullptr, nullptr, &startup, &process)) {
        return FALSE;
    }
    const UniqueHandle child(process.hProcess);
    const UniqueHandle childThread(process.hThread);
    // The file can go only once this process has let it go: the deletion
    // waits at idle priority while this process ends at high priority.
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    SetPriorityClass(child.get(), IDLE_PRIORITY_CLASS);
    ResumeThread(childThread.get());
    return TRUE;
}

void CSetupEngine::RefreshIconCache() {
    Wow64RedirectionOff redirectionOff;
    wchar_t program[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || !SafeConcatW(program, MAX_PATH, kIconRefreshProgram)) return;
    LaunchProgram(program, kIconRefreshOption, 1, INFINITE);
}

BOOL CSetupEngine::CompareInstalledVersion(VersionCheckResult* out) {
    if (!out) return FALSE;
    unsigned installed[4] = {};
    const ResultCode rc = ReadInstalledVersion(m_info.m_strProductCode.GetWide(), installed);
    if (rc == ERROR_FILE_NOT_FOUND) {
        *out = VERSION_NOT_INSTALLED;
        return TRUE;
    }
    if (rc != RC_SUCCESS) return FALSE;
    switch (CompareVersions(installed, m_info.m_dwVersion)) {
        case -1:
            *out = VERSION_OLDER_INSTALLED;
            break;
        case 0:
            *out = VERSION_SAME_INSTALLED;
            break;
        default:
            *out = VERSION_NEWER_INSTALLED;
            break;
    }
    return TRUE;
}

BOOL CSetupEngine::IsAdministrator() {
    return ::IsAdministrator();
}

void CSetupEngine::Cancel() {
    m_bCancel.store(1);
}

BOOL CSetupEngine::GetString(const CMultiEncodingString& key, CMultiEncodingString& value) {
    return m_script.GetString(key.GetAnsi(), value) == RC_SUCCESS;
}

BOOL CSetupEngine::GetBool(const CMultiEncodingString& key, BOOL* value) {
    if (value) *value = m_script.GetBool(key.GetAnsi(), *value);
    return TRUE;
}

BOOL CSetupEngine::GetInt(const CMultiEncodingString& key, int* value) {
    if (value) *value = m_script.GetInt(key.GetAnsi(), 0);
    return TRUE;
}

BOOL CSetupEngine::SetLanguage(unsigned language) {
    return m_script.SetLanguage(language) == RC_SUCCESS;
}

BOOL CSetupEngine::RegisterAction(const CMultiEncodingString& name, ActionCreator creator) {
    return m_pFactory ? m_pFactory->Register(name.GetAnsi(), creator) : FALSE;
}

BOOL CSetupEngine::GetPackageDir(CMultiEncodingString& out) {
    out = m_info.m_strPackageDir;
    return TRUE;
}

void CSetupEngine::SetMayDeleteSelf(BOOL mayDeleteSelf) {
    m_bMayDeleteSelf = mayDeleteSelf;
}
