#include "crypto/rsa_key.h"

#include <openssl/crypto.h>

#include "crypto/crypto_error.h"
#include "crypto/libcrypto_adapter.h"
#include "crypto/rand_pool.h"

namespace {

// Packed into the thread's last error when a key cannot be allocated.
constexpr uint32_t kFunctionKeyFromPrimes = 160;
constexpr uint32_t kReasonOutOfMemory = 65;

BIGNUM* Number(const uint8_t* bytes, uint32_t length) {
    return BN_bin2bn(bytes, int(length), nullptr);
}

BIGNUM* Word(uint32_t w) {
    BIGNUM* n = BN_new();
    if (n && !BN_set_word(n, w)) {
        BN_free(n);
        return nullptr;
    }
    return n;
}

// Hands the numbers to a new key, which then owns them; null (and the numbers
// freed) when any is missing.
RSA* KeyOf(BIGNUM* n, BIGNUM* e, BIGNUM* d) {
    UniqueBignum un(n), ue(e), ud(d);
    if (!un || !ue) return nullptr;
    UniqueRsa key(RSA_new());
    if (!key || !RSA_set0_key(key.get(), un.get(), ue.get(), ud.get())) return nullptr;
    un.release();
    ue.release();
    ud.release();
    return key.release();
}

bool SetCrt(RSA* key, BIGNUM* p, BIGNUM* q, BIGNUM* dp, BIGNUM* dq, BIGNUM* qinv) {
    UniqueBignum up(p), uq(q), udp(dp), udq(dq), uqinv(qinv);
    if (!up || !uq || !udp || !udq || !uqinv) return false;
    if (!RSA_set0_factors(key, up.get(), uq.get())) return false;
    up.release();
    uq.release();
    if (!RSA_set0_crt_params(key, udp.get(), udq.get(), uqinv.get())) return false;
    udp.release();
    udq.release();
    uqinv.release();
    return true;
}

// d, dp and dq of e, p and q; phi and d are used as constant-time numbers.
struct Derived {
    UniqueBignum n, d, dp, dq, qinv;
};

bool Derive(const BIGNUM* p, const BIGNUM* q, const BIGNUM* e, Derived& out) {
    UniqueBnCtx ctx(BN_CTX_new());
    UniqueBignum p1(BN_new()), q1(BN_new()), phi(BN_new());
    out.n.reset(BN_new());
    out.d.reset(BN_new());
    out.dp.reset(BN_new());
    out.dq.reset(BN_new());
    out.qinv.reset(BN_new());
    if (!ctx || !p1 || !q1 || !phi || !out.n || !out.d || !out.dp || !out.dq || !out.qinv) return false;
    if (!BN_mul(out.n.get(), p, q, ctx.get()) || !BN_sub(p1.get(), p, BN_value_one()) ||
        !BN_sub(q1.get(), q, BN_value_one()) || !BN_mul(phi.get(), p1.get(), q1.get(), ctx.get()))
        return false;
    BN_set_flags(phi.get(), BN_FLG_CONSTTIME);
    if (!BN_mod_inverse(out.d.get(), e, phi.get(), ctx.get())) return false;
    BN_set_flags(out.d.get(), BN_FLG_CONSTTIME);
    return BN_mod(out.dp.get(), out.d.get(), p1.get(), ctx.get()) &&
           BN_mod(out.dq.get(), out.d.get(), q1.get(), ctx.get()) &&
           BN_mod_inverse(out.qinv.get(), q, p, ctx.get()) != nullptr;
}

RSA* KeyFromDerived(const BIGNUM* p, const BIGNUM* q, const BIGNUM* e, Derived& parts) {
    UniqueRsa key(KeyOf(parts.n.release(), BN_dup(e), parts.d.release()));
    if (!key) return nullptr;
    if (!SetCrt(key.get(), BN_dup(p), BN_dup(q), parts.dp.release(), parts.dq.release(),
                parts.qinv.release()))
        return nullptr;
    return key.release();
}

bool WritePart(const BIGNUM* x, uint8_t* slot, uint32_t width) {
    return BN_bn2binpad(x, slot, int(width)) == int(width);
}

using RawOp = int (*)(const unsigned char*, unsigned char*, RSA*);

ResultCode RunRaw(RSA* rawKey, RawOp op, uint16_t modulusLength, const uint8_t* input, uint8_t* output) {
    UniqueRsa key(rawKey);
    if (!key) return RC_INVALID_ARG;
    return op(input, output, key.get()) == int(modulusLength) ? RC_SUCCESS : RC_BAD_DATA;
}

}  // namespace

