#include "tests/support/pki/alloc_counter.h"

#include <windows.h>

#include <cstdlib>
#include <new>

// Every replacement form of operator new and delete goes through these two, so
// a leak anywhere in the library shows as a live block after the call.
namespace {

volatile LONG g_blocks = 0;
volatile LONGLONG g_bytes = 0;
volatile LONGLONG g_total = 0;
volatile LONGLONG g_peak = 0;

void RaisePeak(LONGLONG live) {
    LONGLONG peak = g_peak;
    while (live > peak) {
        const LONGLONG seen = InterlockedCompareExchange64(&g_peak, live, peak);
        if (seen == peak) break;
        peak = seen;
    }
}

void* Allocate(std::size_t n) {
    // The size is kept in front of the block so that delete can count it.
    auto* block = static_cast<std::size_t*>(std::malloc(n + 2 * sizeof(std::size_t)));
    if (!block) return nullptr;
    block[0] = n;
    InterlockedIncrement(&g_blocks);
    RaisePeak(InterlockedExchangeAdd64(&g_bytes, static_cast<LONGLONG>(n)) + static_cast<LONGLONG>(n));
    InterlockedExchangeAdd64(&g_total, static_cast<LONGLONG>(n));
    return block + 2;
}

void Release(void* p) {
    if (!p) return;
    auto* block = static_cast<std::size_t*>(p) - 2;
    InterlockedDecrement(&g_blocks);
    InterlockedExchangeAdd64(&g_bytes, -static_cast<LONGLONG>(block[0]));
    std::free(block);
}

}  // namespace

AllocationCount LiveAllocations() {
    return {g_blocks, g_bytes};
}

long long AllocatedBytesSoFar() {
    return g_total;
}

long long TakePeakLiveBytes() {
    return InterlockedExchange64(&g_peak, g_bytes);
}

void* operator new(std::size_t n) {
    void* p = Allocate(n);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return Allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return Allocate(n);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
