/*
 * SM3 hashing in plain C++, with whole blocks compressed straight from the caller's memory and
 * only an unfinished tail copied into the context. Update, Final and the block functions all lead
 * to CompressOne, which changes nothing but the chaining words. A context must go through
 * Sm3CtxInit or Sm3CtxImportState before data is fed, and through one of them again after
 * Sm3CtxFinal. Export and import carry the chaining state across a block boundary, so that hashing
 * can go on in another context.
 */
#include "crypto/sm3.h"

#include <openssl/crypto.h>

#include <array>
#include <cstring>

namespace {

constexpr std::array<uint32_t, 8> kInitialValue = {0x7380166F, 0x4914B2B9, 0x172442D7, 0xDA8A0600,
                                                   0xA96F30BC, 0x163138AA, 0xE38DEE4D, 0xB0FB0E4E};

// Tj <<< (j mod 32), so that no round rotates its constant.
constexpr std::array<uint32_t, 64> kRoundConstants = [] {
    std::array<uint32_t, 64> t{};
    // Sm3RotateLeft reduces j itself, so j = 32 leaves the constant unrotated and j = 33 rotates
    // it by 1.
    for (uint32_t j = 0; j < 64; ++j)
        t[j] = Sm3RotateLeft(j < 16 ? 0x79CC4519u : 0x7A879D8Au, j);
    return t;
}();

// n must be 1..31, because n = 0 would shift by 32 bits, which is undefined. The calls here use
// fixed amounts from 7 to 23.
inline uint32_t Rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}
inline uint32_t P0(uint32_t x) {
    return x ^ Rotl(x, 9) ^ Rotl(x, 17);
}
inline uint32_t P1(uint32_t x) {
    return x ^ Rotl(x, 15) ^ Rotl(x, 23);
}
inline uint32_t LoadBe32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
inline void StoreBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline uint32_t FF0(uint32_t x, uint32_t y, uint32_t z) {
    return x ^ y ^ z;
}
// Bitwise majority: a result bit is 1 when at least two of the three inputs have it set.
inline uint32_t FF1(uint32_t x, uint32_t y, uint32_t z) {
    return (x & y) | (x & z) | (y & z);
}
// Bitwise choice: where x has a 1 the bit comes from y, elsewhere from z.
inline uint32_t GG1(uint32_t x, uint32_t y, uint32_t z) {
    return (x & y) | (~x & z);
}

// One round with the registers renamed instead of moved: the new A lands in
// D, the new E in H, and the caller rotates the names for the next round.
#define SM3_ROUND(A, B, C, D, E, F, G, H, FF, GG, j)                      \
    do {                                                                  \
        const uint32_t a12 = Rotl(A, 12);                                 \
        const uint32_t ss1 = Rotl(a12 + E + kRoundConstants[j], 7);       \
        const uint32_t ss2 = ss1 ^ a12;                                   \
        const uint32_t tt1 = FF(A, B, C) + D + ss2 + (w[j] ^ w[(j) + 4]); \
        const uint32_t tt2 = GG(E, F, G) + H + ss1 + w[j];                \
        B = Rotl(B, 9);                                                   \
        D = tt1;                                                          \
        F = Rotl(F, 19);                                                  \
        H = P0(tt2);                                                      \
    } while (0)

// Each round shifts the argument names by one place within a..d and e..h. After four rounds every
// name is back in its own role, so the groups can follow one another without moving registers.
#define SM3_FOUR_ROUNDS(FF, GG, j)                      \
    SM3_ROUND(a, b, c, d, e, f, g, h, FF, GG, j);       \
    SM3_ROUND(d, a, b, c, h, e, f, g, FF, GG, (j) + 1); \
    SM3_ROUND(c, d, a, b, g, h, e, f, FF, GG, (j) + 2); \
    SM3_ROUND(b, c, d, a, f, g, h, e, FF, GG, (j) + 3)

void CompressOne(uint32_t v[8], const uint8_t* block) {
    // Round j uses w[j] and w[j] ^ w[j + 4]. Round 63 therefore reads w[67], which is why there
    // are 68 words and no second array for the XORed ones.
    uint32_t w[68];
    for (int j = 0; j < 16; ++j)
        w[j] = LoadBe32(block + 4 * j);
    for (int j = 16; j < 68; ++j)
        w[j] = P1(w[j - 16] ^ w[j - 9] ^ Rotl(w[j - 3], 15)) ^ Rotl(w[j - 13], 7) ^ w[j - 6];

    uint32_t a = v[0], b = v[1], c = v[2], d = v[3], e = v[4], f = v[5], g = v[6], h = v[7];
    // The first 16 rounds use the plain XOR for both functions; from round 16 on, majority and
    // choice take over.
    SM3_FOUR_ROUNDS(FF0, FF0, 0);
    SM3_FOUR_ROUNDS(FF0, FF0, 4);
    SM3_FOUR_ROUNDS(FF0, FF0, 8);
    SM3_FOUR_ROUNDS(FF0, FF0, 12);
    SM3_FOUR_ROUNDS(FF1, GG1, 16);
    SM3_FOUR_ROUNDS(FF1, GG1, 20);
    SM3_FOUR_ROUNDS(FF1, GG1, 24);
    SM3_FOUR_ROUNDS(FF1, GG1, 28);
    SM3_FOUR_ROUNDS(FF1, GG1, 32);
    SM3_FOUR_ROUNDS(FF1, GG1, 36);
    SM3_FOUR_ROUNDS(FF1, GG1, 40);
    SM3_FOUR_ROUNDS(FF1, GG1, 44);
    SM3_FOUR_ROUNDS(FF1, GG1, 48);
    SM3_FOUR_ROUNDS(FF1, GG1, 52);
    SM3_FOUR_ROUNDS(FF1, GG1, 56);
    SM3_FOUR_ROUNDS(FF1, GG1, 60);
    // The old chaining value is mixed in by XOR, not by addition as in SHA-256.
    v[0] ^= a;
    v[1] ^= b;
    v[2] ^= c;
    v[3] ^= d;
    v[4] ^= e;
    v[5] ^= f;
    v[6] ^= g;
    v[7] ^= h;
}

