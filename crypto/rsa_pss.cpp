// EMSA-PSS with MGF1 (RFC 8017).
#include <openssl/crypto.h>

#include <cstring>

#include "crypto/big_num.h"
#include "crypto/hash_service.h"
#include "crypto/libcrypto_adapter.h"
#include "crypto/rsa.h"
#include "crypto/rsa_key.h"
#include "crypto/wiped_buffer.h"
#include "platform/random_bytes.h"

namespace {

constexpr uint32_t kMaxModulus = 512;
constexpr uint32_t kPssMode = 1;
constexpr int32_t kSaltIsDigestLength = -1;
constexpr int32_t kSaltIsLargest = -2;

// The encoding's frame for a modulus: where it starts in EM, its length, and
// the bits of its first byte that may be set.
struct Frame {
    uint32_t offset;
    uint32_t emLength;
    uint32_t topBits;  // t = (modBits - 1) mod 8; 0 means all eight are free
    uint32_t digestLength;
    uint32_t saltLength;
};

ResultCode CheckArguments(const uint8_t* n, uint32_t modulusLength, uint32_t mode, int32_t saltLength,
                          const uint8_t* message, uint32_t length, const void* em) {
    if (!n || !IsRsaModulusLength(modulusLength) || !message || length == 0 || !em ||
        saltLength < kSaltIsLargest || mode != kPssMode)
        return RC_INVALID_ARG;
    return RC_SUCCESS;
}

ResultCode MakeFrame(const uint8_t* n, uint32_t modulusLength, uint32_t hashId, int32_t saltLength,
                     Frame& f) {
    RETURN_IF_FAILED(SoftHashGetSizesById(hashId, nullptr, nullptr, &f.digestLength));
    UniqueBignum modulus(BigNumFromBytes(n, modulusLength));
    const uint32_t modBits = BigNumBitCount(modulus.get());
    if (modBits < 2) return RC_INVALID_ARG;
    f.topBits = (modBits - 1) % 8;
    f.offset = f.topBits == 0 ? 1 : 0;
    f.emLength = modulusLength - f.offset;
    const int64_t h = f.digestLength;
    int64_t s = saltLength;
    if (saltLength == kSaltIsDigestLength) s = h;
    if (saltLength == kSaltIsLargest) s = int64_t(f.emLength) - h - 2;
    // A salt that does not fit, the largest one too when the digest alone
    // leaves no room, is refused.
    if (s < 0 || int64_t(f.emLength) < h + s + 2) return RC_INVALID_ARG;
    f.saltLength = uint32_t(s);
    return RC_SUCCESS;
}

// H = Hash(8 zero bytes || mHash || salt).
ResultCode HashWithSalt(uint32_t hashId, const uint8_t* message, uint32_t length, const uint8_t* salt,
                        uint32_t saltLength, uint32_t digestLength, uint8_t* out) {
    uint8_t mHash[kHashMaxDigestSize];
    if ((SoftHashData(hashId, message, length, mHash) & 0xFF) != digestLength) return RC_INVALID_ARG;
    const uint8_t zeros[8] = {};
    HashCtx* ctx = nullptr;
    RETURN_IF_FAILED(SoftHashCreate(&ctx, nullptr, hashId));
    ResultCode rc = SoftHashUpdate(ctx, zeros, sizeof zeros);
    if (rc == RC_SUCCESS) rc = SoftHashUpdate(ctx, mHash, digestLength);
    if (rc == RC_SUCCESS && saltLength) rc = SoftHashUpdate(ctx, salt, saltLength);
    if (rc == RC_SUCCESS) rc = SoftHashFinal(ctx, out);
    SoftHashFree(ctx);
    return rc;
}

uint8_t TopMask(uint32_t topBits) {
    return topBits ? uint8_t((1u << topBits) - 1) : 0xFF;
}

}  // namespace

ResultCode GenerateMgf1Mask(uint32_t hashId, const uint8_t* seed, uint32_t seedLength, uint8_t* mask,
                            uint32_t maskLength) {
    uint32_t digestLength = 0;
    RETURN_IF_FAILED(SoftHashGetSizesById(hashId, nullptr, nullptr, &digestLength));
    if (digestLength == 0) return RC_INVALID_ARG;
    uint8_t block[256];
    for (uint32_t counter = 0, written = 0; written < maskLength; ++counter) {
        const uint8_t c[4] = {uint8_t(counter >> 24), uint8_t(counter >> 16), uint8_t(counter >> 8),
                              uint8_t(counter)};
        HashCtx* ctx = nullptr;
        RETURN_IF_FAILED(SoftHashCreate(&ctx, nullptr, hashId));
        ResultCode rc = SoftHashUpdate(ctx, seed, seedLength);
        if (rc == RC_SUCCESS) rc = SoftHashUpdate(ctx, c, sizeof c);
        if (rc == RC_SUCCESS) rc = SoftHashFinal(ctx, block);
        SoftHashFree(ctx);
        RETURN_IF_FAILED(rc);
        const uint32_t n = maskLength - written < digestLength ? maskLength - written : digestLength;
        std::memcpy(mask + written, block, n);
        written += n;
    }
    OPENSSL_cleanse(block, sizeof block);
    return RC_SUCCESS;
}

