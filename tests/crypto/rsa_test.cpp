#include <doctest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/big_num.h"
#include "crypto/hash_service.h"
#include "crypto/key_blob.h"
#include "crypto/libcrypto_adapter.h"
#include "crypto/rsa.h"
#include "crypto/rsa_key.h"
#include "tests/crypto/hex.h"
#include "tests/crypto/rsa_fixtures.h"

using namespace rsa_fixtures;

namespace {

template <size_t N>
std::vector<uint8_t> V(const uint8_t (&a)[N]) {
    return std::vector<uint8_t>(a, a + N);
}

const uint32_t kMessageLength = sizeof kMessage;

// The private operation with the 1,024-bit fixture key.
std::vector<uint8_t> SignBlock1024(const std::vector<uint8_t>& block) {
    std::vector<uint8_t> out(128);
    REQUIRE(SoftRsaPrivateDecryptCrt(128, k1024P, k1024Q, k1024Dp, k1024Dq, k1024Qinv, block.data(),
                                     out.data()) == RC_SUCCESS);
    return out;
}

std::vector<uint8_t> Open(const uint8_t* n, uint32_t length, const std::vector<uint8_t>& signature) {
    std::vector<uint8_t> em(length);
    REQUIRE(SoftRsaPublicEncrypt(length, n, k1024E, 4, signature.data(), em.data()) == RC_SUCCESS);
    return em;
}

struct Pkcs1Case {
    HashAlgId id;
    std::vector<uint8_t> signature;
};

std::vector<Pkcs1Case> Pkcs1Cases() {
    return {{HASH_ALG_MD5, V(k1024Pkcs1MD5)},          {HASH_ALG_SHA1, V(k1024Pkcs1SHA1)},
            {HASH_ALG_SHA256, V(k1024Pkcs1SHA256)},    {HASH_ALG_SHA384, V(k1024Pkcs1SHA384)},
            {HASH_ALG_SHA512, V(k1024Pkcs1SHA512)},    {HASH_ALG_SHA3_256, V(k1024Pkcs1SHA3_256)},
            {HASH_ALG_SHA3_512, V(k1024Pkcs1SHA3_512)}};
}

}  // namespace

TEST_CASE("PKCS#1 v1.5 signatures are the ones openssl makes, and openssl's verify") {
    for (const Pkcs1Case& c : Pkcs1Cases()) {
        CAPTURE(c.id);
        std::vector<uint8_t> block(128), digest(64);
        REQUIRE(EncodePkcs1Signature(128, c.id, kMessage, kMessageLength, block.data(), digest.data()) ==
                RC_SUCCESS);
        CHECK(SignBlock1024(block) == c.signature);

        uint32_t digestLength = 0;
        REQUIRE(SoftHashGetSizesById(c.id, nullptr, nullptr, &digestLength) == RC_SUCCESS);
        CHECK(SoftRsaPkcs1Verify(128, k1024N, k1024E, 4, digest.data(), digestLength, c.signature.data(),
                                 128) == RC_SUCCESS);
        // The whole DigestInfo as the expected bytes is accepted too.
        uint8_t info[19 + 64];
        const uint8_t prefix = GetDigestInfoPrefix(c.id, info);
        std::memcpy(info + prefix, digest.data(), digestLength);
        CHECK(SoftRsaPkcs1Verify(128, k1024N, k1024E, 4, info, prefix + digestLength, c.signature.data(),
                                 128) == RC_SUCCESS);

        std::vector<uint8_t> changed = c.signature;
        changed[100] ^= 0x01;
        CHECK(SoftRsaPkcs1Verify(128, k1024N, k1024E, 4, digest.data(), digestLength, changed.data(), 128) ==
              RC_BAD_DATA);
        digest[0] ^= 0x01;
        CHECK(SoftRsaPkcs1Verify(128, k1024N, k1024E, 4, digest.data(), digestLength, c.signature.data(),
                                 128) == RC_VERIFY_FAILED);
    }
    std::vector<uint8_t> block(128);
    CHECK(EncodePkcs1Signature(128, HASH_ALG_MD5_SHA1, kMessage, kMessageLength, block.data(), nullptr) ==
          RC_INVALID_ARG);
    CHECK(EncodePkcs1Signature(128, HASH_ALG_RIPEMD160, kMessage, kMessageLength, block.data(), nullptr) ==
          RC_INVALID_ARG);
    CHECK(EncodePkcs1Signature(96, HASH_ALG_SHA1, kMessage, kMessageLength, block.data(), nullptr) ==
          RC_INVALID_ARG);
}

