#include "installer/app/download_dlg.h"

#include "installer/app/setup_dlg.h"
#include "resources/resource_ids.h"

CDownloadDlg::CDownloadDlg(CWnd* parent, const wchar_t* url, const wchar_t* target, BOOL silent)
    : CDialog(IDD_DOWNLOAD_DIALOG, parent), m_strUrl(url), m_strTarget(target), m_bSilent(silent) {}

CDownloadDlg::~CDownloadDlg() = default;

std::span<const MessageMapEntry> CDownloadDlg::GetMessageMap() const {
    static const MessageMapEntry kMap[] = {
        OnMessage(WM_DOWNLOAD_PROGRESS, &CDownloadDlg::OnDownloadProgress),
        OnMessage(WM_DOWNLOAD_DONE, &CDownloadDlg::OnDownloadDone),
        OnMessage(WM_DOWNLOAD_FAILED, &CDownloadDlg::OnDownloadFailed),
    };
    return kMap;
}

void CDownloadDlg::DoDataExchange(CDataExchange* exchange) {
    CDialog::DoDataExchange(exchange);
    DDX_Control(exchange, IDC_PROGRESS, m_progress);
}

BOOL CDownloadDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CString tips, title, cancel;
    GetScriptText("IDS_CORVEL_ASSIST_DOWNLOAD_TIPS", tips);
    GetScriptText("IDS_CORVEL_ASSIST_DOWNLOAD_TITLE", title);
    GetScriptText("IDS_CORVEL_ASSIST_DOWNLOAD_CANCEL", cancel);
    if (!tips.IsEmpty()) {
        SetWindowText(title);
        GetDlgItem(IDC_DOWNLOAD_TEXT).SetWindowText(tips);
        GetDlgItem(IDCANCEL).SetWindowText(cancel);
    }
    GetDlgItem(IDOK).ShowWindow(SW_HIDE);
    m_progress.SetRange(0, 100);
    m_progress.SetPos(0);
    m_downloader.Init(m_hWnd, WM_DOWNLOAD_PROGRESS, WM_DOWNLOAD_DONE, WM_DOWNLOAD_FAILED, 1);
    m_downloader.Start(m_strUrl, m_strTarget);
    return FALSE;
}

void CDownloadDlg::OnCancel() {
    m_downloader.Stop();
    EndDialog(IDCANCEL);
}

void CDownloadDlg::StopAndDefault() {
    m_downloader.Stop();
    Default();
}

LRESULT CDownloadDlg::OnDownloadProgress(WPARAM percent, LPARAM) {
    m_progress.SetPos(static_cast<int>(percent));
    return 0;
}

LRESULT CDownloadDlg::OnDownloadDone(WPARAM, LPARAM) {
    OnOK();
    return 0;
}

LRESULT CDownloadDlg::OnDownloadFailed(WPARAM, LPARAM) {
    CString text, caption;
    GetScriptText("IDS_CORVEL_ASSIST_DOWNLOAD_ERROR", text);
    GetScriptText("IDS_CORVEL_ASSIST_DOWNLOAD_ERROR_TITLE", caption);
    MessageBox(text, caption, MB_OK);
    OnCancel();
    return 0;
}
