/*
 * Carries out key, signature and point operations on an EcKeyCtx, which owns an OpenSSL key and a
 * scratch BN_CTX. Raw points enter through DecodeRawPoint and leave through EcCtxPointToRaw. A
 * message becomes a number of byteLength bytes in EcCtxDigestForSign, and that number goes to
 * SignWithKey or EcCtxVerifyWithPublicKey. Signing uses the private key stored in the context, so
 * EcCtxSetPrivateKey or EcCtxGenerateKeyPair has to run first. Calls share the key and the scratch
 * space, so two threads must not use one context at the same time.
 */
#include "crypto/ec_key_ctx.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <openssl/err.h>

#include "crypto/crypto_error.h"
#include "crypto/libcrypto_adapter.h"
#include "crypto/rand_pool.h"
#include "crypto/sm2.h"
#include "crypto/wiped_buffer.h"
#include "platform/bounded_text.h"
#include "platform/bytes.h"
#include "platform/hex_text.h"

namespace {

constexpr uint32_t kMaxEncodedPoint = 2 * kEcMaxByteLength + 1;
constexpr uint32_t kMaxDigest = 256;

// The width of a coordinate, which can differ from byteLength, the width of a scalar. On secp224k1
// the field has 224 bits and the order 225, so coordinates take 28 bytes and scalars 29.
uint32_t FieldBytes(const EC_GROUP* group) {
    return (static_cast<uint32_t>(EC_GROUP_get_degree(group)) + 7) / 8;
}

// 04 || the last f bytes of each half of X || Y, f being the field's byte
// count. Bytes in front of them must be zero: they would put a coordinate
// beyond the field.
bool EncodeRawPoint(const EC_GROUP* group, const uint8_t* raw, uint32_t halfWidth, uint8_t* encoding,
                    uint32_t* encodedLength) {
    const uint32_t f = FieldBytes(group);
    if (!raw || halfWidth == 0 || halfWidth < f || f > kEcMaxByteLength) return false;
    // On secp224k1 halfWidth is 29 and f is 28, so skip is 1: raw[0] and raw[29] must be zero, and
    // the encoding has 57 bytes.
    const uint32_t skip = halfWidth - f;
    if (IsFilledWith(raw, 0, skip) != 0 || IsFilledWith(raw + halfWidth, 0, skip) != 0) return false;
    encoding[0] = 0x04;
    std::memcpy(encoding + 1, raw + skip, f);
    std::memcpy(encoding + 1 + f, raw + halfWidth + skip, f);
    *encodedLength = 1 + 2 * f;
    return true;
}

// Returns a new point that the caller frees, or null. EC_POINT_oct2point rejects coordinates that
// do not satisfy the curve equation, so a result lies on the curve. The point at infinity cannot
// come out, because the encoding starts with 04.
EC_POINT* DecodeRawPoint(const EC_GROUP* group, const uint8_t* raw, uint32_t halfWidth, BN_CTX* scratch) {
    uint8_t encoding[kMaxEncodedPoint];
    uint32_t length = 0;
    if (!EncodeRawPoint(group, raw, halfWidth, encoding, &length)) return nullptr;
    UniqueEcPoint point(EC_POINT_new(group));
    if (!point || !EC_POINT_oct2point(group, point.get(), encoding, length, scratch)) {
        CryptoTakeDependencyError();
        return nullptr;
    }
    return point.release();
}

// Reads byteLength big-endian bytes without comparing the value to the order. Null means the
// allocation failed.
UniqueBignum ScalarFromRaw(const EcKeyCtx* ctx, const uint8_t* raw) {
    return UniqueBignum(BN_bin2bn(raw, ctx->byteLength, nullptr));
}

// The bytes to hand to the dependency's ECDSA for the number e written in
// (digest, length). It keeps the order's bit length b of the leftmost bits
// of an input longer than b bits; a number already cut to b bits is shifted
// left by what that cut drops, so that it arrives unchanged.
uint32_t EcdsaInput(const uint8_t* digest, uint32_t length, uint32_t bits, uint8_t* out) {
    std::memcpy(out, digest, length);
    const uint32_t excess = 8 * length > bits ? 8 * length - bits : 0;
    // For P-521 and 66 bytes, excess is 528 - 521 = 7. If the top 7 bits are zero, the number fits
    // in 521 bits and is shifted left by 7, which ECDSA undoes; unshifted, it would lose its low 7
    // bits. If one of them is set, the number is longer than the order and the dependency's cut is
    // left to act.
    if (excess == 0 || excess >= 8 || (digest[0] >> (8 - excess)) != 0) return length;
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t next = i + 1 < length ? digest[i + 1] : 0;
        out[i] = static_cast<uint8_t>(digest[i] << excess | next >> (8 - excess));
    }
    return length;
}