TEST_CASE("a PKCS#1 v1.5 check accepts before the digest only nothing or a DigestInfo of its length") {
    uint8_t digest[32];
    REQUIRE((SoftHashData(HASH_ALG_SHA256, kMessage, kMessageLength, digest) & 0xFF) == 32);
    struct Case {
        const char* name;
        std::vector<uint8_t> before;
        ResultCode expected;
    };
    uint8_t sha256[19], sha1[15];
    GetDigestInfoPrefix(HASH_ALG_SHA256, sha256);
    GetDigestInfoPrefix(HASH_ALG_SHA1, sha1);
    std::vector<uint8_t> sha256Other(sha256, sha256 + 19);
    sha256Other[14] = 0x05;  // an OID arc of no hash
    const Case cases[] = {
        {"bare digest", {}, RC_SUCCESS},
        {"SHA-256 DigestInfo", std::vector<uint8_t>(sha256, sha256 + 19), RC_SUCCESS},
        {"garbage of a DigestInfo's length", std::vector<uint8_t>(19, 0x42), RC_VERIFY_FAILED},
        {"unknown OID", sha256Other, RC_VERIFY_FAILED},
        {"prefix of another digest length", std::vector<uint8_t>(sha1, sha1 + 15), RC_VERIFY_FAILED},
        {"one stray byte", {0x00}, RC_VERIFY_FAILED},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        std::vector<uint8_t> data = c.before;
        data.insert(data.end(), digest, digest + 32);
        std::vector<uint8_t> block(128);
        const uint32_t fill = 128 - 3 - uint32_t(data.size());
        block[0] = 0;
        block[1] = 1;
        std::fill(block.begin() + 2, block.begin() + 2 + fill, 0xFF);
        block[2 + fill] = 0;
        std::copy(data.begin(), data.end(), block.begin() + 3 + fill);
        const std::vector<uint8_t> signature = SignBlock1024(block);
        CHECK(SoftRsaPkcs1Verify(128, k1024N, k1024E, 4, digest, 32, signature.data(), 128) == c.expected);
    }
    const std::vector<uint8_t> sig = V(k1024Pkcs1SHA256);
    CHECK(SoftRsaPkcs1Verify(128, k1024N, k1024E, 4, digest, 32, sig.data(), 127) == RC_INVALID_ARG);
    const uint8_t paddedExponent[5] = {0, 0, 1, 0, 1};
    CHECK(SoftRsaPkcs1Verify(128, k1024N, paddedExponent, 5, digest, 32, sig.data(), 128) == RC_SUCCESS);
    const uint8_t bigExponent[5] = {1, 0, 0, 0, 0};
    CHECK(SoftRsaPkcs1Verify(128, k1024N, bigExponent, 5, digest, 32, sig.data(), 128) == RC_INVALID_ARG);
}

