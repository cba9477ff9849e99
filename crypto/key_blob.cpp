/*
 * Runs key operations on a KeyBlob by sorting its key type into RSA, SM2 or other curves and
 * handing the blob's slots to the matching primitive. Message functions hash or encode first and
 * then mostly pass through the digest functions, while the other curves give the whole message to
 * the EC context. RSA signing and verification rest on raw modulus-size operations, with the
 * PKCS#1 block built or checked around them. Helpers answer size queries before the primitive
 * runs, and no state is kept between calls.
 */
#include "crypto/key_blob.h"

#include <cstring>
#include <optional>

#include "crypto/ec_api.h"
#include "crypto/ec_key_ctx.h"
#include "crypto/hash_service.h"
#include "crypto/rsa_key.h"
#include "crypto/sm2.h"
#include "crypto/sm2_api.h"
#include "crypto/wiped_buffer.h"
#include "platform/padding.h"

namespace {

// Room for one RSA block; the largest modulus a blob may have is 512 bytes.
constexpr uint32_t kWorkBuffer = 1024;
// An x || y pair at the full slot width, 2 x 256 = 512 bytes, so a point of any curve that fits
// the blob's slots fits here.
constexpr uint32_t kMaxEcPoint = 2 * sizeof(EcKeyMaterial::x);

enum class KeyKind { Rsa, Sm2, Ec, Other };

// Reads the blob without a null check, so callers test the pointer first. The EC answer only means
// the flag bit is set; whether the code names a real curve is found out when BlobCurve creates its
// context. An empty blob (type 0) falls to Other.
KeyKind KindOf(const KeyBlob* blob) {
    if (blob->keyType == KEY_TYPE_RSA) return KeyKind::Rsa;
    if (blob->keyType == KEY_TYPE_SM2) return KeyKind::Sm2;
    if (blob->keyType & KEY_TYPE_EC_FLAG) return KeyKind::Ec;
    return KeyKind::Other;
}

// An EC context for the blob's curve, freed when the scope ends; null when
// the code names no curve.
struct BlobCurve {
    EcKeyCtx* ctx;
    explicit BlobCurve(const KeyBlob* blob) : ctx(EcCtxCreate(blob->keyType)) {}
    // The destructor frees ctx, so a copy would free the same context twice.
    BlobCurve(const BlobCurve&) = delete;
    BlobCurve& operator=(const BlobCurve&) = delete;
    ~BlobCurve() { EcCtxFree(&ctx); }
    // Test ctx for null before calling this, as each user in this file does.
    uint32_t ByteLength() const { return GetEcCtxByteLength(ctx); }
};

// The checks of the size protocol before an output of needed bytes is
// written: nothing when the output takes it, else the result to return. A
// given output without a length is written unchecked, as callers of the
// signing functions rely on.
std::optional<ResultCode> SizeCheck(const uint8_t* out, uint32_t* length, uint32_t needed) {
    // This branch writes through length, so callers must have ruled out both pointers being null.
    if (!out) {
        *length = needed;
        // The optional holds a value even though the code is success: callers test for presence,
        // not for the code, and so stop here without running the operation.
        return RC_SUCCESS;
    }
    if (length && *length < needed) {
        *length = needed;
        return RC_BUFFER_TOO_SMALL;
    }
    return std::nullopt;
}

// The counterpart of SizeCheck for callers that may give an output without a length.
void SetLength(uint32_t* length, uint32_t n) {
    if (length) *length = n;
}

// The blob's own sizes must describe its slots before they are read.
bool IsValidRsa(const KeyBlob* blob) {
    // The modulus check bounds every later use of keySize, including its narrowing to uint16_t and
    // the 1024-byte work buffers. The exponent check keeps reads of e inside its slot.
    return IsRsaModulusLength(blob->keySize) && blob->rsa.exponentLength <= sizeof blob->rsa.e;
}

bool IsValidSm2(const KeyBlob* blob) {
    return blob->keySize == kSm2Size;
}

// The blob keeps x and y in slots 256 bytes apart, while the EC functions take them back to back.
// For a 32-byte curve this yields 64 bytes, y starting at offset 32.
void JoinBlobPoint(const KeyBlob* blob, uint32_t byteLength, uint8_t* xy) {
    JoinPointXY(blob->ec.x, blob->ec.y, byteLength, xy);
}

// A raw RSA operation on an input of the key size, under the size protocol.
template <typename Op>
ResultCode RunRsaRaw(const KeyBlob* blob, const uint8_t* input, uint32_t inputLength, uint8_t* output,
                     uint32_t* outputLength, Op op) {
    // Raw RSA has no padding step, so the input must be exactly one modulus long: 256 bytes for a
    // 2048-bit key.
    if (!IsValidRsa(blob) || inputLength != blob->keySize || !input) return RC_INVALID_ARG;
    if (auto rc = SizeCheck(output, outputLength, blob->keySize)) return *rc;
    // op runs only once the blob, input and output size have passed, so the lambdas hold no checks
    // of their own. The length is stored only if op succeeds.
    RETURN_IF_FAILED(op());
    *outputLength = blob->keySize;
    return RC_SUCCESS;
}

ResultCode GenerateRsa(KeyBlob* blob) {
    if (!IsRsaModulusLength(blob->keySize)) return RC_INVALID_ARG;
    RsaKeyBlob& k = blob->rsa;
    // The generator is given no exponent width, so the blob itself must record how many bytes of e
    // later public operations read.
    k.exponentLength = 4;
    // The generator takes bits, the blob holds bytes: keySize 256 asks for a 2048-bit key.
    return SoftRsaGenerateKey(8 * blob->keySize, k.n, k.e, k.d, k.p, k.q, k.dp, k.dq, k.qinv);
}

ResultCode GenerateEc(KeyBlob* blob) {
    BlobCurve curve(blob);
    if (!curve.ctx) return RC_NO_MEMORY;
    const uint32_t byteLength = curve.ByteLength();
    // The curve decides the size, so whatever the caller put here is overwritten, and it stays
    // overwritten if generation then fails.
    blob->keySize = byteLength;
    WipedArray<kMaxEcPoint> point;
    // The private number goes straight into the blob; the public point arrives as x || y and is
    // split into the two slots afterwards.
    RETURN_IF_FAILED(EcCtxGenerateKeyPair(curve.ctx, blob->ec.d, point.data));
    SplitPointXY(point.data, byteLength, blob->ec.x, blob->ec.y);
    return RC_SUCCESS;
}

// The recovered PKCS#1 v1.5 block a signature over the digest must give:
// the DigestInfo prefix and the digest, or the bare 36 bytes of
// MD5-and-SHA-1.
ResultCode ExpectedBlock(uint32_t hashId, const uint8_t* digest, uint8_t* out, uint32_t* length) {
    // This pair has no DigestInfo: 16 bytes of MD5 followed by 20 of SHA-1 are signed bare. It
    // must be handled before the prefix lookup.
    if (hashId == HASH_ALG_MD5_SHA1) {
        std::memcpy(out, digest, 36);
        *length = 36;
        return RC_SUCCESS;
    }
    const uint8_t prefix = GetDigestInfoPrefix(hashId, out);
    if (prefix == 0) return RC_INVALID_ARG;
    // A DigestInfo prefix ends with the length byte of the OCTET STRING that holds the digest, so
    // the digest length is read from there. For SHA-256 the prefix is 19 bytes ending in 0x20,
    // giving 19 + 32 = 51 bytes in total.
    const uint32_t digestLength = out[prefix - 1];
    std::memcpy(out + prefix, digest, digestLength);
    *length = prefix + digestLength;
    return RC_SUCCESS;
}

// Opens the signature with the public key, strips the type 1 padding and compares what is left
// with a block built afresh from the digest. Nothing in the recovered DigestInfo is parsed, so a
// different encoding of the same digest does not match.
ResultCode VerifyRsaDigest(const KeyBlob* blob, uint32_t hashId, const uint8_t* digest,
                           const uint8_t* signature, uint32_t signatureLength) {
    WipedArray<kWorkBuffer> opened;
    uint32_t n = kWorkBuffer;
    // This call also validates the blob and requires signatureLength to equal the modulus length,
    // which the use of keySize below depends on.
    RETURN_IF_FAILED(SoftPublicKeyEncrypt(blob, signature, signatureLength, opened.data, &n));
    WipedArray<kWorkBuffer> recovered;
    uint32_t recoveredLength = 0;
    RETURN_IF_FAILED(RemovePadding(opened.data, blob->keySize, PAD_BLOCK_TYPE_1, blob->keySize,
                                   recovered.data, &recoveredLength));
    uint8_t expected[kDigestInfoPrefixMax + kHashMaxDigestSize];
    uint32_t expectedLength = 0;
    RETURN_IF_FAILED(ExpectedBlock(hashId, digest, expected, &expectedLength));
    // Lengths must agree first, because the comparison below covers expectedLength bytes of
    // recovered.
    if (recoveredLength != expectedLength) return RC_VERIFY_FAILED;
    return EqualConstantTime(recovered.data, expected, expectedLength) ? RC_SUCCESS : RC_VERIFY_FAILED;
}

// The digest that SoftVerifyMessage checks a signature against; 0 when the
// hash id cannot digest the message.
uint32_t MessageDigest(const KeyBlob* blob, uint32_t withZ, uint32_t hashId, const uint8_t* message,
                       uint32_t length, uint8_t* digest) {
    // Only an SM2 key with SM3 can involve Z; SM3 with another key type falls through to the plain
    // hash.
    if (hashId == HASH_ALG_SM3 && blob->keyType == KEY_TYPE_SM2)
        return SoftSm2MessageDigest(withZ, blob, message, length, digest);
    if (hashId == HASH_ALG_MD5_SHA1) {
        const uint32_t md5 = SoftHashData(HASH_ALG_MD5, message, length, digest) & 0xFF;
        // SHA-1 lands right after MD5, giving the 36-byte layout that ExpectedBlock copies. If
        // either hash fails the result is 0, even though digest may be partly written.
        const uint32_t sha1 = SoftHashData(HASH_ALG_SHA1, message, length, digest + md5) & 0xFF;
        return md5 && sha1 ? md5 + sha1 : 0;
    }
    return SoftHashData(hashId, message, length, digest) & 0xFF;
}

}  // namespace

