/*
 * SM2 public-key encryption and decryption over OpenSSL's curve arithmetic, in a one-shot and a
 * streaming form. Encryption draws a secret nonce k, writes the point kG as C1, derives a key
 * stream from the shared point kP to mask the message into C2, and hashes that point with the
 * message into C3. Decryption recovers the same shared point from C1 with the private scalar and
 * accepts the plaintext only when C3 matches. The one-shot path works in the order C1, C3, C2 and
 * converts at the edge, while the stream emits C1, C2, C3 and keeps its progress in the caller's
 * context between calls.
 */
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/err.h>

#include "crypto/crypto_error.h"
#include "crypto/ec_curve.h"
#include "crypto/ec_key_ctx.h"
#include "crypto/libcrypto_adapter.h"
#include "crypto/rand_pool.h"
#include "crypto/sm2.h"
#include "crypto/wiped_buffer.h"
#include "platform/bytes.h"

namespace {

constexpr uint32_t kC1 = 64;
constexpr uint32_t kC3 = 32;

// Rounds the field degree up to whole bytes: 256 bits give 32, and 521 bits would give 66.
uint32_t FieldBytes(const EC_GROUP* group) {
    return (static_cast<uint32_t>(EC_GROUP_get_degree(group)) + 7) / 8;
}

// The point's X and Y at 32 bytes each.
bool PointBytes(const EC_GROUP* group, const EC_POINT* point, uint8_t* xy, BN_CTX* scratch) {
    // BN_bn2binpad fills short coordinates with leading zeros and returns -1 when a value does not
    // fit, so both halves keep fixed positions. The point at infinity has no affine coordinates
    // and ends in false.
    UniqueBignum x(BN_new()), y(BN_new());
    if (!x || !y || !EC_POINT_get_affine_coordinates(group, point, x.get(), y.get(), scratch)) return false;
    return BN_bn2binpad(x.get(), xy, kSm2Size) == kSm2Size &&
           BN_bn2binpad(y.get(), xy + kSm2Size, kSm2Size) == kSm2Size;
}

// C3 = SM3(x2 || M || y2).
void ComputeC3(const uint8_t* x2y2, const uint8_t* message, uint32_t length, uint8_t* c3) {
    Sm3Ctx hash;
    Sm3CtxInit(&hash);
    Sm3CtxUpdate(&hash, x2y2, kSm2Size);
    Sm3CtxUpdate(&hash, message, length);
    Sm3CtxUpdate(&hash, x2y2 + kSm2Size, kSm2Size);
    Sm3CtxFinal(&hash, c3);
    // The hash state has absorbed x2 and y2, which unlock the message, so it does not stay on the
    // stack.
    WipeBytes(&hash, sizeof hash);
}

// Leaves k in 1..order-1. BN_priv_rand_range may return 0, and a zero nonce would turn both kG and
// kP into the point at infinity, hence the redraw.
bool DrawNonce(BIGNUM* k, const BIGNUM* order) {
    do {
        if (!BN_priv_rand_range(k, order)) return false;
    } while (BN_is_zero(k));
    return true;
}

// C1 || C2 || C3 -> C1 || C3 || C2 into out.
void MoveC3Forward(const uint8_t* cipher, uint32_t length, uint8_t* out) {
    // With 10 message bytes the length is 106: C2 sits at 64..73 and C3 at 74..105, and they come
    // out as C3 at 64..95 and C2 at 96..105. The buffers must not overlap and length must be at
    // least 96, or the last size wraps.
    std::memcpy(out, cipher, kC1);
    std::memcpy(out + kC1, cipher + length - kC3, kC3);
    std::memcpy(out + kC1 + kC3, cipher + kC1, length - kC1 - kC3);
}

}  // namespace

