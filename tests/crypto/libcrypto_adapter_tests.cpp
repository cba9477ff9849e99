#include <doctest.h>

#include <windows.h>

#include <initializer_list>

#include <openssl/ecerr.h>
#include <openssl/obj_mac.h>
#include <openssl/rand.h>

#include <string>
#include <vector>

#include "crypto/crypto_error.h"
#include "crypto/libcrypto_adapter.h"
#include "crypto/rand_pool.h"

namespace {

UniqueEcKey KeyOn(int nid) {
    REQUIRE(CryptoAdapterInit() == 1);
    UniqueEcKey key(EC_KEY_new_by_curve_name(nid));
    REQUIRE(key);
    return key;
}

}  // namespace

TEST_CASE("errors are packed into the thread's last-error value") {
    CryptoSetError(16, 174, 129);
    CHECK(GetLastError() == (16u << 24 | 174u << 12 | 129u));
    CryptoClearErrorIf(0);
    CHECK(GetLastError() == (16u << 24 | 174u << 12 | 129u));
    CHECK(CryptoClearErrorIf(1) == 0);
    CHECK(GetLastError() == 0);
    CryptoSetError(3, 0x1FFF, 0x1001);
    CHECK(GetLastError() == (3u << 24 | 0xFFFu << 12 | 1u));
    CryptoClearError();
    CHECK(GetLastError() == 0);
}

TEST_CASE("a failure inside the dependency reaches the last-error value with function 0") {
    UniqueEcKey key = KeyOn(NID_X9_62_prime256v1);
    UniqueEcPoint point(EC_POINT_new(EC_KEY_get0_group(key.get())));
    // 04 || X || Y with Y wrong: not on the curve.
    std::vector<unsigned char> encoding(65, 0x11);
    encoding[0] = 0x04;
    SetLastError(0);
    CHECK(EC_POINT_oct2point(EC_KEY_get0_group(key.get()), point.get(), encoding.data(), encoding.size(),
                             nullptr) == 0);
    CHECK(CryptoTakeDependencyError() == PackCryptoError(16, 0, EC_R_POINT_IS_NOT_ON_CURVE));
    CHECK(GetLastError() == (16u << 24 | EC_R_POINT_IS_NOT_ON_CURVE));
    CHECK(CryptoTakeDependencyError() == 0);
}

TEST_CASE("the raw signature size follows the order's bit length") {
    struct Case {
        int nid;
        unsigned size;
    };
    for (Case c : {Case{NID_X9_62_prime256v1, 64}, Case{NID_sm2, 64}, Case{NID_secp521r1, 132},
                   Case{NID_secp224k1, 58}, Case{NID_X9_62_prime192v1, 48}}) {
        CAPTURE(c.nid);
        CHECK(EcRawSignatureSize(KeyOn(c.nid).get()) == c.size);
    }
    CHECK(EcRawSignatureSize(nullptr) == 0);
    UniqueEcKey bare(EC_KEY_new());
    CHECK(EcRawSignatureSize(bare.get()) == 0);
}

TEST_CASE("ECDSA through the dependency's own calls speaks raw r || s") {
    UniqueEcKey key = KeyOn(NID_X9_62_prime256v1);
    REQUIRE(EC_KEY_generate_key(key.get()) == 1);
    unsigned char digest[32];
    for (int i = 0; i < 32; ++i)
        digest[i] = static_cast<unsigned char>(i * 7);
    unsigned char sig[80] = {};
    unsigned int sig_len = 0;
    REQUIRE(ECDSA_sign(0, digest, 32, sig, &sig_len, key.get()) == 1);
    CHECK(sig_len == 64);
    CHECK(ECDSA_verify(0, digest, 32, sig, 64, key.get()) == 1);
    // The halves are the r and s that the dependency's core verifies.
    UniqueEcdsaSig value(ECDSA_SIG_new());
    ECDSA_SIG_set0(value.get(), BN_bin2bn(sig, 32, nullptr), BN_bin2bn(sig + 32, 32, nullptr));
    CHECK(ECDSA_do_verify(digest, 32, value.get(), key.get()) == 1);
    sig[5] ^= 1;
    CHECK(ECDSA_verify(0, digest, 32, sig, 64, key.get()) == 0);
    CHECK(EcMethodVerifyRaw(0, digest, 32, sig, 0, key.get()) == -1);
    CHECK(EcMethodVerifyRaw(0, digest, 32, sig, 63, key.get()) == -1);
}

TEST_CASE("the dependency draws its random numbers from the pool") {
    UniqueEcKey key = KeyOn(NID_secp256k1);
    RandPool* pool = GetGlobalRandPool();
    REQUIRE(pool != nullptr);
    const uint32_t before = pool->output_count;
    REQUIRE(EC_KEY_generate_key(key.get()) == 1);
    CHECK(pool->output_count > before);
    const uint32_t after_keygen = pool->output_count;
    unsigned char bytes[16];
    CHECK(RAND_priv_bytes(bytes, sizeof bytes) == 1);
    CHECK(RAND_bytes(bytes, sizeof bytes) == 1);
    CHECK(pool->output_count == after_keygen + 2);
}

TEST_CASE("curve comments come from the built-in table") {
    CHECK(std::string(EcCurveCommentByNid(1172)) == "SM2 curve over a 256 bit prime field");
    CHECK(std::string(EcCurveCommentByNid(712)) == "SECG curve over a 224 bit prime field");
    CHECK(EcCurveCommentByNid(0) == nullptr);
    CHECK(EcCurveCommentByNid(-5) == nullptr);
    CHECK(EcCurveCommentByNid(408) == nullptr);
}

TEST_CASE("raw RSA refuses an input that is not below the modulus") {
    REQUIRE(CryptoAdapterInit() == 1);
    UniqueRsa key(RSA_new());
    UniqueBignum e(BN_new());
    BN_set_word(e.get(), 65537);
    REQUIRE(RSA_generate_key_ex(key.get(), 512, e.get(), nullptr) == 1);
    std::vector<unsigned char> modulus(64), out(64), back(64);
    BN_bn2binpad(RSA_get0_n(key.get()), modulus.data(), 64);
    CHECK(RsaRawPublicEncrypt(modulus.data(), out.data(), key.get()) == -1);
    std::vector<unsigned char> message(64, 0);
    message[63] = 2;
    message[1] = 0x33;
    REQUIRE(RsaRawPublicEncrypt(message.data(), out.data(), key.get()) == 64);
    REQUIRE(RsaRawPrivateDecrypt(out.data(), back.data(), key.get()) == 64);
    CHECK(back == message);
    CHECK(GetLastError() == 0);
    REQUIRE(RsaRawPrivateEncrypt(message.data(), out.data(), key.get()) == 64);
    REQUIRE(RsaRawPublicDecrypt(out.data(), back.data(), key.get()) == 64);
    CHECK(back == message);
}