#undef SM3_FOUR_ROUNDS
#undef SM3_ROUND

}  // namespace

int Sm3CtxInit(Sm3Ctx* ctx) {
    std::memset(ctx, 0, sizeof *ctx);
    std::memcpy(ctx->v, kInitialValue.data(), sizeof ctx->v);
    return 1;
}

void Sm3Compress(Sm3Ctx* ctx, const uint8_t* blocks, uint32_t blockCount) {
    // The index is widened before the multiplication, since 2^26 blocks already make an offset of
    // 2^32 bytes.
    for (uint32_t i = 0; i < blockCount; ++i)
        CompressOne(ctx->v, blocks + size_t{i} * kSm3BlockSize);
}

void Sm3CompressBlock(Sm3Ctx* ctx, const uint8_t* block) {
    CompressOne(ctx->v, block);
}

// Fills a started block first, then compresses whole blocks, then stores the tail. With 60 bytes
// held and 70 arriving, 4 complete the first block, 64 go directly as the second, and 2 remain, so
// blockCount grows by 2 and fill ends at 2.
int Sm3CtxUpdate(Sm3Ctx* ctx, const uint8_t* data, uint32_t length) {
    // Also keeps a null pointer with length 0 away from memcpy.
    if (length == 0) return 1;
    if (ctx->fill > 0) {
        const uint32_t room = kSm3BlockSize - ctx->fill;
        // The comparison is strict: input that exactly fills the block is compressed at once, so
        // fill stays below 64 between calls and Final has room for its 0x80 byte.
        if (length < room) {
            std::memcpy(ctx->buffer + ctx->fill, data, length);
            ctx->fill += length;
            return 1;
        }
        std::memcpy(ctx->buffer + ctx->fill, data, room);
        CompressOne(ctx->v, ctx->buffer);
        ++ctx->blockCount;
        ctx->fill = 0;
        std::memset(ctx->buffer, 0, sizeof ctx->buffer);
        data += room;
        length -= room;
    }
    const uint32_t whole = length / kSm3BlockSize;
    Sm3Compress(ctx, data, whole);
    ctx->blockCount += whole;
    const uint32_t rest = length % kSm3BlockSize;
    std::memcpy(ctx->buffer, data + size_t{whole} * kSm3BlockSize, rest);
    ctx->fill = rest;
    return 1;
}

int Sm3CtxFinal(Sm3Ctx* ctx, uint8_t* digest) {
    const uint32_t p = ctx->fill;
    // Taken from the counters before padding, so the padding block is not counted as message.
    const uint64_t bits = Sm3MessageBits(ctx->blockCount, p);
    ctx->buffer[p] = 0x80;
    // The length needs bytes 56..63. A tail of 55 bytes just fits with its 0x80 at index 55; a
    // tail of 56 does not, so the block is closed with zeros and the length goes into a second
    // one.
    if (p + 1 > 56) {
        std::memset(ctx->buffer + p + 1, 0, kSm3BlockSize - p - 1);
        CompressOne(ctx->v, ctx->buffer);
        // Only 56 bytes need clearing, as the length overwrites the last eight.
        std::memset(ctx->buffer, 0, 56);
    } else {
        std::memset(ctx->buffer + p + 1, 0, 56 - p - 1);
    }
    StoreBe32(ctx->buffer + 56, uint32_t(bits >> 32));
    StoreBe32(ctx->buffer + 60, uint32_t(bits));
    CompressOne(ctx->v, ctx->buffer);
    ctx->fill = 0;
    OPENSSL_cleanse(ctx->buffer, sizeof ctx->buffer);
    for (int i = 0; i < 8; ++i)
        StoreBe32(digest + 4 * i, ctx->v[i]);
    return 1;
}

// The chaining words must be written out before the context is reset. After 100 bytes the count is
// 64, and the last 36 bytes have to be fed again after an import.
int Sm3CtxExportState(Sm3Ctx* ctx, uint8_t* state, uint32_t* count) {
    for (int i = 0; i < 8; ++i)
        StoreBe32(state + 4 * i, ctx->v[i]);
    if (count) *count = ctx->blockCount * kSm3BlockSize;
    Sm3CtxInit(ctx);
    return 1;
}

void Sm3CtxImportState(Sm3Ctx* ctx, const uint8_t* state, uint32_t count) {
    for (int i = 0; i < 8; ++i)
        ctx->v[i] = LoadBe32(state + 4 * i);
    ctx->blockCount = count / kSm3BlockSize;
    std::memset(ctx->buffer, 0, sizeof ctx->buffer);
    ctx->fill = 0;
}