// The first n bytes of the digest cut to b bits, or the whole digest when it
// is no longer than b bits, written as n bytes.
void CutDigest(const uint8_t* digest, uint32_t digestLength, uint32_t bits, uint32_t n, uint8_t* out) {
    // SHA-256 on P-521 gives 34 zero bytes and then the 32 digest bytes. The subtraction cannot
    // wrap, since a digest of at most b bits is no longer than n bytes.
    if (8 * digestLength <= bits) {
        std::memset(out, 0, n - digestLength);
        std::memcpy(out + n - digestLength, digest, digestLength);
        return;
    }
    // SHA-256 on secp224k1: b is 225 and n is 29, so shift is 8 - 1 = 7 and the first 232 bits
    // lose their last 7. When b is a multiple of 8, as with SHA-512 on P-256, shift is 0 and the
    // first n bytes are copied. The digest is longer than b bits here, so it has at least n bytes
    // to read.
    const uint32_t shift = 8 * n > bits ? 8 - bits % 8 : 0;
    for (uint32_t i = n; i-- > 0;) {
        const uint8_t previous = i > 0 ? digest[i - 1] : 0;
        out[i] = shift ? static_cast<uint8_t>(digest[i] >> shift | previous << (8 - shift)) : digest[i];
    }
}

// Takes over scratch and key on success only; if calloc fails, both stay with the caller's owners
// and are freed there.
EcKeyCtx* NewCtx(EcCurveCode code, UniqueBnCtx& scratch, UniqueEcKey& key, const char* description) {
    auto* ctx = static_cast<EcKeyCtx*>(calloc(1, sizeof(EcKeyCtx)));
    if (!ctx) return nullptr;
    ctx->curveCode = code;
    ctx->fieldType = kEcPrimeField;
    // Borrowed from the key, so it lives as long as the key and is not freed separately. It has to
    // be read before key.release() empties the owner.
    ctx->group = EC_KEY_get0_group(key.get());
    const int bits = EC_GROUP_order_bits(ctx->group);
    ctx->bits = static_cast<uint16_t>(bits > 0 ? bits : 0);
    // Derived from the order, not the field: 225 bits give 29 bytes. This width applies to raw
    // scalars, digests and each half of a raw point.
    ctx->byteLength = static_cast<uint16_t>((ctx->bits + 7) / 8);
    ctx->scratch = scratch.release();
    ctx->key = key.release();
    if (description) SafeCopyTextA(ctx->description, sizeof ctx->description, description);
    return ctx;
}

// A hexadecimal text held in its field: NUL-terminated there, non-empty and
// nothing but digits.
bool ReadHexField(const char* text, size_t field, UniqueBignum& out) {
    const size_t n = strnlen(text, field);
    // A length equal to the field size means that no NUL was found, and BN_hex2bn would read on
    // past the field.
    if (n == 0 || n == field || !IsHexTextA(text, static_cast<int>(n))) return false;
    BIGNUM* value = nullptr;
    // BN_hex2bn returns how many characters it consumed, so a smaller count means part of the text
    // was not taken. A number may exist by then and has to be freed.
    if (BN_hex2bn(&value, text) != static_cast<int>(n)) {
        BN_free(value);
        return false;
    }
    out.reset(value);
    return true;
}

// A generator coordinate as f bytes: its text has 2f digits, or the 2 ×
// byteLength digits an export writes with the extra leading ones zero.
bool ReadCoordinate(const char* text, uint32_t f, uint32_t byteLength, uint8_t* out) {
    const size_t n = strnlen(text, sizeof(EcCurveParams::x));
    if (n == sizeof(EcCurveParams::x) || (n != 2 * f && n != 2 * byteLength) || n < 2 * f) return false;
    uint8_t bytes[kEcMaxByteLength];
    uint32_t count = 0;
    if (DecodeHexA(text, static_cast<int>(n), bytes, &count) != RC_SUCCESS) return false;
    // With f 28 and byteLength 29, a text of 58 digits decodes to 29 bytes and skip is 1; a text
    // of 56 digits gives 0. The test n < 2 * f above keeps this from wrapping when byteLength is
    // smaller than f.
    const uint32_t skip = count - f;
    if (IsFilledWith(bytes, 0, skip) != 0) return false;
    std::memcpy(out, bytes + skip, f);
    return true;
}

