#include "installer/app/http_downloader.h"

#include <wininet.h>

#include <vector>

#include "installer/app/framework/worker_thread.h"
#include "platform/owned.h"

namespace {

constexpr wchar_t kAgent[] = L"QMR ZUdi Installer";
constexpr DWORD kReadSize = 65536;

void CloseInternet(HINTERNET h) {
    InternetCloseHandle(h);
}
using UniqueInternet = Owned<PointerTraits<HINTERNET, CloseInternet>>;

}  // namespace

uint32_t DownloadPercent(uint64_t done, uint64_t total) {
    if (total == 0) return 100;
    if (done >= total) return 100;
    return static_cast<uint32_t>(done * 100 / total);  // done < total < 2^32, so no overflow
}

CHttpDownloader::~CHttpDownloader() {
    if (m_bThreadRunning) Stop();
}

void CHttpDownloader::Init(HWND owner, UINT progressMessage, UINT doneMessage, UINT failedMessage, int step) {
    m_hOwner = owner;
    m_nProgressMessage = progressMessage;
    m_nDoneMessage = doneMessage;
    m_nFailedMessage = failedMessage;
    m_nStep = step == 0 ? 1 : step;
}

void CHttpDownloader::Post(UINT message, WPARAM wParam) const {
    if (m_hOwner) PostMessageW(m_hOwner, message, wParam, 0);
}

BOOL CHttpDownloader::Start(const wchar_t* url, const wchar_t* target) {
    if (m_nState == kRunning) return FALSE;
    m_strUrl = url;
    m_strTarget = target;
    InterlockedExchange(&m_bStop, 0);
    InterlockedExchange(&m_bThreadRunning, 1);
    // Running before the thread exists: a download that ends at once sets its
    // final state, which must not be overwritten here afterwards.
    InterlockedExchange(&m_nState, kRunning);
    UniqueHandle thread = AfxBeginThread(DownloadThreadProc, this);
    if (!thread) {
        InterlockedExchange(&m_bThreadRunning, 0);
        InterlockedExchange(&m_nState, kFailed);
        Post(m_nFailedMessage, 0);
        return FALSE;
    }
    return TRUE;
}

void CHttpDownloader::Stop() {
    InterlockedExchange(&m_bStop, 1);
    while (InterlockedCompareExchange(&m_bThreadRunning, 0, 0) != 0)
        Sleep(10);
    InterlockedExchange(&m_nState, kCancelled);
}

UINT CHttpDownloader::DownloadThreadProc(LPVOID parameter) {
    auto* self = static_cast<CHttpDownloader*>(parameter);
    const DownloadResult code = self->Download();
    const bool stopped = InterlockedCompareExchange(&self->m_bStop, 0, 0) != 0;
    if (code != DOWNLOAD_OK || stopped) DeleteFileW(self->m_strTarget);
    if (code != DOWNLOAD_OK) {
        InterlockedExchange(&self->m_nState, kFailed);
        self->Post(self->m_nFailedMessage, code);
    } else if (!stopped) {
        InterlockedExchange(&self->m_nState, kDone);
        self->Post(self->m_nDoneMessage, 0);
    }
    InterlockedExchange(&self->m_bThreadRunning, 0);
    return code;
}

DownloadResult CHttpDownloader::Download() {
    wchar_t host[260] = {};
    wchar_t path[260] = {};
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = 260;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 260;
    if (!InternetCrackUrlW(m_strUrl, 0, ICU_ESCAPE, &parts)) return DOWNLOAD_BAD_URL;

    UniqueInternet session(InternetOpenW(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) return DOWNLOAD_NO_SESSION;
    UniqueInternet connection(
        InternetConnectW(session.get(), host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) return DOWNLOAD_NO_CONNECTION;
    const wchar_t* accept[] = {L"application/*", nullptr};
    const DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0;
    UniqueInternet request(
        HttpOpenRequestW(connection.get(), L"GET", path, nullptr, nullptr, accept, flags, 0));
    if (!request) return DOWNLOAD_NO_REQUEST;
    if (!HttpSendRequestW(request.get(), nullptr, 0, nullptr, 0)) return DOWNLOAD_SEND_FAILED;

    // Only a plain 200 answer is the file; an error page is not.
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                        nullptr) ||
        status != HTTP_STATUS_OK) {
        return DOWNLOAD_SEND_FAILED;
    }
    DWORD contentLength = 0;
    size = sizeof contentLength;
    if (!HttpQueryInfoW(request.get(), HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &contentLength,
                        &size, nullptr)) {
        return DOWNLOAD_NO_LENGTH;
    }

    UniqueFileHandle file(
        CreateFileW(m_strTarget, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return DOWNLOAD_NO_TARGET;
    std::vector<uint8_t> buffer(kReadSize);
    uint64_t total = 0;
    uint32_t lastPosted = 0;
    while (total < contentLength && InterlockedCompareExchange(&m_bStop, 0, 0) == 0) {
        DWORD read = 0;
        const BOOL ok = InternetReadFile(request.get(), buffer.data(), kReadSize, &read);
        // A stop asked for during the read ends the download as cancelled, whatever the read gave.
        if (InterlockedCompareExchange(&m_bStop, 0, 0) != 0) break;
        if (!ok) return DOWNLOAD_READ_FAILED;
        // The server closed before the announced length: the file is incomplete.
        if (read == 0) return DOWNLOAD_READ_FAILED;
        DWORD written = 0;
        if (!WriteFile(file.get(), buffer.data(), read, &written, nullptr) || written != read) {
            return DOWNLOAD_WRITE_FAILED;
        }
        total += read;
        const uint32_t percent = DownloadPercent(total, contentLength);
        if (percent >= lastPosted + 1) {
            lastPosted = percent;
            Post(m_nProgressMessage, percent);
        }
    }
    if (!CloseHandle(file.release())) return DOWNLOAD_WRITE_FAILED;
    return DOWNLOAD_OK;
}
