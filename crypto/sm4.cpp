/*
 * SM4 encryption and decryption of whole 16-byte blocks, either each on its own (ECB) or chained
 * (CBC). A call expands the key into 32 round keys, runs CryptBlock on each block, and wipes the
 * round keys on return. Decryption uses the same block function with the round keys in reverse
 * order. The round function works from lookup tables built at compile time from the S-box, while
 * the key schedule uses the S-box directly.
 */
#include "crypto/sm4.h"

#include <openssl/crypto.h>

#include <array>
#include <cstring>

namespace {

// The S-box of GB/T 32907.
// clang-format off
constexpr uint8_t kSBox[256] = {
    0xd6, 0x90, 0xe9, 0xfe, 0xcc, 0xe1, 0x3d, 0xb7, 0x16, 0xb6, 0x14, 0xc2, 0x28, 0xfb, 0x2c, 0x05,
    0x2b, 0x67, 0x9a, 0x76, 0x2a, 0xbe, 0x04, 0xc3, 0xaa, 0x44, 0x13, 0x26, 0x49, 0x86, 0x06, 0x99,
    0x9c, 0x42, 0x50, 0xf4, 0x91, 0xef, 0x98, 0x7a, 0x33, 0x54, 0x0b, 0x43, 0xed, 0xcf, 0xac, 0x62,
    0xe4, 0xb3, 0x1c, 0xa9, 0xc9, 0x08, 0xe8, 0x95, 0x80, 0xdf, 0x94, 0xfa, 0x75, 0x8f, 0x3f, 0xa6,
    0x47, 0x07, 0xa7, 0xfc, 0xf3, 0x73, 0x17, 0xba, 0x83, 0x59, 0x3c, 0x19, 0xe6, 0x85, 0x4f, 0xa8,
    0x68, 0x6b, 0x81, 0xb2, 0x71, 0x64, 0xda, 0x8b, 0xf8, 0xeb, 0x0f, 0x4b, 0x70, 0x56, 0x9d, 0x35,
    0x1e, 0x24, 0x0e, 0x5e, 0x63, 0x58, 0xd1, 0xa2, 0x25, 0x22, 0x7c, 0x3b, 0x01, 0x21, 0x78, 0x87,
    0xd4, 0x00, 0x46, 0x57, 0x9f, 0xd3, 0x27, 0x52, 0x4c, 0x36, 0x02, 0xe7, 0xa0, 0xc4, 0xc8, 0x9e,
    0xea, 0xbf, 0x8a, 0xd2, 0x40, 0xc7, 0x38, 0xb5, 0xa3, 0xf7, 0xf2, 0xce, 0xf9, 0x61, 0x15, 0xa1,
    0xe0, 0xae, 0x5d, 0xa4, 0x9b, 0x34, 0x1a, 0x55, 0xad, 0x93, 0x32, 0x30, 0xf5, 0x8c, 0xb1, 0xe3,
    0x1d, 0xf6, 0xe2, 0x2e, 0x82, 0x66, 0xca, 0x60, 0xc0, 0x29, 0x23, 0xab, 0x0d, 0x53, 0x4e, 0x6f,
    0xd5, 0xdb, 0x37, 0x45, 0xde, 0xfd, 0x8e, 0x2f, 0x03, 0xff, 0x6a, 0x72, 0x6d, 0x6c, 0x5b, 0x51,
    0x8d, 0x1b, 0xaf, 0x92, 0xbb, 0xdd, 0xbc, 0x7f, 0x11, 0xd9, 0x5c, 0x41, 0x1f, 0x10, 0x5a, 0xd8,
    0x0a, 0xc1, 0x31, 0x88, 0xa5, 0xcd, 0x7b, 0xbd, 0x2d, 0x74, 0xd0, 0x12, 0xb8, 0xe5, 0xb4, 0xb0,
    0x89, 0x69, 0x97, 0x4a, 0x0c, 0x96, 0x77, 0x7e, 0x65, 0xb9, 0xf1, 0x09, 0xc5, 0x6e, 0xc6, 0x84,
    0x18, 0xf0, 0x7d, 0xec, 0x3a, 0xdc, 0x4d, 0x20, 0x79, 0xee, 0x5f, 0x3e, 0xd7, 0xcb, 0x39, 0x48,
};
// clang-format on

constexpr uint32_t kFk[4] = {0xA3B1BAC6, 0x56AA3350, 0x677D9197, 0xB27022DC};

constexpr uint32_t Rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// CKi: the bytes (4i + j) x 7 mod 256.
constexpr std::array<uint32_t, 32> kCk = [] {
    std::array<uint32_t, 32> ck{};
    // The first word takes bytes 0, 7, 14, 21 and becomes 0x00070E15; the second takes 28, 35, 42,
    // 49 and becomes 0x1C232A31.
    for (uint32_t i = 0; i < 32; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            ck[i] = ck[i] << 8 | (((4 * i + j) * 7) & 0xFF);
    return ck;
}();

// T = L(tau(x)) as four byte tables: L is linear, so each input byte's
// S-box output goes through L on its own and the four results are XORed.
using TTables = std::array<std::array<uint32_t, 256>, 4>;
constexpr TTables kT = [] {
    TTables t{};
    for (int b = 0; b < 256; ++b) {
        const uint32_t s = kSBox[b];
        for (int pos = 0; pos < 4; ++pos) {
            // Position 0 is the most significant byte, so an S-box output of 0xAB at position 1
            // enters as 0x00AB0000. T must pick its tables in the same order.
            const uint32_t x = s << (24 - 8 * pos);
            t[pos][b] = x ^ Rotl(x, 2) ^ Rotl(x, 10) ^ Rotl(x, 18) ^ Rotl(x, 24);
        }
    }
    return t;
}();

inline uint32_t T(uint32_t x) {
    return kT[0][x >> 24] ^ kT[1][(x >> 16) & 0xFF] ^ kT[2][(x >> 8) & 0xFF] ^ kT[3][x & 0xFF];
}

// The key schedule's T': the S-box, then L'(B) = B ^ (B <<< 13) ^ (B <<< 23).
uint32_t KeyT(uint32_t x) {
    const uint32_t b = uint32_t{kSBox[x >> 24]} << 24 | uint32_t{kSBox[(x >> 16) & 0xFF]} << 16 |
                       uint32_t{kSBox[(x >> 8) & 0xFF]} << 8 | kSBox[x & 0xFF];
    return b ^ Rotl(b, 13) ^ Rotl(b, 23);
}

uint32_t LoadBe32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void StoreBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Holds the round keys for one call and erases them when it goes out of scope, on whichever path
// that happens. Copying is disabled, so the keys stay in a single place.
struct RoundKeys {
    uint32_t rk[32];
    RoundKeys() = default;
    RoundKeys(const RoundKeys&) = delete;
    ~RoundKeys() { OPENSSL_cleanse(rk, sizeof rk); }
};

// Derives the 32 round keys from the 16-byte key. For decryption the first one goes to slot 31 and
// the last to slot 0, so CryptBlock needs no mode of its own.
void ExpandKey(const uint8_t* key, bool decrypt, RoundKeys& keys) {
    uint32_t k[4];
    for (int i = 0; i < 4; ++i)
        k[i] = LoadBe32(key + 4 * i) ^ kFk[i];
    for (int i = 0; i < 32; ++i) {
        // k is a sliding window over the last four words; each new word is a round key and also
        // feeds the following ones.
        const uint32_t next = k[0] ^ KeyT(k[1] ^ k[2] ^ k[3] ^ kCk[i]);
        k[0] = k[1];
        k[1] = k[2];
        k[2] = k[3];
        k[3] = next;
        keys.rk[decrypt ? 31 - i : i] = next;
    }
    // The window ends with the last four round keys, from which the schedule can be run backwards
    // to the key itself.
    OPENSSL_cleanse(k, sizeof k);
}

// Sixteen bytes in, sixteen out; in and out may be the same.
void CryptBlock(const RoundKeys& keys, const uint8_t* in, uint8_t* out) {
    // All four words are loaded before anything is stored, which is what makes in-place use work.
    uint32_t x0 = LoadBe32(in), x1 = LoadBe32(in + 4), x2 = LoadBe32(in + 8), x3 = LoadBe32(in + 12);
    const uint32_t* rk = keys.rk;
    for (int i = 0; i < 32; i += 4) {
        // Four rounds per pass, each overwriting the oldest word, so no words are shifted. The
        // lines must keep their order, as each one uses the results of those before it.
        x0 ^= T(x1 ^ x2 ^ x3 ^ rk[i]);
        x1 ^= T(x2 ^ x3 ^ x0 ^ rk[i + 1]);
        x2 ^= T(x3 ^ x0 ^ x1 ^ rk[i + 2]);
        x3 ^= T(x0 ^ x1 ^ x2 ^ rk[i + 3]);
    }
    // The words are written in reverse order. This final swap, along with reversed round keys,
    // lets the same rounds undo an encryption.
    StoreBe32(out, x3);
    StoreBe32(out + 4, x2);
    StoreBe32(out + 8, x1);
    StoreBe32(out + 12, x0);
}

// dst may be the same buffer as a or b, since each byte is read before its place is written.
void Xor16(uint8_t* dst, const uint8_t* a, const uint8_t* b) {
    for (int i = 0; i < 16; ++i)
        dst[i] = a[i] ^ b[i];
}

}  // namespace

// Input must be a non-empty multiple of 16 bytes; no padding is added or removed. Output needs
// room for length bytes and should be either the input buffer itself or separate from it. The iv
// is not updated, so a caller who continues a CBC message passes the last ciphertext block as the
// next iv, saving it first when decrypting in place.
ResultCode Sm4CryptBlocks(uint32_t cbc, uint32_t decrypt, const uint8_t* key, const uint8_t* iv,
                          const uint8_t* input, uint32_t length, uint8_t* output, uint32_t* outputLength) {
    if (!key || !input || !output || !outputLength || length == 0 || length % 16 != 0) return RC_INVALID_ARG;
    RoundKeys keys;
    ExpandKey(key, decrypt != 0, keys);
    const uint32_t blocks = length / 16;
    uint8_t zero[16] = {};
    // A null iv stands for sixteen zero bytes; without chaining the value is not used.
    const uint8_t* start = iv ? iv : zero;
    if (!cbc) {
        for (uint32_t i = 0; i < blocks; ++i)
            CryptBlock(keys, input + 16 * i, output + 16 * i);
    } else if (!decrypt) {
        const uint8_t* chain = start;
        for (uint32_t i = 0; i < blocks; ++i) {
            uint8_t* out = output + 16 * i;
            // The plaintext block is read before its place in the output is overwritten, and chain
            // points at the ciphertext block just written, so forward order works in place.
            Xor16(out, input + 16 * i, chain);
            CryptBlock(keys, out, out);
            chain = out;
        }
    } else {
        // Last block first, so that in-place decryption still finds each
        // previous ciphertext block.
        for (uint32_t i = blocks; i-- > 0;) {
            uint8_t* out = output + 16 * i;
            CryptBlock(keys, input + 16 * i, out);
            // With three blocks, block 2 is XORed with input block 1, block 1 with input block 0,
            // and block 0 with the iv.
            Xor16(out, out, i ? input + 16 * (i - 1) : start);
        }
    }
    *outputLength = length;
    return RC_SUCCESS;
}