// The dependency compares groups of different methods as unequal, and named
// curves may have their own method, so the parameters are compared.
bool SameCurve(const EC_GROUP* a, const EC_GROUP* b, BN_CTX* scratch) {
    UniqueBignum pa(BN_new()), aa(BN_new()), ba(BN_new()), xa(BN_new()), ya(BN_new());
    UniqueBignum pb(BN_new()), ab(BN_new()), bb(BN_new()), xb(BN_new()), yb(BN_new());
    if (!pa || !aa || !ba || !xa || !ya || !pb || !ab || !bb || !xb || !yb) return false;
    if (!EC_GROUP_get_curve(a, pa.get(), aa.get(), ba.get(), scratch) ||
        !EC_GROUP_get_curve(b, pb.get(), ab.get(), bb.get(), scratch) ||
        !EC_POINT_get_affine_coordinates(a, EC_GROUP_get0_generator(a), xa.get(), ya.get(), scratch) ||
        !EC_POINT_get_affine_coordinates(b, EC_GROUP_get0_generator(b), xb.get(), yb.get(), scratch))
        return false;
    // Equality covers the prime, both coefficients, the generator, the order and the cofactor. A
    // name plays no part, and a value that could not be read counts as a difference.
    return BN_cmp(pa.get(), pb.get()) == 0 && BN_cmp(aa.get(), ab.get()) == 0 &&
           BN_cmp(ba.get(), bb.get()) == 0 && BN_cmp(xa.get(), xb.get()) == 0 &&
           BN_cmp(ya.get(), yb.get()) == 0 && BN_cmp(EC_GROUP_get0_order(a), EC_GROUP_get0_order(b)) == 0 &&
           BN_cmp(EC_GROUP_get0_cofactor(a), EC_GROUP_get0_cofactor(b)) == 0;
}

const EC_POINT* OwnPublicKey(const EcKeyCtx* ctx) {
    return EC_KEY_get0_public_key(ctx->key);
}

}  // namespace

EcKeyCtx* EcCtxCreate(EcCurveCode code) {
    UniqueBnCtx scratch(BN_CTX_new());
    UniqueEcKey key(EcNewKeyByCurveCode(code));
    // The key is null for a code without a cached group, which includes calls made before the
    // groups are built. A new context has neither a private nor a public key.
    if (!scratch || !key) return nullptr;
    const int nid = EC_GROUP_get_curve_name(EC_KEY_get0_group(key.get()));
    return NewCtx(code, scratch, key, EcCurveCommentByNid(nid));
}

