#include "installer/app/setup_app.h"

#include <shellapi.h>
#include <shlobj.h>

#include "installer/engine/administrator.h"
#include "installer/app/firefox_root_cert.h"
#include "installer/app/setup_dlg.h"
#include "installer/app/shell_notices.h"
#include "installer/app/startup_options.h"
#include "installer/engine/setup_engine.h"
#include "platform/library_core.h"
#include "platform/os_version.h"
#include "platform/system_library.h"

CSetupApp theApp;

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitRefused = 1;

LanguageCode SystemLanguage() {
    LanguageCode code = kLangEnglish;
    GetSystemLanguageCode(&code);
    return code;
}

bool ModeInstallsSomething(SetupMode mode) {
    return mode == SETUP_MODE_INSTALL || mode == SETUP_MODE_REPAIR || mode == SETUP_MODE_UPGRADE;
}

}  // namespace

CSetupApp::CSetupApp() : CWinApp(nullptr) {
    m_szInstallCode[0] = L'0';
    m_szInstallCode[1] = L'\0';
}

BOOL CSetupApp::InitInstance() {
    m_nExitCode = kExitRefused;
    AfxEnableControlContainer();
    Enable3dControls();
    InitCommonLibrary();

    if (!IsAdministrator()) {
        AfxMessageBox(AdminRefusalText(SystemLanguage()), MB_OK);
        return FALSE;
    }
    ParseInstallCode();

    CSetupEngine* engine = GetSetupEngine();
    if (!engine) return FALSE;
    int exitNow = 0;
    if (!engine->HandleCmdLine(&exitNow)) {
        ::MessageBoxW(nullptr, kHandleCmdLineFailText, L"", MB_TOPMOST | MB_ICONERROR);
        return FALSE;
    }
    if (exitNow == 1) {
        // The uninstaller copy has taken over.
        m_nExitCode = kExitSuccess;
        return FALSE;
    }
    if (ModeInstallsSomething(engine->m_nMode) && IsBrowserRunning()) {
        const RefusalText refusal = BrowserRefusalText(SystemLanguage());
        ::MessageBoxW(nullptr, refusal.text, refusal.caption, MB_TOPMOST | MB_ICONERROR);
        UninitCommonLibrary();
        return FALSE;
    }
    SceneValue scene = SCENE_DEFAULT;
    ParseScene(&scene);

    // The window's start loads the package; its extraction runs while the
    // window is being made, and so does the loading of the certificate
    // library that an uninstall needs first.
    engine->StartLoadingPackage(PACKAGE_RESOURCE_ID, kSetupScriptPath, 0);
    const SystemLibraryPreload certificates(engine->m_nMode == SETUP_MODE_UNINSTALL ? L"crypt32.dll"
                                                                                    : nullptr);
    CSetupDlg dialog(::GetSystemDefaultLangID(), scene, nullptr);
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    PostAssocChanged(SHCNF_FLUSHNOWAIT);
    // The engine lives until the process ends; the worker must be done first.
    dialog.WaitForWorker();
    m_nExitCode = dialog.GetExitCode();
    UninitCommonLibrary();
    WaitForShellNotices();
    return FALSE;
}

void CSetupApp::ParseInstallCode() {
    InstallCodeFromArguments({}, m_szInstallCode, kInstallCodeCapacity);
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!arguments) return;
    InstallCodeFromArguments(std::span<const wchar_t* const>(arguments, static_cast<size_t>(count)),
                             m_szInstallCode, kInstallCodeCapacity);
    ::LocalFree(arguments);
}

BOOL CSetupApp::ParseScene(SceneValue* scene) {
    if (scene) *scene = SceneFromCommandLine(m_lpCmdLine);
    return TRUE;
}