ResultCode SoftRsaPssEncode(const uint8_t* n, uint32_t modulusLength, uint32_t hashId, uint32_t mode,
                            int32_t saltLength, const uint8_t* message, uint32_t length, uint8_t* em) {
    RETURN_IF_FAILED(CheckArguments(n, modulusLength, mode, saltLength, message, length, em));
    std::memset(em, 0, modulusLength);
    Frame f;
    RETURN_IF_FAILED(MakeFrame(n, modulusLength, hashId, saltLength, f));
    WipedArray<kMaxModulus> salt;
    if (f.saltLength) RETURN_IF_FAILED(FillRandomBytes(salt.data, f.saltLength));
    uint8_t h[kHashMaxDigestSize];
    RETURN_IF_FAILED(HashWithSalt(hashId, message, length, salt.data, f.saltLength, f.digestLength, h));

    uint8_t* enc = em + f.offset;
    const uint32_t dbLength = f.emLength - f.digestLength - 1;
    RETURN_IF_FAILED(GenerateMgf1Mask(hashId, h, f.digestLength, enc, dbLength));
    // maskedDB = mask XOR (PS || 0x01 || salt)
    const uint32_t one = f.emLength - f.digestLength - f.saltLength - 2;
    enc[one] ^= 0x01;
    for (uint32_t i = 0; i < f.saltLength; ++i)
        enc[one + 1 + i] ^= salt.data[i];
    enc[0] &= TopMask(f.topBits);
    std::memcpy(enc + dbLength, h, f.digestLength);
    enc[f.emLength - 1] = 0xBC;
    return RC_SUCCESS;
}

ResultCode SoftRsaPssVerify(const uint8_t* n, uint32_t modulusLength, uint32_t hashId, uint32_t mode,
                            int32_t saltLength, const uint8_t* message, uint32_t length, const uint8_t* em) {
    RETURN_IF_FAILED(CheckArguments(n, modulusLength, mode, saltLength, message, length, em));
    uint32_t digestLength = 0;
    RETURN_IF_FAILED(SoftHashGetSizesById(hashId, nullptr, nullptr, &digestLength));
    UniqueBignum modulus(BigNumFromBytes(n, modulusLength));
    const uint32_t modBits = BigNumBitCount(modulus.get());
    if (modBits < 2) return RC_INVALID_ARG;
    const uint32_t topBits = (modBits - 1) % 8;
    if ((em[0] & ~TopMask(topBits)) != 0 || em[modulusLength - 1] != 0xBC) return RC_VERIFY_FAILED;
    Frame f;
    RETURN_IF_FAILED(MakeFrame(n, modulusLength, hashId, saltLength, f));

    const uint8_t* enc = em + f.offset;
    const uint32_t dbLength = f.emLength - f.digestLength - 1;
    const uint8_t* h = enc + dbLength;
    WipedArray<kMaxModulus> db;
    RETURN_IF_FAILED(GenerateMgf1Mask(hashId, h, f.digestLength, db.data, dbLength));
    for (uint32_t i = 0; i < dbLength; ++i)
        db.data[i] ^= enc[i];
    db.data[0] &= TopMask(f.topBits);
    // PS must be zeros up to the 0x01 that leaves exactly saltLength bytes.
    const uint32_t one = f.emLength - f.digestLength - f.saltLength - 2;
    for (uint32_t i = 0; i < one; ++i)
        if (db.data[i] != 0) return RC_VERIFY_FAILED;
    if (db.data[one] != 0x01) return RC_VERIFY_FAILED;
    uint8_t expected[kHashMaxDigestSize];
    RETURN_IF_FAILED(
        HashWithSalt(hashId, message, length, db.data + one + 1, f.saltLength, f.digestLength, expected));
    return EqualConstantTime(expected, h, f.digestLength) ? RC_SUCCESS : RC_VERIFY_FAILED;
}