EcKeyCtx* EcCtxCreateFromParams(const EcCurveParams* params) {
    if (!params || !CryptoAdapterInit()) return nullptr;
    UniqueBnCtx scratch(BN_CTX_new());
    UniqueEcKey key(EC_KEY_new());
    if (!scratch || !key) return nullptr;
    UniqueBignum p, a, b, order;
    const bool read = ReadHexField(params->p, sizeof params->p, p) &&
                      ReadHexField(params->a, sizeof params->a, a) &&
                      ReadHexField(params->b, sizeof params->b, b) &&
                      ReadHexField(params->order, sizeof params->order, order);
    const uint32_t byteLength = params->byteLength;
    // Has to pass before ReadCoordinate decodes up to byteLength bytes into its fixed buffer. The
    // context's own byteLength is later computed from the order, not copied from here.
    if (byteLength < 1 || byteLength > kEcMaxByteLength || byteLength < params->fieldBits / 8u ||
        byteLength != (params->fieldBits + 7u) / 8u)
        return nullptr;
    if (params->fieldType != kEcPrimeField || !read) return nullptr;
    UniqueBignum cofactor(BN_new());
    if (!cofactor || !BN_set_word(cofactor.get(), params->cofactor)) return nullptr;

    UniqueEcGroup group(EC_GROUP_new_curve_GFp(p.get(), a.get(), b.get(), scratch.get()));
    if (!group) {
        CryptoTakeDependencyError();
        return nullptr;
    }
    const uint32_t f = FieldBytes(group.get());
    if (f > kEcMaxByteLength) return nullptr;
    uint8_t encoding[kMaxEncodedPoint];
    encoding[0] = 0x04;
    if (!ReadCoordinate(params->x, f, byteLength, encoding + 1) ||
        !ReadCoordinate(params->y, f, byteLength, encoding + 1 + f))
        return nullptr;
    UniqueEcPoint generator(EC_POINT_new(group.get()));
    // The order of these calls matters. Decoding checks that the generator is on the curve,
    // EC_GROUP_set_generator completes the group, and EC_KEY_set_group then copies the group as it
    // stands, so a generator set later would not reach the key.
    if (!generator || !EC_POINT_oct2point(group.get(), generator.get(), encoding, 1 + 2 * f, scratch.get()) ||
        !EC_GROUP_set_generator(group.get(), generator.get(), order.get(), cofactor.get()) ||
        !EC_KEY_set_group(key.get(), group.get())) {
        CryptoTakeDependencyError();
        return nullptr;
    }

    EcCurveCode code = EC_CURVE_EXPLICIT;
    const char* description = nullptr;
    // A record that spells out one of the nine curves gets that curve's code and description,
    // whatever name it carries. This also decides whether the context takes the SM2 paths, which
    // test curveCode.
    for (const EcCurveRow& known : kEcCurves) {
        const EC_GROUP* cached = EcGetCurveGroup(known.code);
        if (cached && SameCurve(group.get(), cached, scratch.get())) {
            code = known.code;
            description = EcCurveCommentByNid(known.nid);
            break;
        }
    }
    char name[sizeof params->name];
    if (!description) {
        // The record's name may fill its field without a NUL, so at most size - 1 bytes are taken
        // and one is added.
        const size_t n = strnlen(params->name, sizeof params->name - 1);
        std::memcpy(name, params->name, n);
        name[n] = '\0';
        description = name;
    }
    ERR_clear_error();
    return NewCtx(code, scratch, key, description);
}

ResultCode EcCtxExportParams(EcKeyCtx* ctx, EcCurveCode* code, EcCurveParams* params) {
    if (!ctx || !code || !params) return RC_INVALID_ARG;
    BN_CTX_start(ctx->scratch);
    // Closes the scratch frame on each return path; p, a and b belong to that frame and are not
    // freed one by one.
    ScopeExit end([&] { BN_CTX_end(ctx->scratch); });
    BIGNUM* p = BN_CTX_get(ctx->scratch);
    BIGNUM* a = BN_CTX_get(ctx->scratch);
    BIGNUM* b = BN_CTX_get(ctx->scratch);
    BN_CTX_get(ctx->scratch);
    // After one BN_CTX_get fails, later calls in the same frame fail as well, so testing the last
    // one covers p, a and b.
    if (!BN_CTX_get(ctx->scratch)) return RC_NO_MEMORY;
    const BIGNUM* order = EC_GROUP_get0_order(ctx->group);
    const BIGNUM* cofactor = EC_GROUP_get0_cofactor(ctx->group);
    const EC_POINT* generator = EC_GROUP_get0_generator(ctx->group);
    if (!EC_GROUP_get_curve(ctx->group, p, a, b, ctx->scratch) || !order || !cofactor || !generator)
        return RC_BAD_DATA;

    // The record's coordinate texts hold 128 bytes.
    const uint32_t n = ctx->byteLength;
    // Two digits per byte and a NUL: 65 characters for 32 bytes, 133 for 66. A curve that is too
    // wide is refused before the record is touched.
    if (2 * n + 1 > sizeof params->p) return RC_DOES_NOT_FIT;
    std::memset(params, 0, sizeof *params);
    // This is the order's bit count, which agrees with byteLength in the ceil(fieldBits / 8) test
    // on import: 225 and 29 for secp224k1.
    params->fieldBits = ctx->bits;
    params->byteLength = ctx->byteLength;
    params->fieldType = ctx->fieldType;
    uint8_t bytes[kEcMaxByteLength];
    struct Field {
        const BIGNUM* value;
        char* text;
    };
    for (Field field :
         {Field{p, params->p}, Field{a, params->a}, Field{b, params->b}, Field{order, params->order}}) {
        // BN_bn2binpad pads with leading zeros to n bytes and fails when the value needs more, so
        // the four texts have 2 * n digits each.
        if (BN_bn2binpad(field.value, bytes, static_cast<int>(n)) != static_cast<int>(n)) return RC_BAD_DATA;
        EncodeHexRaw(bytes, n, field.text);
    }
    uint8_t raw[2 * kEcMaxByteLength];
    RETURN_IF_FAILED(EcCtxPointToRaw(ctx, generator, raw));
    EncodeHexRaw(raw, n, params->x);
    EncodeHexRaw(raw + n, n, params->y);
    params->cofactor = static_cast<uint8_t>(BN_get_word(cofactor) & 0xFF);
    SafeCopyTextA(params->name, sizeof params->name, ctx->description);
    *code = ctx->curveCode;
    return RC_SUCCESS;
}

