#include "installer/app/shell_notices.h"

#include <shlobj.h>

#include <new>
#include <vector>

#include "installer/app/framework/worker_thread.h"

namespace {

void(WINAPI* g_notify)(LONG, UINT, LPCVOID, LPCVOID) = ::SHChangeNotify;

UINT Tell(LPVOID flags) {
    g_notify(SHCNE_ASSOCCHANGED, static_cast<UINT>(reinterpret_cast<UINT_PTR>(flags)), nullptr, nullptr);
    return 0;
}

// The threads of the notices not yet waited for. The notices all say the
// same, that associations changed, so they go out side by side.
class Notices {
  public:
    Notices() { ::InitializeCriticalSection(&lock_); }
    ~Notices() { ::DeleteCriticalSection(&lock_); }
    Notices(const Notices&) = delete;
    Notices& operator=(const Notices&) = delete;

    void Post(UINT flags) {
        ::EnterCriticalSection(&lock_);
        bool held = false;
        try {
            threads_.reserve(threads_.size() + 1);
            UniqueHandle thread =
                AfxBeginThread(Tell, reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(flags)));
            if (thread) {
                threads_.push_back(thread.release());
                held = true;
            }
        } catch (const std::bad_alloc&) {
        }
        ::LeaveCriticalSection(&lock_);
        if (!held) g_notify(SHCNE_ASSOCCHANGED, flags, nullptr, nullptr);
    }

    void Wait() {
        ::EnterCriticalSection(&lock_);
        std::vector<HANDLE> threads;
        threads.swap(threads_);
        ::LeaveCriticalSection(&lock_);
        for (const HANDLE thread : threads) {
            ::WaitForSingleObject(thread, INFINITE);
            ::CloseHandle(thread);
        }
    }

  private:
    CRITICAL_SECTION lock_;
    std::vector<HANDLE> threads_;
};

Notices& All() {
    static Notices notices;
    return notices;
}

}  // namespace

void PostAssocChanged(UINT flags) {
    All().Post(flags);
}

void WaitForShellNotices() {
    All().Wait();
}

void SetShellNoticeForTesting(void(WINAPI* notify)(LONG, UINT, LPCVOID, LPCVOID)) {
    g_notify = notify ? notify : ::SHChangeNotify;
}
