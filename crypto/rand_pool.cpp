#include "crypto/rand_pool.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>

#include <openssl/md5.h>

#include "platform/upcalls.h"

namespace {

constexpr int kInputPiece = 16;
constexpr int kOutputRound = 8;
constexpr char kStirText[] = "....................";

struct Provider {
    const wchar_t* name;  // null: the default provider of the type
    DWORD type;
};
constexpr Provider kProviders[] = {
    {nullptr, PROV_RSA_FULL},
    {L"Intel Hardware Cryptographic Service Provider", PROV_INTEL_SEC},
};

void PutLittleEndian(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutBigEndian(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Copies n ring bytes starting at from, wrapping at ring.
void ReadRing(const uint8_t* state, uint32_t ring, uint32_t from, uint8_t* out, int n) {
    for (int k = 0; k < n; ++k)
        out[k] = state[(from + k) % ring];
}

void XorIntoRing(uint8_t* state, uint32_t ring, uint32_t from, const uint8_t* in, int n) {
    for (int k = 0; k < n; ++k)
        state[(from + k) % ring] ^= in[k];
}

void Md5(std::span<const std::span<const uint8_t>> parts, uint8_t out[16]) {
    MD5_CTX ctx;
    MD5_Init(&ctx);
    for (auto part : parts)
        MD5_Update(&ctx, part.data(), part.size());
    MD5_Final(out, &ctx);
    OPENSSL_cleanse(&ctx, sizeof ctx);
}

volatile LONG g_performance_counter_works = 1;

RandPool* g_pool = nullptr;
CRYPTO_ONCE g_pool_once = CRYPTO_ONCE_STATIC_INIT;

void DestroyGlobalPool() {
    RandPoolDestroy(&g_pool);
}

void CreateGlobalPool() {
    g_pool = RandPoolCreate(0);
    if (g_pool) atexit(DestroyGlobalPool);
}

// Runs body under the global pool's lock; fallback when there is no pool.
template <typename Body>
int WithGlobalPool(int fallback, Body body) {
    RandPool* pool = GetGlobalRandPool();
    if (!pool || !pool->lock || !CRYPTO_THREAD_write_lock(pool->lock)) return fallback;
    const int result = body(pool);
    CRYPTO_THREAD_unlock(pool->lock);
    return result;
}

}  // namespace

RandPool* RandPoolCreate(int poll) {
    auto* pool = static_cast<RandPool*>(calloc(1, sizeof(RandPool)));
    if (!pool) return nullptr;
    pool->lock = CRYPTO_THREAD_lock_new();
    if (!pool->lock) {
        free(pool);
        return nullptr;
    }
    if (poll) {
        RandPoolPoll(pool);
        pool->seeded = pool->entropy >= kRandEntropyGoal;
    }
    return pool;
}

void RandPoolDestroy(RandPool** pool) {
    if (!pool || !*pool) return;
    if ((*pool)->lock) CRYPTO_THREAD_lock_free((*pool)->lock);
    OPENSSL_cleanse(*pool, sizeof(RandPool));
    free(*pool);
    *pool = nullptr;
}

int RandPoolAdd(RandPool* pool, const void* bytes, int n, int entropy) {
    if (n <= 0) return 1;
    const auto* in = static_cast<const uint8_t*>(bytes);
    uint8_t m[16];
    std::copy_n(pool->digest, 16, m);
    uint8_t counters[8];
    PutLittleEndian(counters, pool->output_count);
    uint32_t c1 = pool->input_count;
    uint32_t i = pool->state_index;

    pool->state_index += static_cast<uint32_t>(n);
    if (pool->state_index >= kRandStateSize) {
        pool->state_index %= kRandStateSize;
        pool->state_used = kRandStateSize;
    } else if (pool->state_used < kRandStateSize && pool->state_index > pool->state_used) {
        pool->state_used = pool->state_index;
    }
    pool->input_count += static_cast<uint32_t>((n + kInputPiece - 1) / kInputPiece);

    for (int done = 0; done < n; done += kInputPiece) {
        const int j = std::min(kInputPiece, n - done);
        uint8_t ring[kInputPiece];
        ReadRing(pool->state, kRandStateSize, i, ring, j);
        PutLittleEndian(counters + 4, c1);
        const std::span<const uint8_t> parts[] = {
            {m, 16}, {ring, static_cast<size_t>(j)}, {in + done, static_cast<size_t>(j)}, {counters, 8}};
        Md5(parts, m);
        ++c1;
        XorIntoRing(pool->state, kRandStateSize, i, m, j);
        i = (i + j) % kRandStateSize;
    }
    for (int k = 0; k < 16; ++k)
        pool->digest[k] ^= m[k];
    OPENSSL_cleanse(m, sizeof m);
    if (pool->entropy < kRandEntropyGoal) pool->entropy += entropy;
    return 1;
}

int RandPoolSeed(RandPool* pool, const void* bytes, int n) {
    return RandPoolAdd(pool, bytes, n, n);
}

int RandPoolGenerateWith(RandPool* pool, void* out, int n, int (*poll)(RandPool*)) {
    uint8_t first_round[16];
    PutLittleEndian(first_round, GetCurrentProcessId());
    PutLittleEndian(first_round + 4, static_cast<uint32_t>(time(nullptr)));
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    PutLittleEndian(first_round + 8, now.dwLowDateTime);
    PutLittleEndian(first_round + 12, now.dwHighDateTime);
    if (n <= 0) return 1;
    const uint32_t rounded = (static_cast<uint32_t>(n) + kOutputRound - 1) & ~uint32_t{kOutputRound - 1};

    if (!pool->seeded) {
        poll(pool);
        pool->seeded = pool->entropy >= kRandEntropyGoal;
    }
    if (!pool->seeded) pool->entropy = std::max(0, pool->entropy - n);
    if (!pool->stirred) {
        for (int k = 0; k < 64; ++k)
            RandPoolAdd(pool, kStirText, kInputPiece, 0);
        if (pool->seeded) pool->stirred = 1;
    }

    uint32_t i = pool->state_index;
    // The stir has filled the whole ring, so it is never empty here.
    const uint32_t ring = pool->state_used ? pool->state_used : kRandStateSize;
    uint8_t m[16];
    std::copy_n(pool->digest, 16, m);
    uint8_t counters[8];
    PutLittleEndian(counters, pool->output_count);
    PutLittleEndian(counters + 4, pool->input_count);
    pool->state_index += rounded;
    if (pool->state_index > ring) pool->state_index %= ring;
    ++pool->output_count;

    auto* dst = static_cast<uint8_t*>(out);
    for (int done = 0; done < n; done += kOutputRound) {
        const int j = std::min(kOutputRound, n - done);
        uint8_t ring_bytes[kOutputRound];
        ReadRing(pool->state, ring, i, ring_bytes, kOutputRound);
        const size_t prefix = done == 0 ? sizeof first_round : 0;
        const std::span<const uint8_t> parts[] = {
            {first_round, prefix}, {m, 16}, {counters, 8}, {ring_bytes, kOutputRound}};
        Md5(parts, m);
        XorIntoRing(pool->state, ring, i, m, kOutputRound);
        std::copy_n(m + kOutputRound, j, dst + done);
        i = (i + kOutputRound) % ring;
    }
    uint8_t next[16];
    const std::span<const uint8_t> parts[] = {{counters, 8}, {m, 16}, {pool->digest, 16}};
    Md5(parts, next);
    std::copy_n(next, 16, pool->digest);
    OPENSSL_cleanse(m, sizeof m);
    OPENSSL_cleanse(next, sizeof next);
    return pool->seeded ? 1 : 0;
}

int RandPoolGenerate(RandPool* pool, void* out, int n, int /*pseudo*/) {
    return RandPoolGenerateWith(pool, out, n, RandPoolPoll);
}

int RandPoolBytes(RandPool* pool, void* out, int n) {
    return RandPoolGenerate(pool, out, n, 0);
}

int RandPoolPseudoBytes(RandPool* pool, void* out, int n) {
    return RandPoolGenerate(pool, out, n, 1);
}

int RandPoolStatus(const RandPool* pool) {
    return pool->entropy >= kRandEntropyGoal ? 1 : 0;
}

int RandPoolPoll(RandPool* pool) {
    for (const Provider& provider : kProviders) {
        HCRYPTPROV handle = 0;
        if (!CryptAcquireContextW(&handle, nullptr, provider.name, provider.type,
                                  CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
            continue;
        uint8_t bytes[64];
        if (CryptGenRandom(handle, sizeof bytes, bytes)) RandPoolAdd(pool, bytes, sizeof bytes, 64);
        OPENSSL_cleanse(bytes, sizeof bytes);
        CryptReleaseContext(handle, 0);
    }
    RandPoolAddTimer(pool);
    MEMORYSTATUS memory = {};
    memory.dwLength = sizeof memory;
    GlobalMemoryStatus(&memory);
    RandPoolAdd(pool, &memory, sizeof memory, 0);
    const DWORD pid = GetCurrentProcessId();
    RandPoolAdd(pool, &pid, sizeof pid, 0);
    return 1;
}

void RandPoolAddTimer(RandPool* pool) {
    if (g_performance_counter_works) {
        LARGE_INTEGER counter;
        if (QueryPerformanceCounter(&counter)) {
            RandPoolAdd(pool, &counter, sizeof counter, 0);
            return;
        }
        InterlockedExchange(&g_performance_counter_works, 0);
    }
    const DWORD tick = GetTickCount();
    RandPoolAdd(pool, &tick, sizeof tick, 0);
}

RandPool* GetGlobalRandPool() {
    if (!CRYPTO_THREAD_run_once(&g_pool_once, CreateGlobalPool)) return nullptr;
    return g_pool;
}

void GlobalRandSeed(const void* bytes, int n) {
    WithGlobalPool(0, [&](RandPool* pool) { return RandPoolSeed(pool, bytes, n); });
}

void GlobalRandAdd(const void* bytes, int n, int entropy) {
    WithGlobalPool(0, [&](RandPool* pool) { return RandPoolAdd(pool, bytes, n, entropy); });
}

int GlobalRandBytes(void* out, int n) {
    return WithGlobalPool(0, [&](RandPool* pool) { return RandPoolBytes(pool, out, n); });
}

int GlobalRandPrivBytes(void* out, int n) {
    return GlobalRandBytes(out, n);
}

int GlobalRandPseudoBytes(void* out, int n) {
    return WithGlobalPool(0, [&](RandPool* pool) { return RandPoolPseudoBytes(pool, out, n); });
}

int GlobalRandStatus() {
    return WithGlobalPool(0, [](RandPool* pool) { return RandPoolStatus(pool); });
}

ResultCode RandFailureOr(ResultCode otherwise) {
    return GlobalRandStatus() ? otherwise : RC_RANDOM_FAILED;
}

void BuildFillSeed(uint32_t tick, uint32_t process_id, uint32_t thread_id, const uint8_t pool_bytes[32],
                   uint8_t seed[48]) {
    PutBigEndian(seed, tick);
    PutBigEndian(seed + 4, process_id);
    PutBigEndian(seed + 8, thread_id);
    std::memset(seed + 12, 0, 4);
    std::copy_n(pool_bytes, 32, seed + 16);
}

// The library front that the platform library calls (platform/upcalls.h).

namespace {

constexpr size_t kMaxCount = 0x7FFFFFFF;

// Feeds a count that may not fit a signed 32-bit value in two calls.
template <typename Byte, typename Step>
int InTwoParts(Byte* data, size_t n, Step step) {
    const size_t first = std::min(n, kMaxCount);
    int ok = step(data, static_cast<int>(first));
    if (n > first) ok = step(data + first, static_cast<int>(n - first)) && ok;
    return ok;
}

ResultCode FillFromPool(void* out, size_t n) {
    const int ok =
        InTwoParts(static_cast<uint8_t*>(out), n, [](uint8_t* p, int k) { return GlobalRandBytes(p, k); });
    return ok == 1 ? RC_SUCCESS : RC_RANDOM_FAILED;
}

}  // namespace

ResultCode CryptoRandSeed(const void* bytes, size_t n) {
    if (!bytes || n == 0) return RC_INVALID_ARG;
    InTwoParts(static_cast<const uint8_t*>(bytes), n, [](const uint8_t* p, int k) {
        GlobalRandSeed(p, k);
        return 1;
    });
    return RC_SUCCESS;
}

ResultCode CryptoRandFill(void* out, size_t n) {
    if (!out || n == 0) return RC_INVALID_ARG;
    std::memset(out, 0, n);
    return FillFromPool(out, n);
}

ResultCode CryptoRandFillSeeded(void* out, size_t n) {
    if (!out || n == 0) return RC_INVALID_ARG;
    std::memset(out, 0, n);
    uint8_t pool_bytes[32];
    GlobalRandBytes(pool_bytes, sizeof pool_bytes);
    uint8_t seed[48];
    BuildFillSeed(GetTickCount(), GetCurrentProcessId(), GetCurrentThreadId(), pool_bytes, seed);
    // Tick count and ids are guessable and the pool's bytes are its own, so
    // the seed stirs the state without counting as entropy.
    GlobalRandAdd(seed, sizeof seed, 0);
    OPENSSL_cleanse(pool_bytes, sizeof pool_bytes);
    OPENSSL_cleanse(seed, sizeof seed);
    return FillFromPool(out, n);
}
