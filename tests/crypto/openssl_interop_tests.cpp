#include <doctest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/ec_api.h"
#include "crypto/rsa.h"
#include "crypto/sm2_api.h"
#include "tests/crypto/curve_groups_fixture.h"
#include "tests/crypto/hex.h"
#include "tests/crypto/openssl_fixtures.h"

// Writes signatures, ECDH public keys, SM2 ciphertexts and generated RSA keys
// made here for the openssl command to check
// (tests/support/check_openssl_interop.py, run by CTest after this suite).

namespace {

using ByteVec = std::vector<uint8_t>;

struct CurveName {
    EcCurveCode code;
    const char* name;
};
constexpr CurveName kNames[] = {{257, "prime192v1"}, {258, "secp224r1"}, {259, "prime256v1"},
                                {260, "secp384r1"},  {261, "secp521r1"}, {273, "secp192k1"},
                                {274, "secp224k1"},  {275, "secp256k1"}};

const OpensslKeyPairs& KeysOf(EcCurveCode code) {
    for (const OpensslKeyPairs& keys : kOpensslKeyPairs)
        if (keys.curve == code) return keys;
    FAIL("no fixture keys");
    return kOpensslKeyPairs[0];
}

ByteVec Join(const char* x, const char* y) {
    ByteVec xy = FromHex(x);
    const ByteVec tail = FromHex(y);
    xy.insert(xy.end(), tail.begin(), tail.end());
    return xy;
}

}  // namespace

TEST_CASE_FIXTURE(CurveGroupsFixture, "results for openssl to check") {
    std::remove("ec_interop_out.txt");
    std::string lines;
    for (const CurveName& curve : kNames) {
        const OpensslKeyPairs& keys = KeysOf(curve.code);
        EcKeyCtx* ctx = nullptr;
        REQUIRE(SoftEcCtxCreate(curve.code, &ctx) == RC_SUCCESS);
        const uint32_t n = ctx->byteLength;
        const ByteVec da = FromHex(keys.da), qa = Join(keys.xa, keys.ya);
        for (const OpensslSignature& sig : kOpensslSignatures) {
            if (sig.curve != curve.code) continue;
            const auto* m = reinterpret_cast<const uint8_t*>(sig.message);
            ByteVec ours(2 * n);
            REQUIRE(SoftEcCtxSignMessage(ctx, da.data(), HASH_ALG_SHA256, m,
                                         (uint32_t)std::strlen(sig.message), ours.data()) == RC_SUCCESS);
            lines += std::string("ecdsa ") + curve.name + " " + ToHex(m, std::strlen(sig.message)) + " " +
                     ToHex(ours) + "\n";
        }
        ByteVec dc(n), qc(2 * n), shared(2 * n);
        REQUIRE(SoftEcCtxGenerateKeyPair(ctx, dc.data(), qc.data()) == RC_SUCCESS);
        REQUIRE(SoftEcCtxComputeEcdh(ctx, dc.data(), qa.data(), shared.data()) == RC_SUCCESS);
        lines += std::string("ecdh ") + curve.name + " " + ToHex(qc) + " " + ToHex(shared.data(), n) + "\n";
        SoftEcCtxFree(&ctx);
    }
    const OpensslKeyPairs& sm2 = KeysOf(EC_CURVE_SM2);
    const ByteVec d = FromHex(sm2.da), x = FromHex(sm2.xa), y = FromHex(sm2.ya);
    for (const char* text :
         {"a", "SM2 signature for openssl", "0123456789abcdef0123456789abcdef0123456789"}) {
        const auto* m = reinterpret_cast<const uint8_t*>(text);
        const uint32_t len = (uint32_t)std::strlen(text);
        uint8_t sig[64];
        uint32_t sigLength = 0;
        REQUIRE(SoftSm2SignMessage(d.data(), m, len, sig, &sigLength) == RC_SUCCESS);
        lines += "sm2sig " + ToHex(m, len) + " " + ToHex(sig, 64) + "\n";
        ByteVec c(len + 96);
        uint32_t cLength = (uint32_t)c.size();
        REQUIRE(SoftSm2Encrypt(x.data(), y.data(), m, len, c.data(), &cLength) == RC_SUCCESS);
        lines += "sm2enc " + ToHex(m, len) + " " + ToHex(c) + "\n";
    }
    FILE* out = std::fopen("ec_interop_out.txt", "wb");
    REQUIRE(out != nullptr);
    CHECK(std::fwrite(lines.data(), 1, lines.size(), out) == lines.size());
    std::fclose(out);
}

TEST_CASE("generated RSA keys for openssl to check") {
    std::remove("rsa_interop_out.txt");
    std::string lines;
    for (uint32_t bits : {1024u, 2048u}) {
        const size_t length = bits / 8, half = length / 2;
        ByteVec n(length), e(4), d(length), p(half), q(half), dp(half), dq(half), qinv(half);
        REQUIRE(SoftRsaGenerateKey(bits, n.data(), e.data(), d.data(), p.data(), q.data(), dp.data(),
                                   dq.data(), qinv.data()) == RC_SUCCESS);
        lines += "rsakey ";
        lines += std::to_string(bits);
        for (const ByteVec* part : {&n, &e, &d, &p, &q, &dp, &dq, &qinv}) {
            lines += ' ';
            lines += ToHex(*part);
        }
        lines += "\n";
    }
    FILE* out = std::fopen("rsa_interop_out.txt", "wb");
    REQUIRE(out != nullptr);
    CHECK(std::fwrite(lines.data(), 1, lines.size(), out) == lines.size());
    std::fclose(out);
}