TEST_CASE("openssl's PSS signatures verify, and a salt of 0 gives openssl's signature exactly") {
    struct Case {
        const char* name;
        const uint8_t* n;
        uint32_t length;
        HashAlgId id;
        std::vector<uint8_t> signature;
        int32_t saltLength;
        ResultCode expected;
    };
    const Case cases[] = {
        {"salt 32 as digest length", k1024N, 128, HASH_ALG_SHA256, V(k1024Pss32Sha256), -1, RC_SUCCESS},
        {"salt 32", k1024N, 128, HASH_ALG_SHA256, V(k1024Pss32Sha256), 32, RC_SUCCESS},
        {"salt 32 taken as largest", k1024N, 128, HASH_ALG_SHA256, V(k1024Pss32Sha256), -2, RC_VERIFY_FAILED},
        {"largest salt", k1024N, 128, HASH_ALG_SHA256, V(k1024PssMaxSha256), -2, RC_SUCCESS},
        {"no salt", k1024N, 128, HASH_ALG_SHA256, V(k1024Pss0Sha256), 0, RC_SUCCESS},
        {"2048 bits, SHA-1", k2048N, 256, HASH_ALG_SHA1, V(k2048Pss20Sha1), 20, RC_SUCCESS},
        {"1017 bits", k1017N, 128, HASH_ALG_SHA256, V(k1017Pss32Sha256), 32, RC_SUCCESS},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        std::vector<uint8_t> em = Open(c.n, c.length, c.signature);
        CHECK(SoftRsaPssVerify(c.n, c.length, c.id, 1, c.saltLength, kMessage, kMessageLength, em.data()) ==
              c.expected);
        em[c.length / 2] ^= 0x10;
        CHECK(SoftRsaPssVerify(c.n, c.length, c.id, 1, c.saltLength, kMessage, kMessageLength, em.data()) ==
              RC_VERIFY_FAILED);
    }

    std::vector<uint8_t> em(128);
    REQUIRE(SoftRsaPssEncode(k1024N, 128, HASH_ALG_SHA256, 1, 0, kMessage, kMessageLength, em.data()) ==
            RC_SUCCESS);
    CHECK(SignBlock1024(em) == V(k1024Pss0Sha256));
}

TEST_CASE(
    "PSS encoding ends in BC, starts with a zero byte when the modulus has 8k+1 bits, and checks its salt") {
    std::vector<uint8_t> em(128);
    REQUIRE(SoftRsaPssEncode(k1024N, 128, HASH_ALG_SHA256, 1, -1, kMessage, kMessageLength, em.data()) ==
            RC_SUCCESS);
    CHECK(em[127] == 0xBC);
    CHECK(em[0] < 0x80);
    CHECK(SoftRsaPssVerify(k1024N, 128, HASH_ALG_SHA256, 1, -1, kMessage, kMessageLength, em.data()) ==
          RC_SUCCESS);
    CHECK(SoftRsaPssVerify(k1024N, 128, HASH_ALG_SHA256, 1, -2, kMessage, kMessageLength, em.data()) ==
          RC_VERIFY_FAILED);

    REQUIRE(SoftRsaPssEncode(k1017N, 128, HASH_ALG_SHA256, 1, 32, kMessage, kMessageLength, em.data()) ==
            RC_SUCCESS);
    CHECK(em[0] == 0);
    CHECK(em[127] == 0xBC);

    // 128 bytes leave 126 for SHA-512's 64 and a salt: 62 is the largest.
    CHECK(SoftRsaPssEncode(k1024N, 128, HASH_ALG_SHA512, 1, 62, kMessage, kMessageLength, em.data()) ==
          RC_SUCCESS);
    CHECK(SoftRsaPssEncode(k1024N, 128, HASH_ALG_SHA512, 1, 63, kMessage, kMessageLength, em.data()) ==
          RC_INVALID_ARG);
    CHECK(SoftRsaPssEncode(k1024N, 128, HASH_ALG_SHA256, 1, -3, kMessage, kMessageLength, em.data()) ==
          RC_INVALID_ARG);
    CHECK(SoftRsaPssEncode(k1024N, 128, HASH_ALG_SHA256, 2, -1, kMessage, kMessageLength, em.data()) ==
          RC_INVALID_ARG);
    REQUIRE(SoftRsaPssEncode(k1024N, 128, HASH_ALG_SHA512, 1, -2, kMessage, kMessageLength, em.data()) ==
            RC_SUCCESS);
    CHECK(SoftRsaPssVerify(k1024N, 128, HASH_ALG_SHA512, 1, 62, kMessage, kMessageLength, em.data()) ==
          RC_SUCCESS);
}

