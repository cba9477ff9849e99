#include <doctest.h>

#include <windows.h>

#include <string>

#include "platform/ipc/channel.h"
#include "platform/library_core.h"

namespace {

// The channel manager exists exactly while the library is started.
bool Started() {
    uint32_t n = 0;
    return PollChannelRequest(nullptr, nullptr, &n) != RC_NO_CHANNEL_MANAGER;
}

}  // namespace

TEST_CASE("starts and stops are counted") {
    REQUIRE_FALSE(Started());
    REQUIRE(InitCommonLibrary() == RC_SUCCESS);
    REQUIRE(InitCommonLibrary() == RC_SUCCESS);
    CHECK(UninitCommonLibrary() == RC_SUCCESS);
    CHECK(Started());
    CHECK(UninitCommonLibrary() == RC_SUCCESS);
    CHECK_FALSE(Started());
    CHECK(UninitCommonLibrary() == static_cast<ResultCode>(-1));
    // A stopped library starts again from the beginning.
    REQUIRE(InitCommonLibrary() == RC_SUCCESS);
    CHECK(Started());
    CHECK(UninitCommonLibrary() == RC_SUCCESS);
}

TEST_CASE("version, tick counter and the lock primitives") {
    CHECK(GetCommonLibVersionNumber() == 0x06040006u);
    CHECK(std::string(GetCommonLibVersionText()) == "6.4.0.6");
    const auto expected = reinterpret_cast<TickCount64Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount64")));
    const TickCount64Fn first = ResolveTickCount64();
    const TickCount64Fn again = ResolveTickCount64();
    CHECK((first == expected && again == expected));

    volatile uint32_t lock = 0;
    CHECK(SpinLockAcquire(&lock) == 1);
    CHECK(lock == 1);
    SpinLockRelease(&lock);
    CHECK(lock == 0);
    CHECK(SpinLockAcquire(nullptr) == 0);
    CHECK(AtomicCompareSet(&lock, 1, 5) == 0);
    CHECK(AtomicCompareSet(&lock, 0, 5) == 1);
    AtomicAdd(&lock, 3);
    AtomicSubtract(&lock, 1);
    CHECK(lock == 7);
    AtomicCompareSetQuiet(&lock, 7, 0);
    CHECK(lock == 0);
    CHECK(AtomicCompareSet(nullptr, 0, 1) == 0);
}
