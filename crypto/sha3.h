#pragma once
// The library's SHA-3 and Keccak context over the dependency's Keccak-f[1600]
// absorb and squeeze steps. SHA-3 pads with the domain byte 0x06, Keccak with
// 0x01; the block size is the rate, 200 - 2 x digest size.

#include <cstdint>

constexpr uint8_t kSha3PadByte = 0x06;
constexpr uint8_t kKeccakPadByte = 0x01;
constexpr uint32_t kSha3StateSize = 200;

struct Sha3Ctx {
    // The Keccak-f[1600] state, lane x + 5y at index x + 5y, in the form the
    // absorb step works on; Sha3ExportState gives its standard byte string.
    uint64_t lanes[25];
    uint64_t bitCountLow;  // bits fed, a 128-bit count used by the export only
    uint64_t bitCountHigh;
    uint32_t blockSize;
    uint32_t digestSize;
    uint32_t fill;
    uint8_t buffer[168];
    uint8_t padByte;
};

constexpr uint32_t GetSha3RateBytes(uint32_t digestSize) {
    return digestSize < 100 ? 200 - 2 * digestSize : 0;
}

void Sha3Init(Sha3Ctx* ctx, uint32_t digestSize, uint8_t padByte);
void Sha3Update(Sha3Ctx* ctx, const uint8_t* data, uint32_t length);
// Writes digestSize bytes.
void Sha3Final(Sha3Ctx* ctx, uint8_t* digest);
// The FIPS 202 state string: the 25 lanes in index order, 8 bytes each,
// little-endian.
void Sha3ExportState(const Sha3Ctx* ctx, uint8_t* state);
// Loads the lanes from a state string, empties the buffer and sets the bits
// fed to 8 x count.
void Sha3ImportState(Sha3Ctx* ctx, const uint8_t* state, uint32_t count);
