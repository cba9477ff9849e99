#include "installer/app/framework/worker_thread.h"

#include <process.h>

#include <new>

namespace {

struct ThreadStart {
    AFX_THREADPROC proc;
    LPVOID parameter;
};

unsigned __stdcall ThreadEntry(void* context) {
    const ThreadStart start = *static_cast<ThreadStart*>(context);
    delete static_cast<ThreadStart*>(context);
    return start.proc(start.parameter);
}

}  // namespace

UniqueHandle AfxBeginThread(AFX_THREADPROC proc, LPVOID parameter, int priority, UINT stackSize) {
    if (!proc) return UniqueHandle();
    auto* start = new (std::nothrow) ThreadStart{proc, parameter};
    if (!start) return UniqueHandle();
    // Suspended first, so that the priority holds from the thread's first step.
    const uintptr_t thread =
        _beginthreadex(nullptr, stackSize, ThreadEntry, start, CREATE_SUSPENDED, nullptr);
    if (thread == 0) {
        delete start;
        return UniqueHandle();
    }
    UniqueHandle handle(reinterpret_cast<HANDLE>(thread));
    ::SetThreadPriority(handle.get(), priority);
    ::ResumeThread(handle.get());
    return handle;
}
