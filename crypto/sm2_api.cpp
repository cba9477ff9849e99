/*
 * Checks the arguments of the public SM2 calls and passes the work to the curve context and the
 * SM2 core. Callers hold X and Y, or r and s, as separate 32-byte values, so they are joined into
 * 64-byte arrays on the way in and split on the way out. Decryption settles the size question
 * first; the core reads C1 || C3 || C2, and the other order reaches it through a rearranged copy.
 */
#include "crypto/sm2_api.h"

#include <cstring>

#include "crypto/libcrypto_adapter.h"
#include "crypto/wiped_buffer.h"
#include "platform/bytes.h"

namespace {

// An SM2 context for one call, freed when the scope ends.
struct Sm2Ctx {
    // Null when creation fails, so each user tests ctx before the first call on it.
    EcKeyCtx* ctx = EcCtxCreate(EC_CURVE_SM2);
    Sm2Ctx() = default;
    // A copy would free the same context a second time.
    Sm2Ctx(const Sm2Ctx&) = delete;
    Sm2Ctx& operator=(const Sm2Ctx&) = delete;
    ~Sm2Ctx() { EcCtxFree(&ctx); }
};

// The size protocol of decryption; 0 with *done set when nothing is left to do.
ResultCode DecryptSizes(const uint8_t* d, const uint8_t* cipher, uint32_t length, uint8_t* out,
                        uint32_t* outLength, bool* done) {
    *done = true;
    // done is already true here, so each early return below ends the caller's work, whether it
    // carries an error or the answer to a size query.
    if (!d || !cipher || !outLength || length < kSm2CipherOverhead) return RC_INVALID_ARG;
    // A length of 100 gives 4; exactly 96 passes and gives 0.
    const uint32_t needed = length - kSm2CipherOverhead;
    if (!out) {
        *outLength = needed;
        return RC_SUCCESS;
    }
    // On entry *outLength is the capacity of out. It is left unchanged when decryption goes ahead.
    if (*outLength < needed) {
        *outLength = needed;
        return RC_BUFFER_TOO_SMALL;
    }
    *done = false;
    return RC_SUCCESS;
}

// Takes C1 || C2 || C3. Callers run DecryptSizes first, which guarantees the 96 bytes the
// rearranging needs.
ResultCode DecryptMoved(const uint8_t* d, const uint8_t* cipher, uint32_t length, uint8_t* out,
                        uint32_t* outLength) {
    uint8_t* moved = nullptr;
    RETURN_IF_FAILED(Sm2RearrangeToC1C3C2(cipher, length, &moved));
    // The result is held back rather than returned at once, so the copy is wiped and freed on
    // failure too. Wiping has to come before freeing.
    const ResultCode rc = Sm2DecryptWithD(d, moved, length, out, outLength);
    WipeBytes(moved, length);
    FreeBytes(reinterpret_cast<void**>(&moved));
    return rc;
}

}  // namespace

ResultCode SoftSm2GenerateKeyPair(uint8_t* d, uint8_t* x, uint8_t* y) {
    if (!d || !x || !y) return RC_INVALID_ARG;
    Sm2Ctx sm2;
    if (!sm2.ctx) return RC_NO_MEMORY;
    uint8_t xy[kSm2PointSize];
    RETURN_IF_FAILED(EcCtxGenerateKeyPair(sm2.ctx, d, xy));
    // Reached only on success, so x and y stay untouched when generation fails.
    SplitPointXY(xy, kSm2Size, x, y);
    return RC_SUCCESS;
}

ResultCode SoftSm2DerivePublicKey(const uint8_t* d, uint8_t* x, uint8_t* y) {
    if (!d || !x || !y) return RC_INVALID_ARG;
    Sm2Ctx sm2;
    if (!sm2.ctx) return RC_NO_MEMORY;
    uint8_t xy[kSm2PointSize];
    RETURN_IF_FAILED(EcCtxDerivePublicKey(sm2.ctx, d, xy));
    SplitPointXY(xy, kSm2Size, x, y);
    return RC_SUCCESS;
}

ResultCode SoftSm2SignDigest(const uint8_t* d, const uint8_t* digest, uint8_t* r, uint8_t* s) {
    if (!d || !digest || !r || !s) return RC_INVALID_ARG;
    uint8_t signature[2 * kSm2Size];
    RETURN_IF_FAILED(EcSignDigestWithPrivateKey(EC_CURVE_SM2, d, digest, signature));
    // r || s has the same layout as X || Y, so the point helper splits it as well.
    SplitPointXY(signature, kSm2Size, r, s);
    return RC_SUCCESS;
}

