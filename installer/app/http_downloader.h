#pragma once
// Downloads one file over HTTP or HTTPS on a worker thread and reports to an
// owner window by posted messages: progress (wParam = whole percent), done,
// failed. A failed or cancelled download leaves no file behind.

#include <windows.h>

#include <cstdint>

#include "installer/app/framework/app_string.h"

// The download thread's result.
enum DownloadResult : uint32_t {
    DOWNLOAD_OK = 0,  // downloaded, or stopped by the user
    DOWNLOAD_BAD_URL = 1,
    DOWNLOAD_NO_SESSION = 2,
    DOWNLOAD_NO_CONNECTION = 3,
    DOWNLOAD_NO_REQUEST = 4,
    DOWNLOAD_SEND_FAILED = 5,
    DOWNLOAD_NO_LENGTH = 6,
    DOWNLOAD_NO_TARGET = 9,
    DOWNLOAD_READ_FAILED = 10,
    DOWNLOAD_WRITE_FAILED = 11,
};

class CHttpDownloader {
  public:
    enum State : int32_t { kIdle = 0, kRunning = 1, kDone = 2, kCancelled = 3, kFailed = 4 };

    CHttpDownloader() = default;
    ~CHttpDownloader();
    CHttpDownloader(const CHttpDownloader&) = delete;
    CHttpDownloader& operator=(const CHttpDownloader&) = delete;

    // step 0 counts as 1; it is kept, not read.
    void Init(HWND owner, UINT progressMessage, UINT doneMessage, UINT failedMessage, int step);
    // FALSE while a download runs, or when no thread could be started (the
    // failed message is then posted).
    BOOL Start(const wchar_t* url, const wchar_t* target);
    // Asks the thread to stop after its current read and waits for it.
    void Stop();
    BOOL IsDone() const { return m_nState == kDone; }
    int32_t GetState() const { return m_nState; }
    // Whether a stop has been asked for.
    BOOL IsStopping() const { return m_bStop != 0; }

    static UINT DownloadThreadProc(LPVOID parameter);

  private:
    DownloadResult Download();
    void Post(UINT message, WPARAM wParam) const;

    CString m_strUrl;
    CString m_strTarget;
    HWND m_hOwner = nullptr;
    UINT m_nProgressMessage = 0;
    UINT m_nDoneMessage = 0;
    UINT m_nFailedMessage = 0;
    int32_t m_nStep = 1;
    volatile LONG m_nState = kIdle;
    volatile LONG m_bStop = 0;
    volatile LONG m_bThreadRunning = 0;
};

// The whole percent of done out of total, rounded down, without overflow.
uint32_t DownloadPercent(uint64_t done, uint64_t total);
