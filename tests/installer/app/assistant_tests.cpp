#include <doctest.h>

#include <winsock2.h>
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

#include "installer/app/assistant_client.h"
#include "installer/app/http_downloader.h"
#include "installer/app/mirror_select.h"
#include "installer/app/signed_launch.h"

namespace {

// A one-connection HTTP server on loopback that answers with a fixed head and
// a body sent in pieces, pausing between them; stall holds the connection
// open after the pieces until Release().
class LoopbackServer {
  public:
    LoopbackServer(std::string head, std::vector<std::string> pieces, bool stall = false)
        : head_(std::move(head)), pieces_(std::move(pieces)), stall_(stall) {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        REQUIRE(bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
        int len = sizeof addr;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        listen(listener_, 4);
        release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, Serve, this, 0, nullptr);
    }
    ~LoopbackServer() {
        Release();
        closesocket(listener_);
        WaitForSingleObject(thread_, 5000);
        CloseHandle(thread_);
        CloseHandle(release_);
        WSACleanup();
    }
    // Ends the stall: the connection closes.
    void Release() { SetEvent(release_); }
    std::wstring Url(const wchar_t* path) const {
        return L"http://127.0.0.1:" + std::to_wstring(port_) + path;
    }

  private:
    static DWORD WINAPI Serve(void* p) {
        auto* self = static_cast<LoopbackServer*>(p);
        SOCKET client = accept(self->listener_, nullptr, nullptr);
        if (client == INVALID_SOCKET) return 0;
        char request[4096];
        recv(client, request, sizeof request, 0);
        send(client, self->head_.data(), static_cast<int>(self->head_.size()), 0);
        for (const std::string& piece : self->pieces_) {
            Sleep(150);
            send(client, piece.data(), static_cast<int>(piece.size()), 0);
        }
        if (self->stall_) WaitForSingleObject(self->release_, INFINITE);
        closesocket(client);
        return 0;
    }

    std::string head_;
    std::vector<std::string> pieces_;
    bool stall_;
    SOCKET listener_ = INVALID_SOCKET;
    unsigned short port_ = 0;
    HANDLE thread_ = nullptr;
    HANDLE release_ = nullptr;
};

std::string Head(int status, size_t length) {
    char head[160];
    std::snprintf(head, sizeof head, "HTTP/1.1 %d X\r\nContent-Length: %u\r\nConnection: close\r\n\r\n",
                  status, static_cast<unsigned>(length));
    return head;
}

// Runs one download to its end, collecting what was posted to the owner.
struct DownloadRun {
    std::vector<WPARAM> progress;
    int done = 0, failed = 0;
    std::wstring target;

    explicit DownloadRun(const wchar_t* name) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        target = std::wstring(temp) + name;
        DeleteFileW(target.c_str());
        window_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        downloader.Init(window_, WM_USER + 2, WM_USER + 3, WM_USER + 4, 0);
    }
    ~DownloadRun() {
        DestroyWindow(window_);
        DeleteFileW(target.c_str());
    }
    // Takes the owner's messages as they come until the download is done or
    // failed.
    void Pump() {
        MSG msg;
        while (done + failed == 0 && GetMessageW(&msg, window_, 0, 0) > 0)
            Take(msg);
    }
    // Takes what has been posted so far.
    void Drain() {
        MSG msg;
        while (PeekMessageW(&msg, window_, 0, 0, PM_REMOVE))
            Take(msg);
    }
    bool TargetExists() const { return GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES; }
    DWORD TargetSize() const {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data);
        return data.nFileSizeLow;
    }

    CHttpDownloader downloader;

  private:
    void Take(const MSG& msg) {
        if (msg.message == WM_USER + 2) progress.push_back(msg.wParam);
        if (msg.message == WM_USER + 3) ++done;
        if (msg.message == WM_USER + 4) ++failed;
    }
    HWND window_ = nullptr;
};

DWORD WINAPI StopDownload(void* downloader) {
    static_cast<CHttpDownloader*>(downloader)->Stop();
    return 0;
}

}  // namespace

TEST_CASE("a download in pieces reports rising whole percents and ends done") {
    LoopbackServer server(Head(200, 1000),
                          {std::string(300, 'a'), std::string(300, 'b'), std::string(400, 'c')});
    DownloadRun run(L"tq_download_ok.bin");
    REQUIRE(run.downloader.Start(server.Url(L"/file.exe").c_str(), run.target.c_str()));
    CHECK_FALSE(run.downloader.Start(server.Url(L"/again").c_str(), run.target.c_str()));  // one at a time
    run.Pump();
    CHECK(run.done == 1);
    CHECK(run.failed == 0);
    CHECK(run.downloader.IsDone());
    CHECK(run.TargetSize() == 1000);
    REQUIRE_FALSE(run.progress.empty());
    CHECK(run.progress.back() == 100);
    for (size_t i = 1; i < run.progress.size(); ++i)
        CHECK(run.progress[i] > run.progress[i - 1]);
    for (WPARAM p : run.progress)
        CHECK((p == 30 || p == 60 || p == 100));
}

