#include "crypto/rsa.h"

#include <cstring>

#include "crypto/hash_service.h"
#include "crypto/key_blob.h"
#include "crypto/rsa_key.h"
#include "crypto/wiped_buffer.h"
#include "platform/padding.h"

namespace {

constexpr uint32_t kMaxModulus = 512;

// Every hash with a DigestInfo prefix, for telling a prefix in a recovered
// signature block.
constexpr HashAlgId kPrefixedHashes[] = {
    HASH_ALG_MD5, HASH_ALG_SHA1,     HASH_ALG_SHA256,   HASH_ALG_SHA384,   HASH_ALG_SHA512,
    HASH_ALG_SM3, HASH_ALG_SHA3_224, HASH_ALG_SHA3_256, HASH_ALG_SHA3_384, HASH_ALG_SHA3_512};

// Whether the first n bytes of block are the DigestInfo prefix of a hash
// whose digest has digestLength bytes.
bool IsPrefixForDigestLength(const uint8_t* block, uint32_t n, uint32_t digestLength) {
    for (HashAlgId id : kPrefixedHashes) {
        uint8_t prefix[kDigestInfoPrefixMax];
        const uint8_t length = GetDigestInfoPrefix(id, prefix);
        if (length == n && prefix[length - 1] == digestLength && std::memcmp(prefix, block, n) == 0)
            return true;
    }
    return false;
}

}  // namespace

ResultCode SoftRsaGenerateKey(uint32_t bits, uint8_t* n, uint8_t* e, uint8_t* d, uint8_t* p, uint8_t* q,
                              uint8_t* dp, uint8_t* dq, uint8_t* qinv) {
    if (!n || !e || !d || !p || !q || !dp || !dq || !qinv) return RC_INVALID_ARG;
    if (bits % 8 != 0 || !IsRsaModulusLength(bits / 8)) return RC_INVALID_ARG;
    const uint16_t length = uint16_t(bits / 8);
    const uint32_t half = length / 2u;
    WipedArray<sizeof(RsaKeyBlob)> record;
    auto* blob = reinterpret_cast<RsaKeyBlob*>(record.data);
    RETURN_IF_FAILED(RsaGenerateKeyBlob(length, kRsaPublicExponent, blob));
    std::memcpy(n, blob->n, length);
    std::memcpy(e, blob->e, blob->exponentLength);
    std::memcpy(d, blob->d, length);
    std::memcpy(p, blob->p, half);
    std::memcpy(q, blob->q, half);
    std::memcpy(dp, blob->dp, half);
    std::memcpy(dq, blob->dq, half);
    std::memcpy(qinv, blob->qinv, half);
    return RC_SUCCESS;
}

ResultCode SoftRsaPublicEncrypt(uint32_t modulusLength, const uint8_t* n, const uint8_t* e, uint32_t eLength,
                                const uint8_t* input, uint8_t* output) {
    if (!n || !e || eLength == 0 || !input || !output || !IsRsaModulusLength(modulusLength))
        return RC_INVALID_ARG;
    const uint32_t exponent = BigEndianToUInt32(e, eLength);
    if (exponent == 0) return RC_INVALID_ARG;
    return RsaPublicEncryptNE(uint16_t(modulusLength), n, exponent, input, output);
}

ResultCode SoftRsaPublicEncryptAlt(uint32_t modulusLength, const uint8_t* n, const uint8_t* e,
                                   uint32_t eLength, const uint8_t* input, uint8_t* output) {
    return SoftRsaPublicEncrypt(modulusLength, n, e, eLength, input, output);
}