ResultCode SoftGenerateKeyPair(KeyBlob* blob) {
    if (!blob) return RC_INVALID_ARG;
    switch (KindOf(blob)) {
        case KeyKind::Rsa:
            return GenerateRsa(blob);
        case KeyKind::Sm2:
            // keySize is not set here, yet signing, encryption and decryption demand 32 for SM2,
            // so the caller has to fill it in.
            return SoftSm2GenerateKeyPair(blob->sm2.d, blob->sm2.x, blob->sm2.y);
        case KeyKind::Ec:
            return GenerateEc(blob);
        case KeyKind::Other:
            break;
    }
    return RC_UNSUPPORTED;
}

// The digest comes without a length, so the caller must supply as many bytes as the key type
// reads: a full modulus-size block for RSA, already padded, since no padding is added here. The
// length pointer may be null when a signature buffer is given.
ResultCode SoftSignDigest(const KeyBlob* blob, const uint8_t* digest, uint8_t* signature,
                          uint32_t* signatureLength) {
    if (!blob || !digest || (!signature && !signatureLength)) return RC_INVALID_ARG;
    switch (KindOf(blob)) {
        case KeyKind::Rsa: {
            if (!IsValidRsa(blob)) return RC_INVALID_ARG;
            if (auto rc = SizeCheck(signature, signatureLength, blob->keySize)) return *rc;
            RETURN_IF_FAILED(RsaPrivateEncryptBlob(uint16_t(blob->keySize), &blob->rsa, digest, signature));
            SetLength(signatureLength, blob->keySize);
            return RC_SUCCESS;
        }
        case KeyKind::Sm2: {
            if (!IsValidSm2(blob)) return RC_INVALID_ARG;
            if (auto rc = SizeCheck(signature, signatureLength, 2 * kSm2Size)) return *rc;
            // r fills the first 32 bytes and s the next 32.
            RETURN_IF_FAILED(SoftSm2SignDigest(blob->sm2.d, digest, signature, signature + kSm2Size));
            SetLength(signatureLength, 2 * kSm2Size);
            return RC_SUCCESS;
        }
        case KeyKind::Ec: {
            BlobCurve curve(blob);
            if (!curve.ctx) return RC_NO_MEMORY;
            // The signing call below takes no key argument, so the private key has to be in the
            // context first.
            RETURN_IF_FAILED(EcCtxSetPrivateKey(curve.ctx, blob->ec.d, 0));
            if (blob->keySize != curve.ByteLength()) return RC_INVALID_ARG;
            // r and s each take the curve's width, so a 48-byte curve needs 96 bytes.
            if (auto rc = SizeCheck(signature, signatureLength, 2 * blob->keySize)) return *rc;
            RETURN_IF_FAILED(EcCtxSignDigest(curve.ctx, digest, signature));
            SetLength(signatureLength, 2 * blob->keySize);
            return RC_SUCCESS;
        }
        case KeyKind::Other:
            break;
    }
    return RC_UNSUPPORTED;
}

