#include "crypto/rc2_blocks.h"

#include <cstring>

namespace {

constexpr uint32_t kBlock = 8;
constexpr int32_t kMaxKeyBytes = 128;

bool BadBuffers(const RC2_KEY* schedule, const uint8_t* input, uint32_t length, const uint8_t* output) {
    return !schedule || !input || !output || length == 0 || length % kBlock != 0;
}

void LoadWords(const uint8_t* p, unsigned long words[2]) {
    for (int w = 0; w < 2; ++w)
        words[w] = (unsigned long)p[4 * w] | (unsigned long)p[4 * w + 1] << 8 |
                   (unsigned long)p[4 * w + 2] << 16 | (unsigned long)p[4 * w + 3] << 24;
}

void StoreWords(const unsigned long words[2], uint8_t* p) {
    for (int w = 0; w < 2; ++w)
        for (int b = 0; b < 4; ++b)
            p[4 * w + b] = uint8_t(words[w] >> (8 * b));
}

// The block functions take a non-const schedule they only read.
void CryptBlock(const RC2_KEY* schedule, const uint8_t* in, uint8_t* out, bool decrypt) {
    unsigned long words[2];
    LoadWords(in, words);
    RC2_KEY* key = const_cast<RC2_KEY*>(schedule);
    decrypt ? RC2_decrypt(words, key) : RC2_encrypt(words, key);
    StoreWords(words, out);
}

ResultCode Ecb(const RC2_KEY* schedule, const uint8_t* input, uint32_t length, uint8_t* output,
               bool decrypt) {
    if (BadBuffers(schedule, input, length, output)) return RC_INVALID_ARG;
    for (uint32_t at = 0; at < length; at += kBlock)
        CryptBlock(schedule, input + at, output + at, decrypt);
    return RC_SUCCESS;
}

// Each input block is saved before its output is written, so the output may
// be the input's buffer.
ResultCode Cbc(const RC2_KEY* schedule, const uint8_t* input, uint32_t length, const uint8_t* iv,
               uint8_t* output, bool decrypt) {
    if (BadBuffers(schedule, input, length, output)) return RC_INVALID_ARG;
    uint8_t chain[kBlock] = {};
    if (iv) std::memcpy(chain, iv, kBlock);
    for (uint32_t at = 0; at < length; at += kBlock) {
        uint8_t block[kBlock];
        std::memcpy(block, input + at, kBlock);
        if (decrypt) {
            CryptBlock(schedule, block, output + at, true);
            for (uint32_t i = 0; i < kBlock; ++i)
                output[at + i] ^= chain[i];
            std::memcpy(chain, block, kBlock);
        } else {
            for (uint32_t i = 0; i < kBlock; ++i)
                chain[i] ^= block[i];
            CryptBlock(schedule, chain, chain, false);
            std::memcpy(output + at, chain, kBlock);
        }
    }
    return RC_SUCCESS;
}

}  // namespace

ResultCode Rc2ExpandKey(const uint8_t* key, int32_t keyLength, RC2_KEY* schedule) {
    if (!key || keyLength <= 0 || !schedule) return RC_INVALID_ARG;
    if (keyLength > kMaxKeyBytes) keyLength = kMaxKeyBytes;
    RC2_set_key(schedule, keyLength, key, 8 * keyLength);
    return RC_SUCCESS;
}

ResultCode Rc2EncryptEcb(const RC2_KEY* schedule, const uint8_t* input, uint32_t length, uint8_t* output) {
    return Ecb(schedule, input, length, output, false);
}

ResultCode Rc2DecryptEcb(const RC2_KEY* schedule, const uint8_t* input, uint32_t length, uint8_t* output) {
    return Ecb(schedule, input, length, output, true);
}

ResultCode Rc2EncryptCbc(const RC2_KEY* schedule, const uint8_t* input, uint32_t length, const uint8_t* iv,
                         uint8_t* output) {
    return Cbc(schedule, input, length, iv, output, false);
}

ResultCode Rc2DecryptCbc(const RC2_KEY* schedule, const uint8_t* input, uint32_t length, const uint8_t* iv,
                         uint8_t* output) {
    return Cbc(schedule, input, length, iv, output, true);
}
