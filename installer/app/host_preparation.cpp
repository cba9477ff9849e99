// The main window's host steps: each reads its values from the setup script
// and hands them to the plain functions that do the work.

#include <windows.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "installer/app/blocking_programs.h"
#include "installer/app/firefox_root_cert.h"
#include "installer/app/host_steps.h"
#include "installer/app/ie_zone_settings.h"
#include "installer/app/setup_app.h"
#include "installer/app/setup_dlg.h"
#include "installer/engine/setup_engine.h"
#include "installer/model/multi_encoding_string.h"
#include "installer/sysops/process_operations.h"

namespace {

// A missing value reads as empty text.
CMultiEncodingString ScriptValue(const wchar_t* key) {
    CMultiEncodingString value;
    GetSetupEngine()->GetString(CMultiEncodingString(key), value);
    return value;
}

}  // namespace

ResultCode CSetupDlg::CloseBlockingPrograms(BOOL silent) {
    const CMultiEncodingString browsers = ScriptValue(L"CheckBrowserNames");
    const CMultiEncodingString modules = ScriptValue(L"CheckModuleNames");
    std::vector<PROCESSENTRY32W> blocking(kMaxBlockingCandidates);
    ResultCode search = RC_SUCCESS;
    const DWORD count = FindBlockingPrograms(browsers.GetWide(), modules.GetWide(), blocking.data(), &search);
    if (count == 0) return search;
    if (!silent) {
        const CMultiEncodingString text = ScriptValue(L"IDS_MODULES_OCCUPIED_TIPS");
        const CMultiEncodingString caption = ScriptValue(L"IDS_CORVEL_ASSIST_RUN_TITLE");
        if (::MessageBoxW(GetSafeHwnd(), text.GetWide(), caption.GetWide(),
                          MB_YESNO | MB_ICONINFORMATION | MB_TOPMOST) != IDYES) {
            return RC_USER_DECLINED;
        }
    }
    // Every process of a blocking program's file name goes, not only the one found.
    for (DWORD i = 0; i < count; ++i)
        KillProcessByName(::PathFindFileNameW(blocking[i].szExeFile));
    return RC_SUCCESS;
}

BOOL CSetupDlg::CheckInstalledVersion() {
    CSetupEngine* engine = GetSetupEngine();
    VersionCheckResult result = VERSION_NOT_INSTALLED;
    engine->CompareInstalledVersion(&result);
    m_nVersionCheck = result;
    if (result != VERSION_NEWER_INSTALLED) return TRUE;
    if (engine->m_bSilent) return FALSE;
    CMultiEncodingString caption;
    CMultiEncodingString text;
    if (!engine->GetString(CMultiEncodingString(L"IDS_MAIN_UI_INSTALL_TITLE"), caption) ||
        !engine->GetString(CMultiEncodingString(L"IDS_INSTAL_HIGHER_WARNING"), text)) {
        return FALSE;
    }
    ::MessageBoxW(GetSafeHwnd(), text.GetWide(), caption.GetWide(), MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
    return FALSE;
}

ResultCode CSetupDlg::RemoveCspCertificates() {
    return RemoveProviderCertificates(ScriptValue(L"CSP").GetWide());
}

BOOL CSetupDlg::GetUninstallKeyPath(CMultiEncodingString& path) {
    const std::wstring keyPath = UninstallKeyPath(ScriptValue(L"ProductCode").GetWide());
    if (keyPath.empty()) return FALSE;
    path.AssignW(keyPath.c_str());
    return TRUE;
}

ResultCode CSetupDlg::WriteInstallCode() {
    CMultiEncodingString path;
    if (!GetUninstallKeyPath(path)) return RC_INVALID_ARG;
    return WriteInstallCodeValue(path.GetWide(), theApp.m_szInstallCode);
}

BOOL CSetupDlg::ApplyTrustedZoneSettings() {
    return WriteTrustedZoneSettings();
}

BOOL CSetupDlg::StartManagerTool() {
    CMultiEncodingString path;
    if (!GetUninstallKeyPath(path)) return FALSE;
    const bool autoRun = GetSetupEngine()->m_bSilent && m_nScene == SCENE_DEFAULT;
    return StartManagerToolFrom(path.GetWide(), ScriptValue(L"ManagerTool").GetWide(), autoRun);
}

BOOL CSetupDlg::InstallFirefoxRootCert() {
    CMultiEncodingString packageDir;
    GetSetupEngine()->GetPackageDir(packageDir);
    const std::wstring folder = std::wstring(packageDir.GetWide()) + L"PackageFiles\\CertToReg";
    return ImportFirefoxRootCert(folder.c_str());
}