// Builds the padded DigestInfo block and signs it through SoftSignDigest. signatureLength is
// output only here: its incoming value is not read, so signature must have room for keySize bytes.
ResultCode SoftRsaSignDigest(const KeyBlob* blob, uint32_t hashId, const uint8_t* digest, uint8_t* signature,
                             uint32_t* signatureLength) {
    if (!blob || !digest || !signature) return RC_INVALID_ARG;
    if (blob->keyType != KEY_TYPE_RSA || !IsValidRsa(blob)) return RC_INVALID_ARG;
    WipedArray<kWorkBuffer> block;
    const uint8_t prefix = GetDigestInfoPrefix(hashId, block.data);
    if (prefix == 0) return RC_INVALID_ARG;
    // As in ExpectedBlock, the last prefix byte is the digest length. It also fixes how many bytes
    // are read from digest.
    const uint32_t digestLength = block.data[prefix - 1];
    std::memcpy(block.data + prefix, digest, digestLength);
    uint32_t padded = 0;
    // Pads in place, so ApplyPadding has to cope with input and output being the same buffer. A
    // SHA-1 DigestInfo is 15 + 20 = 35 bytes; for a 256-byte key it is preceded by 00 01, 218
    // bytes of FF and 00.
    RETURN_IF_FAILED(ApplyPadding(block.data, prefix + digestLength, PAD_BLOCK_TYPE_1, blob->keySize,
                                  block.data, &padded));
    WipedArray<kWorkBuffer> signed_;
    uint32_t n = kWorkBuffer;
    // n enters as the buffer's capacity and comes back as the modulus length. Signing into a local
    // buffer leaves the caller's signature untouched on failure.
    RETURN_IF_FAILED(SoftSignDigest(blob, block.data, signed_.data, &n));
    std::memcpy(signature, signed_.data, n);
    SetLength(signatureLength, n);
    return RC_SUCCESS;
}

