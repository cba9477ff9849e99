#include "installer/app/setup_dlg.h"

#include <shlobj.h>

#include "installer/app/framework/device_context.h"
#include "installer/app/framework/win_app.h"
#include "installer/app/framework/worker_thread.h"
#include "installer/app/logo_picture.h"
#include "installer/app/progress_policy.h"
#include "installer/app/shell_notices.h"
#include "installer/engine/setup_engine.h"
#include "platform/system_library.h"
#include "platform/win_handles.h"
#include "resources/resource_ids.h"

std::atomic<LONG> g_bUserCancel{0};
std::atomic<LONG> g_nUiState{UI_STATE_IDLE};

namespace {

// Asks the window's thread to set the bar to the newest position.
constexpr UINT WM_PROGRESS_POSTED = WM_APP + 1;
constexpr UINT WM_END_STATE_POSTED = WM_APP + 2;

// The property bag carries the window as the bytes of its pointer.
constexpr unsigned kWindowPointerSize = sizeof(void*);

constexpr wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kRunValue[] = L"TqCORVELUserTool";
constexpr DWORD kRunValueBytes = 520;

struct FatalText {
    LANGID language;
    const wchar_t* text;
};
constexpr FatalText kFatalTexts[] = {
    {1028,
     L"安裝程序遇到錯誤！請重新運行安裝程序進行安裝。\n你可能需要暫時關閉殺毒軟體，以允許安裝程序正確運行。"},
    {2052,
     L"安装程序遇到错误！请重新运行安装程序进行安装。\n你可能需要暂时关闭杀毒软件，以允许安装程序正确运行。"},
};
constexpr wchar_t kFatalTextEnglish[] =
    L"Installer encountered a fatal error!\nYou may need to shut down antivirus software temporary and run "
    L"the "
    L"installer again.";

bool InInstallMode() {
    return GetSetupEngine()->m_nMode == SETUP_MODE_INSTALL;
}

UINT WorkerEntry(LPVOID window) {
    return InstallThreadProc(static_cast<CSetupDlg*>(window));
}

}  // namespace

BOOL GetScriptText(const char* key, CString& text) {
    CMultiEncodingString value;
    const BOOL found = GetSetupEngine()->GetString(CMultiEncodingString(key, CP_ACP, CP_UTF8), value);
    text = found ? value.GetWide() : L"";
    return found;
}

const wchar_t* FatalErrorText(LANGID language) {
    for (const FatalText& row : kFatalTexts) {
        if (row.language == language) return row.text;
    }
    return kFatalTextEnglish;
}

CSetupDlg::CSetupDlg(LANGID language, SceneValue scene, CWnd* parent)
    : CDialog(IDD_SETUP_DIALOG, parent),
      m_hIcon(::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME))),
      m_nScene(scene),
      m_nLanguage(language),
      m_nVersionCheck(VERSION_NOT_INSTALLED) {}

CSetupDlg::CSetupDlg(CWnd* parent) : CSetupDlg(0, SCENE_DEFAULT, parent) {}

CSetupDlg::~CSetupDlg() {
    WaitForWorker();
}

std::span<const MessageMapEntry> CSetupDlg::GetMessageMap() const {
    static const MessageMapEntry map[] = {
        OnMessage(WM_PAINT, &CSetupDlg::OnPaint),
        OnMessage(WM_QUERYDRAGICON, &CSetupDlg::OnQueryDragIcon),
        OnCommand(IDC_BTN_CANCEL, &CSetupDlg::OnBtnCancel),
        OnCommand(IDC_BTN_INSTALL, &CSetupDlg::OnBtnInstall),
        OnCommand(IDC_BTN_UNINSTALL, &CSetupDlg::OnBtnInstall),
        OnCommand(IDC_BTN_FINISH, &CSetupDlg::OnBtnFinish),
        OnMessage(WM_DESTROY, &CSetupDlg::OnDestroy),
        OnMessage(WM_CLOSE, &CSetupDlg::OnClose),
        OnMessage(WM_PROGRESS_POSTED, &CSetupDlg::OnProgressPosted),
        OnMessage(WM_END_STATE_POSTED, &CSetupDlg::OnEndStatePosted),
    };
    return map;
}

void CSetupDlg::DoDataExchange(CDataExchange* exchange) {
    CDialog::DoDataExchange(exchange);
    DDX_Control(exchange, IDC_PROGRESS, m_progress);
}

BOOL CSetupDlg::ShowText(int id, const char* key) {
    CString text;
    const BOOL found = GetScriptText(key, text);
    GetDlgItem(id).SetWindowText(text);
    return found;
}

