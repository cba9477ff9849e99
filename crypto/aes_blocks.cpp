/*
 * Encrypts or decrypts whole AES blocks in ECB or CBC mode and computes a CBC-MAC, using libcrypto
 * for the key schedule and the single-block step. Both paths check their arguments first, expand
 * the key into a Schedule that wipes itself, then walk the input 16 bytes at a time. In CBC and
 * the MAC, a chain block carries the result of one step into the next.
 */
#include "crypto/aes_blocks.h"

#include <openssl/aes.h>
#include <openssl/crypto.h>

#include <cstring>

namespace {

constexpr uint32_t kBlock = AES_BLOCK_SIZE;

struct Schedule {
    AES_KEY key;
    Schedule() = default;
    Schedule(const Schedule&) = delete;
    // Runs on every return path, so the expanded key does not stay on the stack. Copying is
    // disabled so that no second copy arises.
    ~Schedule() { OPENSSL_cleanse(&key, sizeof key); }
};

int KeyBitsOf(uint32_t id) {
    switch (id) {
        case 8:
            return 128;
        case 16:
            return 192;
        case 32:
            return 256;
        default:
            // Zero marks an unknown id, which AesCryptBlocks refuses.
            return 0;
    }
}

void Xor16(uint8_t* dst, const uint8_t* a, const uint8_t* b) {
    for (uint32_t i = 0; i < kBlock; ++i)
        dst[i] = a[i] ^ b[i];
}

void MacBlock(uint8_t* chain, const uint8_t* block, const AES_KEY& key) {
    Xor16(chain, chain, block);
    AES_encrypt(chain, chain, &key);
}

}  // namespace

ResultCode AesCryptBlocks(uint32_t id, uint32_t cbc, uint32_t decrypt, const uint8_t* key, const uint8_t* iv,
                          const uint8_t* input, uint32_t length, uint8_t* output, uint32_t* outputLength) {
    const int bits = KeyBitsOf(id);
    // No padding is added here: 32 bytes are two blocks, while 0 or 20 are refused.
    if (!bits || !key || !input || !output || !outputLength || length == 0 || length % kBlock != 0)
        return RC_INVALID_ARG;
    Schedule s;
    const int set = decrypt ? AES_set_decrypt_key(key, bits, &s.key) : AES_set_encrypt_key(key, bits, &s.key);
    if (set != 0) return RC_INVALID_ARG;
    uint8_t chain[kBlock] = {};
    // Without an IV the chain stays all zero.
    if (iv) std::memcpy(chain, iv, kBlock);
    for (uint32_t at = 0; at < length; at += kBlock) {
        const uint8_t* in = input + at;
        uint8_t* out = output + at;
        if (!cbc) {
            decrypt ? AES_decrypt(in, out, &s.key) : AES_encrypt(in, out, &s.key);
        } else if (!decrypt) {
            Xor16(chain, chain, in);
            AES_encrypt(chain, out, &s.key);
            std::memcpy(chain, out, kBlock);
        } else {
            uint8_t saved[kBlock];
            // When output and input are the same buffer, decrypting overwrites the ciphertext that
            // the next block must be XORed with, so it is saved first.
            std::memcpy(saved, in, kBlock);
            AES_decrypt(in, out, &s.key);
            Xor16(out, out, chain);
            std::memcpy(chain, saved, kBlock);
        }
    }
    *outputLength = length;
    return RC_SUCCESS;
}

// The chain is both input and output: it enters as the starting value and leaves as the MAC.
ResultCode AesCbcMac(uint8_t* chain, const uint8_t* message, uint32_t length, const uint8_t* key,
                     uint32_t keyBits, uint32_t padding) {
    if (!chain || !key || (!message && length > 0) || padding > AES_MAC_PAD_NEVER) return RC_INVALID_ARG;
    const uint32_t tail = length % kBlock;
    if (padding == AES_MAC_PAD_NEVER && tail != 0) return RC_AES_MAC_UNALIGNED;
    Schedule s;
    if (AES_set_encrypt_key(key, int(keyBits), &s.key) != 0) return RC_INVALID_ARG;
    const uint32_t whole = length - tail;
    for (uint32_t at = 0; at < whole; at += kBlock)
        MacBlock(chain, message + at, s.key);
    if (padding == AES_MAC_PAD_ALWAYS || tail != 0) {
        uint8_t last[kBlock] = {};
        if (tail) std::memcpy(last, message + whole, tail);
        // A 4-byte tail becomes those bytes, 0x80 and 11 zeros. With AES_MAC_PAD_ALWAYS, an
        // aligned message gets an extra block of 0x80 and 15 zeros.
        last[tail] = 0x80;
        MacBlock(chain, last, s.key);
    }
    return RC_SUCCESS;
}

ResultCode AesCbcMacPadded(uint8_t* chain, const uint8_t* message, uint32_t length, const uint8_t* key,
                           uint32_t keyBits) {
    return AesCbcMac(chain, message, length, key, keyBits, AES_MAC_PAD_ALWAYS);
}