uint8_t SoftSm2MessageDigest(uint32_t withZ, const KeyBlob* blob, const uint8_t* message, uint32_t length,
                             uint8_t* digest) {
    if (!message || length == 0 || !digest) return 0;
    // The blob is not looked at on this path, so it may be null when withZ is 0.
    if (!withZ)
        return (SoftHashData(HASH_ALG_SM3, message, length, digest) & 0xFF) == kSm2Size ? kSm2Size : 0;
    if (!blob || blob->keyType != KEY_TYPE_SM2 || !IsValidSm2(blob)) return 0;
    uint8_t xy[kSm2PointSize];
    // Z depends on the signer's public key, so x and y must be filled in even when the blob is
    // used for signing.
    JoinPointXY(blob->sm2.x, blob->sm2.y, kSm2Size, xy);
    return Sm2ComputeMessageDigest(xy, 1, message, length, digest) == RC_SUCCESS ? kSm2Size : 0;
}

ResultCode SoftPublicKeyEncrypt(const KeyBlob* blob, const uint8_t* input, uint32_t inputLength,
                                uint8_t* output, uint32_t* outputLength) {
    // outputLength is mandatory, unlike in SoftSignDigest, because RunRsaRaw stores the length
    // without testing the pointer.
    if (!blob || !input || !outputLength) return RC_INVALID_ARG;
    switch (KindOf(blob)) {
        case KeyKind::Rsa:
            // Capturing by reference is sound because RunRsaRaw calls the lambda before it returns
            // and does not keep it.
            return RunRsaRaw(blob, input, inputLength, output, outputLength, [&] {
                const RsaKeyBlob& k = blob->rsa;
                return SoftRsaPublicEncrypt(blob->keySize, k.n, k.e, k.exponentLength, input, output);
            });
        case KeyKind::Sm2:
            if (!IsValidSm2(blob)) return RC_INVALID_ARG;
            // No size check is made here for SM2; the output and its length go to the callee as
            // they are.
            return Sm2EncryptOrdered(blob->sm2.x, blob->sm2.y, input, inputLength, output, outputLength,
                                     SM2_ORDER_C1C3C2);
        case KeyKind::Ec:
        case KeyKind::Other:
            break;
    }
    return RC_UNSUPPORTED;
}