// Encrypts with a nonce chosen by the caller and writes C1 at 0, C3 at 64 and C2 at 96. The
// message is read again for C3 after C2 has been written, so it must not overlap out. A return of
// 0 may leave partial output behind.
int Sm2EncryptWithNonce(const EC_KEY* key, const BIGNUM* k, const uint8_t* message, uint32_t length,
                        uint8_t* out) {
    const EC_GROUP* group = EC_KEY_get0_group(key);
    const EC_POINT* p = EC_KEY_get0_public_key(key);
    // PointBytes writes 32 bytes per coordinate into fixed buffers, so a curve of another width is
    // turned away first.
    if (!group || !p || FieldBytes(group) != kSm2Size) return 0;
    UniqueBnCtx scratch(BN_CTX_new());
    UniqueEcPoint c1(EC_POINT_new(group)), shared(EC_POINT_new(group));
    if (!scratch || !c1 || !shared) return 0;
    WipedArray<kSm2PointSize> x2y2;
    // EC_POINT_mul computes nG + mQ. The first call passes only the generator's factor and yields
    // kG; the second passes only P with its factor and yields kP.
    if (!EC_POINT_mul(group, c1.get(), k, nullptr, nullptr, scratch.get()) ||
        !EC_POINT_mul(group, shared.get(), nullptr, p, k, scratch.get()) ||
        !PointBytes(group, c1.get(), out, scratch.get()) ||
        !PointBytes(group, shared.get(), x2y2.data, scratch.get()))
        return 0;
    // C2 = M XOR KDF(x2 || y2); a key stream of only zeros would show M.
    if (Sm2KdfXor(x2y2.data, kSm2PointSize, nullptr, message, out + kC1 + kC3, length) == 0 && length)
        return 0;
    ComputeC3(x2y2.data, message, length, out + kC1);
    return 1;
}

int Sm2EncryptEcKey(const EC_KEY* key, const uint8_t* message, uint32_t length, uint8_t* out,
                    uint32_t* outLength) {
    if (outLength) *outLength = 0;
    // An empty message is allowed, even with a null pointer; the result is then just C1 and C3.
    if (!key || (!message && length) || !out || !outLength || length > kSm2MaxKdfLength) return 0;
    const EC_GROUP* group = EC_KEY_get0_group(key);
    if (!group) return 0;
    UniqueBignum k(BN_new());
    if (!k) return 0;
    // Asks OpenSSL to take its constant-time paths where k is used, since k alone is enough to
    // recover the message.
    BN_set_flags(k.get(), BN_FLG_CONSTTIME);
    // Each try takes a fresh nonce. For a one-byte message the key stream is zero about once in
    // 256 draws, so a retry is a normal event there; the limit also ends the loop when the failure
    // has a lasting cause.
    for (int tries = 0; tries < 64; ++tries) {
        if (!DrawNonce(k.get(), EC_GROUP_get0_order(group))) return 0;
        if (Sm2EncryptWithNonce(key, k.get(), message, length, out)) {
            *outLength = length + kSm2CipherOverhead;
            return 1;
        }
    }
    return 0;
}

// Expects C1, C3, C2. The plaintext goes to out before C3 can be checked, so callers may use out
// only after a return of 1. Out must not overlap C3 in the input, which is compared after out is
// written.
int Sm2DecryptEcKey(const EC_KEY* key, const uint8_t* cipher, uint32_t length, uint8_t* out,
                    uint32_t* outLength) {
    if (!cipher || length < kSm2CipherOverhead || !outLength) return 0;
    *outLength = 0xFFFFFFFFu;
    // The length check above keeps this subtraction from wrapping.
    const uint32_t n = length - kSm2CipherOverhead;
    // Shared exit for failures once n is known: it clears whatever plaintext was already written
    // and reports length 0.
    const auto fail = [&] {
        if (out) WipeBytes(out, n);
        *outLength = 0;
        return 0;
    };
    const EC_GROUP* group = key ? EC_KEY_get0_group(key) : nullptr;
    const BIGNUM* d = key ? EC_KEY_get0_private_key(key) : nullptr;
    if (!group || !d || (!out && n) || n > kSm2MaxKdfLength) return fail();
    // C1 is loaded as if it were a public key, so the multiplication by d below gives d(kG) =
    // k(dG), the point the sender used.
    UniqueEcKey c1Key(EcKeyFromRawPublic(group, cipher, kSm2Size, nullptr));
    UniqueBnCtx scratch(BN_CTX_new());
    UniqueEcPoint shared(EC_POINT_new(group));
    WipedArray<kSm2PointSize> x2y2;
    if (!c1Key || !scratch || !shared ||
        !EC_POINT_mul(group, shared.get(), nullptr, EC_KEY_get0_public_key(c1Key.get()), d, scratch.get()) ||
        !PointBytes(group, shared.get(), x2y2.data, scratch.get())) {
        ERR_clear_error();
        return fail();
    }
    // With n of 0 a zero return is expected, and out may be null; ComputeC3 then feeds no message
    // bytes.
    if (Sm2KdfXor(x2y2.data, kSm2PointSize, nullptr, cipher + kC1 + kC3, out, n) == 0 && n) return fail();
    uint8_t u[kC3];
    ComputeC3(x2y2.data, out, n, u);
    // CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does not
    // tell how much of C3 matched.
    if (CRYPTO_memcmp(u, cipher + kC1, kC3) != 0) return fail();
    *outLength = n;
    return 1;
}

