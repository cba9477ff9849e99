/*
 * Computes the SM2 user digest Z and the message digest, signs and verifies digests, and stretches
 * a byte string into SM3 key stream. A caller hashes the message first, with Z in front if wanted;
 * signing and verification then read that digest as the number e. Sm2SignDigest draws nonces and
 * repeats Sm2SignWithNonce until one gives a usable pair, while the checked key derivation calls
 * leave the work to Sm2KdfXor. Nothing is kept between calls except the derivation counter, which
 * the caller holds.
 */
#include "crypto/sm2.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include <openssl/err.h>

#include "crypto/crypto_error.h"
#include "crypto/ec_curve.h"
#include "crypto/ec_key_ctx.h"
#include "crypto/libcrypto_adapter.h"
#include "crypto/wiped_buffer.h"

namespace {

// Bits rounded up to whole bytes: a degree of 256 gives 32, 521 gives 66.
uint32_t FieldBytes(const EC_GROUP* group) {
    return (static_cast<uint32_t>(EC_GROUP_get_degree(group)) + 7) / 8;
}

// Pads with leading zeros to exactly n bytes. BN_bn2binpad returns -1 when the value needs more,
// which comes out as false.
bool PutNumber(const BIGNUM* value, uint8_t* out, uint32_t n) {
    return BN_bn2binpad(value, out, static_cast<int>(n)) == static_cast<int>(n);
}

void Sm3Feed(Sm3Ctx* ctx, const uint8_t* data, uint32_t n) {
    Sm3CtxUpdate(ctx, data, n);
}

// k in [1, n - 1] from the random pool.
bool DrawNonce(BIGNUM* k, const BIGNUM* order) {
    // BN_priv_rand_range draws from [0, order), so only zero has to be drawn again.
    do {
        if (!BN_priv_rand_range(k, order)) return false;
    } while (BN_is_zero(k));
    return true;
}

}  // namespace