ResultCode SoftPrivateKeyDecrypt(const KeyBlob* blob, const uint8_t* input, uint32_t inputLength,
                                 uint8_t* output, uint32_t* outputLength) {
    if (!blob || !input || !outputLength) return RC_INVALID_ARG;
    switch (KindOf(blob)) {
        case KeyKind::Rsa:
            return RunRsaRaw(blob, input, inputLength, output, outputLength, [&] {
                // The result is the whole modulus-size block with any padding still in it;
                // removing that is left to the caller.
                return RsaPrivateDecryptBlob(uint16_t(blob->keySize), &blob->rsa, input, output);
            });
        case KeyKind::Sm2:
            if (!IsValidSm2(blob)) return RC_INVALID_ARG;
            return SoftSm2Decrypt(blob->sm2.d, input, inputLength, output, outputLength);
        case KeyKind::Ec:
        case KeyKind::Other:
            break;
    }
    return RC_UNSUPPORTED;
}

ResultCode SoftVerifyDigest(const KeyBlob* blob, uint32_t hashId, const uint8_t* digest,
                            const uint8_t* signature, uint32_t signatureLength) {
    if (!blob || !digest || !signature || signatureLength == 0) return RC_INVALID_ARG;
    switch (KindOf(blob)) {
        case KeyKind::Rsa:
            return VerifyRsaDigest(blob, hashId, digest, signature, signatureLength);
        case KeyKind::Sm2:
            // The digest is not hashed again, so hashId serves only to reject a digest that is not
            // SM3. The signature must be exactly 64 bytes, r then s.
            if (signatureLength != 2 * kSm2Size || hashId != HASH_ALG_SM3) return RC_INVALID_ARG;
            return SoftSm2VerifyDigest(blob->sm2.x, blob->sm2.y, digest, signature, signature + kSm2Size);
        case KeyKind::Ec: {
            BlobCurve curve(blob);
            if (!curve.ctx) return RC_NO_MEMORY;
            const uint32_t byteLength = curve.ByteLength();
            // Both sizes are held to the curve's real width, so the point and signature reads
            // below agree with what the context expects.
            if (signatureLength != 2 * byteLength || blob->keySize != byteLength) return RC_INVALID_ARG;
            uint8_t xy[kMaxEcPoint];
            JoinBlobPoint(blob, byteLength, xy);
            return EcCtxVerifyWithPublicKey(curve.ctx, xy, digest, signature);
        }
        case KeyKind::Other:
            break;
    }
    return RC_UNSUPPORTED;
}

ResultCode SoftVerifyMessage(const KeyBlob* blob, uint32_t withZ, uint32_t hashId, const uint8_t* message,
                             uint32_t length, const uint8_t* signature, uint32_t signatureLength) {
    if (!blob || !message || length == 0) return RC_INVALID_ARG;
    // Other curves leave before the digest step because their verifier takes the message and hash
    // id itself. withZ has no effect on them.
    if (KindOf(blob) == KeyKind::Ec) {
        BlobCurve curve(blob);
        if (!curve.ctx) return RC_INVALID_ARG;
        const uint32_t byteLength = curve.ByteLength();
        if (signatureLength != 2 * blob->keySize || blob->keySize != byteLength) return RC_INVALID_ARG;
        uint8_t xy[kMaxEcPoint];
        JoinBlobPoint(blob, byteLength, xy);
        return SoftEcCtxVerifyMessage(curve.ctx, xy, hashId, message, length, signature);
    }
    // Lengths from the hash service are masked to one byte, so no digest reported here exceeds 255
    // bytes.
    uint8_t digest[256];
    // A digest that could not be made is not checked against anything.
    if (MessageDigest(blob, withZ, hashId, message, length, digest) == 0) return RC_INVALID_ARG;
    // The remaining signature checks, and the refusal of unsupported key types, happen in this
    // call.
    return SoftVerifyDigest(blob, hashId, digest, signature, signatureLength);
}

