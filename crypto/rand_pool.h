#pragma once
// The process-wide random pool: an MD5-based state of 1,023 bytes with an
// entropy estimate. Every random number of the program comes from it, the
// dependency's included. It counts as seeded once the estimate reaches 32,
// which only real entropy earns: a CryptoAPI provider's bytes or what callers
// seed with CryptoRandSeed. Until then every output request reports failure.

#include <cstddef>
#include <cstdint>

#include <openssl/crypto.h>

#include "platform/result_codes.h"

constexpr int kRandEntropyGoal = 32;
constexpr uint32_t kRandStateSize = 1023;

struct RandPool {
    uint32_t state_used;   // state bytes in use, at most kRandStateSize
    uint32_t state_index;  // where the next mixing starts
    uint8_t state[kRandStateSize + 16];
    uint8_t digest[16];  // the running MD5 value
    uint32_t output_count;
    uint32_t input_count;  // raised once per 16-byte piece of input
    int32_t entropy;
    uint32_t stirred;
    uint32_t seeded;
    CRYPTO_RWLOCK* lock;
};
static_assert(sizeof(void*) != 4 || sizeof(RandPool) == 1088, "RandPool is 1,088 bytes");

// Pool object: the caller holds pool->lock around every call but create and
// destroy.
// A zeroed pool with its lock; with poll set, the system is polled at once and
// the pool is seeded when that poll earned the entropy goal.
RandPool* RandPoolCreate(int poll);
// Frees the lock, wipes the pool, frees it and nulls *pool; null is accepted.
void RandPoolDestroy(RandPool** pool);
// Mixes n bytes in; raises the estimate by entropy while it is below the goal.
int RandPoolAdd(RandPool* pool, const void* bytes, int n, int entropy);
int RandPoolSeed(RandPool* pool, const void* bytes, int n);
// Writes n bytes; 1 when the pool is seeded, else 0 (the bytes are written
// all the same). pseudo has no effect.
int RandPoolGenerate(RandPool* pool, void* out, int n, int pseudo);
// The same with the poll an unseeded pool runs given by the caller.
int RandPoolGenerateWith(RandPool* pool, void* out, int n, int (*poll)(RandPool*));
int RandPoolBytes(RandPool* pool, void* out, int n);
int RandPoolPseudoBytes(RandPool* pool, void* out, int n);
int RandPoolStatus(const RandPool* pool);
// Mixes in what the system offers: 64 bytes from each CryptoAPI provider that
// answers (entropy 64 each), a timer, the memory status and the process id
// (no entropy: a caller could guess them). Always 1.
int RandPoolPoll(RandPool* pool);
// Mixes in the performance counter, or the tick count once it has failed.
void RandPoolAddTimer(RandPool* pool);

// The global pool, made on first use; null when that failed. Each function
// below holds its lock for the whole work; without a pool the seeding ones do
// nothing and the others return 0.
RandPool* GetGlobalRandPool();
void GlobalRandSeed(const void* bytes, int n);
void GlobalRandAdd(const void* bytes, int n, int entropy);
int GlobalRandBytes(void* out, int n);
int GlobalRandPrivBytes(void* out, int n);
int GlobalRandPseudoBytes(void* out, int n);
int GlobalRandStatus();
// What a failed operation that drew random bytes reports: RC_RANDOM_FAILED
// when the global pool is not seeded (then no draw could succeed), else the
// given result.
ResultCode RandFailureOr(ResultCode otherwise);

// The 48-byte seed CryptoRandFillSeeded mixes in before it fills: tick count,
// process id and thread id, each most significant byte first, four zeros, then
// 32 bytes from the pool. It earns no entropy.
void BuildFillSeed(uint32_t tick, uint32_t process_id, uint32_t thread_id, const uint8_t pool_bytes[32],
                   uint8_t seed[48]);