TEST_CASE("an empty file is a download too") {
    LoopbackServer server(Head(200, 0), {});
    DownloadRun run(L"tq_download_empty.bin");
    REQUIRE(run.downloader.Start(server.Url(L"/empty").c_str(), run.target.c_str()));
    run.Pump();
    CHECK(run.done == 1);
    CHECK(run.TargetExists());
    CHECK(run.TargetSize() == 0);
}

TEST_CASE("a refused request or a body cut short fails and leaves no file") {
    struct Case {
        const char* name;
        std::string head;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"not found", Head(404, 9), {"not found"}},
        {"cut short", Head(200, 1000), {std::string(300, 'x')}},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        LoopbackServer server(c.head, c.pieces);
        DownloadRun run(L"tq_download_bad.bin");
        REQUIRE(run.downloader.Start(server.Url(L"/file").c_str(), run.target.c_str()));
        run.Pump();
        CHECK(run.failed == 1);
        CHECK(run.done == 0);
        CHECK(run.downloader.GetState() == CHttpDownloader::kFailed);
        CHECK_FALSE(run.TargetExists());
    }
}

TEST_CASE("a cancelled download stops, leaves no file and posts nothing more") {
    LoopbackServer server(Head(200, 1000), {std::string(300, 'a')}, true);
    DownloadRun run(L"tq_download_cancel.bin");
    REQUIRE(run.downloader.Start(server.Url(L"/file").c_str(), run.target.c_str()));
    // The target file is made just before the reads start; from then on they
    // wait on the stalled server.
    while (!run.TargetExists() && run.downloader.GetState() == CHttpDownloader::kRunning)
        Sleep(1);
    REQUIRE(run.TargetExists());
    // Stop returns once the current read has ended, which the server lets
    // happen only after the stop was asked for.
    HANDLE stopper = CreateThread(nullptr, 0, StopDownload, &run.downloader, 0, nullptr);
    REQUIRE(stopper != nullptr);
    while (!run.downloader.IsStopping())
        Sleep(1);
    server.Release();
    WaitForSingleObject(stopper, INFINITE);
    CloseHandle(stopper);
    CHECK(run.downloader.GetState() == CHttpDownloader::kCancelled);
    run.Drain();
    // At most the 300 bytes sent before the stall, when a read handed them
    // over before the stop.
    CHECK((run.progress.empty() || run.progress == std::vector<WPARAM>{30}));
    CHECK(run.done + run.failed == 0);
    CHECK_FALSE(run.TargetExists());
}

TEST_CASE("the percent is whole and never overflows") {
    CHECK(DownloadPercent(300, 1000) == 30);
    CHECK(DownloadPercent(999, 1000) == 99);
    CHECK(DownloadPercent(0xFFFFFFF0u, 0xFFFFFFFFu) == 99);
    CHECK(DownloadPercent(5, 0) == 100);
}

TEST_CASE("the mirror race takes the first that answers") {
    LoopbackServer server(Head(200, 0), {});
    // A port nobody listens on refuses at once.
    const std::wstring dead = L"http://127.0.0.1:1/";
    const std::wstring live = server.Url(L"/");
    const wchar_t* urls[] = {dead.c_str(), live.c_str()};
    int index = -2;
    CHECK(SelectReachableMirror(urls, 2, 5000, &index));
    CHECK(index == 1);
    const wchar_t* none[] = {dead.c_str()};
    CHECK_FALSE(SelectReachableMirror(none, 1, 5000, &index));
    CHECK(index == -1);
    CHECK_FALSE(SelectReachableMirror(nullptr, 1, 5000, &index));
}

TEST_CASE("the assistant's component is registered from this program's folder and answers") {
    CoInitialize(nullptr);
    {
        CAssistantClient client;
        REQUIRE(client.Create(kAssistantLibrary));
        int state = -1;
        CHECK(client.IsInstalled(&state) == 0);
        CHECK(state == 2);
        wchar_t version[4];
        CHECK(client.GetAssitVer(version, 4) == 0);
        CHECK(std::wstring(version) == L"3.1");  // cut to the buffer
        wchar_t ver[16];
        CHECK(client.GetVer(ver, 16) == 0);
        CHECK(std::wstring(ver) == L"2.7");
        int result = 0;
        CHECK(client.Run(L"Run", &result) == 0);
        CHECK(result == -2);
    }
    CAssistantClient none;
    int state = 0;
    CHECK(none.IsInstalled(&state) == 1);
    // Unregister the stand-in again.
    HMODULE m = GetModuleHandleW(kAssistantLibrary);
    if (m) {
        auto unreg = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
            reinterpret_cast<void*>(GetProcAddress(m, "DllUnregisterServer")));
        if (unreg) unreg();
    }
    CoUninitialize();
}

TEST_CASE("an unsigned download is never started") {
    // A copy of a real program, unsigned.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring copy = std::wstring(temp) + L"tq_unsigned_setup.exe";
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    REQUIRE(CopyFileW(self, copy.c_str(), FALSE));
    CHECK(RunSignedProgram(copy.c_str()) == static_cast<DWORD>(TRUST_E_NOSIGNATURE));
    HANDLE h = CreateFileW(copy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    CHECK(h != INVALID_HANDLE_VALUE);  // nobody holds it any longer
    CloseHandle(h);
    DeleteFileW(copy.c_str());
}