TEST_CASE("MGF1 concatenates the digests of the seed and a big-endian counter") {
    // The host's hashlib: SHA-1("seed" 00000000) then the first byte of
    // SHA-1("seed" 00000001).
    const std::vector<uint8_t> seed = Bytes("seed");
    uint8_t mask[21];
    REQUIRE(GenerateMgf1Mask(HASH_ALG_SHA1, seed.data(), 4, mask, 21) == RC_SUCCESS);
    CHECK(ToHex(mask, 21) == "09d8db2214e56d4dec8f9a3099b851a46886fe3f68");
    CHECK(GenerateMgf1Mask(0x1234, seed.data(), 4, mask, 21) == RC_INVALID_ARG);
    CHECK(GenerateMgf1Mask(HASH_ALG_MD5_SHA1, seed.data(), 4, mask, 21) == RC_INVALID_ARG);
}

TEST_CASE("raw operations agree with openssl and refuse an input not below the modulus") {
    const std::vector<uint8_t> plain = V(k1024RawPlain), cipher = V(k1024RawCipher);
    std::vector<uint8_t> out(128);
    REQUIRE(SoftRsaPublicEncrypt(128, k1024N, k1024E, 4, plain.data(), out.data()) == RC_SUCCESS);
    CHECK(out == cipher);
    REQUIRE(SoftRsaPublicEncryptAlt(128, k1024N, k1024E, 4, plain.data(), out.data()) == RC_SUCCESS);
    CHECK(out == cipher);
    REQUIRE(SoftRsaPrivateDecryptCrt(128, k1024P, k1024Q, k1024Dp, k1024Dq, k1024Qinv, cipher.data(),
                                     out.data()) == RC_SUCCESS);
    CHECK(out == plain);
    REQUIRE(SoftRsaPrivateDecryptND(128, k1024N, k1024D, cipher.data(), out.data()) == RC_SUCCESS);
    CHECK(out == plain);
    REQUIRE(RsaPrivateEncryptND(128, k1024D, k1024N, 65537, cipher.data(), out.data()) == RC_SUCCESS);
    std::vector<uint8_t> back(128);
    REQUIRE(RsaPublicDecryptNE(128, k1024N, 65537, out.data(), back.data()) == RC_SUCCESS);
    CHECK(back == cipher);
    REQUIRE(RsaPrivateEncryptCrt(128, k1024P, k1024Q, k1024Dp, k1024Dq, k1024Qinv, cipher.data(),
                                 back.data()) == RC_SUCCESS);
    CHECK(back == out);

    CHECK(SoftRsaPublicEncrypt(128, k1024N, k1024E, 4, k1024N, out.data()) == RC_BAD_DATA);
    const uint8_t zero[4] = {};
    CHECK(SoftRsaPublicEncrypt(128, k1024N, zero, 4, plain.data(), out.data()) == RC_INVALID_ARG);
    CHECK(SoftRsaPublicEncrypt(100, k1024N, k1024E, 4, plain.data(), out.data()) == RC_INVALID_ARG);
}

TEST_CASE("a key built from openssl's primes has openssl's exponent and CRT parts") {
    KeyBlob blob;
    std::memset(&blob, 0xAA, sizeof blob);
    REQUIRE(SoftRsaKeyBlobFromPrimes(65537, k1024P, k1024Q, 128, &blob) == RC_SUCCESS);
    CHECK(blob.keyType == KEY_TYPE_RSA);
    CHECK(blob.keySize == 128);
    CHECK(blob.rsa.exponentLength == 4);
    CHECK(ToHex(blob.rsa.e, 4) == "00010001");
    CHECK(ToHex(blob.rsa.n, 128) == ToHex(k1024N, 128));
    CHECK(ToHex(blob.rsa.d, 128) == ToHex(k1024D, 128));
    CHECK(ToHex(blob.rsa.dp, 64) == ToHex(k1024Dp, 64));
    CHECK(ToHex(blob.rsa.dq, 64) == ToHex(k1024Dq, 64));
    CHECK(ToHex(blob.rsa.qinv, 64) == ToHex(k1024Qinv, 64));
    CHECK(blob.rsa.n[128] == 0);  // the rest of the record was zeroed

    std::vector<uint8_t> composite(k1024P, k1024P + 64);
    composite[63] ^= 0x02;  // still odd, no longer prime
    CHECK(SoftRsaKeyBlobFromPrimes(65537, composite.data(), k1024Q, 128, &blob) == RC_BAD_DATA);
    CHECK(SoftRsaKeyBlobFromPrimes(65536, k1024P, k1024Q, 128, &blob) == RC_BAD_DATA);
}

