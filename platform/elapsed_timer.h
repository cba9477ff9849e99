#pragma once
// An elapsed-time counter with laps, in whole milliseconds rounded up.

#include <cstdint>

constexpr uint32_t kElapsedTimerTag = 0x54494D45u;

// A heap record; times in microseconds since 1601-01-01 UTC.
struct ElapsedTimer {
    uint32_t tag;
    uint32_t zero;
    uint64_t start;
    uint64_t lastLap;  // 0 until the first lap
};
static_assert(sizeof(ElapsedTimer) == 24);

// A timer started now, or null when memory runs out.
ElapsedTimer* CreateElapsedTimer();

// Milliseconds since the last lap (the start before the first), rounded up;
// now becomes the last lap. -1 for a null timer, a wrong tag, or a clock that
// went back behind the start or the last lap.
int32_t GetElapsedTimerLap(ElapsedTimer* timer);

// Milliseconds since the start, rounded up; *lap_us (when given) receives the
// low 32 bits of the microseconds since the last lap. The timer is destroyed
// and the pointer nulled. The -1 cases of GetElapsedTimerLap leave the timer.
int32_t FinishElapsedTimer(ElapsedTimer** timer, uint32_t* lap_us);

// Wipes and frees a record that carries the tag; nulls the pointer in any case.
void DestroyElapsedTimer(ElapsedTimer** timer);

// The lap a timer would give at now, and the reference it would use; the
// decision behind the two functions above. -1 when now is behind the start or
// the last lap.
int32_t ComputeElapsedLap(const ElapsedTimer& timer, uint64_t now, uint64_t* sinceReferenceUs);