ResultCode SoftSignMessage(const KeyBlob* blob, uint32_t hashId, const uint8_t* message, uint32_t length,
                           uint8_t* signature, uint32_t* signatureLength) {
    if (!blob || !signatureLength) return RC_INVALID_ARG;
    switch (KindOf(blob)) {
        case KeyKind::Rsa: {
            uint8_t block[kWorkBuffer];
            // The encoder hashes the message and lays out the full modulus-size block, which is
            // just what SoftSignDigest expects for RSA. This also happens on a size query, since
            // the output is examined only in that second call.
            RETURN_IF_FAILED(EncodePkcs1Signature(blob->keySize, hashId, message, length, block, nullptr));
            return SoftSignDigest(blob, block, signature, signatureLength);
        }
        case KeyKind::Sm2: {
            if (hashId != HASH_ALG_SM3) return RC_INVALID_ARG;
            uint8_t digest[kSm2Size];
            // Signing includes Z unconditionally, so SoftVerifyMessage accepts the result only
            // with withZ set. A size query needs a real message as well, because a null or empty
            // one fails here before the size is looked at.
            if (SoftSm2MessageDigest(1, blob, message, length, digest) != kSm2Size) return RC_INVALID_ARG;
            return SoftSignDigest(blob, digest, signature, signatureLength);
        }
        case KeyKind::Ec: {
            BlobCurve curve(blob);
            if (!curve.ctx) return RC_NO_MEMORY;
            // The signature has the curve's width: a key size that says
            // otherwise would size the caller's buffer wrongly.
            if (blob->keySize != curve.ByteLength()) return RC_INVALID_ARG;
            // Here the size query is answered before the message is touched.
            if (auto rc = SizeCheck(signature, signatureLength, 2 * blob->keySize)) return *rc;
            RETURN_IF_FAILED(SoftEcCtxSignMessage(curve.ctx, blob->ec.d, hashId, message, length, signature));
            *signatureLength = 2 * blob->keySize;
            return RC_SUCCESS;
        }
        case KeyKind::Other:
            break;
    }
    return RC_UNSUPPORTED;
}

// These entries differ only in their parameter lists. The parameters are unnamed because they are
// not read, but their number and types are part of each function's signature, so callers and the
// header must change along with them.
ResultCode SoftUnsupportedOp1() {
    return RC_UNSUPPORTED;
}
ResultCode SoftUnsupportedOp2() {
    return RC_UNSUPPORTED;
}
ResultCode SoftUnsupportedOp3(uint32_t, uint32_t) {
    return RC_UNSUPPORTED;
}
ResultCode SoftUnsupportedOp4(uint32_t, uint32_t, uint32_t, uint32_t) {
    return RC_UNSUPPORTED;
}
ResultCode SoftUnsupportedOp5(uint32_t, uint32_t) {
    return RC_UNSUPPORTED;
}
ResultCode SoftUnsupportedOp6(uint32_t, uint32_t, uint32_t, uint32_t) {
    return RC_UNSUPPORTED;
}
ResultCode SoftUnsupportedOp7(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return RC_UNSUPPORTED;
}
ResultCode SoftUnsupportedOp8(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return RC_UNSUPPORTED;
}
ResultCode SoftUnsupportedOp9(uint32_t, uint32_t, uint32_t, uint32_t) {
    return RC_UNSUPPORTED;
}
ResultCode SoftUnsupportedOp10(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return RC_UNSUPPORTED;
}
ResultCode SoftUnsupportedOp11(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t, uint32_t, uint32_t, uint32_t) {
    return RC_UNSUPPORTED;
}
ResultCode SoftUnsupportedOp12(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t, uint32_t, uint32_t) {
    return RC_UNSUPPORTED;
}
ResultCode SoftUnsupportedOp13(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return RC_UNSUPPORTED;
}
ResultCode SoftUnsupportedOp14(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return RC_UNSUPPORTED;
}
ResultCode SoftUnsupportedOp15(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return RC_UNSUPPORTED;
}
ResultCode SoftUnsupportedOp16(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return RC_UNSUPPORTED;
}
ResultCode SoftUnsupportedOp17(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t, uint32_t, uint32_t) {
    return RC_UNSUPPORTED;
}
ResultCode SoftUnsupportedOp18(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t) {
    return RC_UNSUPPORTED;
}
