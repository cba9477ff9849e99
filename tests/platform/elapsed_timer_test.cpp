#include <doctest.h>

#include <cstring>

#include "platform/bytes.h"
#include "platform/elapsed_timer.h"

TEST_CASE("a lap is the time since the last lap in whole milliseconds, rounded up") {
    const uint64_t start = 13'000'000'000'000'000ull;
    const struct {
        uint64_t lastLap;
        uint64_t now;
        int32_t ms;
    } cases[] = {
        {0, start, 0},
        {0, start + 1, 1},
        {0, start + 999, 1},
        {0, start + 1000, 1},
        {0, start + 2000, 2},
        {0, start + 2001, 3},
        {start + 5000, start + 5001, 1},   // from the last lap, not the start
        {start + 5000, start + 4999, -1},  // the clock went back behind the last lap
        {0, start - 1, -1},                // behind the start
    };
    for (const auto& c : cases) {
        CAPTURE(c.now - start);
        const ElapsedTimer timer{kElapsedTimerTag, 0, start, c.lastLap};
        uint64_t since = 0;
        CHECK(ComputeElapsedLap(timer, c.now, &since) == c.ms);
    }
}

TEST_CASE("a timer laps, finishes and is gone") {
    ElapsedTimer* timer = CreateElapsedTimer();
    REQUIRE(timer != nullptr);
    CHECK(timer->tag == kElapsedTimerTag);
    CHECK(timer->lastLap == 0);
    CHECK(GetElapsedTimerLap(timer) >= 0);
    CHECK(timer->lastLap >= timer->start);
    uint32_t lapUs = 0xFFFFFFFF;
    CHECK(FinishElapsedTimer(&timer, &lapUs) >= 0);
    CHECK(timer == nullptr);
    CHECK(lapUs < 60'000'000u);
    CHECK(FinishElapsedTimer(&timer, nullptr) == -1);
    CHECK(GetElapsedTimerLap(nullptr) == -1);
}

TEST_CASE("a record without the tag is never used, and destroying it only drops the pointer") {
    ElapsedTimer fake{0x12345678, 0, 1, 0};
    ElapsedTimer* p = &fake;
    CHECK(GetElapsedTimerLap(p) == -1);
    CHECK(FinishElapsedTimer(&p, nullptr) == -1);
    CHECK(p == &fake);
    DestroyElapsedTimer(&p);
    CHECK(p == nullptr);
    CHECK(fake.tag == 0x12345678);
    DestroyElapsedTimer(nullptr);
}