void EcCtxFree(EcKeyCtx** ctx) {
    if (!ctx || !*ctx) return;
    BN_CTX_free((*ctx)->scratch);
    EC_KEY_free((*ctx)->key);
    // The group pointer needs no release of its own, since EC_KEY_free has released the key that
    // owns it.
    WipeBytes(*ctx, sizeof(EcKeyCtx));
    free(*ctx);
    *ctx = nullptr;
}

uint16_t GetEcCtxByteLength(const EcKeyCtx* ctx) {
    return ctx ? ctx->byteLength : 0;
}

uint16_t GetEcCtxBits(const EcKeyCtx* ctx) {
    return ctx ? ctx->bits : 0;
}

ResultCode EcCtxGenerateKeyPair(EcKeyCtx* ctx, uint8_t* privateKey, uint8_t* publicPoint) {
    if (!ctx || !privateKey || !publicPoint) return RC_INVALID_ARG;
    // Replaces both halves of the context's key, so later signatures and verifications on it use
    // the new pair.
    if (EC_KEY_generate_key(ctx->key) != 1) {
        CryptoTakeDependencyError();
        return RandFailureOr(RC_BAD_DATA);
    }
    const int n = ctx->byteLength;
    // Padding keeps the output at n bytes even when the scalar has leading zero bytes.
    if (BN_bn2binpad(EC_KEY_get0_private_key(ctx->key), privateKey, n) != n) return RC_BAD_DATA;
    return EcCtxPointToRaw(ctx, OwnPublicKey(ctx), publicPoint);
}

ResultCode EcCtxSetPrivateKey(EcKeyCtx* ctx, const uint8_t* privateKey, int withPublic) {
    if (!ctx || !privateKey) return RC_INVALID_ARG;
    UniqueBignum d = ScalarFromRaw(ctx, privateKey);
    if (!d) return RC_NO_MEMORY;
    // The private key is stored before the public one is computed. With withPublic 0, or if the
    // multiplication below fails, a public key set earlier remains.
    if (EC_KEY_set_private_key(ctx->key, d.get()) != 1) {
        CryptoTakeDependencyError();
        return RC_INVALID_ARG;
    }
    if (!withPublic) return RC_SUCCESS;
    UniqueEcPoint point(EcNewPublicPoint(ctx->group, d.get(), ctx->scratch));
    if (!point || EC_KEY_set_public_key(ctx->key, point.get()) != 1) return RC_BAD_DATA;
    return RC_SUCCESS;
}

ResultCode EcCtxDerivePublicKey(EcKeyCtx* ctx, const uint8_t* privateKey, uint8_t* publicPoint) {
    if (!ctx || !privateKey || !publicPoint) return RC_INVALID_ARG;
    UniqueBignum d = ScalarFromRaw(ctx, privateKey);
    if (!d) return RC_NO_MEMORY;
    // Works on a separate scalar and point, so the context's own key does not change. A zero
    // scalar gives the point at infinity, which EcCtxPointToRaw refuses with RC_BAD_DATA.
    UniqueEcPoint point(EcNewPublicPoint(ctx->group, d.get(), ctx->scratch));
    if (!point) return RC_BAD_DATA;
    return EcCtxPointToRaw(ctx, point.get(), publicPoint);
}

