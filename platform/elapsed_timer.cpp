#include "platform/elapsed_timer.h"

#include "platform/bytes.h"
#include "platform/upcalls.h"

namespace {

bool IsTimer(const ElapsedTimer* timer) {
    return timer && timer->tag == kElapsedTimerTag;
}

int32_t RoundUpToMilliseconds(uint64_t us) {
    return static_cast<int32_t>(us / 1000 + (us % 1000 != 0 ? 1 : 0));
}

}  // namespace

int32_t ComputeElapsedLap(const ElapsedTimer& timer, uint64_t now, uint64_t* sinceReferenceUs) {
    // A clock that went back gives no answer rather than a huge one.
    if (now < timer.start || now < timer.lastLap) return -1;
    const uint64_t reference = timer.lastLap != 0 ? timer.lastLap : timer.start;
    const uint64_t d = now - reference;
    if (sinceReferenceUs) *sinceReferenceUs = d;
    return RoundUpToMilliseconds(d);
}

ElapsedTimer* CreateElapsedTimer() {
    ElapsedTimer* timer = nullptr;
    if (AllocateArray(&timer, 1) != RC_SUCCESS) return nullptr;
    timer->tag = kElapsedTimerTag;
    timer->start = GetNowMicroseconds();
    return timer;
}

int32_t GetElapsedTimerLap(ElapsedTimer* timer) {
    if (!IsTimer(timer)) return -1;
    const uint64_t now = GetNowMicroseconds();
    const int32_t ms = ComputeElapsedLap(*timer, now, nullptr);
    if (ms >= 0) timer->lastLap = now;
    return ms;
}

int32_t FinishElapsedTimer(ElapsedTimer** timer, uint32_t* lap_us) {
    if (!timer || !IsTimer(*timer)) return -1;
    const uint64_t now = GetNowMicroseconds();
    uint64_t sinceLap = 0;
    if (ComputeElapsedLap(**timer, now, &sinceLap) < 0) return -1;
    const int32_t total = RoundUpToMilliseconds(now - (*timer)->start);
    if (lap_us) *lap_us = static_cast<uint32_t>(sinceLap);
    DestroyElapsedTimer(timer);
    return total;
}

void DestroyElapsedTimer(ElapsedTimer** timer) {
    if (!timer) return;
    if (IsTimer(*timer)) {
        FillBytes(*timer, 0, sizeof **timer);
        FreeArray(timer);
    }
    *timer = nullptr;
}
