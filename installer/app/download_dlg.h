#pragma once
// The progress window of the assistant's download (dialog 139): starts the
// download when it opens, follows its progress and closes when it ends.

#include "installer/app/framework/dialog.h"
#include "installer/app/http_downloader.h"

constexpr UINT WM_DOWNLOAD_PROGRESS = WM_USER + 2;
constexpr UINT WM_DOWNLOAD_DONE = WM_USER + 3;
constexpr UINT WM_DOWNLOAD_FAILED = WM_USER + 4;

class CDownloadDlg : public CDialog {
  public:
    CDownloadDlg(CWnd* parent, const wchar_t* url, const wchar_t* target, BOOL silent);
    ~CDownloadDlg() override;

    BOOL IsDownloadDone() const { return m_downloader.IsDone(); }
    // Stops the download and leaves the current message to the default handling.
    virtual void StopAndDefault();

  protected:
    void DoDataExchange(CDataExchange* exchange) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    std::span<const MessageMapEntry> GetMessageMap() const override;

    LRESULT OnDownloadProgress(WPARAM percent, LPARAM);
    LRESULT OnDownloadDone(WPARAM, LPARAM);
    LRESULT OnDownloadFailed(WPARAM, LPARAM);

  private:
    CProgressCtrl m_progress;
    CHttpDownloader m_downloader;
    CString m_strUrl;
    CString m_strTarget;
    BOOL m_bSilent;  // kept, not read
};