ResultCode EcCtxDigestForSign(EcKeyCtx* ctx, const uint8_t* publicPoint, int withZ, HashAlgId hashId,
                              const uint8_t* message, uint32_t length, uint8_t* digest) {
    if (!ctx || !message || length == 0 || !digest) return RC_INVALID_ARG;
    // SM2 with another hash takes the general path below, which ignores publicPoint and withZ.
    if (ctx->curveCode == EC_CURVE_SM2 && hashId == HASH_ALG_SM3) {
        uint8_t xy[kSm2PointSize];
        if (publicPoint) {
            std::memcpy(xy, publicPoint, sizeof xy);
        } else {
            // Without a given point the context must hold a public key, even when withZ is 0.
            if (!OwnPublicKey(ctx)) return RC_INVALID_ARG;
            RETURN_IF_FAILED(EcCtxPointToRaw(ctx, OwnPublicKey(ctx), xy));
        }
        return Sm2ComputeMessageDigest(xy, withZ, message, length, digest);
    }
    uint32_t digestLength = 0;
    RETURN_IF_FAILED(SoftHashGetSizesById(hashId, nullptr, nullptr, &digestLength));
    WipedArray<kMaxDigest> hashed;
    if (digestLength == 0 || digestLength > kMaxDigest ||
        (SoftHashData(hashId, message, length, hashed.data) & 0xFF) != digestLength)
        return RC_INVALID_ARG;
    // The output has byteLength bytes, not the hash's length: SHA-256 on P-384 fills 48 bytes, the
    // first 16 of them zero.
    CutDigest(hashed.data, digestLength, ctx->bits, ctx->byteLength, digest);
    return RC_SUCCESS;
}

namespace {

ResultCode SignWithKey(const EcKeyCtx* ctx, EC_KEY* key, const uint8_t* digest, uint8_t* signature) {
    const uint8_t* e = digest;
    uint32_t length = ctx->byteLength;
    // Dropping leading zeros does not change the number. EcCtxVerifyWithPublicKey does the same,
    // so both sides pass on the same bytes.
    SkipLeadingZeroBytes(&e, &length);
    unsigned int written = 0;
    if (ctx->curveCode == EC_CURVE_SM2) {
        uint32_t sm2Length = 0;
        if (Sm2SignDigest(e, static_cast<int>(length), signature, &sm2Length, key) != 1)
            return RandFailureOr(RC_BAD_DATA);
        written = sm2Length;
    } else {
        uint8_t input[kEcMaxByteLength];
        const uint32_t n = EcdsaInput(e, length, ctx->bits, input);
        if (ECDSA_sign(0, input, static_cast<int>(n), signature, &written, key) != 1)
            return RandFailureOr(RC_BAD_DATA);
    }
    // Success requires exactly two scalar widths, 64 bytes on P-256; another count is RC_BAD_DATA
    // even though bytes may have been written.
    return written == 2u * ctx->byteLength ? RC_SUCCESS : RC_BAD_DATA;
}

}  // namespace

ResultCode EcCtxSignDigest(EcKeyCtx* ctx, const uint8_t* digest, uint8_t* signature) {
    if (!ctx || !digest || !signature) return RC_INVALID_ARG;
    return SignWithKey(ctx, ctx->key, digest, signature);
}

ResultCode EcSignDigestWithPrivateKey(EcCurveCode code, const uint8_t* privateKey, const uint8_t* digest,
                                      uint8_t* signature) {
    if (!privateKey || !digest || !signature) return RC_INVALID_ARG;
    EcKeyCtx* ctx = EcCtxCreate(code);
    if (!ctx) return RC_INVALID_ARG;
    ScopeExit free_ctx([&] { EcCtxFree(&ctx); });
    // A failure to store the key is reported as RC_INVALID_ARG, whatever its own code was.
    if (Failed(EcCtxSetPrivateKey(ctx, privateKey, 0))) return RC_INVALID_ARG;
    return EcCtxSignDigest(ctx, digest, signature);
}

ResultCode EcCtxSignMessage(EcKeyCtx* ctx, HashAlgId hashId, const uint8_t* message, uint32_t length,
                            uint8_t* signature) {
    if (!ctx || !signature) return RC_INVALID_ARG;
    WipedArray<kMaxDigest> digest;
    // With no point passed, SM2 with SM3 takes Z from the context's public key, which has to be
    // set and match the private key.
    RETURN_IF_FAILED(EcCtxDigestForSign(ctx, nullptr, 1, hashId, message, length, digest.data));
    return EcCtxSignDigest(ctx, digest.data, signature);
}

ResultCode EcCtxVerifyDigest(EcKeyCtx* ctx, const uint8_t* digest, const uint8_t* signature) {
    return EcCtxVerifyWithPublicKey(ctx, nullptr, digest, signature);
}

