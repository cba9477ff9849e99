/*
 * Runs DES and triple DES in ECB or CBC over 8-byte blocks held as big-endian 64-bit values. The
 * permutations and S-boxes are turned into lookup tables at compile time, so the rounds need only
 * table reads, shifts and XORs. DesCryptBlocks has SetUp expand the key into one or three
 * schedules, calls Engine::Crypt for each block and does the chaining itself. Decryption uses the
 * same rounds with the round keys stored in reverse order. The schedules last for one call and are
 * wiped at its end; the shared tables are constant.
 */
#include "crypto/des.h"

#include <openssl/crypto.h>

#include <array>
#include <cstring>

namespace {

// The tables of FIPS 46-3, bit 1 being the most significant.
constexpr uint8_t kInitialPermutation[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                             62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                             57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                             61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// The inverse of the initial permutation: entry 1 here is 40, and entry 40 there is 1.
// Engine::Crypt relies on this when it leaves both out between triple-DES steps.
constexpr uint8_t kFinalPermutation[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                           38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                           36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                           34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
constexpr uint8_t kPermutationP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                       2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// The first 28 entries fill C and the last 28 fill D. No entry is a multiple of 8, so the key's
// parity bits are ignored.
constexpr uint8_t kPermutedChoice1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                          10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                          63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                          14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// Entries number the bits of C as 1 to 28 and of D as 29 to 56; the first four S-boxes draw on C
// only.
constexpr uint8_t kPermutedChoice2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                          26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                          51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// clang-format off
constexpr uint8_t kSBoxes[8][64] = {
    {
        14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7,
        0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
        4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0,
        15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13,
    },
    {
        15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10,
        3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
        0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15,
        13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9,
    },
    {
        10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8,
        13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
        13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7,
        1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12,
    },
    {
        7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15,
        13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
        10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4,
        3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14,
    },
    {
        2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9,
        14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
        4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14,
        11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3,
    },
    {
        12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11,
        10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
        9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6,
        4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13,
    },
    {
        4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1,
        13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
        1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2,
        6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12,
    },
    {
        13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7,
        1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
        7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8,
        2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11,
    },
};
// clang-format on

// Bit n (1 = most significant) of a 64-bit value.
constexpr uint64_t Bit64(int n) {
    // n must be 1 to 64: 1 gives the top bit and 64 the lowest, while 0 would shift by the full
    // width, which is undefined.
    return uint64_t{1} << (64 - n);
}

// A 64-bit permutation as eight tables, one per input byte: the output is the
// OR of the entries of the input's bytes.
using ByteTables = std::array<std::array<uint64_t, 256>, 8>;

constexpr ByteTables MakeByteTables(const uint8_t (&table)[64]) {
    ByteTables t{};
    for (int out = 1; out <= 64; ++out) {
        // For the initial permutation, output bit 1 comes from input bit 58: byte 7, mask 0x40.
        // Every entry of table 7 whose index has 0x40 set therefore gets the top output bit.
        const int in = table[out - 1];
        const int byte = (in - 1) / 8;
        const uint8_t mask = uint8_t(0x80 >> ((in - 1) % 8));
        for (int v = 0; v < 256; ++v)
            if (v & mask) t[byte][v] |= Bit64(out);
    }
    return t;
}

constexpr ByteTables kIpTables = MakeByteTables(kInitialPermutation);
constexpr ByteTables kFpTables = MakeByteTables(kFinalPermutation);

// For each S-box, its output for every 6-bit input (bits as E delivers them,
// row from the outer bits) already moved through P.
using SpTables = std::array<std::array<uint32_t, 64>, 8>;

constexpr SpTables MakeSpTables() {
    SpTables sp{};
    for (int box = 0; box < 8; ++box)
        for (int v = 0; v < 64; ++v) {
            // The outer two bits choose the row and the middle four the column. For v = 50
            // (110010) that is row 2, column 9, which in the first S-box holds 12.
            const int row = (v >> 4 & 2) | (v & 1);
            const int col = v >> 1 & 15;
            // Each box owns one nibble, the first box the top one. P moves bits one by one, so
            // XORing the eight finished entries equals applying P to the joined nibbles. The 12
            // above sets bits 1 and 2, which P moves to bits 9 and 17.
            const uint32_t s = uint32_t(kSBoxes[box][row * 16 + col]) << (28 - 4 * box);
            uint32_t p = 0;
            for (int out = 1; out <= 32; ++out)
                if (s & (uint32_t{1} << (32 - kPermutationP[out - 1]))) p |= uint32_t{1} << (32 - out);
            sp[box][v] = p;
        }
    return sp;
}

constexpr SpTables kSp = MakeSpTables();

uint64_t Permute(const ByteTables& t, uint64_t x) {
    uint64_t r = 0;
    for (int i = 0; i < 8; ++i)
        r |= t[i][uint8_t(x >> (56 - 8 * i))];
    return r;
}

// Zero is handled apart because shifting a 32-bit value by 32 is undefined.
inline uint32_t Rotl(uint32_t x, int n) {
    return n ? (x << n) | (x >> (32 - n)) : x;
}

// Sixteen round keys, each as the eight 6-bit groups of the S-boxes.
struct Schedule {
    uint8_t k[16][8];
    Schedule() = default;
    Schedule(const Schedule&) = delete;
    ~Schedule() { OPENSSL_cleanse(k, sizeof k); }
};

void ExpandKey(const uint8_t* key, bool decrypt, Schedule& s) {
    uint64_t keyBits = 0;
    for (int i = 0; i < 8; ++i)
        keyBits = keyBits << 8 | key[i];
    uint32_t c = 0, d = 0;
    for (int i = 0; i < 28; ++i) {
        c = c << 1 | uint32_t((keyBits & Bit64(kPermutedChoice1[i])) != 0);
        d = d << 1 | uint32_t((keyBits & Bit64(kPermutedChoice1[i + 28])) != 0);
    }
    for (int round = 0; round < 16; ++round) {
        for (int n = 0; n < kShifts[round]; ++n) {
            // A rotation within 28 bits: bit 27 wraps to bit 0 and the mask drops what moved past
            // the top.
            c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
            d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
        }
        const uint64_t cd = uint64_t{c} << 28 | d;  // bit 1 of C..D at bit 55
        // For decryption the key of round 0 goes to slot 15 and so on, so Rounds needs no
        // direction flag.
        uint8_t* out = s.k[decrypt ? 15 - round : round];
        for (int box = 0; box < 8; ++box) {
            uint8_t group = 0;
            for (int j = 0; j < 6; ++j) {
                // Bit 1 sits at position 55, hence the shift by 56 - bit: the first entry, 14,
                // reads position 42. The first bit of a group ends up highest, the order in which
                // Rounds lines up the bits of R.
                const int bit = kPermutedChoice2[6 * box + j];
                group = uint8_t(group << 1 | ((cd >> (56 - bit)) & 1));
            }
            out[box] = group;
        }
    }
}

// Sixteen rounds on the permuted halves, with the final swap.
inline void Rounds(uint32_t& left, uint32_t& right, const Schedule& s) {
    uint32_t l = left, r = right;
    for (int round = 0; round < 16; ++round) {
        const uint8_t* k = s.k[round];
        // E takes, for S-box i, the bits 4i .. 4i + 5 of R with bit 0 meaning
        // bit 32: rotating R left by 4i - 1 brings them to the top six.
        const uint32_t f = kSp[0][(Rotl(r, 31) >> 26) ^ k[0]] ^ kSp[1][((Rotl(r, 3) >> 26) ^ k[1])] ^
                           kSp[2][(Rotl(r, 7) >> 26) ^ k[2]] ^ kSp[3][(Rotl(r, 11) >> 26) ^ k[3]] ^
                           kSp[4][(Rotl(r, 15) >> 26) ^ k[4]] ^ kSp[5][(Rotl(r, 19) >> 26) ^ k[5]] ^
                           kSp[6][(Rotl(r, 23) >> 26) ^ k[6]] ^ kSp[7][(Rotl(r, 27) >> 26) ^ k[7]];
        const uint32_t next = l ^ f;
        l = r;
        r = next;
    }
    // The halves leave swapped. This lets the same rounds with reversed keys undo the step, and
    // lets the next triple-DES step take them as they are.
    left = r;
    right = l;
}

// Byte 0 becomes the most significant, matching the tables' bit numbering. Reading byte by byte
// means p needs no alignment.
uint64_t LoadBe64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | p[i];
    return v;
}

void StoreBe64(uint8_t* p, uint64_t v) {
    for (int i = 7; i >= 0; --i, v >>= 8)
        p[i] = uint8_t(v);
}

// One, or for triple DES three, key schedules applied in turn; the final and
// initial permutations between the steps cancel out.
struct Engine {
    Schedule steps[3];
    int count = 1;

    uint64_t Crypt(uint64_t block) const {
        const uint64_t x = Permute(kIpTables, block);
        uint32_t l = uint32_t(x >> 32), r = uint32_t(x);
        for (int i = 0; i < count; ++i)
            Rounds(l, r, steps[i]);
        return Permute(kFpTables, uint64_t{l} << 32 | r);
    }
};

void SetUp(Engine& e, uint32_t id, const uint8_t* key, bool decrypt) {
    if (id == 1) {
        e.count = 1;
        ExpandKey(key, decrypt, e.steps[0]);
        return;
    }
    // Encryption E(K3, D(K2, E(K1, x))); decryption D(K1, E(K2, D(K3, y))).
    const uint8_t* k1 = key;
    const uint8_t* k2 = key + 8;
    // Id 2 has only 16 key bytes, so K1 serves again as K3; key + 16 may be read for id 4 alone.
    const uint8_t* k3 = id == 4 ? key + 16 : key;
    e.count = 3;
    ExpandKey(decrypt ? k3 : k1, decrypt, e.steps[0]);
    // The middle step runs opposite to the outer two. With three equal keys it cancels a neighbour
    // and the result is plain single DES.
    ExpandKey(k2, !decrypt, e.steps[1]);
    ExpandKey(decrypt ? k1 : k3, decrypt, e.steps[2]);
}

}  // namespace

ResultCode DesCryptBlocks(uint32_t id, uint32_t cbc, uint32_t decrypt, const uint8_t* key, const uint8_t* iv,
                          const uint8_t* input, uint32_t length, uint8_t* output, uint32_t* outputLength) {
    // Only the id is checked here; SoftCipherRun checks pointers, output room and whole blocks
    // before it calls.
    if (id != 1 && id != 2 && id != 4) return RC_INVALID_ARG;
    Engine engine;
    SetUp(engine, id, key, decrypt != 0);
    const uint32_t blocks = length / 8;
    const uint64_t start = iv ? LoadBe64(iv) : 0;
    if (!cbc) {
        for (uint32_t i = 0; i < blocks; ++i)
            StoreBe64(output + 8 * i, engine.Crypt(LoadBe64(input + 8 * i)));
    } else if (!decrypt) {
        uint64_t chain = start;
        for (uint32_t i = 0; i < blocks; ++i) {
            // chain keeps the last ciphertext block itself, so nothing is reread from the input
            // and encrypting in place works.
            chain = engine.Crypt(chain ^ LoadBe64(input + 8 * i));
            StoreBe64(output + 8 * i, chain);
        }
    } else {
        // Last block first, so that in-place decryption still finds each
        // previous ciphertext block.
        for (uint32_t i = blocks; i-- > 0;) {
            // For three blocks the order is 2, 1, 0: block 1 is still ciphertext when block 2
            // needs it. Block 0 takes the IV, or zero when none was given.
            const uint64_t previous = i ? LoadBe64(input + 8 * (i - 1)) : start;
            StoreBe64(output + 8 * i, engine.Crypt(LoadBe64(input + 8 * i)) ^ previous);
        }
    }
    *outputLength = length;
    return RC_SUCCESS;
}
