#pragma once
// SM3 (GB/T 32905): 512-bit blocks, 256-bit digest. The context is a plain
// record that callers embed or keep on the stack; nothing is allocated and
// none of these functions can fail (the caller passes valid pointers).

#include <cstddef>
#include <cstdint>

struct Sm3Ctx {
    uint32_t v[8];        // chaining words V0..V7
    uint32_t blockCount;  // whole 64-byte blocks compressed
    uint8_t buffer[64];   // the unfinished block
    uint32_t fill;        // bytes held in buffer, 0..63
};
static_assert(sizeof(Sm3Ctx) == 104, "Sm3Ctx is embedded in records of fixed size");
static_assert(offsetof(Sm3Ctx, blockCount) == 32 && offsetof(Sm3Ctx, buffer) == 36 &&
              offsetof(Sm3Ctx, fill) == 100);

constexpr uint32_t kSm3DigestSize = 32;
constexpr uint32_t kSm3BlockSize = 64;
constexpr uint32_t kSm3StateSize = 32;

// Zeroes the record and loads the standard's initial value. Returns 1.
int Sm3CtxInit(Sm3Ctx* ctx);
// Feeds bytes; length 0 does nothing. Returns 1.
int Sm3CtxUpdate(Sm3Ctx* ctx, const uint8_t* data, uint32_t length);
// Pads, compresses and writes the 32-byte digest. The context is left
// finished (its buffer wiped), not re-initialised. The length field is exact
// for messages of up to 2^38 bytes (the block count is 32 bits). Returns 1.
int Sm3CtxFinal(Sm3Ctx* ctx, uint8_t* digest);
// Writes V0..V7 big-endian (32 bytes) and, when count is given, the bytes of
// whole blocks (block count x 64); then re-initialises the context. Bytes of
// an unfinished block are not part of the state. Returns 1.
int Sm3CtxExportState(Sm3Ctx* ctx, uint8_t* state, uint32_t* count);
// Loads V0..V7 from 32 big-endian bytes and sets the block count to
// count / 64 (a remainder is dropped); the block buffer is emptied.
void Sm3CtxImportState(Sm3Ctx* ctx, const uint8_t* state, uint32_t count);
// The compression function over blockCount consecutive 64-byte blocks. It
// updates V0..V7 only; the block count is the caller's.
void Sm3Compress(Sm3Ctx* ctx, const uint8_t* blocks, uint32_t blockCount);
void Sm3CompressBlock(Sm3Ctx* ctx, const uint8_t* block);
// 32-bit left rotation by n mod 32.
constexpr uint32_t Sm3RotateLeft(uint32_t x, uint32_t n) {
    n &= 31;
    return n ? (x << n) | (x >> (32 - n)) : x;
}
// The 64-bit message length in bits that the padding writes for a context
// holding blockCount whole blocks and fill further bytes.
constexpr uint64_t Sm3MessageBits(uint32_t blockCount, uint32_t fill) {
    return ((uint64_t{blockCount} << 6) + fill) << 3;
}