ResultCode EcCtxVerifyWithPublicKey(EcKeyCtx* ctx, const uint8_t* publicPoint, const uint8_t* digest,
                                    const uint8_t* signature) {
    if (!ctx || !digest || !signature) return RC_INVALID_ARG;
    UniqueEcKey given;
    EC_KEY* key = ctx->key;
    if (publicPoint) {
        given.reset(EcKeyFromRawPublic(ctx->group, publicPoint, ctx->byteLength, ctx->scratch));
        // A point that does not decode makes key null, which the next test rejects; it does not
        // fall back to the context's key. The owner given keeps the temporary key alive until the
        // verdict is in.
        key = given.get();
    }
    if (!key || !EC_KEY_get0_public_key(key)) return RC_INVALID_ARG;
    const uint8_t* e = digest;
    uint32_t length = ctx->byteLength;
    SkipLeadingZeroBytes(&e, &length);
    const int sigLength = 2 * ctx->byteLength;
    int verdict;
    if (ctx->curveCode == EC_CURVE_SM2) {
        verdict = Sm2VerifyDigest(e, static_cast<int>(length), signature, sigLength, key);
    } else {
        uint8_t input[kEcMaxByteLength];
        const uint32_t n = EcdsaInput(e, length, ctx->bits, input);
        verdict = ECDSA_verify(0, input, static_cast<int>(n), signature, sigLength, key);
    }
    ERR_clear_error();
    // ECDSA_verify returns 0 for a wrong signature and a negative value for an error; both become
    // RC_VERIFY_FAILED.
    return verdict == 1 ? RC_SUCCESS : RC_VERIFY_FAILED;
}

ResultCode EcCtxCheckPublicKey(EcKeyCtx* ctx, const uint8_t* point, uint32_t length) {
    if (!ctx) return RC_INVALID_ARG;
    UniqueEcPoint decoded(EcCtxPointFromRaw(ctx, point, length));
    if (!decoded) return RC_BAD_DATA;
    UniqueEcPoint product(EC_POINT_new(ctx->group));
    UniqueBignum x(BN_new()), y(BN_new()), p(BN_new());
    if (!product || !x || !y || !p) return RC_NO_MEMORY;
    if (!EC_POINT_get_affine_coordinates(ctx->group, decoded.get(), x.get(), y.get(), ctx->scratch) ||
        !EC_GROUP_get_curve(ctx->group, p.get(), nullptr, nullptr, ctx->scratch))
        return RC_BAD_DATA;
    if (BN_cmp(x.get(), p.get()) >= 0 || BN_cmp(y.get(), p.get()) >= 0) return RC_BAD_DATA;
    // Multiplies the point by the order, which must give infinity. On a curve with a cofactor
    // above 1, a point can satisfy the equation and still lie outside the generator's group; this
    // step rejects it.
    if (!EC_POINT_mul(ctx->group, product.get(), nullptr, decoded.get(), EC_GROUP_get0_order(ctx->group),
                      ctx->scratch))
        return RC_BAD_DATA;
    return EC_POINT_is_at_infinity(ctx->group, product.get()) ? RC_SUCCESS : RC_BAD_DATA;
}

ResultCode EcCtxComputeEcdh(EcKeyCtx* ctx, const uint8_t* privateKey, const uint8_t* peerPoint,
                            uint8_t* sharedPoint) {
    if (!ctx || !privateKey || !sharedPoint) return RC_INVALID_ARG;
    UniqueEcPoint peer(EcCtxPointFromRaw(ctx, peerPoint, 2u * ctx->byteLength));
    if (!peer) return RC_BAD_DATA;
    UniqueBignum d = ScalarFromRaw(ctx, privateKey);
    UniqueEcPoint shared(EC_POINT_new(ctx->group));
    if (!d || !shared) return RC_NO_MEMORY;
    // The null generator scalar leaves just d times the peer point. If the product is infinity,
    // the conversion below returns RC_BAD_DATA.
    if (!EC_POINT_mul(ctx->group, shared.get(), nullptr, peer.get(), d.get(), ctx->scratch)) {
        CryptoTakeDependencyError();
        return RC_BAD_DATA;
    }
    return EcCtxPointToRaw(ctx, shared.get(), sharedPoint);
}

