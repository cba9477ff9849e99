// The window's offer to install, update or run the bank's assistant program.

#include <windows.h>

#include "installer/app/assistant_client.h"
#include "installer/app/download_dlg.h"
#include "installer/app/mirror_select.h"
#include "installer/app/setup_dlg.h"
#include "installer/app/signed_launch.h"
#include "installer/engine/setup_engine.h"
#include "installer/sysops/com_apartment.h"
#include "platform/bounded_text.h"

#ifndef TQ_ASSIST_MIRROR_1
#define TQ_ASSIST_MIRROR_1 L"assist-mirror1.example.com"
#endif
#ifndef TQ_ASSIST_MIRROR_2
#define TQ_ASSIST_MIRROR_2 L"assist-mirror2.example.net"
#endif

namespace {

constexpr wchar_t kInstallerPath[] =
    L"/personbank/download/AssistantDelopy/AssistantInstall/OrvantoSetup.exe";
constexpr uint32_t kMirrorLimitMs = 5000;

struct OfferTexts {
    const char* text;
    const char* caption;
};

OfferTexts TextsForState(int state) {
    if (state == 0) return {"IDS_CORVEL_ASSIST_INSTALL_TIPS", "IDS_CORVEL_ASSIST_INSTALL_TITLE"};
    if (state == 1) return {"IDS_CORVEL_ASSIST_UPDATE_TIPS", "IDS_CORVEL_ASSIST_UPDATE_TITLE"};
    return {"IDS_CORVEL_ASSIST_RUN_TIPS", "IDS_CORVEL_ASSIST_RUN_TITLE"};
}

}  // namespace

BOOL CSetupDlg::IsSceneAutoRun() {
    return m_nScene == SCENE_AUTORUN ? TRUE : FALSE;
}

BOOL CSetupDlg::OfferAssistant() {
    const BOOL silent = GetSetupEngine()->m_bSilent;
    if (silent && !IsSceneAutoRun()) return TRUE;
    ComApartment com;
    // Declared after the apartment, so the component goes before it does.
    struct ComponentScope {
        ~ComponentScope() { AssistReset(); }
    } component;
    if (!AssistCreate(kAssistantLibrary)) return FALSE;
    int state = 0;
    if (AssistIsInstalled(&state) != 0) return FALSE;

    const OfferTexts texts = TextsForState(state);
    CString text, caption;
    GetScriptText(texts.text, text);
    GetScriptText(texts.caption, caption);
    if (MessageBox(text, caption, MB_YESNO | MB_ICONINFORMATION | MB_TOPMOST) != IDYES) return TRUE;
    if (state > 1) {
        int result = 0;
        AssistRun(L"Run", &result);
        return TRUE;
    }

    CString error, errorCaption;
    GetScriptText("IDS_CORVEL_ASSIST_DOWNLOAD_ERROR", error);
    GetScriptText("IDS_CORVEL_ASSIST_DOWNLOAD_ERROR_TITLE", errorCaption);
    const CString mirrors[] = {CString(L"https://") + TQ_ASSIST_MIRROR_1 + kInstallerPath,
                               CString(L"https://") + TQ_ASSIST_MIRROR_2 + kInstallerPath};
    const wchar_t* urls[] = {mirrors[0], mirrors[1]};
    int chosen = -1;
    if (!SelectReachableMirror(urls, 2, kMirrorLimitMs, &chosen)) {
        if (!silent) MessageBox(error, errorCaption, MB_OK);
        return FALSE;
    }

    wchar_t target[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, target);
    const CString& url = mirrors[chosen];
    if (!SafeConcatW(target, MAX_PATH + 1, url.Mid(url.ReverseFind(L'/') + 1))) return FALSE;
    CDownloadDlg download(this, url, target, silent);
    download.DoModal();
    if (!download.IsDownloadDone()) return TRUE;

    const DWORD started = RunSignedProgram(target);
    if (started == ERROR_SUCCESS) return TRUE;
    // A file that fails the check goes, and the user hears of it as of a failed download.
    DeleteFileW(target);
    if (!silent) MessageBox(error, errorCaption, MB_OK);
    return FALSE;
}
