/*
 * Checks the EC context functions: curve sizes, key pairs, ECDH, digest cutting, signatures and
 * the export and import of curve records. Results are compared with stored OpenSSL values or with
 * OpenSSL functions called directly, so an error shared by two of our own functions still shows.
 * Curve lookups depend on the cached groups, which is why tests that need a curve run under
 * CurveGroupsFixture. Raw points are X then Y and raw signatures are r then s, each half filled
 * with zeros on the left to the context's byteLength.
 */
#include <doctest.h>

#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/ec_api.h"
#include "crypto/libcrypto_adapter.h"
#include "tests/crypto/curve_groups_fixture.h"
#include "tests/crypto/hex.h"
#include "tests/crypto/openssl_fixtures.h"

namespace {

using ByteVec = std::vector<uint8_t>;

// Creates a context and frees it at the end of the scope, also when a REQUIRE leaves the test
// early. The method n() gives the size of one coordinate, so points and signatures take 2 * n()
// bytes.
struct Ctx {
    EcKeyCtx* ctx = nullptr;
    explicit Ctx(EcCurveCode code) { REQUIRE(SoftEcCtxCreate(code, &ctx) == RC_SUCCESS); }
    ~Ctx() { SoftEcCtxFree(&ctx); }
    uint32_t n() const { return ctx->byteLength; }
};

ByteVec Join(const char* x, const char* y) {
    ByteVec xy = FromHex(x);
    const ByteVec tail = FromHex(y);
    xy.insert(xy.end(), tail.begin(), tail.end());
    return xy;
}

// SHA-256("abc") and SHA-512("abc") as FIPS 180-2 prints them.
const ByteVec kSha256Abc = FromHex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
const ByteVec kSha512Abc = FromHex(
    "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
    "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");

constexpr EcCurveCode kNine[] = {2, 257, 258, 259, 260, 261, 273, 274, 275};

}  // namespace

TEST_CASE_FIXTURE(CurveGroupsFixture, "curve sizes follow the bit length of the group order") {
    struct Case {
        EcCurveCode code;
        uint32_t bytes, bits;
    };
    // The size is the order's bit length rounded up to bytes: 521 bits take 66 bytes. For code 274
    // the order has 225 bits, one more than the field, so it takes 29 bytes and not 28. Codes
    // without a curve give zero for both values.
    for (Case c : {Case{1, 0, 0}, Case{2, 32, 256}, Case{257, 24, 192}, Case{258, 28, 224},
                   Case{259, 32, 256}, Case{260, 48, 384}, Case{261, 66, 521}, Case{273, 24, 192},
                   Case{274, 29, 225}, Case{275, 32, 256}, Case{511, 0, 0}}) {
        CAPTURE(c.code);
        CHECK(SoftEcCurveByteLength(c.code) == c.bytes);
        CHECK(SoftEcCurveBits(c.code) == c.bits);
    }
    EcKeyCtx* none = nullptr;
    CHECK(SoftEcCtxCreate(262, &none) == RC_INVALID_ARG);
    CHECK(SoftEcCtxCreate(259, nullptr) == RC_INVALID_ARG);
}

