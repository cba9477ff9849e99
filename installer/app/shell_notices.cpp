#include "installer/app/shell_notices.h"

#include <shlobj.h>

#include <new>

#include "installer/app/framework/worker_thread.h"

namespace {

void(WINAPI* g_notify)(LONG, UINT, LPCVOID, LPCVOID) = ::SHChangeNotify;

struct Notice {
    HANDLE previous;  // the thread of the notice before, or null; this one closes it
    UINT flags;
};

UINT TellAfterPrevious(LPVOID context) {
    const Notice notice = *static_cast<Notice*>(context);
    delete static_cast<Notice*>(context);
    if (notice.previous) {
        ::WaitForSingleObject(notice.previous, INFINITE);
        ::CloseHandle(notice.previous);
    }
    g_notify(SHCNE_ASSOCCHANGED, notice.flags, nullptr, nullptr);
    return 0;
}

// The newest notice's thread: each new one waits for it, so the notices are
// told one after the other in the order they were posted.
class NoticeChain {
  public:
    NoticeChain() { ::InitializeCriticalSection(&lock_); }
    ~NoticeChain() { ::DeleteCriticalSection(&lock_); }
    NoticeChain(const NoticeChain&) = delete;
    NoticeChain& operator=(const NoticeChain&) = delete;

    void Post(UINT flags) {
        ::EnterCriticalSection(&lock_);
        auto* notice = new (std::nothrow) Notice{newest_, flags};
        UniqueHandle thread = notice ? AfxBeginThread(TellAfterPrevious, notice) : UniqueHandle();
        if (thread) {
            newest_ = thread.release();
        } else {
            delete notice;
            WaitAndClose(newest_);
            newest_ = nullptr;
            g_notify(SHCNE_ASSOCCHANGED, flags, nullptr, nullptr);
        }
        ::LeaveCriticalSection(&lock_);
    }

    void Wait() {
        ::EnterCriticalSection(&lock_);
        const HANDLE newest = newest_;
        newest_ = nullptr;
        ::LeaveCriticalSection(&lock_);
        WaitAndClose(newest);
    }

  private:
    static void WaitAndClose(HANDLE thread) {
        if (!thread) return;
        ::WaitForSingleObject(thread, INFINITE);
        ::CloseHandle(thread);
    }

    CRITICAL_SECTION lock_;
    HANDLE newest_ = nullptr;
};

NoticeChain& Chain() {
    static NoticeChain chain;
    return chain;
}

}  // namespace

void PostAssocChanged(UINT flags) {
    Chain().Post(flags);
}

void WaitForShellNotices() {
    Chain().Wait();
}

void SetShellNoticeForTesting(void(WINAPI* notify)(LONG, UINT, LPCVOID, LPCVOID)) {
    g_notify = notify ? notify : ::SHChangeNotify;
}