TEST_CASE("building a key from primes refuses composites, even exponents and unbalanced primes") {
    UniqueBignum p(BigNumFromBytes(k1024P, 64)), q(BigNumFromBytes(k1024Q, 64));
    UniqueRsa good(RsaKeyFromPrimes(p.get(), q.get(), 65537, 1024));
    CHECK(good.valid());
    UniqueBignum composite(BN_dup(p.get()));
    BN_add_word(composite.get(), 2);
    UniqueBignum small(BN_dup(p.get()));
    BN_rshift1(small.get(), small.get());
    CHECK(!UniqueRsa(RsaKeyFromPrimes(composite.get(), q.get(), 65537, 1024)).valid());
    CHECK(!UniqueRsa(RsaKeyFromPrimes(p.get(), q.get(), 65536, 1024)).valid());
    CHECK(!UniqueRsa(RsaKeyFromPrimes(p.get(), q.get(), 1, 1024)).valid());
    CHECK(!UniqueRsa(RsaKeyFromPrimes(small.get(), q.get(), 3, 1024)).valid());
    CHECK(!UniqueRsa(RsaKeyFromPrimes(p.get(), q.get(), 65537, 2048)).valid());
}

TEST_CASE("a generated 1,024-bit key has the stated widths and works both ways") {
    std::vector<uint8_t> n(128), e(4), d(128), p(64), q(64), dp(64), dq(64), qinv(64);
    REQUIRE(SoftRsaGenerateKey(1024, n.data(), e.data(), d.data(), p.data(), q.data(), dp.data(), dq.data(),
                               qinv.data()) == RC_SUCCESS);
    CHECK(ToHex(e) == "00010001");
    CHECK(n[0] >= 0x80);
    UniqueBignum bn(BigNumFromBytes(n.data(), 128)), bp(BigNumFromBytes(p.data(), 64)),
        bq(BigNumFromBytes(q.data(), 64));
    UniqueBignum product(BigNumMul(bp.get(), bq.get(), nullptr));
    CHECK(BigNumCompare(product.get(), bn.get()) == 0);
    std::vector<uint8_t> plain(128, 0x33), cipher(128), back(128);
    plain[0] = 0;
    REQUIRE(SoftRsaPublicEncrypt(128, n.data(), e.data(), 4, plain.data(), cipher.data()) == RC_SUCCESS);
    REQUIRE(SoftRsaPrivateDecryptCrt(128, p.data(), q.data(), dp.data(), dq.data(), qinv.data(),
                                     cipher.data(), back.data()) == RC_SUCCESS);
    CHECK(back == plain);
    CHECK(SoftRsaGenerateKey(1536, n.data(), e.data(), d.data(), p.data(), q.data(), dp.data(), dq.data(),
                             qinv.data()) == RC_INVALID_ARG);
    CHECK(SoftRsaGenerateKey(8192, n.data(), e.data(), d.data(), p.data(), q.data(), dp.data(), dq.data(),
                             qinv.data()) == RC_INVALID_ARG);
}

TEST_CASE("big-endian exponents are read only when they fit 32 bits") {
    const uint8_t fits[5] = {0, 0, 1, 0, 1}, wide[5] = {1, 0, 0, 0, 0};
    CHECK(BigEndianToUInt32(fits, 5) == 65537);
    CHECK(BigEndianToUInt32(wide, 5) == 0);
    CHECK(BigEndianToUInt32(wide + 1, 4) == 0);
}