TEST_CASE("without the library started every curve is unknown") {
    // This test runs without the fixture and empties the registry itself, so it does not depend on
    // what ran before.
    EcCurveGroupsFree();
    CHECK(SoftEcCurveByteLength(259) == 0);
    EcKeyCtx* ctx = nullptr;
    CHECK(SoftEcCtxCreate(259, &ctx) == RC_INVALID_ARG);
    // The same missing curve gives a different code here: the digest function answers RC_NO_MEMORY
    // where context creation answers RC_INVALID_ARG.
    uint8_t digest[32];
    CHECK(SoftEcDigestForSign(259, HASH_ALG_SHA256, nullptr, nullptr, (const uint8_t*)"abc", 3, digest) ==
          RC_NO_MEMORY);
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "public-key check accepts generated points and refuses changed ones") {
    Ctx c(EC_CURVE_SECP256K1);
    uint8_t d[32], q[64];
    REQUIRE(SoftEcCtxGenerateKeyPair(c.ctx, d, q) == RC_SUCCESS);
    CHECK(SoftEcCtxCheckPublicKey(c.ctx, q, 64) == RC_SUCCESS);
    // A wrong length and a null point are bad data, while a length of zero is an invalid argument.
    CHECK(SoftEcCtxCheckPublicKey(c.ctx, q, 63) == RC_BAD_DATA);
    CHECK(SoftEcCtxCheckPublicKey(c.ctx, q, 0) == RC_INVALID_ARG);
    CHECK(SoftEcCtxCheckPublicKey(c.ctx, nullptr, 64) == RC_BAD_DATA);
    // One X goes with only two Y values, Y and p - Y, so changing the lowest bit of Y takes the
    // point off the curve.
    q[63] ^= 1;
    CHECK(SoftEcCtxCheckPublicKey(c.ctx, q, 64) == RC_BAD_DATA);
    uint8_t shared[64];
    // ECDH and verification check the point themselves. Verification answers RC_BAD_DATA for it,
    // which keeps a bad key apart from a signature that does not match.
    CHECK(SoftEcCtxComputeEcdh(c.ctx, d, q, shared) == RC_BAD_DATA);
    CHECK(SoftEcCtxVerifyDigest(c.ctx, q, d, shared) == RC_BAD_DATA);
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "secp224k1 coordinates carry a zero byte the field lacks") {
    Ctx c(EC_CURVE_SECP224K1);
    // The index relies on the order of the fixture table; the next line stops the test if that
    // order changes.
    const OpensslKeyPairs& keys = kOpensslKeyPairs[7];
    REQUIRE(keys.curve == EC_CURVE_SECP224K1);
    ByteVec q = Join(keys.xa, keys.ya);
    // Two coordinates of 29 bytes make 58, with Y starting at byte 29. The field needs only 28
    // bytes, so the first byte of each coordinate is zero.
    REQUIRE(q.size() == 58);
    CHECK(q[0] == 0);
    CHECK(q[29] == 0);
    CHECK(SoftEcCtxCheckPublicKey(c.ctx, q.data(), 58) == RC_SUCCESS);
    // A set byte there would put X beyond the field.
    q[0] = 1;
    CHECK(SoftEcCtxCheckPublicKey(c.ctx, q.data(), 58) == RC_BAD_DATA);
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "a raw point keeps the leading zero bytes of its coordinates") {
    Ctx c(EC_CURVE_PRIME256V1);
    uint8_t d[32], q[64];
    // About one key in 256 has an X that starts with a zero byte. After 5000 tries the chance of
    // having met none is about three in a billion, and the REQUIRE after the loop reports that
    // case.
    int tries = 0;
    do {
        REQUIRE(SoftEcCtxGenerateKeyPair(c.ctx, d, q) == RC_SUCCESS);
    } while (q[0] != 0 && ++tries < 5000);
    REQUIRE(q[0] == 0);
    // The dependency's own uncompressed form of the same point drops nothing.
    UniqueEcPoint point(EcCtxPointFromRaw(c.ctx, q, 64));
    REQUIRE(point);
    // The encoding is one format byte followed by two coordinates of 32 bytes, 65 in all, so the
    // comparison below starts at byte 1.
    uint8_t encoding[65];
    REQUIRE(EC_POINT_point2oct(c.ctx->group, point.get(), POINT_CONVERSION_UNCOMPRESSED, encoding, 65,
                               nullptr) == 65);
    CHECK(std::memcmp(encoding + 1, q, 64) == 0);
    // As a number this X needs fewer than 32 bytes. The conversion back has to fill it up on the
    // left, or Y would move out of place.
    uint8_t back[64];
    REQUIRE(EcCtxPointToRaw(c.ctx, point.get(), back) == RC_SUCCESS);
    CHECK(std::memcmp(back, q, 64) == 0);
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "ECDH agrees with openssl on every curve it derives on") {
    for (const OpensslKeyPairs& keys : kOpensslKeyPairs) {
        // Rows without an expected shared X are left out.
        if (!*keys.shared_x) continue;
        CAPTURE(keys.curve);
        Ctx c(keys.curve);
        const ByteVec da = FromHex(keys.da), db = FromHex(keys.db);
        const ByteVec qa = Join(keys.xa, keys.ya), qb = Join(keys.xb, keys.yb);
        // The ECDH result is the whole shared point, X and Y. The two sides are compared in full,
        // but the fixture gives only X.
        ByteVec ab(2 * c.n()), ba(2 * c.n());
        REQUIRE(SoftEcCtxComputeEcdh(c.ctx, da.data(), qb.data(), ab.data()) == RC_SUCCESS);
        REQUIRE(SoftEcCtxComputeEcdh(c.ctx, db.data(), qa.data(), ba.data()) == RC_SUCCESS);
        CHECK(ab == ba);
        // Passing the fixture text through FromHex and ToHex gives both sides the same spelling of
        // hex digits.
        CHECK(ToHex(ab.data(), c.n()) == ToHex(FromHex(keys.shared_x)));
        // The public keys are those of the private keys.
        ByteVec derived(2 * c.n());
        REQUIRE(SoftEcCtxDerivePublicKey(c.ctx, da.data(), derived.data()) == RC_SUCCESS);
        CHECK(derived == qa);
    }
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "ECDSA signatures made by openssl verify, and changed ones do not") {
    int seen = 0;
    for (const OpensslSignature& sig : kOpensslSignatures) {
        if (sig.curve == EC_CURVE_SM2) continue;
        CAPTURE(sig.curve);
        CAPTURE(sig.message);
        const OpensslKeyPairs* keys = nullptr;
        for (const OpensslKeyPairs& k : kOpensslKeyPairs)
            if (k.curve == sig.curve) keys = &k;
        REQUIRE(keys);
        Ctx c(sig.curve);
        const ByteVec q = Join(keys->xa, keys->ya);
        ByteVec signature = FromHex(sig.signature);
        const auto* m = reinterpret_cast<const uint8_t*>(sig.message);
        const uint32_t len = static_cast<uint32_t>(std::strlen(sig.message));
        CHECK(SoftEcCtxVerifyMessage(c.ctx, q.data(), HASH_ALG_SHA256, m, len, signature.data()) ==
              RC_SUCCESS);
        // Byte 3 lies in r. The signature keeps its form but no longer fits the message, so the
        // answer is RC_VERIFY_FAILED and not RC_BAD_DATA.
        signature[3] ^= 0x10;
        CHECK(SoftEcCtxVerifyMessage(c.ctx, q.data(), HASH_ALG_SHA256, m, len, signature.data()) ==
              RC_VERIFY_FAILED);
        ++seen;
    }
    // Eight curves besides SM2 with six signatures each make 48. Without this count the test would
    // pass even if the loop had skipped every row.
    CHECK(seen == 8 * 6);
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "our ECDSA signatures are standard on every curve") {
    // The dependency's own ECDSA verification, given the whole SHA-256 digest,
    // cuts it to the order's length once, as the standard does.
    for (EcCurveCode code : kNine) {
        if (code == EC_CURVE_SM2) continue;
        CAPTURE(code);
        Ctx c(code);
        ByteVec d(c.n()), q(2 * c.n()), signature(2 * c.n());
        REQUIRE(SoftEcCtxGenerateKeyPair(c.ctx, d.data(), q.data()) == RC_SUCCESS);
        for (int i = 0; i < 12; ++i) {
            const std::string message = "message " + std::to_string(i);
            const auto* m = reinterpret_cast<const uint8_t*>(message.data());
            REQUIRE(SoftEcCtxSignMessage(c.ctx, d.data(), HASH_ALG_SHA256, m, (uint32_t)message.size(),
                                         signature.data()) == RC_SUCCESS);
            uint8_t hash[32];
            // The low byte of the result is the digest length, 32 for SHA-256.
            REQUIRE((SoftHashData(HASH_ALG_SHA256, m, (uint32_t)message.size(), hash) & 0xFF) == 32);
            UniqueEcdsaSig value(ECDSA_SIG_new());
            // ECDSA_SIG_set0 takes over both numbers, so they are freed together with the
            // signature object and not here.
            ECDSA_SIG_set0(value.get(), BN_bin2bn(signature.data(), (int)c.n(), nullptr),
                           BN_bin2bn(signature.data() + c.n(), (int)c.n(), nullptr));
            UniqueEcKey key(EcKeyFromRawPublic(c.ctx->group, q.data(), c.n(), nullptr));
            // Our own verification would also accept a signature if signing and verifying cut the
            // digest in the same wrong way. OpenSSL does its own cutting, so it would not.
            CHECK(ECDSA_do_verify(hash, 32, value.get(), key.get()) == 1);
            CHECK(SoftEcCtxVerifyMessage(c.ctx, q.data(), HASH_ALG_SHA256, m, (uint32_t)message.size(),
                                         signature.data()) == RC_SUCCESS);
        }
    }
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "the digest to sign is cut to the order's bit length") {
    const auto* abc = reinterpret_cast<const uint8_t*>("abc");
    uint8_t out[66];
    // SHA-512 gives 64 bytes and the order takes 66, so nothing is cut and two zero bytes go in
    // front.
    REQUIRE(SoftEcDigestForSign(261, HASH_ALG_SHA512, nullptr, nullptr, abc, 3, out) == RC_SUCCESS);
    CHECK(ToHex(out, 66) == "0000" + ToHex(kSha512Abc));
    // With a 192-bit order the first 24 bytes of the digest remain.
    REQUIRE(SoftEcDigestForSign(257, HASH_ALG_SHA256, nullptr, nullptr, abc, 3, out) == RC_SUCCESS);
    CHECK(ToHex(out, 24) == ToHex(kSha256Abc.data(), 24));
    REQUIRE(SoftEcDigestForSign(274, HASH_ALG_SHA256, nullptr, nullptr, abc, 3, out) == RC_SUCCESS);
    ByteVec shifted(29);
    // From 256 bits to 225 the lowest 31 must go. Taking the first 29 bytes drops 24 of them, and
    // a right shift by 7 drops the rest. Each byte keeps its top bit as its lowest and takes the
    // low seven bits of the byte before it: from ba 78 come ba >> 7 = 01 and then 78 >> 7 | ba <<
    // 1 = 74.
    for (int i = 28; i >= 0; --i)
        shifted[i] = uint8_t(kSha256Abc[i] >> 7 | (i ? kSha256Abc[i - 1] << 1 : 0));
    CHECK(ToHex(out, 29) == ToHex(shifted));
    // An empty message is refused, although a hash of it would exist.
    CHECK(SoftEcDigestForSign(259, HASH_ALG_SHA256, nullptr, nullptr, abc, 0, out) == RC_INVALID_ARG);
    CHECK(SoftEcDigestForSign(259, 0x12345, nullptr, nullptr, abc, 3, out) != RC_SUCCESS);
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "a digest with leading zero bytes is signed as its number") {
    Ctx c(EC_CURVE_PRIME256V1);
    uint8_t d[32], q[64], sig[64];
    REQUIRE(SoftEcCtxGenerateKeyPair(c.ctx, d, q) == RC_SUCCESS);
    ByteVec digest = kSha256Abc;
    digest[0] = digest[1] = 0;
    REQUIRE(SoftEcCtxSignDigest(c.ctx, d, digest.data(), sig) == RC_SUCCESS);
    CHECK(SoftEcCtxVerifyDigest(c.ctx, q, digest.data(), sig) == RC_SUCCESS);
    UniqueEcdsaSig value(ECDSA_SIG_new());
    ECDSA_SIG_set0(value.get(), BN_bin2bn(sig, 32, nullptr), BN_bin2bn(sig + 32, 32, nullptr));
    UniqueEcKey key(EcKeyFromRawPublic(c.ctx->group, q, 32, nullptr));
    // Without its two leading zero bytes the digest is still the same number. Its 240 bits are
    // fewer than the order's 256, so OpenSSL cuts nothing and must accept the signature.
    CHECK(ECDSA_do_verify(digest.data() + 2, 30, value.get(), key.get()) == 1);
    sig[7] ^= 4;
    CHECK(SoftEcCtxVerifyDigest(c.ctx, q, digest.data(), sig) == RC_VERIFY_FAILED);
    CHECK(SoftEcCtxSignDigest(c.ctx, nullptr, digest.data(), sig) == RC_INVALID_ARG);
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "a point plus its negative is refused") {
    Ctx c(EC_CURVE_PRIME256V1);
    uint8_t d[32], q[64], negative[64], sum[64];
    REQUIRE(SoftEcCtxGenerateKeyPair(c.ctx, d, q) == RC_SUCCESS);
    UniqueBignum p(BN_new()), y(BN_bin2bn(q + 32, 32, nullptr));
    REQUIRE(EC_GROUP_get_curve(c.ctx->group, p.get(), nullptr, nullptr, nullptr));
    // The negative of (x, y) is (x, p - y).
    BN_sub(y.get(), p.get(), y.get());
    std::memcpy(negative, q, 32);
    // The padded form keeps the full 32 bytes even when the number is shorter.
    BN_bn2binpad(y.get(), negative + 32, 32);
    // The sum is the point at infinity, which has no X and Y to return.
    CHECK(SoftEcCtxAddPoints(c.ctx, q, negative, sum) == RC_BAD_DATA);
    // Adding a point to itself is a doubling, which the usual addition formula cannot do, as its
    // slope would divide by zero.
    REQUIRE(SoftEcCtxAddPoints(c.ctx, q, q, sum) == RC_SUCCESS);
    // 2Q is Q + Q: the ECDH of 2 and Q.
    uint8_t two[32] = {}, doubled[64];
    // The private key is big-endian, so the number 2 sits in the last byte.
    two[31] = 2;
    REQUIRE(SoftEcCtxComputeEcdh(c.ctx, two, q, doubled) == RC_SUCCESS);
    CHECK(std::memcmp(sum, doubled, 64) == 0);
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "an exported curve record imports again for all nine curves") {
    for (EcCurveCode code : kNine) {
        CAPTURE(code);
        Ctx c(code);
        EcCurveParams params;
        EcCurveCode exported = 0;
        REQUIRE(SoftEcCtxExportParams(c.ctx, &exported, &params) == RC_SUCCESS);
        CHECK(exported == code);
        EcKeyCtx* again = nullptr;
        // The record is matched to a known curve: the new context has the same code, size and
        // description as the one that was exported.
        REQUIRE(SoftEcCtxCreateFromParams(&params, &again) == RC_SUCCESS);
        CHECK(again->curveCode == code);
        CHECK(again->byteLength == c.n());
        CHECK(std::string(again->description) == c.ctx->description);
        SoftEcCtxFree(&again);
        // Freeing a context also sets the caller's pointer to null.
        CHECK(again == nullptr);
    }
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "prime256v1 exports the curve as its standard gives it") {
    Ctx c(EC_CURVE_PRIME256V1);
    EcCurveParams params;
    EcCurveCode code = 0;
    REQUIRE(SoftEcCtxExportParams(c.ctx, &code, &params) == RC_SUCCESS);
    CHECK(code == 259);
    CHECK(params.reserved == 0);
    CHECK(params.fieldBits == 256);
    CHECK(params.byteLength == 32);
    CHECK(params.fieldType == 1);
    CHECK(params.cofactor == 1);
    CHECK(std::string(params.name) == "X9.62/SECG curve over a 256 bit prime field");
    // SEC 2, secp256r1.
    CHECK(std::string(params.p) == "FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF");
    CHECK(std::string(params.b) == "5AC635D8AA3A93E7B3EBBD55769886BC651D06B0CC53B0F63BCE3C3E27D2604B");
    CHECK(std::string(params.x) == "6B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296");
    CHECK(std::string(params.y) == "4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5");
    CHECK(std::string(params.order) == "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");
    CHECK(SoftEcCtxExportParams(nullptr, &code, &params) == RC_INVALID_ARG);
    // Both outputs may be null, and the call still succeeds.
    CHECK(SoftEcCtxExportParams(c.ctx, nullptr, nullptr) == RC_SUCCESS);
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "malformed curve records make no context") {
    Ctx c(EC_CURVE_PRIME256V1);
    EcCurveParams good;
    REQUIRE(SoftEcCtxExportParams(c.ctx, nullptr, &good) == RC_SUCCESS);
    struct Case {
        const char* what;
        void (*change)(EcCurveParams&);
    };
    // Each row spoils a valid record in one respect. The row with 2056 field bits also sets 257
    // bytes, which agree as 257 * 8, so only the size limit is broken; 33 bytes do not agree with
    // 256 bits. The short x ends after 62 of its 64 digits. The generator row picks A or B,
    // whichever differs from the digit already there.
    const Case cases[] = {
        {"altered p", [](EcCurveParams& r) { r.p[63] = 'E'; }},
        {"reserved word set", [](EcCurveParams& r) { r.reserved = 1; }},
        {"byte length not of the field bits", [](EcCurveParams& r) { r.byteLength = 33; }},
        {"byte length above 256", [](EcCurveParams& r) { r.fieldBits = 2056, r.byteLength = 257; }},
        {"unterminated p", [](EcCurveParams& r) { std::memset(r.p, 'F', sizeof r.p); }},
        {"unterminated order", [](EcCurveParams& r) { std::memset(r.order, '1', sizeof r.order); }},
        {"non-hex digit", [](EcCurveParams& r) { r.a[5] = 'G'; }},
        {"empty b", [](EcCurveParams& r) { r.b[0] = '\0'; }},
        {"generator off the curve", [](EcCurveParams& r) { r.y[10] = r.y[10] == 'A' ? 'B' : 'A'; }},
        {"short x text", [](EcCurveParams& r) { r.x[62] = '\0'; }},
        {"field type 2", [](EcCurveParams& r) { r.fieldType = 2; }},
        {"order too large",
         [](EcCurveParams& r) {
             // Two hundred digits are well-formed, terminated text, but they make a number of 800
             // bits for a 256-bit curve.
             std::memset(r.order, 'F', 200);
             r.order[200] = '\0';
         }},
    };
    for (const Case& k : cases) {
        CAPTURE(k.what);
        EcCurveParams bad = good;
        k.change(bad);
        // The pointer starts out non-null, so the check below shows that a refused record clears
        // it.
        EcKeyCtx* ctx = reinterpret_cast<EcKeyCtx*>(1);
        CHECK(SoftEcCtxCreateFromParams(&bad, &ctx) == RC_INVALID_ARG);
        CHECK(ctx == nullptr);
    }
    EcKeyCtx* ctx = nullptr;
    CHECK(SoftEcCtxCreateFromParams(nullptr, &ctx) == RC_INVALID_ARG);
    CHECK(SoftEcCtxCreateFromParams(&good, nullptr) == RC_INVALID_ARG);
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "SM2 message signatures take Z over the given key's own public point") {
    Ctx c(EC_CURVE_SM2);
    uint8_t d1[32], q1[64], d2[32], q2[64], sig[64];
    REQUIRE(SoftEcCtxGenerateKeyPair(c.ctx, d1, q1) == RC_SUCCESS);
    // The second key pair comes from another context, so that c.ctx goes on holding the first one.
    // SM2 hashes Z, which covers the signer's public point, ahead of the message. If signing took
    // the point stored in the context instead of the one belonging to d2, verification with q2
    // would fail.
    EcKeyCtx* fresh = nullptr;
    REQUIRE(SoftEcCtxCreate(EC_CURVE_SM2, &fresh) == RC_SUCCESS);
    REQUIRE(SoftEcCtxGenerateKeyPair(fresh, d2, q2) == RC_SUCCESS);
    const auto* m = reinterpret_cast<const uint8_t*>("abc");
    // The context still holds key 1; a fresh context holds no key at all.
    REQUIRE(SoftEcCtxSignMessage(c.ctx, d2, HASH_ALG_SM3, m, 3, sig) == RC_SUCCESS);
    CHECK(SoftEcCtxVerifyMessage(c.ctx, q2, HASH_ALG_SM3, m, 3, sig) == RC_SUCCESS);
    SoftEcCtxFree(&fresh);
    // The new context has no key at all, so signing has to work out the public point from d1.
    REQUIRE(SoftEcCtxCreate(EC_CURVE_SM2, &fresh) == RC_SUCCESS);
    REQUIRE(SoftEcCtxSignMessage(fresh, d1, HASH_ALG_SM3, m, 3, sig) == RC_SUCCESS);
    CHECK(SoftEcCtxVerifyMessage(c.ctx, q1, HASH_ALG_SM3, m, 3, sig) == RC_SUCCESS);
    // The second key is a valid point but gives another Z and another check, so this is a failed
    // verification and not bad data.
    CHECK(SoftEcCtxVerifyMessage(c.ctx, q2, HASH_ALG_SM3, m, 3, sig) == RC_VERIFY_FAILED);
    SoftEcCtxFree(&fresh);
}

TEST_CASE("leading zero bytes are skipped down to the last one") {
    struct Case {
        ByteVec in;
        uint32_t skipped, left;
    };
    // At least one byte stays: three zeros shrink to a single one, which still stands for the
    // number zero. A zero after the first nonzero byte is kept, so 0 0 5 0 becomes 5 0. Empty
    // input is left as it is and must not be read.
    const Case cases[] = {{{0, 0, 5, 0}, 2, 2}, {{0, 0, 0}, 2, 1}, {{7}, 0, 1}, {{}, 0, 0}};
    for (const Case& c : cases) {
        const uint8_t* p = c.in.data();
        uint32_t n = static_cast<uint32_t>(c.in.size());
        SkipLeadingZeroBytes(&p, &n);
        // The pointer moves forward by as many bytes as the count goes down, so both still
        // describe the end of the same buffer.
        CHECK(p == c.in.data() + c.skipped);
        CHECK(n == c.left);
    }
}