ResultCode Sm2EncryptWithXY(const uint8_t* xy, const uint8_t* message, uint32_t length, uint8_t* out,
                            uint32_t* outLength) {
    if (!xy || !outLength) return RC_INVALID_ARG;
    const EC_GROUP* group = EcGetCurveGroup(EC_CURVE_SM2);
    if (!group) return RC_INVALID_ARG;
    UniqueEcKey key(EcKeyFromRawPublic(group, xy, kSm2Size, nullptr));
    if (!key) return RC_BAD_DATA;
    uint32_t written = 0;
    // The length goes to a local first, so the caller's outLength changes only on success.
    if (!Sm2EncryptEcKey(key.get(), message, length, out, &written)) return RandFailureOr(RC_BAD_DATA);
    *outLength = written;
    return RC_SUCCESS;
}

// Only the group and the private scalar are needed, so no public key is computed. A ciphertext
// that is too short comes back as RC_BAD_DATA, like a failed C3 check.
ResultCode Sm2DecryptWithD(const uint8_t* d, const uint8_t* cipher, uint32_t length, uint8_t* out,
                           uint32_t* outLength) {
    if (!d || !outLength) return RC_INVALID_ARG;
    UniqueEcKey key(NewSm2EcKey());
    UniqueBignum scalar(BN_bin2bn(d, kSm2Size, nullptr));
    if (!key || !scalar || EC_KEY_set_private_key(key.get(), scalar.get()) != 1) {
        ERR_clear_error();
        return RC_INVALID_ARG;
    }
    uint32_t written = 0;
    if (!Sm2DecryptEcKey(key.get(), cipher, length, out, &written)) return RC_BAD_DATA;
    *outLength = written;
    return RC_SUCCESS;
}

// Does the point work for a stream: c1 receives kG and x2y2 receives kP, 64 bytes each. The nonce
// does not leave this function, and x2y2 is secret, so the caller has to wipe it.
ResultCode Sm2EncryptPointStep(const uint8_t* x, const uint8_t* y, uint8_t* c1, uint8_t* x2y2) {
    if (!x || !y || !c1 || !x2y2) return RC_INVALID_ARG;
    const EC_GROUP* group = EcGetCurveGroup(EC_CURVE_SM2);
    if (!group) return RC_INVALID_ARG;
    uint8_t xy[kSm2PointSize];
    JoinPointXY(x, y, kSm2Size, xy);
    UniqueEcKey key(EcKeyFromRawPublic(group, xy, kSm2Size, nullptr));
    if (!key) return RC_BAD_DATA;
    UniqueBnCtx scratch(BN_CTX_new());
    UniqueBignum k(BN_new());
    UniqueEcPoint kg(EC_POINT_new(group)), kp(EC_POINT_new(group));
    if (!scratch || !k || !kg || !kp) return RC_NO_MEMORY;
    BN_set_flags(k.get(), BN_FLG_CONSTTIME);
    if (!DrawNonce(k.get(), EC_GROUP_get0_order(group)) ||
        !EC_POINT_mul(group, kg.get(), k.get(), nullptr, nullptr, scratch.get()) ||
        !EC_POINT_mul(group, kp.get(), nullptr, EC_KEY_get0_public_key(key.get()), k.get(), scratch.get()) ||
        !PointBytes(group, kg.get(), c1, scratch.get()) || !PointBytes(group, kp.get(), x2y2, scratch.get()))
        return RC_BAD_DATA;
    return RC_SUCCESS;
}