TEST_CASE("big-number helpers") {
    const uint8_t three[3] = {0x12, 0x34, 0x56}, six[6] = {1, 2, 3, 4, 5, 6};
    UniqueBignum a(BigNumFromBytes(three, 3)), b(BigNumFromBytes(six, 6));
    uint8_t out[5];
    REQUIRE(BigNumToFixedBytes(a.get(), out, 5) == RC_SUCCESS);
    CHECK(ToHex(out, 5) == "0000123456");
    REQUIRE(BigNumToFixedBytes(b.get(), out, 4) == RC_SUCCESS);
    CHECK(ToHex(out, 4) == "03040506");
    CHECK(BigNumByteCount(b.get()) == 6);
    CHECK(BigNumBitCount(b.get()) == 41);
    CHECK(BigNumFromBytes(three, 0) == nullptr);
    CHECK(BigNumCompare(nullptr, a.get()) == -1);
    CHECK(BigNumCompare(a.get(), nullptr) == 1);
    CHECK(BigNumCompare(a.get(), b.get()) == -1);

    auto word = [](unsigned long w) {
        UniqueBignum n(BigNumCreate());
        BN_set_word(n.get(), w);
        return n;
    };
    UniqueBignum two = word(2), threeW = word(3), seven = word(7), g240 = word(240), g46 = word(46);
    uint8_t borrow = 0;
    UniqueBignum diff(BigNumSubFixedWidth(two.get(), 1, threeW.get(), 1, nullptr, &borrow));
    CHECK(BN_get_word(diff.get()) == 255);
    CHECK(borrow == 1);
    UniqueBignum modSub(BigNumModSub(two.get(), 1, threeW.get(), 1, seven.get(), &borrow, nullptr));
    CHECK(BN_get_word(modSub.get()) == 255 % 7);
    UniqueBignum s(BigNumCreate()), t(BigNumCreate());
    UniqueBignum g(BigNumExtendedGcd(g240.get(), g46.get(), nullptr, s.get(), t.get()));
    CHECK(BN_get_word(g.get()) == 2);
    // 240/2 = 120, 46/2 = 23: 120^-1 mod 23 = 14 and (1 - 120 x 14) / 23 = -73.
    CHECK(BN_get_word(s.get()) == 14);
    CHECK(BN_is_negative(t.get()));
    CHECK(BN_get_word(t.get()) == 73);
    UniqueBignum inv(BigNumModInverse(threeW.get(), seven.get(), nullptr));
    CHECK(BN_get_word(inv.get()) == 5);
    UniqueBignum power(BigNumModExp(threeW.get(), threeW.get(), seven.get(), nullptr));
    CHECK(BN_get_word(power.get()) == 27 % 7);
    UniqueBignum sum(BigNumModAdd(seven.get(), threeW.get(), word(5).get(), nullptr));
    CHECK(BigNumIsZero(sum.get()) == 1);
    UniqueBignum quotient(BigNumCreate()), remainder(BigNumCreate());
    REQUIRE(BigNumDivMod(quotient.get(), remainder.get(), g240.get(), g46.get()) == RC_SUCCESS);
    CHECK(BN_get_word(quotient.get()) == 5);
    CHECK(BN_get_word(remainder.get()) == 10);
    UniqueBignum zero = word(0);
    CHECK(BigNumDivMod(quotient.get(), remainder.get(), g240.get(), zero.get()) == RC_INVALID_ARG);
    CHECK(BigNumAddWordChecked(two.get(), 5) == two.get());
    CHECK(BN_get_word(two.get()) == 7);
}

TEST_CASE("a key record carries the exponent at the asked width or its own") {
    UniqueBignum p(BigNumFromBytes(k1024P, 64)), q(BigNumFromBytes(k1024Q, 64));
    UniqueRsa key(RsaKeyFromPrimes(p.get(), q.get(), 65537, 1024));
    REQUIRE(key.valid());
    struct Case {
        uint32_t width;
        uint32_t stored;
        const char* e;
    };
    for (const Case& c : {Case{4, 4, "00010001"}, Case{255, 3, "010001"}, Case{2, 3, "010001"}}) {
        RsaKeyBlob blob = {};
        REQUIRE(RsaKeyToBlob(key.get(), c.width, &blob) == 1);
        CHECK(blob.exponentLength == c.stored);
        CHECK(ToHex(blob.e, c.stored) == c.e);
        CHECK(ToHex(blob.p, 64) == ToHex(k1024P, 64));
    }
    UniqueRsa publicOnly(RsaKeyFromNE(128, k1024N, 65537));
    RsaKeyBlob blob = {};
    CHECK(RsaKeyToBlob(publicOnly.get(), 4, &blob) == 0);
}