ResultCode SoftSm2VerifyDigest(const uint8_t* x, const uint8_t* y, const uint8_t* digest, const uint8_t* r,
                               const uint8_t* s) {
    if (!x || !y || !digest || !r || !s) return RC_INVALID_ARG;
    Sm2Ctx sm2;
    if (!sm2.ctx) return RC_NO_MEMORY;
    uint8_t xy[kSm2PointSize], signature[2 * kSm2Size];
    JoinPointXY(x, y, kSm2Size, xy);
    JoinPointXY(r, s, kSm2Size, signature);
    // The decoded point is used only as a check: a public key that cannot be decoded gives
    // RC_BAD_DATA instead of a failed verification. The verify call below takes the raw bytes
    // again.
    UniqueEcPoint decoded(EcCtxPointFromRaw(sm2.ctx, xy, sizeof xy));
    if (!decoded) return RC_BAD_DATA;
    return EcCtxVerifyWithPublicKey(sm2.ctx, xy, digest, signature);
}

ResultCode SoftSm2SignMessage(const uint8_t* d, const uint8_t* message, uint32_t length, uint8_t* signature,
                              uint32_t* sigLength) {
    // *sigLength is only written, never read as a capacity, so signature must have room for 64
    // bytes.
    if (!d || !message || length == 0 || !signature || !sigLength) return RC_INVALID_ARG;
    Sm2Ctx sm2;
    if (!sm2.ctx) return RC_NO_MEMORY;
    RETURN_IF_FAILED(EcCtxSetPrivateKey(sm2.ctx, d, 1));
    RETURN_IF_FAILED(EcCtxSignMessage(sm2.ctx, HASH_ALG_SM3, message, length, signature));
    *sigLength = 2 * kSm2Size;
    return RC_SUCCESS;
}

ResultCode SoftSm2ComputeZ(const char* id, const uint8_t* x, const uint8_t* y, uint8_t* z) {
    // id is left out of the check because null selects the default ID.
    if (!x || !y || !z) return RC_INVALID_ARG;
    uint8_t xy[kSm2PointSize];
    JoinPointXY(x, y, kSm2Size, xy);
    return Sm2ComputeZFromXY(id, xy, z);
}

ResultCode SoftSm2Encrypt(const uint8_t* x, const uint8_t* y, const uint8_t* message, uint32_t length,
                          uint8_t* out, uint32_t* outLength) {
    return Sm2EncryptOrdered(x, y, message, length, out, outLength, SM2_ORDER_C1C3C2);
}

ResultCode SoftSm2Decrypt(const uint8_t* d, const uint8_t* cipher, uint32_t length, uint8_t* out,
                          uint32_t* outLength) {
    bool done = false;
    const ResultCode sizes = DecryptSizes(d, cipher, length, out, outLength, &done);
    if (done) return sizes;
    // A failed first attempt leaves *outLength as it was, so the second still sees the caller's
    // capacity. If both fail, the code returned is that of the second.
    if (Succeeded(Sm2DecryptWithD(d, cipher, length, out, outLength))) return RC_SUCCESS;
    return DecryptMoved(d, cipher, length, out, outLength);
}

ResultCode SoftSm2DecryptOrdered(const uint8_t* d, const uint8_t* cipher, uint32_t length, uint8_t* out,
                                 uint32_t* outLength, uint32_t order) {
    // Tested before the sizes, so an unknown order is refused even in a size query.
    if (order != SM2_ORDER_C1C2C3 && order != SM2_ORDER_C1C3C2) return RC_INVALID_ARG;
    bool done = false;
    const ResultCode sizes = DecryptSizes(d, cipher, length, out, outLength, &done);
    if (done) return sizes;
    if (order == SM2_ORDER_C1C3C2) return Sm2DecryptWithD(d, cipher, length, out, outLength);
    // The order is taken at its word; unlike SoftSm2Decrypt, there is no second attempt with the
    // other one.
    return DecryptMoved(d, cipher, length, out, outLength);
}

ResultCode SoftSm2StreamEncrypt(const uint8_t* x, const uint8_t* y, int final, Sm2StreamCtx* ctx,
                                const uint8_t* input, uint32_t length, uint8_t* out, uint32_t* outLength) {
    // ctx carries x2, y2, the counter and the C3 hash from piece to piece, so one message needs
    // the same ctx throughout, with its pieces in order.
    return Sm2StreamEncrypt(ctx, final, x, y, input, length, out, outLength);
}