// Encrypts a message in pieces. The started field must be 0 before the first call, which needs x
// and y and puts C1 ahead of its data; the final call appends C3. C3 comes last because it covers
// the whole message.
ResultCode Sm2StreamEncrypt(Sm2StreamCtx* ctx, int final, const uint8_t* x, const uint8_t* y,
                            const uint8_t* input, uint32_t length, uint8_t* out, uint32_t* outLength) {
    if (!ctx || !outLength) return RC_INVALID_ARG;
    // Pieces before the final one must be multiples of 64 bytes. The KDF produces 32-byte blocks,
    // so such a piece ends on a block edge and the next call can go on from the stored counter.
    if (final ? (!input && length) : (!input || length % kSm2PointSize)) return RC_INVALID_ARG;
    if (!ctx->started && (!x || !y)) return RC_INVALID_ARG;
    // Summed in 64 bits: a first piece of 0xFFFFFFC0 bytes plus 64 for C1 would wrap to 0 in 32
    // bits. A first call with 128 bytes needs 192, and a later final call with 10 needs 42.
    const uint64_t needed = uint64_t{length} + (ctx->started ? 0 : kC1) + (final ? kC3 : 0);
    if (needed > 0xFFFFFFFFu) return RC_INVALID_ARG;
    if (!out) {
        *outLength = static_cast<uint32_t>(needed);
        return RC_SUCCESS;
    }
    // The size query and this refusal both return before the context changes, so the same call can
    // be repeated with a larger buffer.
    if (*outLength < needed) {
        *outLength = static_cast<uint32_t>(needed);
        return RC_BUFFER_TOO_SMALL;
    }
    *outLength = 0;
    if (!ctx->started) {
        WipedArray<kSm2PointSize> x2y2;
        // A failure here returns before started is set, so the context still counts as unused.
        RETURN_IF_FAILED(Sm2EncryptPointStep(x, y, out, x2y2.data));
        std::memcpy(ctx->x2, x2y2.data, kSm2Size);
        std::memcpy(ctx->y2, x2y2.data + kSm2Size, kSm2Size);
        ctx->started = 1;
        ctx->counter = 0;
        Sm3CtxInit(&ctx->c3);
        Sm3CtxUpdate(&ctx->c3, ctx->x2, kSm2Size);
        *outLength = kC1;
    }
    if (length) {
        if (length > kSm2MaxKdfLength) return RC_KDF_FAILED;
        // The plaintext is hashed before the XOR writes any output for this piece.
        Sm3CtxUpdate(&ctx->c3, input, length);
        // x2 and y2 lie side by side in the context: the KDF's Z.
        Sm2KdfXor(ctx->x2, kSm2PointSize, &ctx->counter, input, out + *outLength, length);
        *outLength += length;
    }
    if (final) {
        Sm3CtxUpdate(&ctx->c3, ctx->y2, kSm2Size);
        Sm3CtxFinal(&ctx->c3, out + *outLength);
        *outLength += kC3;
        // Removes x2, y2 and the hash state, and clears started with them, so another stream would
        // begin again with a new C1.
        WipeBytes(ctx, sizeof *ctx);
    }
    return RC_SUCCESS;
}

ResultCode Sm2EncryptOrdered(const uint8_t* x, const uint8_t* y, const uint8_t* message, uint32_t length,
                             uint8_t* out, uint32_t* outLength, uint32_t order) {
    if ((order != SM2_ORDER_C1C2C3 && order != SM2_ORDER_C1C3C2) || !x || !y || !message || length == 0 ||
        !outLength || length > 0xFFFFFFFFu - kSm2CipherOverhead)
        return RC_INVALID_ARG;
    // The bound on length above keeps this sum within 32 bits.
    const uint32_t needed = length + kSm2CipherOverhead;
    if (!out) {
        *outLength = needed;
        return RC_SUCCESS;
    }
    if (*outLength < needed) {
        *outLength = needed;
        return RC_BUFFER_TOO_SMALL;
    }
    uint8_t xy[kSm2PointSize];
    JoinPointXY(x, y, kSm2Size, xy);
    uint32_t written = 0;
    RETURN_IF_FAILED(Sm2EncryptWithXY(xy, message, length, out, &written));
    if (written != needed) return RC_BAD_DATA;
    if (order == SM2_ORDER_C1C2C3) {
        // For 100 message bytes, C3 at 64..95 is saved, C2 moves from 96..195 to 64..163, and C3
        // lands at 164..195. The copy of C3 must come first because the move overwrites it, and
        // memmove is needed because the two C2 ranges overlap.
        uint8_t c3[kC3];
        std::memcpy(c3, out + kC1, kC3);
        std::memmove(out + kC1, out + kC1 + kC3, length);
        std::memcpy(out + kC1 + length, c3, kC3);
    }
    *outLength = needed;
    return RC_SUCCESS;
}

// Takes C1, C2, C3 and returns the new order in a buffer allocated here, which the caller then
// owns.
ResultCode Sm2RearrangeToC1C3C2(const uint8_t* cipher, uint32_t length, uint8_t** out) {
    RETURN_IF_FAILED(AllocateBytes(reinterpret_cast<void**>(out), nullptr, length));
    MoveC3Forward(cipher, length, *out);
    return RC_SUCCESS;
}