uint32_t BigEndianToUInt32(const uint8_t* bytes, uint32_t length) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (v >> 24) return 0;
        v = v << 8 | bytes[i];
    }
    return v;
}

RSA* RsaGenerateKey(int bits, const BIGNUM* e) {
    CryptoAdapterInit();
    UniqueRsa key(RSA_new());
    if (!key) return nullptr;
    if (RSA_generate_key_ex(key.get(), bits, const_cast<BIGNUM*>(e), nullptr) != 1) {
        CryptoTakeDependencyError();
        return nullptr;
    }
    return key.release();
}

ResultCode RsaGenerateKeyBlob(uint16_t modulusLength, uint32_t e, RsaKeyBlob* out) {
    UniqueBignum exponent(Word(e));
    if (!exponent) return RC_NO_MEMORY;
    UniqueRsa key(RsaGenerateKey(8 * modulusLength, exponent.get()));
    if (!key) return RandFailureOr(RC_GENERAL_FAILURE);
    return RsaKeyToBlob(key.get(), 4, out) ? RC_SUCCESS : RC_BAD_DATA;
}

int RsaKeyToBlob(const RSA* key, uint32_t exponentWidth, RsaKeyBlob* out) {
    const BIGNUM *n, *e, *d, *p, *q, *dp, *dq, *qinv;
    RSA_get0_key(key, &n, &e, &d);
    RSA_get0_factors(key, &p, &q);
    RSA_get0_crt_params(key, &dp, &dq, &qinv);
    if (!n || !e || !d || !p || !q || !dp || !dq || !qinv) return 0;
    const uint32_t bits = uint32_t(BN_num_bits(n));
    const uint32_t full = (bits + 7) / 8;
    if (full > sizeof out->n) return 0;
    const uint32_t half = (bits + 7) / 16;
    uint32_t ew = uint32_t(BN_num_bytes(e));
    const uint32_t asked = exponentWidth & 0xFF;
    if (asked != 255 && asked > ew) ew = asked;
    if (ew > sizeof out->e) return 0;
    out->exponentLength = ew;
    const bool ok = WritePart(e, out->e, ew) && WritePart(n, out->n, full) && WritePart(d, out->d, full) &&
                    WritePart(p, out->p, half) && WritePart(q, out->q, half) &&
                    WritePart(dp, out->dp, half) && WritePart(dq, out->dq, half) &&
                    WritePart(qinv, out->qinv, half);
    return ok ? 1 : 0;
}

RSA* RsaKeyFromPrimes(const BIGNUM* p, const BIGNUM* q, uint32_t e, int modulusBits) {
    if (!p || !q || e == 1 || e % 2 == 0) return nullptr;
    if (2 * BN_num_bits(p) != modulusBits || 2 * BN_num_bits(q) != modulusBits) return nullptr;
    UniqueBnCtx ctx(BN_CTX_new());
    UniqueBignum exponent(Word(e));
    if (!ctx || !exponent) {
        CryptoSetError(kCryptoLibRsa, kFunctionKeyFromPrimes, kReasonOutOfMemory);
        return nullptr;
    }
    if (BN_is_prime_ex(p, BN_prime_checks, ctx.get(), nullptr) != 1 ||
        BN_is_prime_ex(q, BN_prime_checks, ctx.get(), nullptr) != 1)
        return nullptr;
    Derived parts;
    if (!Derive(p, q, exponent.get(), parts)) return nullptr;
    RSA* key = KeyFromDerived(p, q, exponent.get(), parts);
    if (!key) CryptoSetError(kCryptoLibRsa, kFunctionKeyFromPrimes, kReasonOutOfMemory);
    return key;
}

ResultCode RsaKeyBlobFromPrimes(uint16_t modulusLength, const uint8_t* p, const uint8_t* q, uint32_t e,
                                RsaKeyBlob* out) {
    const uint32_t half = modulusLength / 2u;
    UniqueBignum bp(Number(p, half)), bq(Number(q, half));
    if (!bp || !bq) return RC_NO_MEMORY;
    UniqueRsa key(RsaKeyFromPrimes(bp.get(), bq.get(), e, 8 * modulusLength));
    if (!key) return RC_BAD_DATA;
    return RsaKeyToBlob(key.get(), 4, out) ? RC_SUCCESS : RC_BAD_DATA;
}

RSA* RsaKeyFromNE(uint16_t modulusLength, const uint8_t* n, uint32_t e) {
    return KeyOf(Number(n, modulusLength), Word(e), nullptr);
}