BOOL CSetupDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    g_bUserCancel = 0;
    g_nUiState = UI_STATE_IDLE;
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    CSetupEngine* engine = GetSetupEngine();
    if (!engine->LoadPackage(PACKAGE_RESOURCE_ID, kSetupScriptPath, 0)) {
        if (!engine->m_bSilent) AfxMessageBox(FatalErrorText(m_nLanguage), MB_OK);
        EndDialog(IDCANCEL);
        return FALSE;
    }
    if (!engine->AcquireSingleInstance(nullptr)) {
        CString caption;
        CString text;
        if (GetScriptText("IDS_MAIN_UI_INSTALL_TITLE", caption) &&
            GetScriptText("IDS_INSTANCE_EXISTED", text)) {
            MessageBox(text, caption, MB_TOPMOST | MB_ICONERROR);
        }
        EndDialog(IDCANCEL);
        return FALSE;
    }
    if (engine->m_bSilent) {
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
        ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);
        CloseBlockingPrograms(TRUE);
        // Busy from the start: nothing may close the window under the worker.
        g_nUiState = UI_STATE_BUSY;
        if (!StartWorker()) {
            g_nUiState = UI_STATE_IDLE;
            EndDialog(IDCANCEL);
        }
        return TRUE;
    }
    const bool install = engine->m_nMode == SETUP_MODE_INSTALL;
    CString caption;
    GetScriptText(install ? "IDS_MAIN_UI_INSTALL_TITLE" : "IDS_MAIN_UI_UNINSTALL_TITLE", caption);
    SetWindowText(caption);
    ShowText(IDC_STATUS_TEXT, install ? "IDS_WELCOME_INSTALL" : "IDS_WELCOME_UNINSTALL");
    ShowText(IDC_BTN_INSTALL, "IDS_BTN_INSTALL");
    ShowText(IDC_BTN_CANCEL, "IDS_BTN_CANCEL");
    ShowText(IDC_BTN_UNINSTALL, "IDS_BTN_UNINSTALL");
    const BOOL hasFinish = ShowText(IDC_BTN_FINISH, "IDS_BTN_FININSH");
    GetDlgItem(IDC_BTN_INSTALL).ShowWindow(install ? SW_SHOW : SW_HIDE);
    GetDlgItem(IDC_BTN_UNINSTALL).ShowWindow(install ? SW_HIDE : SW_SHOW);
    GetDlgItem(IDC_BTN_CANCEL).ShowWindow(SW_SHOW);
    GetDlgItem(IDC_BTN_FINISH).ShowWindow(SW_HIDE);
    m_progress.SetRange(0, 100);
    if (!hasFinish) {
        EndDialog(IDCANCEL);
        return FALSE;
    }
    return TRUE;
}

void CSetupDlg::ShowStartState() {
    const bool install = InInstallMode();
    CString caption;
    GetScriptText(install ? "IDS_MAIN_UI_INSTALL_TITLE" : "IDS_MAIN_UI_UNINSTALL_TITLE", caption);
    SetWindowText(caption);
    ShowText(IDC_STATUS_TEXT, install ? "IDS_WELCOME_INSTALL" : "IDS_WELCOME_UNINSTALL");
    const CWnd start = GetDlgItem(install ? IDC_BTN_INSTALL : IDC_BTN_UNINSTALL);
    const CWnd other = GetDlgItem(install ? IDC_BTN_UNINSTALL : IDC_BTN_INSTALL);
    start.ShowWindow(SW_SHOW);
    start.EnableWindow(TRUE);
    GetDlgItem(IDC_BTN_CANCEL).ShowWindow(SW_SHOW);
    GetDlgItem(IDC_BTN_CANCEL).EnableWindow(TRUE);
    other.EnableWindow(FALSE);
    other.ShowWindow(SW_HIDE);
    GetDlgItem(IDC_BTN_FINISH).EnableWindow(FALSE);
    GetDlgItem(IDC_BTN_FINISH).ShowWindow(SW_HIDE);
    // Last: a new worker may start once the state is idle.
    g_nUiState = UI_STATE_IDLE;
}

BOOL CSetupDlg::StartWorker() {
    // A worker that handed the window back is past its last step; wait for
    // its end so that exactly one runs.
    WaitForWorker();
    m_worker = AfxBeginThread(WorkerEntry, this, THREAD_PRIORITY_NORMAL, 0);
    return m_worker.valid();
}

void CSetupDlg::WaitForWorker() {
    if (m_worker) ::WaitForSingleObject(m_worker.get(), INFINITE);
    m_worker.reset();
}

