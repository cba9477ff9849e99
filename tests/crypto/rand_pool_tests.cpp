#include <doctest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "crypto/rand_pool.h"
#include "platform/upcalls.h"

namespace {

struct PoolFixture {
    RandPool* pool = RandPoolCreate(0);
    ~PoolFixture() { RandPoolDestroy(&pool); }
};

// A system that offers no CryptoAPI provider: only the timer, memory status
// and process id reach the pool.
int PollWithoutProviders(RandPool* pool) {
    RandPoolAddTimer(pool);
    MEMORYSTATUS memory = {};
    GlobalMemoryStatus(&memory);
    RandPoolAdd(pool, &memory, sizeof memory, 0);
    const DWORD pid = GetCurrentProcessId();
    RandPoolAdd(pool, &pid, sizeof pid, 0);
    return 1;
}

}  // namespace

TEST_CASE("mixing counts input pieces and raises the estimate only below the goal") {
    PoolFixture f;
    REQUIRE(f.pool != nullptr);
    uint8_t before[sizeof(RandPool)];
    std::memcpy(before, f.pool, sizeof before);
    const uint8_t bytes[64] = {1, 2, 3};
    CHECK(RandPoolAdd(f.pool, bytes, 0, 10) == 1);
    CHECK(std::memcmp(before, f.pool, sizeof before) == 0);

    CHECK(RandPoolAdd(f.pool, bytes, 17, 0) == 1);
    CHECK(f.pool->input_count == 2);
    CHECK(f.pool->state_index == 17);
    CHECK(f.pool->state_used == 17);

    struct Case {
        int start, entropy, expected;
    };
    for (Case c : {Case{31, 64, 95}, Case{32, 64, 32}, Case{0, 5, 5}}) {
        f.pool->entropy = c.start;
        RandPoolAdd(f.pool, bytes, 64, c.entropy);
        CHECK(f.pool->entropy == c.expected);
    }
}

TEST_CASE("the state index wraps at the ring's end") {
    PoolFixture f;
    std::vector<uint8_t> bytes(1000, 7);
    RandPoolAdd(f.pool, bytes.data(), 1000, 0);
    RandPoolAdd(f.pool, bytes.data(), 30, 0);
    CHECK(f.pool->state_used == 1023);
    CHECK(f.pool->state_index == 7);
}

TEST_CASE("one output byte still takes a whole eight-byte round") {
    PoolFixture f;
    f.pool->entropy = 64;
    uint8_t out[16];
    REQUIRE(RandPoolBytes(f.pool, out, 1) == 1);  // stirs first
    const uint32_t index = f.pool->state_index;
    const uint32_t outputs = f.pool->output_count;
    REQUIRE(RandPoolBytes(f.pool, out, 1) == 1);
    uint32_t expected = index + 8;
    if (expected > f.pool->state_used) expected %= f.pool->state_used;
    CHECK(f.pool->state_index == expected);
    CHECK(f.pool->output_count == outputs + 1);
}

TEST_CASE("a pool that no provider and no caller seeded never reports success") {
    PoolFixture f;
    uint8_t out[16];
    for (int i = 0; i < 100; ++i) {
        CHECK(RandPoolGenerateWith(f.pool, out, sizeof out, PollWithoutProviders) == 0);
    }
    CHECK(f.pool->seeded == 0);
    CHECK(RandPoolStatus(f.pool) == 0);
    // Seeding by a caller earns what it gives.
    const uint8_t seed[32] = {9};
    RandPoolSeed(f.pool, seed, sizeof seed);
    CHECK(RandPoolGenerateWith(f.pool, out, sizeof out, PollWithoutProviders) == 1);
}

TEST_CASE("a poll with the system's provider seeds the pool") {
    PoolFixture f;
    RandPoolPoll(f.pool);
    CHECK(f.pool->entropy >= 64);
    RandPool* polled = RandPoolCreate(1);
    REQUIRE(polled != nullptr);
    CHECK(polled->seeded == 1);
    RandPoolDestroy(&polled);
    CHECK(polled == nullptr);
}

TEST_CASE("the global pool gives fresh bytes each time") {
    uint8_t a[32], b[32];
    CHECK(GlobalRandBytes(a, sizeof a) == 1);
    CHECK(GlobalRandBytes(b, sizeof b) == 1);
    CHECK(std::memcmp(a, b, sizeof a) != 0);
    CHECK(GlobalRandStatus() == 1);
}

TEST_CASE("the library front refuses empty requests and fills from the pool") {
    uint8_t buf[40] = {};
    CHECK(CryptoRandSeed(nullptr, 4) == RC_INVALID_ARG);
    CHECK(CryptoRandSeed(buf, 0) == RC_INVALID_ARG);
    CHECK(CryptoRandFill(nullptr, 4) == RC_INVALID_ARG);
    CHECK(CryptoRandFill(buf, 0) == RC_INVALID_ARG);
    CHECK(CryptoRandFillSeeded(nullptr, 4) == RC_INVALID_ARG);
    CHECK(CryptoRandFillSeeded(buf, 0) == RC_INVALID_ARG);
    CHECK(CryptoRandSeed(buf, sizeof buf) == RC_SUCCESS);
    CHECK(CryptoRandFill(buf, sizeof buf) == RC_SUCCESS);
    CHECK(std::count(buf, buf + sizeof buf, 0) < 8);
    const uint32_t outputs = GetGlobalRandPool()->output_count;
    CHECK(CryptoRandFillSeeded(buf, sizeof buf) == RC_SUCCESS);
    CHECK(GetGlobalRandPool()->output_count == outputs + 2);
}

TEST_CASE("the fill seed puts tick count and ids big-endian before four zeros") {
    uint8_t pool_bytes[32];
    for (int i = 0; i < 32; ++i)
        pool_bytes[i] = static_cast<uint8_t>(0xA0 + i);
    uint8_t seed[48];
    std::memset(seed, 0xEE, sizeof seed);
    BuildFillSeed(0x01020304, 0x0A0B0C0D, 0x11223344, pool_bytes, seed);
    const uint8_t head[16] = {1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D, 0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0};
    CHECK(std::memcmp(seed, head, 16) == 0);
    CHECK(std::memcmp(seed + 16, pool_bytes, 32) == 0);
}
