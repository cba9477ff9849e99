#pragma once
// The one engine of the process: the mode from the command line, the record
// every action receives, the setup script, the action factory, the
// single-instance lock and the cancel flag. BOOL results are 1 or 0.

#include <windows.h>

#include <atomic>
#include <string>

#include "installer/engine/setup_script.h"
#include "installer/model/action_status.h"
#include "installer/model/install_info.h"
#include "installer/model/multi_encoding_string.h"
#include "installer/model/property_bag.h"
#include "installer/model/setup_action.h"

class CActionFactory;

enum VersionCheckResult : int32_t {
    VERSION_NOT_INSTALLED = 0,
    VERSION_SAME_INSTALLED = 1,
    VERSION_OLDER_INSTALLED = 2,
    VERSION_NEWER_INSTALLED = 3,
};

// The package resource and the script inside it.
constexpr UINT PACKAGE_RESOURCE_ID = 170;
constexpr wchar_t kSetupScriptPath[] = L"\\PackageFiles\\SetupScript.xml";

class CSetupEngine {
  public:
    CSetupEngine();
    virtual ~CSetupEngine();
    CSetupEngine(const CSetupEngine&) = delete;
    CSetupEngine& operator=(const CSetupEngine&) = delete;

    // Reads the mode and the silent flag. Under the uninstaller's name without
    // a mode option it starts the temporary copy, sets *exitNow to 1 and
    // returns whether the copy started.
    BOOL HandleCmdLine(int* exitNow);
    // The temporary folder with a trailing backslash.
    BOOL GetTempDir(CMultiEncodingString& out);
    void SetTempAsCurrentDir();
    // Copies the executable to a new "Uninstallation_%08X.exe", alone in a new
    // folder of the same name under the temporary folder that only
    // Administrators and SYSTEM may change; target gets the copy's path.
    BOOL MakeUninstallCopy(wchar_t (&target)[MAX_PATH]);
    // Makes that copy and starts it with "/UNINSTALL_COPY".
    BOOL LaunchUninstallCopy();

    // Makes a new package folder under the temporary folder (writable only by
    // Administrators and SYSTEM), extracts the package resource into it, and
    // loads, expands and reads the script at scriptPath inside it. scriptOnly 1
    // extracts only the script. FALSE on any failure.
    BOOL LoadPackage(UINT resourceId, const wchar_t* scriptPath, int scriptOnly);
    // Starts LoadPackage with these arguments on a thread of its own, so that
    // it runs while the caller goes on; the next LoadPackage with the same
    // arguments waits for it and returns its result, any other LoadPackage
    // waits for it and then does its own work. Without a thread nothing is
    // started, and LoadPackage does the work when it is called.
    void StartLoadingPackage(UINT resourceId, const wchar_t* scriptPath, int scriptOnly);
    BOOL LoadPackageA(UINT resourceId, const char* scriptPath, int scriptOnly);
    // LoadPackage's work once the resource is read: the same for package bytes
    // held by the caller.
    BOOL LoadPackageBytes(const BYTE* package, uint32_t size, const wchar_t* scriptPath, int scriptOnly);

    // TRUE when this process now holds the single-instance mutex, named by
    // name (system code page) or else by the product code.
    BOOL AcquireSingleInstance(const char* name);
    // Releases the mutex, deletes the package folder, then DeleteSelf.
    BOOL Cleanup();
    // Deletes the running executable after an uninstall: always as the
    // temporary copy, under "/UNINSTALL" only after a successful run.
    BOOL DeleteSelf();
    // Runs the shell's icon refresh and waits for it.
    void RefreshIconCache();
    BOOL CompareInstalledVersion(VersionCheckResult* out);

    // The mode's action list with descriptions, progress, cancel and retry.
    // TRUE when the run ended with 0.
    BOOL RunActions(ActionProgressCallback callback, CPropertyBag* userData);
    // The mode's finish list, quietly; TRUE when it ended with 0.
    BOOL RunFinishActions();

    BOOL IsAdministrator();
    // Read between actions; may be called from any thread.
    void Cancel();

    // Keys are passed on in their system-code-page form.
    BOOL GetString(const CMultiEncodingString& key, CMultiEncodingString& value);
    BOOL GetBool(const CMultiEncodingString& key, BOOL* value);  // *value is the default
    BOOL GetInt(const CMultiEncodingString& key, int* value);
    BOOL SetLanguage(unsigned language);
    BOOL RegisterAction(const CMultiEncodingString& name, ActionCreator creator);
    BOOL GetPackageDir(CMultiEncodingString& out);
    void SetMayDeleteSelf(BOOL mayDeleteSelf);

    CPropertyBag m_propBag;
    CSetupScript m_script;
    CActionFactory* m_pFactory;
    CInstallInfo m_info;
    HANDLE m_hMutex;
    unsigned m_nLanguage;
    std::atomic<LONG> m_bCancel;
    BOOL m_bMayDeleteSelf;
    BOOL m_bUninstallCopy;
    SetupMode m_nMode;
    CMultiEncodingString m_strSessionId;
    BOOL m_bSilent;
    // Set when the uninstall run went to its end with success: only then may
    // "/UNINSTALL" remove the running executable.
    BOOL m_bUninstallSucceeded;

  private:
    // A new package folder under the temporary folder; never one that was there.
    BOOL CreatePackageFolder();
    BOOL LoadPackageHere(UINT resourceId, const wchar_t* scriptPath, int scriptOnly);
    // Waits for a load started by StartLoadingPackage, if one runs; TRUE with
    // its result when it had the arguments given.
    BOOL TakeStartedLoad(UINT resourceId, const wchar_t* scriptPath, int scriptOnly, BOOL* result);
    static unsigned __stdcall RunStartedLoad(void* engine);

    struct StartedLoad {
        HANDLE thread = nullptr;
        UINT resourceId = 0;
        std::wstring scriptPath;
        int scriptOnly = 0;
        BOOL result = FALSE;
    };
    StartedLoad m_startedLoad;
};

// The one engine, made on first use under a lock; null when it cannot be
// allocated.
CSetupEngine* GetSetupEngine();

// Whether the clean-up removes the running executable: never outside the
// uninstall, always as the temporary copy, and under "/UNINSTALL" only after
// an uninstall run that succeeded.
bool ShouldDeleteSelf(SetupMode mode, BOOL uninstallCopy, BOOL mayDeleteSelf, BOOL uninstallSucceeded);

// The command line that has the interpreter delete the file and then, when
// folder is given, remove that folder if it is empty: every path quoted, so
// that blanks or "&" in them never split it. FALSE when it does not fit.
BOOL BuildSelfDeleteCommand(const wchar_t* interpreter, const wchar_t* path, const wchar_t* folder,
                            wchar_t* command, size_t size);
