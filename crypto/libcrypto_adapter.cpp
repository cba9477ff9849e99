#include "crypto/libcrypto_adapter.h"

#include <openssl/crypto.h>
#include <openssl/obj_mac.h>
#include <openssl/rand.h>

#include <iterator>

#include "crypto/crypto_error.h"
#include "crypto/rand_pool.h"

namespace {

int PoolSeed(const void* buf, int num) {
    GlobalRandSeed(buf, num);
    return 1;
}

int PoolAdd(const void* buf, int num, double entropy) {
    GlobalRandAdd(buf, num, static_cast<int>(entropy));
    return 1;
}

// The dependency draws public and private bytes through this one slot.
int PoolPrivBytes(unsigned char* buf, int num) {
    return GlobalRandPrivBytes(buf, num);
}

int PoolPseudoBytes(unsigned char* buf, int num) {
    return GlobalRandPseudoBytes(buf, num);
}

const RAND_METHOD kPoolMethod = {PoolSeed, PoolPrivBytes,   nullptr,
                                 PoolAdd,  PoolPseudoBytes, GlobalRandStatus};

CRYPTO_ONCE g_adapter_once = CRYPTO_ONCE_STATIC_INIT;
int g_adapter_ready = 0;
EC_KEY_METHOD* g_ec_method = nullptr;

void InstallAdapter() {
    if (!RAND_set_rand_method(&kPoolMethod)) return;
    // A copy of the dependency's own method keeps its name and every other
    // operation; only sign and verify speak raw r || s.
    g_ec_method = EC_KEY_METHOD_new(EC_KEY_OpenSSL());
    if (!g_ec_method) return;
    int (*sign)(int, const unsigned char*, int, unsigned char*, unsigned int*, const BIGNUM*, const BIGNUM*,
                EC_KEY*) = nullptr;
    int (*sign_setup)(EC_KEY*, BN_CTX*, BIGNUM**, BIGNUM**) = nullptr;
    ECDSA_SIG* (*sign_sig)(const unsigned char*, int, const BIGNUM*, const BIGNUM*, EC_KEY*) = nullptr;
    EC_KEY_METHOD_get_sign(g_ec_method, &sign, &sign_setup, &sign_sig);
    EC_KEY_METHOD_set_sign(g_ec_method, EcMethodSignRaw, sign_setup, sign_sig);
    int (*verify)(int, const unsigned char*, int, const unsigned char*, int, EC_KEY*) = nullptr;
    int (*verify_sig)(const unsigned char*, int, const ECDSA_SIG*, EC_KEY*) = nullptr;
    EC_KEY_METHOD_get_verify(g_ec_method, &verify, &verify_sig);
    EC_KEY_METHOD_set_verify(g_ec_method, EcMethodVerifyRaw, verify_sig);
    EC_KEY_set_default_method(g_ec_method);
    g_adapter_ready = 1;
}

struct CurveComment {
    int nid;
    const char* text;
};
constexpr CurveComment kCurveComments[] = {
    {NID_sm2, "SM2 curve over a 256 bit prime field"},
    {NID_X9_62_prime192v1, "NIST/X9.62/SECG curve over a 192 bit prime field"},
    {NID_secp224r1, "NIST/SECG curve over a 224 bit prime field"},
    {NID_X9_62_prime256v1, "X9.62/SECG curve over a 256 bit prime field"},
    {NID_secp384r1, "NIST/SECG curve over a 384 bit prime field"},
    {NID_secp521r1, "NIST/SECG curve over a 521 bit prime field"},
    {NID_secp192k1, "SECG curve over a 192 bit prime field"},
    {NID_secp224k1, "SECG curve over a 224 bit prime field"},
    {NID_secp256k1, "SECG curve over a 256 bit prime field"},
};

// The dependency's raw RSA call with the modulus length as input length; a
// failure's detail goes to the thread's last-error value.
template <typename Op>
int RsaRaw(Op op, const unsigned char* in, unsigned char* out, RSA* key) {
    if (!in || !out || !key) return -1;
    const int n = op(RSA_size(key), in, out, key, RSA_NO_PADDING);
    if (n < 0) CryptoTakeDependencyError();
    return n < 0 ? -1 : n;
}

}  // namespace

int CryptoAdapterInit() {
    if (!CRYPTO_THREAD_run_once(&g_adapter_once, InstallAdapter)) return 0;
    return g_adapter_ready;
}

unsigned EcRawSignatureSize(const EC_KEY* key) {
    if (!key) return 0;
    const EC_GROUP* group = EC_KEY_get0_group(key);
    if (!group) return 0;
    const int bits = EC_GROUP_order_bits(group);
    if (bits <= 0) return 0;
    return 2 * ((static_cast<unsigned>(bits) + 7) / 8);
}

const char* EcCurveCommentByNid(int nid) {
    if (nid <= 0) return nullptr;
    for (const CurveComment& row : kCurveComments)
        if (row.nid == nid) return row.text;
    return nullptr;
}

int EcMethodSignRaw(int /*type*/, const unsigned char* digest, int digest_len, unsigned char* sig,
                    unsigned int* sig_len, const BIGNUM* kinv, const BIGNUM* r, EC_KEY* key) {
    UniqueEcdsaSig made(ECDSA_do_sign_ex(digest, digest_len, kinv, r, key));
    if (!made) {
        CryptoTakeDependencyError();
        *sig_len = 0;
        return 0;
    }
    const unsigned n = EcRawSignatureSize(key);
    const BIGNUM* made_r = nullptr;
    const BIGNUM* made_s = nullptr;
    ECDSA_SIG_get0(made.get(), &made_r, &made_s);
    const int half = static_cast<int>(n / 2);
    if (BN_bn2binpad(made_r, sig, half) != half || BN_bn2binpad(made_s, sig + half, half) != half) {
        *sig_len = 0;
        return 0;
    }
    *sig_len = n;
    return 1;
}

int EcMethodVerifyRaw(int /*type*/, const unsigned char* digest, int digest_len, const unsigned char* sig,
                      int sig_len, EC_KEY* key) {
    if (sig_len <= 0 || sig_len % 2 != 0 || !sig) return -1;
    const int half = sig_len / 2;
    UniqueBignum r(BN_bin2bn(sig, half, nullptr));
    UniqueBignum s(BN_bin2bn(sig + half, half, nullptr));
    UniqueEcdsaSig value(ECDSA_SIG_new());
    if (!r || !s || !value || !ECDSA_SIG_set0(value.get(), r.get(), s.get())) return -1;
    r.release();
    s.release();
    const int verdict = ECDSA_do_verify(digest, digest_len, value.get(), key);
    if (verdict < 0) CryptoTakeDependencyError();
    return verdict;
}

int RsaRawPublicEncrypt(const unsigned char* in, unsigned char* out, RSA* key) {
    return RsaRaw(RSA_public_encrypt, in, out, key);
}

int RsaRawPrivateEncrypt(const unsigned char* in, unsigned char* out, RSA* key) {
    return RsaRaw(RSA_private_encrypt, in, out, key);
}

int RsaRawPublicDecrypt(const unsigned char* in, unsigned char* out, RSA* key) {
    return RsaRaw(RSA_public_decrypt, in, out, key);
}

int RsaRawPrivateDecrypt(const unsigned char* in, unsigned char* out, RSA* key) {
    const int n = RsaRaw(RSA_private_decrypt, in, out, key);
    // A decryption that wrote its output leaves no error behind.
    CryptoClearErrorIf(n > 0);
    return n;
}