ResultCode SoftRsaPkcs1Verify(uint32_t modulusLength, const uint8_t* n, const uint8_t* e, uint32_t eLength,
                              const uint8_t* expected, uint32_t expectedLength, const uint8_t* signature,
                              uint32_t signatureLength) {
    if (!n || !e || eLength == 0 || !expected || expectedLength == 0 || !signature || signatureLength == 0 ||
        !IsRsaModulusLength(modulusLength))
        return RC_INVALID_ARG;
    if (signatureLength != modulusLength || expectedLength > modulusLength) return RC_INVALID_ARG;
    const uint32_t exponent = BigEndianToUInt32(e, eLength);
    if (exponent == 0) return RC_INVALID_ARG;
    WipedArray<kMaxModulus> opened;
    RETURN_IF_FAILED(RsaPublicDecryptNE(uint16_t(modulusLength), n, exponent, signature, opened.data));
    WipedArray<2 * kMaxModulus> recovered;
    uint32_t length = 0;
    RETURN_IF_FAILED(
        RemovePadding(opened.data, modulusLength, PAD_BLOCK_TYPE_1, modulusLength, recovered.data, &length));
    if (length < expectedLength) return RC_VERIFY_FAILED;
    // Only the bare value or the DigestInfo of a hash of its length may come
    // first: arbitrary bytes there would let signatures be forged for small
    // exponents.
    const uint32_t before = length - expectedLength;
    if (before != 0 && !IsPrefixForDigestLength(recovered.data, before, expectedLength))
        return RC_VERIFY_FAILED;
    return EqualConstantTime(recovered.data + before, expected, expectedLength) ? RC_SUCCESS
                                                                                : RC_VERIFY_FAILED;
}

ResultCode SoftRsaPrivateDecryptND(uint32_t modulusLength, const uint8_t* n, const uint8_t* d,
                                   const uint8_t* input, uint8_t* output) {
    if (!n || !d || !input || !output || !IsRsaModulusLength(modulusLength)) return RC_INVALID_ARG;
    return RsaPrivateDecryptND(uint16_t(modulusLength), d, n, kRsaPublicExponent, input, output);
}

ResultCode SoftRsaPrivateDecryptCrt(uint32_t modulusLength, const uint8_t* p, const uint8_t* q,
                                    const uint8_t* dp, const uint8_t* dq, const uint8_t* qinv,
                                    const uint8_t* input, uint8_t* output) {
    if (!p || !q || !dp || !dq || !qinv || !input || !output || !IsRsaModulusLength(modulusLength))
        return RC_INVALID_ARG;
    return RsaPrivateDecryptCrt(uint16_t(modulusLength), p, q, dp, dq, qinv, input, output);
}

ResultCode SoftRsaKeyBlobFromPrimes(uint32_t e, const uint8_t* p, const uint8_t* q, uint32_t modulusLength,
                                    KeyBlob* out) {
    if (!p || !q || !out || !IsRsaModulusLength(modulusLength)) return RC_INVALID_ARG;
    std::memset(out, 0, sizeof *out);
    RETURN_IF_FAILED(RsaKeyBlobFromPrimes(uint16_t(modulusLength), p, q, e, &out->rsa));
    out->keyType = KEY_TYPE_RSA;
    out->keySize = modulusLength;
    return RC_SUCCESS;
}

ResultCode EncodePkcs1Signature(uint32_t modulusLength, uint32_t hashId, const uint8_t* message,
                                uint32_t length, uint8_t* block, uint8_t* digest) {
    if (!message || length == 0 || !block || !IsRsaModulusLength(modulusLength)) return RC_INVALID_ARG;
    WipedArray<kMaxModulus> work;
    const uint8_t prefixLength = GetDigestInfoPrefix(hashId, work.data);
    if (prefixLength == 0) return RC_INVALID_ARG;
    const uint32_t digestLength = SoftHashData(hashId, message, length, work.data + prefixLength) & 0xFF;
    if (digestLength == 0) return RC_INVALID_ARG;
    if (digest) std::memcpy(digest, work.data + prefixLength, digestLength);
    uint32_t padded = 0;
    RETURN_IF_FAILED(ApplyPadding(work.data, prefixLength + digestLength, PAD_BLOCK_TYPE_1, modulusLength,
                                  work.data, &padded));
    std::memcpy(block, work.data, modulusLength);
    return RC_SUCCESS;
}