void CSetupDlg::OnBtnInstall() {
    // Only from the start state: one worker at a time.
    LONG idle = UI_STATE_IDLE;
    if (!g_nUiState.compare_exchange_strong(idle, UI_STATE_BUSY)) return;
    const bool install = InInstallMode();
    GetDlgItem(install ? IDC_BTN_INSTALL : IDC_BTN_UNINSTALL).EnableWindow(FALSE);
    CString tip;
    GetScriptText(install ? "IDS_TIP_INSTALLING_PRODUCT" : "IDS_TIP_UNINSTALLING_PRODUCT", tip);
    GetDlgItem(IDC_BTN_CANCEL).EnableWindow(FALSE);
    GetDlgItem(IDC_BTN_FINISH).EnableWindow(FALSE);
    GetDlgItem(IDC_STATUS_TEXT).SetWindowText(tip);
    if (!StartWorker()) ShowStartState();
}

void CSetupDlg::OnBtnCancel() {
    GetSetupEngine()->Cancel();
    g_bUserCancel = 1;
    if (g_nUiState == UI_STATE_IDLE) OnCancel();
}

void CSetupDlg::OnClose() {
    if (g_nUiState == UI_STATE_BUSY) return;
    Default();
}

void CSetupDlg::OnBtnFinish() {
    LONG finished = UI_STATE_FINISHED;
    if (!g_nUiState.compare_exchange_strong(finished, UI_STATE_BUSY)) return;
    CSetupEngine* engine = GetSetupEngine();
    engine->RunFinishActions();
    engine->Cleanup();
    g_nUiState = UI_STATE_FINISHED;
    EndDialog(IDOK);
}

void CSetupDlg::OnDestroy() {
    Default();
    if (m_nVersionCheck != VERSION_NEWER_INSTALLED) StartManagerTool();
}

BOOL CSetupDlg::PreTranslateMessage(MSG* message) {
    if (message->message == WM_KEYDOWN && message->wParam == VK_RETURN) {
        // Enter clicks the focused button, but never one that is disabled or
        // hidden: that would start a second worker or Finish under a running one.
        const CWnd focus = CWnd::GetFocus();
        if (focus.m_hWnd && ::IsChild(m_hWnd, focus.m_hWnd) && focus.IsWindowEnabled() &&
            focus.IsWindowVisible()) {
            SendMessage(WM_COMMAND, MAKEWPARAM(focus.GetDlgCtrlID(), BN_CLICKED),
                        reinterpret_cast<LPARAM>(focus.m_hWnd));
        }
        return TRUE;
    }
    if (message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE) return TRUE;
    return CDialog::PreTranslateMessage(message);
}

void CSetupDlg::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(*this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        RECT client;
        GetClientRect(&client);
        const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
        const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
        return;
    }
    { CPaintDC painted(*this); }
    RECT box;
    GetDlgItem(IDC_LOGO_FRAME).GetWindowRect(&box);
    ScreenToClient(&box);
    CMultiEncodingString folder;
    GetSetupEngine()->GetPackageDir(folder);
    CString logo;
    GetScriptText("LogoPath", logo);
    CClientDC dc(*this);
    CLogoPicture picture;
    picture.Draw(dc, box, CString(folder.GetWide()) + logo, LOGO_FIT_SCALE_UP);
}

LRESULT CSetupDlg::OnQueryDragIcon(WPARAM, LPARAM) {
    return reinterpret_cast<LRESULT>(m_hIcon);
}

void CSetupDlg::NotifyAssocChanged() {
    PostAssocChanged(SHCNF_IDLIST);
}

void CSetupDlg::NotifyAssocChangedNoWait() {
    PostAssocChanged(SHCNF_IDLIST | SHCNF_FLUSHNOWAIT);
}

void CSetupDlg::RemoveOldRunEntry() {
    CString installDir;
    CString managerTool;
    GetScriptText("InstallDir", installDir);
    GetScriptText("ManagerTool", managerTool);
    const std::wstring expected = ExpectedRunCommand(installDir.GetString(), managerTool.GetString());
    UniqueRegKey key;
    // A key that can't be opened holds nothing to remove; the install goes on.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.put()) !=
        ERROR_SUCCESS) {
        return;
    }
    // One character more than the value may fill, so the text always ends.
    wchar_t value[kRunValueBytes / sizeof(wchar_t) + 1] = {};
    DWORD size = kRunValueBytes;
    DWORD type = 0;
    if (::RegQueryValueExW(key.get(), kRunValue, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return;
    }
    if (expected == value) ::RegDeleteValueW(key.get(), kRunValue);
}