ResultCode EcCtxAddPoints(EcKeyCtx* ctx, const uint8_t* a, const uint8_t* b, uint8_t* sum) {
    if (!ctx || !sum) return RC_INVALID_ARG;
    UniqueEcPoint first(EcCtxPointFromRaw(ctx, a, 2u * ctx->byteLength));
    UniqueEcPoint second(EcCtxPointFromRaw(ctx, b, 2u * ctx->byteLength));
    if (!first || !second) return RC_BAD_DATA;
    UniqueEcPoint total(EC_POINT_new(ctx->group));
    if (!total) return RC_NO_MEMORY;
    // Equal inputs are doubled. A point and its negative add up to infinity, which has no X || Y
    // form and ends as RC_BAD_DATA.
    if (!EC_POINT_add(ctx->group, total.get(), first.get(), second.get(), ctx->scratch)) return RC_BAD_DATA;
    return EcCtxPointToRaw(ctx, total.get(), sum);
}

ResultCode EcCtxPointToRaw(const EcKeyCtx* ctx, const EC_POINT* point, uint8_t* out) {
    if (!ctx || !point || !out) return RC_INVALID_ARG;
    uint8_t encoding[kMaxEncodedPoint];
    const size_t length = EC_POINT_point2oct(ctx->group, point, POINT_CONVERSION_UNCOMPRESSED, encoding,
                                             sizeof encoding, ctx->scratch);
    const uint32_t n = ctx->byteLength;
    if (length == 0) ERR_clear_error();
    // Infinity encodes as a single zero byte and is caught by the 04 test. The upper limit keeps n
    // - c from going negative below.
    if (length == 0 || length % 2 == 0 || length > 2 * n + 1 || encoding[0] != 0x04) return RC_BAD_DATA;
    const size_t c = (length - 1) / 2;
    std::memset(out, 0, 2 * n);
    // Right-aligns each coordinate in its half. On secp224k1, c is 28 and n is 29: X starts at
    // out[1], Y at out[30], and out[0] and out[29] stay zero, the layout EncodeRawPoint accepts.
    std::memcpy(out + n - c, encoding + 1, c);
    std::memcpy(out + 2 * n - c, encoding + 1 + c, c);
    return RC_SUCCESS;
}

EC_POINT* EcCtxPointFromRaw(const EcKeyCtx* ctx, const uint8_t* raw, uint32_t length) {
    // The length must match exactly, so an encoding with its 04 prefix, 65 bytes on a 32-byte
    // curve, is refused.
    if (!ctx || !raw || length != 2u * ctx->byteLength) return nullptr;
    return DecodeRawPoint(ctx->group, raw, ctx->byteLength, ctx->scratch);
}

EC_KEY* EcKeyFromRawPublic(const EC_GROUP* group, const uint8_t* raw, uint32_t halfWidth, BN_CTX* scratch) {
    if (!group || !raw || halfWidth == 0) return nullptr;
    UniqueEcPoint point(DecodeRawPoint(group, raw, halfWidth, scratch));
    UniqueEcKey key(EC_KEY_new());
    // The setters copy the group and the point, so the returned key depends on neither and the
    // caller frees it.
    if (!point || !key || !EC_KEY_set_group(key.get(), group) ||
        !EC_KEY_set_public_key(key.get(), point.get()))
        return nullptr;
    return key.release();
}

EC_POINT* EcNewPublicPoint(const EC_GROUP* group, const BIGNUM* scalar, BN_CTX* scratch) {
    if (!group || !scalar) return nullptr;
    UniqueBnCtx own;
    if (!scratch) {
        own.reset(BN_CTX_new());
        scratch = own.get();
        if (!scratch) return nullptr;
    }
    UniqueEcPoint point(EC_POINT_new(group));
    // A scalar with no second point means scalar times the generator, so the group must have one
    // set.
    if (!point || !EC_POINT_mul(group, point.get(), scalar, nullptr, nullptr, scratch)) return nullptr;
    return point.release();
}

void SplitPointXY(const uint8_t* xy, uint32_t n, uint8_t* x, uint8_t* y) {
    std::memcpy(x, xy, n);
    std::memcpy(y, xy + n, n);
}

void JoinPointXY(const uint8_t* x, const uint8_t* y, uint32_t n, uint8_t* xy) {
    std::memcpy(xy, x, n);
    std::memcpy(xy + n, y, n);
}

void SkipLeadingZeroBytes(const uint8_t** bytes, uint32_t* length) {
    // Stops at one byte, so the number zero stays as a single 00 instead of becoming empty: 00 00
    // 05 becomes 05, and 00 00 becomes 00. A length of 0 is left as it is and nothing is read.
    while (*length > 1 && **bytes == 0) {
        ++*bytes;
        --*length;
    }
}
