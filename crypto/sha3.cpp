#include "crypto/sha3.h"

#include <cstddef>
#include <cstring>

// The dependency's Keccak-f[1600] sponge steps. They are not in its public
// headers; their interface is that of its own SHA-3 code.
extern "C" size_t SHA3_absorb(uint64_t A[5][5], const unsigned char* inp, size_t len, size_t r);
extern "C" void SHA3_squeeze(uint64_t A[5][5], unsigned char* out, size_t len, size_t r);

namespace {

using LaneArray = uint64_t[5][5];

LaneArray& AsLanes(uint64_t* lanes) {
    return *reinterpret_cast<LaneArray*>(lanes);
}

// Gathers the even bits of x into the low 32 bits.
uint32_t EvenBits(uint64_t x) {
    x &= 0x5555555555555555ull;
    x = (x | x >> 1) & 0x3333333333333333ull;
    x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | x >> 4) & 0x00FF00FF00FF00FFull;
    x = (x | x >> 8) & 0x0000FFFF0000FFFFull;
    return uint32_t(x | x >> 16);
}

// Spreads the 32 bits of x over the even bit positions.
uint64_t SpreadBits(uint32_t v) {
    uint64_t x = v;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    x = (x | x << 8) & 0x00FF00FF00FF00FFull;
    x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | x << 2) & 0x3333333333333333ull;
    x = (x | x << 1) & 0x5555555555555555ull;
    return x;
}

// On 32-bit builds the dependency keeps each lane bit-interleaved (even bits
// in the low word, odd bits in the high word), on others as a plain value.
// Which one is found out once from the permutation of the zero state, whose
// first lane is published (F1258F7940E1DDE7).
bool LanesInterleaved() {
    static const bool interleaved = [] {
        uint64_t lanes[25] = {};
        const uint8_t zeros[8] = {};
        SHA3_absorb(AsLanes(lanes), zeros, sizeof zeros, sizeof zeros);
        return lanes[0] != 0xF1258F7940E1DDE7ull;
    }();
    return interleaved;
}

uint64_t LaneToStandard(uint64_t lane) {
    if (!LanesInterleaved()) return lane;
    const uint64_t even = SpreadBits(uint32_t(lane));
    const uint64_t odd = SpreadBits(uint32_t(lane >> 32));
    return even | odd << 1;
}

uint64_t LaneFromStandard(uint64_t lane) {
    if (!LanesInterleaved()) return lane;
    return uint64_t{EvenBits(lane)} | uint64_t{EvenBits(lane >> 1)} << 32;
}

void AddBits(Sha3Ctx* ctx, uint32_t length) {
    const uint64_t add = uint64_t{length} << 3;
    ctx->bitCountLow += add;
    if (ctx->bitCountLow < add) ++ctx->bitCountHigh;
}

}  // namespace

void Sha3Init(Sha3Ctx* ctx, uint32_t digestSize, uint8_t padByte) {
    std::memset(ctx, 0, sizeof *ctx);
    ctx->blockSize = GetSha3RateBytes(digestSize);
    ctx->digestSize = digestSize;
    ctx->padByte = padByte;
}

void Sha3Update(Sha3Ctx* ctx, const uint8_t* data, uint32_t length) {
    if (length == 0) return;
    AddBits(ctx, length);
    const uint32_t r = ctx->blockSize;
    if (ctx->fill > 0) {
        const uint32_t room = r - ctx->fill;
        if (length < room) {
            std::memcpy(ctx->buffer + ctx->fill, data, length);
            ctx->fill += length;
            return;
        }
        std::memcpy(ctx->buffer + ctx->fill, data, room);
        SHA3_absorb(AsLanes(ctx->lanes), ctx->buffer, r, r);
        ctx->fill = 0;
        data += room;
        length -= room;
    }
    if (length >= r) {
        const size_t rest = SHA3_absorb(AsLanes(ctx->lanes), data, length, r);
        data += length - rest;
        length = uint32_t(rest);
    }
    std::memcpy(ctx->buffer, data, length);
    ctx->fill = length;
}

void Sha3Final(Sha3Ctx* ctx, uint8_t* digest) {
    const uint32_t r = ctx->blockSize;
    std::memset(ctx->buffer + ctx->fill, 0, r - ctx->fill);
    ctx->buffer[ctx->fill] = ctx->padByte;
    ctx->buffer[r - 1] |= 0x80;
    SHA3_absorb(AsLanes(ctx->lanes), ctx->buffer, r, r);
    SHA3_squeeze(AsLanes(ctx->lanes), digest, ctx->digestSize, r);
    ctx->fill = 0;
}

void Sha3ExportState(const Sha3Ctx* ctx, uint8_t* state) {
    for (int i = 0; i < 25; ++i) {
        const uint64_t lane = LaneToStandard(ctx->lanes[i]);
        for (int b = 0; b < 8; ++b)
            state[8 * i + b] = uint8_t(lane >> (8 * b));
    }
}

void Sha3ImportState(Sha3Ctx* ctx, const uint8_t* state, uint32_t count) {
    std::memset(ctx->buffer, 0, sizeof ctx->buffer);
    ctx->fill = 0;
    ctx->bitCountLow = uint64_t{count} << 3;
    ctx->bitCountHigh = 0;
    for (int i = 0; i < 25; ++i) {
        uint64_t lane = 0;
        for (int b = 0; b < 8; ++b)
            lane |= uint64_t{state[8 * i + b]} << (8 * b);
        ctx->lanes[i] = LaneFromStandard(lane);
    }
}