int Sm2ComputeZ(const EC_KEY* key, const uint8_t* id, uint32_t idLength, uint8_t* z) {
    if (!key || !z) return 0;
    if (!id || idLength == 0) {
        // The - 1 leaves out the terminating NUL, so the default ID counts as 16 bytes.
        id = reinterpret_cast<const uint8_t*>(kSm2DefaultUserId);
        idLength = sizeof kSm2DefaultUserId - 1;
    }
    // The longest ID accepted, 8190 bytes, is 65520 bits, which still fits the two ENTL bytes.
    if (idLength >= kSm2MaxUserIdLength) return 0;
    const EC_GROUP* group = EC_KEY_get0_group(key);
    const EC_POINT* point = EC_KEY_get0_public_key(key);
    if (!group || !point) return 0;
    UniqueBnCtx scratch(BN_CTX_new());
    UniqueBignum a(BN_new()), b(BN_new()), xg(BN_new()), yg(BN_new()), xa(BN_new()), ya(BN_new());
    if (!scratch || !a || !b || !xg || !yg || !xa || !ya) return 0;
    if (!EC_GROUP_get_curve(group, nullptr, a.get(), b.get(), scratch.get()) ||
        !EC_POINT_get_affine_coordinates(group, EC_GROUP_get0_generator(group), xg.get(), yg.get(),
                                         scratch.get()) ||
        !EC_POINT_get_affine_coordinates(group, point, xa.get(), ya.get(), scratch.get())) {
        CryptoTakeDependencyError();
        return 0;
    }
    const uint32_t f = FieldBytes(group);
    // The value array below holds kEcMaxByteLength bytes, and f depends on the key's curve.
    if (f > kEcMaxByteLength) return 0;
    Sm3Ctx hash;
    Sm3CtxInit(&hash);
    const uint32_t bits = 8 * idLength;
    // High byte first: a 16-byte ID is 128 bits and gives 00 80.
    const uint8_t entl[2] = {static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
    Sm3Feed(&hash, entl, 2);
    Sm3Feed(&hash, id, idLength);
    uint8_t value[kEcMaxByteLength];
    for (const BIGNUM* number : {a.get(), b.get(), xg.get(), yg.get(), xa.get(), ya.get()}) {
        // Each number takes the full field width; dropping leading zeros would change Z for some
        // keys.
        if (!PutNumber(number, value, f)) return 0;
        Sm3Feed(&hash, value, f);
    }
    Sm3CtxFinal(&hash, z);
    return 1;
}

ResultCode Sm2ComputeZFromXY(const char* id, const uint8_t* xy, uint8_t* z) {
    if (!xy || !z) return RC_INVALID_ARG;
    const EC_GROUP* group = EcGetCurveGroup(EC_CURVE_SM2);
    if (!group) return RC_INVALID_ARG;
    UniqueEcKey key(EcKeyFromRawPublic(group, xy, kSm2Size, nullptr));
    if (!key) return RC_BAD_DATA;
    // strnlen stops at 8191, so a longer ID arrives as 8191 bytes and is refused by Sm2ComputeZ,
    // not hashed in part. A null ID becomes length 0, which selects the default.
    const uint32_t idLength = id ? static_cast<uint32_t>(strnlen(id, kSm2MaxUserIdLength)) : 0;
    return Sm2ComputeZ(key.get(), reinterpret_cast<const uint8_t*>(id), idLength, z) ? RC_SUCCESS
                                                                                     : RC_BAD_DATA;
}

ResultCode Sm2ComputeMessageDigest(const uint8_t* xy, int withZ, const uint8_t* message, uint32_t length,
                                   uint8_t* digest) {
    if (!digest || (!message && length) || (withZ && !xy)) return RC_INVALID_ARG;
    Sm3Ctx hash;
    Sm3CtxInit(&hash);
    if (withZ) {
        uint8_t z[kSm3DigestSize];
        RETURN_IF_FAILED(Sm2ComputeZFromXY(nullptr, xy, z));
        Sm3Feed(&hash, z, sizeof z);
    }
    Sm3Feed(&hash, message, length);
    Sm3CtxFinal(&hash, digest);
    return RC_SUCCESS;
}

int Sm2SignWithNonce(const EC_GROUP* group, const BIGNUM* e, const BIGNUM* d, const BIGNUM* k, BIGNUM* r,
                     BIGNUM* s, BN_CTX* scratch) {
    const BIGNUM* n = EC_GROUP_get0_order(group);
    UniqueEcPoint kg(EC_POINT_new(group));
    BN_CTX_start(scratch);
    // Closes the BN_CTX frame on every return below, so retries with the same scratch do not pile
    // up temporaries.
    ScopeExit end([&] { BN_CTX_end(scratch); });
    BIGNUM* x1 = BN_CTX_get(scratch);
    BIGNUM* sum = BN_CTX_get(scratch);
    BIGNUM* rd = BN_CTX_get(scratch);
    BIGNUM* inverse = BN_CTX_get(scratch);
    // Once one BN_CTX_get fails the later ones fail too, so this extra call tests the four above.
    if (!kg || !BN_CTX_get(scratch)) return 0;
    // (x1, y1) = kG; r = (e + x1) mod n.
    if (!EC_POINT_mul(group, kg.get(), k, nullptr, nullptr, scratch) ||
        !EC_POINT_get_affine_coordinates(group, kg.get(), x1, nullptr, scratch) ||
        !BN_mod_add(r, e, x1, n, scratch))
        return 0;
    // With r + k = n, s would come out as -r, and verification refuses r + s = 0 mod n. For n =
    // 11, d = 3, r = 4, k = 7: k - rd = 6, the inverse of 4 is 3, s = 18 mod 11 = 7, and r + s =
    // 11.
    if (BN_is_zero(r) || !BN_add(sum, r, k) || BN_cmp(sum, n) == 0) return 0;
    // s = (1 + d)^-1 × (k − r × d) mod n.
    if (!BN_add(sum, d, BN_value_one())) return 0;
    // 1 + d is as secret as d; the flag must be set before the inversion, which picks its
    // constant-time path by it.
    BN_set_flags(sum, BN_FLG_CONSTTIME);
    if (!BN_mod_inverse(inverse, sum, n, scratch) || !BN_mod_mul(rd, r, d, n, scratch) ||
        !BN_mod_sub(sum, k, rd, n, scratch) || !BN_mod_mul(s, inverse, sum, n, scratch))
        return 0;
    return BN_is_zero(s) ? 0 : 1;
}

int Sm2SignDigest(const uint8_t* digest, int digestLength, uint8_t* signature, uint32_t* sigLength,
                  const EC_KEY* key) {
    if (!digest || digestLength <= 0 || !signature || !sigLength || !key) return 0;
    const EC_GROUP* group = EC_KEY_get0_group(key);
    const BIGNUM* d = EC_KEY_get0_private_key(key);
    const unsigned size = EcRawSignatureSize(key);
    if (!group || !d || size == 0) return 0;
    UniqueBnCtx scratch(BN_CTX_new());
    UniqueBignum e(BN_bin2bn(digest, digestLength, nullptr));
    UniqueBignum k(BN_new()), r(BN_new()), s(BN_new());
    if (!scratch || !e || !k || !r || !s) return 0;
    BN_set_flags(k.get(), BN_FLG_CONSTTIME);
    // A nonce that gives r = 0, r + k = n or s = 0 is drawn again.
    for (int tries = 0; tries < 64; ++tries) {
        if (!DrawNonce(k.get(), EC_GROUP_get0_order(group))) return 0;
        // The core returns 0 for a failed library step as well as for an unusable nonce, so both
        // cost one of the 64 tries. A failed random draw ends the call at once.
        if (!Sm2SignWithNonce(group, e.get(), d, k.get(), r.get(), s.get(), scratch.get())) continue;
        const uint32_t half = size / 2;
        // Fixed halves let the verifier split the signature in the middle even when r or s has
        // leading zero bytes.
        if (!PutNumber(r.get(), signature, half) || !PutNumber(s.get(), signature + half, half)) return 0;
        *sigLength = size;
        return 1;
    }
    return 0;
}

int Sm2VerifyDigest(const uint8_t* digest, int digestLength, const uint8_t* signature, int sigLength,
                    const EC_KEY* key) {
    if (sigLength <= 0 || sigLength % 2 != 0 || !signature) return -1;
    if (!digest || digestLength < 0 || !key) return -1;
    const EC_GROUP* group = EC_KEY_get0_group(key);
    const EC_POINT* point = EC_KEY_get0_public_key(key);
    if (!group || !point) return -1;
    const BIGNUM* n = EC_GROUP_get0_order(group);
    const int half = sigLength / 2;
    UniqueBnCtx scratch(BN_CTX_new());
    UniqueBignum r(BN_bin2bn(signature, half, nullptr)), s(BN_bin2bn(signature + half, half, nullptr));
    UniqueBignum e(BN_bin2bn(digest, digestLength, nullptr)), t(BN_new()), x1(BN_new());
    UniqueEcPoint sum(EC_POINT_new(group));
    if (!scratch || !r || !s || !e || !t || !x1 || !sum) return -1;
    // r and s in [1, n − 1].
    if (BN_is_zero(r.get()) || BN_is_zero(s.get()) || BN_cmp(r.get(), n) >= 0 || BN_cmp(s.get(), n) >= 0)
        return 0;
    if (!BN_mod_add(t.get(), r.get(), s.get(), n, scratch.get())) return -1;
    // With t = 0 the public key would drop out of sG + tP, and the result would no longer depend
    // on the signer.
    if (BN_is_zero(t.get())) return 0;
    // (x1, y1) = sG + tP; valid when (e + x1) mod n = r.
    if (!EC_POINT_mul(group, sum.get(), s.get(), point, t.get(), scratch.get()) ||
        !EC_POINT_get_affine_coordinates(group, sum.get(), x1.get(), nullptr, scratch.get())) {
        // A sum at infinity has no affine coordinates and ends here too. It counts as an invalid
        // signature, so no library error is left queued.
        ERR_clear_error();
        return 0;
    }
    // For a genuine signature s + td = k mod n, so the sum is the signer's kG. With n = 11, d = 3,
    // k = 5, r = 4, s = 1: t = 5 and 1 + 15 = 16 = 5 mod 11.
    if (!BN_mod_add(x1.get(), e.get(), x1.get(), n, scratch.get())) return -1;
    return BN_cmp(x1.get(), r.get()) == 0 ? 1 : 0;
}

uint8_t Sm2KdfXor(const uint8_t* z, uint32_t zLength, uint32_t* counter, const uint8_t* input, uint8_t* out,
                  uint32_t length) {
    Sm3Ctx afterZ;
    Sm3CtxInit(&afterZ);
    Sm3Feed(&afterZ, z, zLength);
    // The stored counter is the last one used, so a stored 2 continues with block 3.
    uint32_t ct = counter ? *counter + 1 : 1;
    uint8_t seen = 0;
    WipedArray<kSm3DigestSize> block;
    for (uint32_t done = 0; done < length; done += kSm3DigestSize, ++ct) {
        // Z's hash state is taken once and copied for every block.
        Sm3Ctx hash = afterZ;
        const uint8_t count[4] = {static_cast<uint8_t>(ct >> 24), static_cast<uint8_t>(ct >> 16),
                                  static_cast<uint8_t>(ct >> 8), static_cast<uint8_t>(ct)};
        Sm3Feed(&hash, count, 4);
        Sm3CtxFinal(&hash, block.data);
        // The last block may be used in part: a length of 40 takes 32 bytes, then 8.
        const uint32_t take = std::min(kSm3DigestSize, length - done);
        for (uint32_t i = 0; i < take; ++i) {
            // Only key-stream bytes really used count towards the all-zero test.
            seen |= block[i];
            out[done + i] = input ? static_cast<uint8_t>(input[done + i] ^ block[i]) : block[i];
        }
        WipeBytes(&hash, sizeof hash);
    }
    // A length of 0 still spends one counter value.
    const uint32_t blocks = (length + kSm3DigestSize - 1) / kSm3DigestSize;
    // After the loop ct is one past the last block used. From a stored 2, 40 bytes use blocks 3
    // and 4 and store 4; 0 bytes skip the loop and store 3.
    if (counter) *counter = blocks ? ct - 1 : ct;
    WipeBytes(&afterZ, sizeof afterZ);
    return seen;
}

int Sm2Kdf(uint8_t* out, uint32_t length, uint32_t* counter, const uint8_t* z, uint32_t zLength) {
    // The cap also keeps the rounding up to whole blocks in Sm2KdfXor from overflowing 32 bits.
    if (length > kSm2MaxKdfLength || zLength > kSm2MaxKdfLength) return 0;
    if ((!out && length) || (!z && zLength)) return 0;
    // A null input gives the bare key stream. The returned OR is dropped, so an all-zero stream is
    // not reported here.
    Sm2KdfXor(z, zLength, counter, nullptr, out, length);
    return 1;
}

ResultCode Sm2DeriveKeyStream(const uint8_t* z, uint32_t zLength, uint32_t* counter, uint32_t length,
                              uint8_t* out) {
    // Sm2Kdf returns 0 only for refused arguments, hence the single error code.
    return Sm2Kdf(out, length, counter, z, zLength) ? RC_SUCCESS : RC_INVALID_ARG;
}
