#include "platform/library_core.h"

#include <windows.h>

#include "platform/ipc/channel.h"
#include "platform/object_namespace.h"
#include "platform/upcalls.h"

namespace {

constexpr char kCommonLibVersionText[] = "6.4.0.6";
// Read and written back at the first start, so that the banner stays in the image.
char g_banner[] = "TqCommon lib version 6.4.0.6";

volatile uint32_t g_startLock = 0;
uint32_t g_startCount = 0;

// 0 not resolved, 1 being resolved, 2 resolved.
volatile uint32_t g_tickState = 0;
TickCount64Fn g_tickCount64 = nullptr;

void StartHook() {}
void StopHook() {}

}  // namespace

int AtomicCompareSet(volatile uint32_t* target, uint32_t expected, uint32_t replacement) {
    if (!target) return 0;
    const LONG old = InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(target),
                                                static_cast<LONG>(replacement), static_cast<LONG>(expected));
    return static_cast<uint32_t>(old) == expected ? 1 : 0;
}

void AtomicCompareSetQuiet(volatile uint32_t* target, uint32_t expected, uint32_t replacement) {
    AtomicCompareSet(target, expected, replacement);
}

void AtomicAdd(volatile uint32_t* target, uint32_t n) {
    if (target) InterlockedExchangeAdd(reinterpret_cast<volatile LONG*>(target), static_cast<LONG>(n));
}

void AtomicSubtract(volatile uint32_t* target, uint32_t n) {
    if (target) InterlockedExchangeAdd(reinterpret_cast<volatile LONG*>(target), -static_cast<LONG>(n));
}

int SpinLockAcquire(volatile uint32_t* lock) {
    if (!lock) return 0;
    while (!AtomicCompareSet(lock, 0, 1))
        Sleep(10);
    return 1;
}

void SpinLockRelease(volatile uint32_t* lock) {
    if (lock) AtomicCompareSet(lock, 1, 0);
}

void LockCommonLibrary() {
    SpinLockAcquire(&g_startLock);
}
void UnlockCommonLibrary() {
    SpinLockRelease(&g_startLock);
}

ResultCode SleepMilliseconds(uint32_t ms) {
    Sleep(ms);
    return RC_SUCCESS;
}

uint32_t GetCommonLibVersionNumber() {
    return kCommonLibVersionNumber;
}
const char* GetCommonLibVersionText() {
    return kCommonLibVersionText;
}

TickCount64Fn ResolveTickCount64() {
    while (g_tickState != 2) {
        if (AtomicCompareSet(&g_tickState, 0, 1)) {
            HMODULE kernel = GetModuleHandleA("Kernel32.dll");
            g_tickCount64 = kernel ? reinterpret_cast<TickCount64Fn>(
                                         reinterpret_cast<void*>(GetProcAddress(kernel, "GetTickCount64")))
                                   : nullptr;
            MemoryBarrier();
            g_tickState = 2;
        }
    }
    return g_tickCount64;
}

ResultCode StartLibraryServices() {
    ResolveTickCount64();
    // Start-up succeeds without the namespace: names then fail when built.
    OpenPrivateObjectNamespace(nullptr);
    StartHook();
    // Without memory the manager stays absent and the channel functions say so.
    CreateChannelManager();
    return RC_SUCCESS;
}

ResultCode StopLibraryServices() {
    DestroyChannelManager();
    StopHook();
    ClosePrivateObjectNamespace();
    g_tickState = 0;
    return RC_SUCCESS;
}

ResultCode InitCommonLibrary() {
    LockCommonLibrary();
    ResultCode rc = RC_SUCCESS;
    if (g_startCount != 0) {
        ++g_startCount;
    } else {
        volatile char* banner = g_banner;
        banner[0] = banner[0];
        if (EcCurveGroupsInit() != RC_SUCCESS) {
            rc = RC_NO_MEMORY;
        } else {
            StartLibraryServices();
            g_startCount = 1;
        }
    }
    UnlockCommonLibrary();
    return rc;
}

ResultCode UninitCommonLibrary() {
    LockCommonLibrary();
    if (g_startCount == 0) {
        UnlockCommonLibrary();
        return static_cast<ResultCode>(-1);
    }
    if (--g_startCount == 0) {
        StopLibraryServices();
        EcCurveGroupsFree();
    }
    UnlockCommonLibrary();
    return RC_SUCCESS;
}