unsigned InstallThreadProc(CSetupDlg* window) {
    CSetupEngine* engine = GetSetupEngine();
    CPropertyBag bag(kCallbackBagCapacity);
    const bool install = engine->m_nMode == SETUP_MODE_INSTALL;
    // An install ends by writing the zone settings: the zone manager's library
    // loads while the actions run.
    const SystemLibraryPreload zoneLibrary(install ? L"urlmon.dll" : nullptr);
    if (install) {
        if (window->CloseBlockingPrograms(engine->m_bSilent) == RC_USER_DECLINED) {
            window->ShowStartState();
            return 0;
        }
        if (!window->CheckInstalledVersion()) {
            window->PostMessage(WM_QUIT);
            return static_cast<unsigned>(-1);
        }
        window->RemoveOldRunEntry();
    } else {
        window->RemoveCspCertificates();
    }
    CSetupDlg* self = window;
    bag.SetData(PROPERTY_TAG_WINDOW, &self, kWindowPointerSize);
    const BOOL succeeded = engine->RunActions(OnActionProgress, &bag);
    window->SettleProgress();

    if (g_bUserCancel == 1) {
        window->PostMessage(WM_QUIT);
        g_nUiState = UI_STATE_FINISHED;
        return static_cast<unsigned>(-1);
    }
    window->GetDlgItem(install ? IDC_BTN_INSTALL : IDC_BTN_UNINSTALL).ShowWindow(SW_HIDE);
    if (install && succeeded) {
        window->WriteInstallCode();
        window->NotifyAssocChanged();
        window->ApplyTrustedZoneSettings();
    }
    window->NotifyAssocChangedNoWait();
    static constexpr const char* kResultKeys[2][2] = {{"IDS_UNINSTALL_FAILED", "IDS_UNINSTALL_OK"},
                                                      {"IDS_INSTALL_FAILED", "IDS_INSTALL_OK"}};
    CString status;
    GetScriptText(kResultKeys[install ? 1 : 0][succeeded ? 1 : 0], status);
    window->PostEndState(status);
    if (succeeded) window->m_nExitCode = 0;
    if (engine->m_bSilent) {
        engine->RunFinishActions();
        // The window closes while the clean-up runs: nothing in it waits for
        // the package folder, and the process waits for this thread before it
        // ends. The window is not touched after this message.
        window->PostMessage(WM_QUIT);
        engine->Cleanup();
    }
    g_nUiState = UI_STATE_FINISHED;
    return succeeded ? 1 : 0;
}

void CSetupDlg::ShowProgress(int position) {
    if (!m_bProgressShown) {
        m_progress.ShowWindow(SW_SHOW);
        m_bProgressShown = true;
    }
    if (position < 0 || position == m_nProgressPosition) return;
    m_nProgressPosition = position;
    m_nPostedPosition.store(position);
    if (!m_bPositionPosted.exchange(true) && !PostMessage(WM_PROGRESS_POSTED)) {
        m_bPositionPosted = false;
        m_progress.SetPos(position);
    }
}

LRESULT CSetupDlg::OnProgressPosted(WPARAM, LPARAM) {
    // Cleared before the position is read: a position given after the read
    // posts a message of its own.
    m_bPositionPosted = false;
    m_progress.SetPos(m_nPostedPosition.load());
    return 0;
}

void CSetupDlg::PostEndState(const CString& status) {
    m_strEndStatus = status;
    if (!PostMessage(WM_END_STATE_POSTED)) ShowEndState();
}

LRESULT CSetupDlg::OnEndStatePosted(WPARAM, LPARAM) {
    ShowEndState();
    return 0;
}

void CSetupDlg::ShowEndState() {
    GetDlgItem(IDC_BTN_CANCEL).ShowWindow(SW_HIDE);
    GetDlgItem(IDC_BTN_FINISH).ShowWindow(SW_SHOW);
    GetDlgItem(IDC_BTN_FINISH).EnableWindow(TRUE);
    GetDlgItem(IDC_STATUS_TEXT).SetWindowText(m_strEndStatus);
}

void CSetupDlg::SettleProgress() {
    // A message still waiting sets the same position again later.
    if (m_nProgressPosition >= 0) m_progress.SetPos(m_nProgressPosition);
}

int OnActionProgress(CActionStatus* status, CPropertyBag* userData) {
    if (g_bUserCancel == 1) return PROGRESS_ABORT;
    if (!status) return PROGRESS_CONTINUE;
    CSetupDlg* window = nullptr;
    unsigned length = kWindowPointerSize;
    if (!userData || userData->GetData(PROPERTY_TAG_WINDOW, &window, &length) != RC_SUCCESS ||
        length != kWindowPointerSize || !window) {
        ::MessageBoxW(nullptr, L"Ptr is NULL", status->m_strAction.GetWide(), MB_ICONERROR);
        return PROGRESS_CONTINUE;
    }
    window->ShowProgress(-1);
    const ProgressStep step =
        DecideProgress(status->m_nTotal, status->m_nDone, status->m_bExecuted,
                       static_cast<int>(status->m_nResult), status->m_strAction.GetWide(), InInstallMode());
    if (step.runFirefoxStep) window->InstallFirefoxRootCert();
    if (step.barPosition >= 0) window->ShowProgress(step.barPosition);
    return step.answer;
}