RSA* RsaKeyFromND(uint16_t modulusLength, const uint8_t* d, const uint8_t* n, uint32_t e) {
    return KeyOf(Number(n, modulusLength), Word(e), Number(d, modulusLength));
}

RSA* RsaKeyFromCrt(uint16_t modulusLength, const uint8_t* p, const uint8_t* q, const uint8_t* dp,
                   const uint8_t* dq, const uint8_t* qinv) {
    const uint32_t half = modulusLength / 2u;
    UniqueBignum bp(Number(p, half)), bq(Number(q, half)), exponent(Word(kRsaPublicExponent));
    if (!bp || !bq || !exponent) return nullptr;
    Derived parts;
    if (!Derive(bp.get(), bq.get(), exponent.get(), parts)) return nullptr;
    // The given CRT parts are used as they are.
    UniqueRsa key(KeyOf(parts.n.release(), BN_dup(exponent.get()), parts.d.release()));
    if (!key || !SetCrt(key.get(), bp.release(), bq.release(), Number(dp, half), Number(dq, half),
                        Number(qinv, half)))
        return nullptr;
    return key.release();
}

RSA* RsaKeyFromBlob(uint16_t modulusLength, const RsaKeyBlob* blob) {
    if (blob->exponentLength > 4) return nullptr;
    const uint32_t half = modulusLength / 2u;
    UniqueRsa key(KeyOf(Number(blob->n, modulusLength),
                        Word(BigEndianToUInt32(blob->e, blob->exponentLength)),
                        Number(blob->d, modulusLength)));
    if (!key || !SetCrt(key.get(), Number(blob->p, half), Number(blob->q, half), Number(blob->dp, half),
                        Number(blob->dq, half), Number(blob->qinv, half)))
        return nullptr;
    return key.release();
}

ResultCode RsaPublicEncryptNE(uint16_t modulusLength, const uint8_t* n, uint32_t e, const uint8_t* input,
                              uint8_t* output) {
    return RunRaw(RsaKeyFromNE(modulusLength, n, e), RsaRawPublicEncrypt, modulusLength, input, output);
}

ResultCode RsaPublicDecryptNE(uint16_t modulusLength, const uint8_t* n, uint32_t e, const uint8_t* input,
                              uint8_t* output) {
    return RunRaw(RsaKeyFromNE(modulusLength, n, e), RsaRawPublicDecrypt, modulusLength, input, output);
}

ResultCode RsaPrivateEncryptND(uint16_t modulusLength, const uint8_t* d, const uint8_t* n, uint32_t e,
                               const uint8_t* input, uint8_t* output) {
    return RunRaw(RsaKeyFromND(modulusLength, d, n, e), RsaRawPrivateEncrypt, modulusLength, input, output);
}

ResultCode RsaPrivateDecryptND(uint16_t modulusLength, const uint8_t* d, const uint8_t* n, uint32_t e,
                               const uint8_t* input, uint8_t* output) {
    return RunRaw(RsaKeyFromND(modulusLength, d, n, e), RsaRawPrivateDecrypt, modulusLength, input, output);
}

ResultCode RsaPrivateEncryptCrt(uint16_t modulusLength, const uint8_t* p, const uint8_t* q, const uint8_t* dp,
                                const uint8_t* dq, const uint8_t* qinv, const uint8_t* input,
                                uint8_t* output) {
    return RunRaw(RsaKeyFromCrt(modulusLength, p, q, dp, dq, qinv), RsaRawPrivateEncrypt, modulusLength,
                  input, output);
}

ResultCode RsaPrivateDecryptCrt(uint16_t modulusLength, const uint8_t* p, const uint8_t* q, const uint8_t* dp,
                                const uint8_t* dq, const uint8_t* qinv, const uint8_t* input,
                                uint8_t* output) {
    return RunRaw(RsaKeyFromCrt(modulusLength, p, q, dp, dq, qinv), RsaRawPrivateDecrypt, modulusLength,
                  input, output);
}

ResultCode RsaPrivateEncryptBlob(uint16_t modulusLength, const RsaKeyBlob* blob, const uint8_t* input,
                                 uint8_t* output) {
    return RunRaw(RsaKeyFromBlob(modulusLength, blob), RsaRawPrivateEncrypt, modulusLength, input, output);
}

ResultCode RsaPrivateDecryptBlob(uint16_t modulusLength, const RsaKeyBlob* blob, const uint8_t* input,
                                 uint8_t* output) {
    return RunRaw(RsaKeyFromBlob(modulusLength, blob), RsaRawPrivateDecrypt, modulusLength, input, output);
}
