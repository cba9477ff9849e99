/*
 * Checks the SM2 signature, encryption, key agreement and key derivation code against published
 * examples, data made by openssl, and its own round trips. Byte strings come from hex or text and
 * go through the calls under test, and most results are compared as hex so that a failed check
 * prints readable values. Cases on the recommended curve mostly use the calls that take raw
 * 32-byte coordinates, while those on the test curve build a context from explicit parameters and
 * work through its group. Fixed nonces are passed in where a published result has to be matched
 * bit for bit. Other cases use fresh randomness and can only be checked by verifying, decrypting
 * or comparing the two sides.
 */
#include <doctest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/ec_api.h"
#include "crypto/libcrypto_adapter.h"
#include "crypto/sm2_api.h"
#include "tests/crypto/curve_groups_fixture.h"
#include "tests/crypto/hex.h"
#include "tests/crypto/openssl_fixtures.h"

namespace {

using ByteVec = std::vector<uint8_t>;

// Used to assemble hash inputs such as Z || message and to reorder ciphertext pieces, so the order
// of the parts is the order of the bytes in the result.
ByteVec Cat(std::initializer_list<ByteVec> parts) {
    ByteVec out;
    for (const ByteVec& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The example of the recommended curve in GM/T 0003.5: the signer's key, Z
// with the default ID, the digest of "message digest", the nonce and the
// signature; the same key and nonce encrypt "encryption standard".
const ByteVec kD = FromHex("3945208F7B2144B13F36E38AC6D39F95889393692860B51A42FB81EF4DF7C5B8");
const ByteVec kX = FromHex("09F9DF311E5421A150DD7D161E4BC5C672179FAD1833FC076BB08FF356F35020");
const ByteVec kY = FromHex("CCEA490CE26775A52DC6EA718CC1AA600AED05FBF35E084A6632F6072DA9AD13");
const ByteVec kZ = FromHex("B2E14C5C79C6DF5B85F4FE7ED8DB7A262B9DA7E07CCB0EA9F4747B8CCDA8A4F3");
const ByteVec kE = FromHex("F0B43E94BA45ACCAACE692ED534382EB17E6AB5A19CE7B31F4486FDFC0D28640");
const ByteVec kK = FromHex("59276E27D506861A16680F3AD9C02DCCEF3CC1FA3CDBE4CE6D54B80DEAC1BC21");
const ByteVec kR = FromHex("F5A03B0648D2C4630EEAC513E1BB81A15944DA3827D5B74143AC7EACEEE720B3");
const ByteVec kS = FromHex("B1B6AA29DF212FD8763182BC0D421CA1BB9038FD1F7F42D4840B69C485BBC1AA");
// 115 bytes laid out as C1 || C3 || C2: 64 for the point, 32 for the hash and 19 for the text. The
// leading 04 is the first byte of the x coordinate, not a point format prefix. The bad ciphertext
// cases further down rely on these offsets.
const ByteVec kCipher = FromHex(
    "04EBFC718E8D1798620432268E77FEB6415E2EDE0E073C0F4F640ECD2E149A73"
    "E858F9D81E5430A57B36DAAB8F950A3C64E6EE6A63094D99283AFF767E124DF0"
    "59983C18F809E262923C53AEC295D30383B54E39D609D160AFCB1908D0BD8766"
    "21886CA989CA9C7D58087307CA93092D651EFA");

// The 256-bit test curve of GB/T 32918's examples.
EcCurveParams TestCurve() {
    // Zeroing first leaves a defined value in any field that is not set below.
    EcCurveParams r = {};
    r.fieldBits = 256;
    // Bytes per coordinate: the 256-bit field gives 32, matching the 64 hex digits of each number
    // below.
    r.byteLength = 32;
    r.fieldType = 1;
    std::strcpy(r.p, "8542D69E4C044F18E8B92435BF6FF7DE457283915C45517D722EDB8B08F1DFC3");
    std::strcpy(r.a, "787968B4FA32C3FD2417842E73BBFEFF2F3C848B6831D7E0EC65228B3937E498");
    std::strcpy(r.b, "63E4C6D3B23B0C849CF84241484BFE48F61D59A5B16BA06E6E12D1DA27C5249A");
    std::strcpy(r.x, "421DEBD61B62EAB6746434EBC3CC315E32220B3BADD50BDC4C4E6C147FEDD43D");
    std::strcpy(r.y, "0680512BCBB42C07D47349D2153B70C4E5D7FDFCBFA36EA1A85841B9E46E09A2");
    std::strcpy(r.order, "8542D69E4C044F18E8B92435BF6FF7DD297720630485628D5AE74EE7C32E79B7");
    r.cofactor = 1;
    std::strcpy(r.name, "test curve");
    return r;
}

// Owns a context for the test curve for the length of one test case. A raw key made by Public is x
// || y, and Key turns that form back into an EC_KEY on the same group.
struct TestCurveCtx {
    EcKeyCtx* ctx = nullptr;
    TestCurveCtx() {
        const EcCurveParams params = TestCurve();
        REQUIRE(SoftEcCtxCreateFromParams(&params, &ctx) == RC_SUCCESS);
    }
    ~TestCurveCtx() { SoftEcCtxFree(&ctx); }
    // d must hold 32 bytes, as only its pointer is passed on. The result is 32 bytes of x followed
    // by 32 of y.
    ByteVec Public(const ByteVec& d) {
        ByteVec q(64);
        REQUIRE(EcCtxDerivePublicKey(ctx, d.data(), q.data()) == RC_SUCCESS);
        return q;
    }
    // The key has no private half. A test that decrypts with it must first set the scalar itself.
    UniqueEcKey Key(const ByteVec& q) {
        return UniqueEcKey(EcKeyFromRawPublic(ctx->group, q.data(), 32, nullptr));
    }
};

// Takes the curve from the key's group, so it also works on the test curve, where SoftSm2ComputeZ,
// which is given only coordinates, has no way to be told the curve. Success here is 1, not
// RC_SUCCESS.
ByteVec ZOf(const EC_KEY* key, const char* id) {
    ByteVec z(32);
    REQUIRE(Sm2ComputeZ(key, reinterpret_cast<const uint8_t*>(id), (uint32_t)std::strlen(id), z.data()) == 1);
    return z;
}

// Reads the bytes as a big-endian number. Written inline as Number(x).get(), the temporary lives
// until the end of the full expression, so the pointer stays valid for the whole call but must not
// be kept after it.
UniqueBignum Number(const ByteVec& bytes) {
    return UniqueBignum(BN_bin2bn(bytes.data(), (int)bytes.size(), nullptr));
}

// Hashes plainly, with no Z added, so that tests can build an expected digest from its parts and
// compare it with what the SM2 calls return.
ByteVec Sm3Of(const ByteVec& data) {
    ByteVec out(32);
    Sm3Ctx ctx;
    Sm3CtxInit(&ctx);
    Sm3CtxUpdate(&ctx, data.data(), (uint32_t)data.size());
    Sm3CtxFinal(&ctx, out.data());
    return out;
}

// Leaves out the terminating zero, which would otherwise become part of the signed or encrypted
// message.
ByteVec Message(const char* text) {
    return ByteVec(text, text + std::strlen(text));
}

}  // namespace

TEST_CASE_FIXTURE(CurveGroupsFixture, "the recommended curve's published signature example") {
    uint8_t z[32], e[32];
    REQUIRE(SoftSm2ComputeZ(nullptr, kX.data(), kY.data(), z) == RC_SUCCESS);
    CHECK(ToHex(z, 32) == ToHex(kZ));
    // Giving this ID explicitly must lead to the same Z as the null above, which pins it as the
    // default ID.
    REQUIRE(SoftSm2ComputeZ("1234567812345678", kX.data(), kY.data(), z) == RC_SUCCESS);
    CHECK(ToHex(z, 32) == ToHex(kZ));
    const ByteVec m = Message("message digest");
    // Takes the public key because Z is hashed in front of the message; the expected value is
    // SM3(Z || m), not SM3(m).
    REQUIRE(SoftEcDigestForSign(EC_CURVE_SM2, HASH_ALG_SM3, kX.data(), kY.data(), m.data(),
                                (uint32_t)m.size(), e) == RC_SUCCESS);
    CHECK(ToHex(e, 32) == ToHex(kE));

    UniqueEcKey key(NewSm2EcKey());
    UniqueBnCtx scratch(BN_CTX_new());
    UniqueBignum r(BN_new()), s(BN_new());
    // The nonce is an argument here, so r and s are reproducible and can be compared with the
    // published numbers.
    REQUIRE(Sm2SignWithNonce(EC_KEY_get0_group(key.get()), Number(kE).get(), Number(kD).get(),
                             Number(kK).get(), r.get(), s.get(), scratch.get()) == 1);
    CHECK(BN_cmp(r.get(), Number(kR).get()) == 0);
    CHECK(BN_cmp(s.get(), Number(kS).get()) == 0);

    CHECK(SoftSm2VerifyDigest(kX.data(), kY.data(), kE.data(), kR.data(), kS.data()) == RC_SUCCESS);
    // Swapped halves are still well-formed numbers, so the answer is a failed verification and not
    // bad data.
    CHECK(SoftSm2VerifyDigest(kX.data(), kY.data(), kE.data(), kS.data(), kR.data()) == RC_VERIFY_FAILED);
    ByteVec changed = kE;
    // One flipped bit in the last byte of the digest is enough to break the signature.
    changed[31] ^= 1;
    CHECK(SoftSm2VerifyDigest(kX.data(), kY.data(), changed.data(), kR.data(), kS.data()) ==
          RC_VERIFY_FAILED);
    uint8_t derived[2][32];
    REQUIRE(SoftSm2DerivePublicKey(kD.data(), derived[0], derived[1]) == RC_SUCCESS);
    CHECK(ToHex(derived[0], 32) == ToHex(kX));
    CHECK(ToHex(derived[1], 32) == ToHex(kY));
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "the test curve's published signature example") {
    TestCurveCtx curve;
    // A context made from parameters reports the explicit code and takes its description from the
    // name given in them.
    CHECK(curve.ctx->curveCode == EC_CURVE_EXPLICIT);
    CHECK(std::string(curve.ctx->description) == "test curve");
    const ByteVec d = FromHex("128B2FA8BD433C6C068C8D803DFF79792A519A55171B1B650C23661D15897263");
    const ByteVec q = curve.Public(d);
    CHECK(ToHex(q) == ToHex(FromHex("0AE4C7798AA0F119471BEE11825BE46202BB79E2A5844495E97C04FF4DF2548A"
                                    "7C0240F88F1CD4E16352A73C17B7F16F07353E53A176D684A9FE0C6BB798E857")));
    UniqueEcKey key = curve.Key(q);
    const ByteVec z = ZOf(key.get(), "ALICE123@YAHOO.COM");
    CHECK(ToHex(z) == ToHex(FromHex("F4A38489E32B45B6F876E3AC2168CA392362DC8F23459C1D1146FC3DBFB7BC9A")));
    // Z and the message are joined by hand, since the digest is then passed straight to the calls
    // that sign and verify digests.
    const ByteVec e = Sm3Of(Cat({z, Message("message digest")}));
    CHECK(ToHex(e) == ToHex(FromHex("B524F552CD82B8B028476E005C377FB19A87E6FC682D48BB5D42E3D9B9EFFE76")));
    UniqueBnCtx scratch(BN_CTX_new());
    UniqueBignum r(BN_new()), s(BN_new());
    REQUIRE(Sm2SignWithNonce(
                curve.ctx->group, Number(e).get(), Number(d).get(),
                Number(FromHex("6CB28D99385C175C94F94E934817663FC176D925DD72B727260DBAAE1FB2F96F")).get(),
                r.get(), s.get(), scratch.get()) == 1);
    const ByteVec sig = FromHex(
        "40F1EC59F793D9F49E09DCEF49130D4194F79FB1EED2CAA55BACDB49C4E755D1"
        "6FC6DAC32C5D5CF10C77DFB20F7C2EB667A457872FB09EC56327A67EC7DEEBE7");
    CHECK(BN_cmp(r.get(), Number(ByteVec(sig.begin(), sig.begin() + 32)).get()) == 0);
    CHECK(BN_cmp(s.get(), Number(ByteVec(sig.begin() + 32, sig.end())).get()) == 0);
    CHECK(Sm2VerifyDigest(e.data(), 32, sig.data(), 64, key.get()) == 1);
    // Lengths other than 64 give -1, shown here for 63 and 0. Callers must compare with 1, because
    // a test for nonzero would take this error as a valid signature.
    CHECK(Sm2VerifyDigest(e.data(), 32, sig.data(), 63, key.get()) == -1);
    CHECK(Sm2VerifyDigest(e.data(), 32, sig.data(), 0, key.get()) == -1);
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "the published encryption examples") {
    SUBCASE("recommended curve") {
        UniqueEcKey key(EcKeyFromRawPublic(EcGetCurveGroup(EC_CURVE_SM2), Cat({kX, kY}).data(), 32, nullptr));
        const ByteVec m = Message("encryption standard");
        // The ciphertext is 96 bytes longer than the text, 64 for C1 and 32 for C3, so 19 bytes
        // become 115.
        ByteVec c(m.size() + 96);
        REQUIRE(Sm2EncryptWithNonce(key.get(), Number(kK).get(), m.data(), (uint32_t)m.size(), c.data()) ==
                1);
        CHECK(ToHex(c) == ToHex(kCipher));
        ByteVec back(m.size());
        // On entry the count is the room in the output buffer.
        uint32_t n = (uint32_t)back.size();
        REQUIRE(SoftSm2Decrypt(kD.data(), kCipher.data(), (uint32_t)kCipher.size(), back.data(), &n) ==
                RC_SUCCESS);
        CHECK(back == m);
    }
    SUBCASE("test curve") {
        TestCurveCtx curve;
        const ByteVec d = FromHex("1649AB77A00637BD5E2EFE283FBF353534AA7F7CB89463F208DDBC2920BB0DA0");
        UniqueEcKey key = curve.Key(curve.Public(d));
        const ByteVec m = Message("encryption standard");
        ByteVec c(m.size() + 96);
        REQUIRE(Sm2EncryptWithNonce(
                    key.get(),
                    Number(FromHex("4C62EEFD6ECFC2B95B92FD6C3D9575148AFA17425546D49018E5388D49DD7B4F")).get(),
                    m.data(), (uint32_t)m.size(), c.data()) == 1);
        CHECK(ToHex(c) == ToHex(FromHex("245C26FB68B1DDDDB12C4B6BF9F2B6D5FE60A383B0D18D1C4144ABF17F6252E7"
                                        "76CB9264C2A7E88E52B19903FDC47378F605E36811F5C07423A24B84400F01B8"
                                        "9C3D7360C30156FAB7C80A0276712DA9D8094A634B766D3A285E07480653426D"
                                        "650053A89B41C418B0C3AAD00D886C00286467")));
        UniqueBignum scalar = Number(d);
        // Key built this EC_KEY from the public point alone, which is enough to encrypt but not to
        // decrypt.
        REQUIRE(EC_KEY_set_private_key(key.get(), scalar.get()) == 1);
        ByteVec back(m.size());
        // Unlike SoftSm2Decrypt, this call succeeds with a count of 0 on entry, so the count gives
        // no protection against a short buffer. The caller has to size the output beforehand.
        uint32_t n = 0;
        REQUIRE(Sm2DecryptEcKey(key.get(), c.data(), (uint32_t)c.size(), back.data(), &n) == 1);
        CHECK(n == m.size());
        CHECK(back == m);
    }
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "the test curve's published key agreement example") {
    TestCurveCtx curve;
    const ByteVec dA = FromHex("6FCBA2EF9AE0AB902BC3BDE3FF915D44BA4CC78F88E2F8E7F8996D3B8CCEEDEE");
    const ByteVec dB = FromHex("5E35D7D3F3C54DBAC72E61819E730B019A84208CA3A35E4C2E353DFCCB2A3B53");
    const ByteVec rA = FromHex("83A2C9C8B96E5AF70BD480B472409A9A327257F1EBB73F5B073354B248668563");
    const ByteVec rB = FromHex("33FE21940342161C55619C4A0C060293D543C80AF19748CE176D83477DE71C80");
    const ByteVec pA = curve.Public(dA), pB = curve.Public(dB);
    CHECK(ToHex(pA) == ToHex(FromHex("3099093BF3C137D8FCBBCDF4A2AE50F3B0F216C3122D79425FE03A45DBFE1655"
                                     "3DF79E8DAC1CF0ECBAA2F2B49D51A4B387F2EFAF482339086A27A8E05BAED98B")));
    CHECK(ToHex(pB) == ToHex(FromHex("245493D446C38D8CC0F118374690E7DF633A8A4BFB3329B5ECE604B2B4F37F43"
                                     "53C0869F4B9E17773DE68FEC45E14904E0DEA45BF6CECF9918C85EA047C60A4C")));
    const ByteVec zA = ZOf(curve.Key(pA).get(), "ALICE123@YAHOO.COM");
    const ByteVec zB = ZOf(curve.Key(pB).get(), "BILL456@YAHOO.COM");
    CHECK(ToHex(zA) == ToHex(FromHex("E4D1D0C3CA4C7F11BC8FF8CB3F4C02A78F108FA098E51A668487240F75E20F31")));
    CHECK(ToHex(zB) == ToHex(FromHex("6B4B6D0E276691BD4A11BF72F4FB501AE309FDACB72FA6CC336E6656119ABD67")));
    const ByteVec ephA = curve.Public(rA), ephB = curve.Public(rB);
    CHECK(ToHex(ephA) == ToHex(FromHex("6CB5633816F4DD560B1DEC458310CBCC6856C09505324A6D23150C408F162BF0"
                                       "0D6FCF62F1036C0A1B6DACCF57399223A65F7D7BF2D9637E5BBBEB857961BF1A")));
    CHECK(ToHex(ephB) == ToHex(FromHex("1799B2A2C778295300D9A2325C686129B8F2B5337B3DCF4514E8BBC19D900EE5"
                                       "54C9288C82733EFDF7808AE7F27D0E732F7C73A7D9AC98B7D8740A91D0DB3CF4")));
    // The order is borrowed from the group and is valid only while the curve context lives. It is
    // passed explicitly because the test curve has its own order.
    const BIGNUM* n = EC_GROUP_get0_order(curve.ctx->group);
    // Holds references only, so the vectors it names must outlive the loop.
    struct Side {
        const ByteVec &d, &r, &ownEph, &peer, &peerEph;
    };
    // Runs the agreement once as A and once as B. Each side uses its own two secrets and the other
    // side's two public points, and both must reach the same key.
    for (Side side : {Side{dA, rA, ephA, pB, ephB}, Side{dB, rB, ephB, pA, ephA}}) {
        uint8_t t[32], shared[64];
        REQUIRE(Sm2KeyExchangeTOnOrder(side.d.data(), side.ownEph.data(), side.r.data(), n, t) == RC_SUCCESS);
        REQUIRE(Sm2ExchangePoint(curve.ctx, t, side.peer.data(), side.peerEph.data(), shared) == RC_SUCCESS);
        // The order is zA then zB on both turns, not own then peer. Swapping them for B would make
        // the two sides hash different input and disagree. The input is 64 + 32 + 32 = 128 bytes.
        const ByteVec input = Cat({ByteVec(shared, shared + 64), zA, zB});
        uint8_t k[16];
        REQUIRE(Sm2DeriveKeyStream(input.data(), (uint32_t)input.size(), nullptr, 16, k) == RC_SUCCESS);
        // ToHex writes lower case, which is why the upper-case published values elsewhere are
        // passed through FromHex and ToHex before comparing.
        CHECK(ToHex(k, 16) == "55b0ac62a6b927ba23703832c853ded4");
    }
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "signatures and ciphertexts made by openssl are accepted") {
    const OpensslKeyPairs& keys = kOpensslKeyPairs[0];
    // The code below takes entry 0 as the SM2 key pair, so a reordered table stops the test here.
    REQUIRE(keys.curve == EC_CURVE_SM2);
    const ByteVec x = FromHex(keys.xa), y = FromHex(keys.ya), d = FromHex(keys.da);
    int signatures = 0;
    for (const OpensslSignature& sig : kOpensslSignatures) {
        // The table also serves other curves, whose signatures do not belong with this key.
        if (sig.curve != EC_CURVE_SM2) continue;
        CAPTURE(sig.message);
        const ByteVec m = Message(sig.message), rs = FromHex(sig.signature);
        uint8_t e[32];
        // The 1 asks for Z in front of the message; the signatures were made over that digest.
        REQUIRE(Sm2ComputeMessageDigest(Cat({x, y}).data(), 1, m.data(), (uint32_t)m.size(), e) ==
                RC_SUCCESS);
        // Signatures are stored as raw r || s, so s starts at byte 32.
        CHECK(SoftSm2VerifyDigest(x.data(), y.data(), e, rs.data(), rs.data() + 32) == RC_SUCCESS);
        CHECK(SoftSm2VerifyDigest(x.data(), y.data(), e, rs.data() + 32, rs.data()) == RC_VERIFY_FAILED);
        ++signatures;
    }
    // Guards against a loop that skips every entry and passes without having verified anything.
    CHECK(signatures == 6);
    for (const OpensslSm2Cipher& cipher : kOpensslSm2Ciphers) {
        const ByteVec c = FromHex(cipher.cipher), m = FromHex(cipher.message);
        ByteVec back(m.size());
        uint32_t n = (uint32_t)back.size();
        REQUIRE(SoftSm2Decrypt(d.data(), c.data(), (uint32_t)c.size(), back.data(), &n) == RC_SUCCESS);
        CHECK(n == m.size());
        CHECK(back == m);
    }
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "message signatures are over SM3 of Z and the message") {
    uint8_t d[32], x[32], y[32], sig[64], e[32];
    REQUIRE(SoftSm2GenerateKeyPair(d, x, y) == RC_SUCCESS);
    uint32_t n = 0;
    // The count is 0 on entry and the call still succeeds, so it only reports the length written.
    // The caller must provide the 64 bytes.
    REQUIRE(SoftSm2SignMessage(d, (const uint8_t*)"abc", 3, sig, &n) == RC_SUCCESS);
    CHECK(n == 64);
    const ByteVec xy = Cat({ByteVec(x, x + 32), ByteVec(y, y + 32)});
    uint8_t z[32];
    REQUIRE(SoftSm2ComputeZ(nullptr, x, y, z) == RC_SUCCESS);
    REQUIRE(Sm2ComputeMessageDigest(xy.data(), 1, (const uint8_t*)"abc", 3, e) == RC_SUCCESS);
    CHECK(ToHex(e, 32) == ToHex(Sm3Of(Cat({ByteVec(z, z + 32), Message("abc")}))));
    CHECK(SoftSm2VerifyDigest(x, y, e, sig, sig + 32) == RC_SUCCESS);
    // With 0 the digest is over the message alone, so the signature made over Z and the message
    // must no longer verify.
    REQUIRE(Sm2ComputeMessageDigest(xy.data(), 0, (const uint8_t*)"abc", 3, e) == RC_SUCCESS);
    CHECK(ToHex(e, 32) == ToHex(Sm3Of(Message("abc"))));
    CHECK(SoftSm2VerifyDigest(x, y, e, sig, sig + 32) == RC_VERIFY_FAILED);

    uint8_t r[32], s[32];
    REQUIRE(SoftSm2SignDigest(d, kE.data(), r, s) == RC_SUCCESS);
    CHECK(SoftSm2VerifyDigest(x, y, kE.data(), r, s) == RC_SUCCESS);
    CHECK(SoftSm2VerifyDigest(x, y, kE.data(), s, r) == RC_VERIFY_FAILED);
    x[5] ^= 1;
    // With x changed and y kept, the pair no longer satisfies the curve equation, barring a
    // negligible chance. The key itself is refused, which is reported differently from a signature
    // that does not match.
    CHECK(SoftSm2VerifyDigest(x, y, kE.data(), r, s) == RC_BAD_DATA);
    CHECK(SoftSm2SignMessage(d, (const uint8_t*)"abc", 0, sig, &n) == RC_INVALID_ARG);
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "a user ID of 8,191 bytes or more makes Z fail") {
    uint8_t z[32];
    // Z stores the ID's length in bits in 16 bits. 8,190 bytes are 65,520 bits; 8,191 would be
    // 65,528, which still fits, so the limit tested is a byte stricter than the field requires.
    std::string id(8190, 'a');
    CHECK(SoftSm2ComputeZ(id.c_str(), kX.data(), kY.data(), z) == RC_SUCCESS);
    id += 'a';
    CHECK(SoftSm2ComputeZ(id.c_str(), kX.data(), kY.data(), z) == RC_BAD_DATA);
    // A null ID means the default one, but a null coordinate is an error.
    CHECK(SoftSm2ComputeZ(nullptr, kX.data(), nullptr, z) == RC_INVALID_ARG);
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "encryption sizes, both orders and bad ciphertexts") {
    const uint8_t m[1] = {0x5A};
    uint32_t n = 0;
    // A null output asks for the size: 1 byte of text + 96 = 97.
    REQUIRE(SoftSm2Encrypt(kX.data(), kY.data(), m, 1, nullptr, &n) == RC_SUCCESS);
    CHECK(n == 97);
    ByteVec c(97);
    // One byte short. The failing call puts the needed size in n, and the next call depends on
    // that 97 as its capacity.
    n = 96;
    CHECK(SoftSm2Encrypt(kX.data(), kY.data(), m, 1, c.data(), &n) == RC_BUFFER_TOO_SMALL);
    CHECK(n == 97);
    REQUIRE(SoftSm2Encrypt(kX.data(), kY.data(), m, 1, c.data(), &n) == RC_SUCCESS);
    CHECK(n == 97);

    uint8_t out[4] = {};
    uint32_t got = 0;
    REQUIRE(SoftSm2Decrypt(kD.data(), c.data(), 97, nullptr, &got) == RC_SUCCESS);
    CHECK(got == 1);
    // The count is set back to 0 because the size query left 1 in it, which would have been enough
    // room.
    got = 0;
    CHECK(SoftSm2Decrypt(kD.data(), c.data(), 97, out, &got) == RC_BUFFER_TOO_SMALL);
    got = 1;
    REQUIRE(SoftSm2Decrypt(kD.data(), c.data(), 97, out, &got) == RC_SUCCESS);
    CHECK(out[0] == 0x5A);

    // C1 || C2 || C3: the plain decryption falls back to it, the ordered one
    // takes it only as order 1.
    const ByteVec c123 = Cat({ByteVec(c.begin(), c.begin() + 64), ByteVec(c.begin() + 96, c.end()),
                              ByteVec(c.begin() + 64, c.begin() + 96)});
    // Cleared so that the 0x5A left by the previous decryption cannot satisfy the next check.
    out[0] = 0;
    REQUIRE(SoftSm2Decrypt(kD.data(), c123.data(), 97, out, &got) == RC_SUCCESS);
    CHECK(out[0] == 0x5A);
    out[0] = 0;
    REQUIRE(SoftSm2DecryptOrdered(kD.data(), c123.data(), 97, out, &got, 1) == RC_SUCCESS);
    CHECK(out[0] == 0x5A);
    // Order 2 is C1 || C3 || C2. Read that way, bytes 64 to 95 are not the hash of this text, and
    // the ordered call does not try the other layout.
    CHECK(SoftSm2DecryptOrdered(kD.data(), c123.data(), 97, out, &got, 2) == RC_BAD_DATA);
    CHECK(SoftSm2DecryptOrdered(kD.data(), c.data(), 97, out, &got, 3) == RC_INVALID_ARG);
    uint32_t ordered = 97;
    ByteVec c1(97);
    REQUIRE(Sm2EncryptOrdered(kX.data(), kY.data(), m, 1, c1.data(), &ordered, 1) == RC_SUCCESS);
    REQUIRE(SoftSm2DecryptOrdered(kD.data(), c1.data(), 97, out, &got, 1) == RC_SUCCESS);
    CHECK(out[0] == 0x5A);

    // Shorter than the 96 bytes of C1 and C3, so it is refused as an argument before any question
    // of content.
    CHECK(SoftSm2Decrypt(kD.data(), c.data(), 95, out, &got) == RC_INVALID_ARG);
    ByteVec bad = kCipher;
    bad[70] ^= 1;  // C3
    // Filled with a nonzero pattern so that the zeros checked below prove the failing call wiped
    // the buffer and did not merely leave it alone.
    ByteVec plain(19, 0xCC);
    got = 19;
    CHECK(SoftSm2Decrypt(kD.data(), bad.data(), (uint32_t)bad.size(), plain.data(), &got) == RC_BAD_DATA);
    CHECK(plain == ByteVec(19, 0));
    bad = kCipher;
    // Byte 100 is the fifth byte of C2, which starts at 96. The change alters the decrypted text,
    // so its hash no longer matches C3 and no text may be left in the buffer.
    bad[100] ^= 1;  // C2
    CHECK(SoftSm2Decrypt(kD.data(), bad.data(), (uint32_t)bad.size(), plain.data(), &got) == RC_BAD_DATA);
    CHECK(plain == ByteVec(19, 0));
    bad = kCipher;
    bad[10] ^= 1;  // C1 off the curve
    CHECK(SoftSm2Decrypt(kD.data(), bad.data(), (uint32_t)bad.size(), plain.data(), &got) == RC_BAD_DATA);

    ByteVec offCurve = kY;
    // Encrypting to a point off the curve must be refused, just as decrypting with such a C1 is.
    offCurve[0] ^= 1;
    n = 97;
    CHECK(SoftSm2Encrypt(kX.data(), offCurve.data(), m, 1, c.data(), &n) == RC_BAD_DATA);
    CHECK(SoftSm2Encrypt(kX.data(), kY.data(), m, 0, c.data(), &n) == RC_INVALID_ARG);
}

// Needs no curve fixture, as the derivation is built on SM3 alone.
TEST_CASE("the key derivation counts blocks from the counter it is given") {
    const ByteVec z = FromHex("0102030405");
    ByteVec out(64);
    // The counter holds the last block number used. Starting from 5, 64 bytes take blocks 6 and 7
    // of 32 bytes each, and 7 is left behind for a following call to go on from.
    uint32_t counter = 5;
    REQUIRE(Sm2Kdf(out.data(), 64, &counter, z.data(), 5) == 1);
    CHECK(counter == 7);
    CHECK(ToHex(out) ==
          ToHex(Cat({Sm3Of(Cat({z, FromHex("00000006")})), Sm3Of(Cat({z, FromHex("00000007")}))})));
    // 40 bytes are the whole of block 1 and the first 8 bytes of block 2. Without a counter,
    // numbering starts at 1.
    ByteVec first(40);
    REQUIRE(Sm2Kdf(first.data(), 40, nullptr, z.data(), 5) == 1);
    const ByteVec blocks = Cat({Sm3Of(Cat({z, FromHex("00000001")})), Sm3Of(Cat({z, FromHex("00000002")}))});
    CHECK(ToHex(first) == ToHex(ByteVec(blocks.begin(), blocks.begin() + 40)));
    counter = 9;
    // Asking for no bytes still moves the counter on by one, from 9 to 10.
    REQUIRE(Sm2Kdf(nullptr, 0, &counter, z.data(), 5) == 1);
    CHECK(counter == 10);
    // The length has to be refused before any output is written, since the buffer holds only 64
    // bytes.
    CHECK(Sm2Kdf(out.data(), (1u << 30) + 1, nullptr, z.data(), 5) == 0);
    CHECK(Sm2DeriveKeyStream(z.data(), 5, nullptr, (1u << 30) + 1, out.data()) == RC_INVALID_ARG);
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "a streamed encryption is C1 || C2 || C3 in pieces") {
    ByteVec m(138);
    // Varying bytes make a lost, repeated or misplaced piece show up in the final comparison.
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = uint8_t(i * 3);
    Sm2StreamCtx ctx = {};
    ByteVec c(64 + 138 + 32);
    uint32_t n = 0;
    // Size query for the first piece: 64 bytes of C1 and 128 of C2 make 192. The same piece is
    // then sent again with a buffer, so the query must not use up any input.
    REQUIRE(SoftSm2StreamEncrypt(kX.data(), kY.data(), 0, &ctx, m.data(), 128, nullptr, &n) == RC_SUCCESS);
    CHECK(n == 192);
    REQUIRE(SoftSm2StreamEncrypt(kX.data(), kY.data(), 0, &ctx, m.data(), 128, c.data(), &n) == RC_SUCCESS);
    CHECK(n == 192);
    CHECK(ctx.started == 1);
    uint32_t more = 0;
    // 100 bytes are refused for a piece that is not the last, while the 10 bytes sent later pass
    // because the flag marks them as final.
    CHECK(SoftSm2StreamEncrypt(nullptr, nullptr, 0, &ctx, m.data(), 100, c.data() + 192, &more) ==
          RC_INVALID_ARG);
    // The last piece needs 10 bytes of C2 and 32 of C3, 42 in all. Being one short must leave the
    // context as it was, because the same piece is sent again straight after.
    more = 41;
    CHECK(SoftSm2StreamEncrypt(nullptr, nullptr, 1, &ctx, m.data() + 128, 10, c.data() + 192, &more) ==
          RC_BUFFER_TOO_SMALL);
    CHECK(more == 42);
    // No key is passed: once started, the context carries what the later pieces need.
    REQUIRE(SoftSm2StreamEncrypt(nullptr, nullptr, 1, &ctx, m.data() + 128, 10, c.data() + 192, &more) ==
            RC_SUCCESS);
    CHECK(more == 42);
    const Sm2StreamCtx zero = {};
    // Finishing clears the whole context, so no secret state stays behind and the next use has to
    // start anew with a key.
    CHECK(std::memcmp(&ctx, &zero, sizeof ctx) == 0);
    ByteVec back(138);
    uint32_t got = 138;
    REQUIRE(SoftSm2DecryptOrdered(kD.data(), c.data(), (uint32_t)c.size(), back.data(), &got, 1) ==
            RC_SUCCESS);
    CHECK(back == m);
    // A fresh context without the recipient's key cannot start.
    CHECK(SoftSm2StreamEncrypt(nullptr, kY.data(), 1, &ctx, m.data(), 5, c.data(), &more) == RC_INVALID_ARG);
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "the three steps of the key agreement give both sides one key") {
    KeyBlob a = {}, b = {}, ephA = {}, ephB = {};
    for (KeyBlob* blob : {&a, &b}) {
        blob->keyType = KEY_TYPE_SM2;
        blob->keySize = 32;
        REQUIRE(SoftSm2GenerateKeyPair(blob->sm2.d, blob->sm2.x, blob->sm2.y) == RC_SUCCESS);
    }
    Sm2KeyExchangeRecord* record = nullptr;
    // The initiator's own ID goes in here, and the record carries the state over to the finishing
    // step.
    REQUIRE(SoftSm2KeyExchangeInit("alice", &a, &ephA, &record) == RC_SUCCESS);
    REQUIRE(record != nullptr);
    CHECK(ephA.keyType == KEY_TYPE_SM2);
    // The blob meant for the peer has its private part zeroed; only the public point leaves this
    // step.
    CHECK(ByteVec(ephA.sm2.d, ephA.sm2.d + 32) == ByteVec(32, 0));
    CHECK(ByteVec(ephA.sm2.x, ephA.sm2.x + 32) != ByteVec(32, 0));
    KeyBlob publicA = a, publicB = b;
    // The peers get copies without the private keys, showing that neither side needs the other's
    // secret.
    std::memset(publicA.sm2.d, 0, 32);
    std::memset(publicB.sm2.d, 0, 32);
    uint8_t kB[48], kA[48];
    // The responder does everything in one call, making its ephemeral key and deriving the shared
    // one. It names the initiator "alice" and itself by a null ID, and the finishing call must
    // name it the same way.
    REQUIRE(SoftSm2KeyExchangeRespond("alice", &publicA, &ephA, nullptr, &b, 48, &ephB, kB) == RC_SUCCESS);
    REQUIRE(SoftSm2KeyExchangeFinish(record, nullptr, &publicB, &ephB, 48, kA) == RC_SUCCESS);
    CHECK(ToHex(kA, 48) == ToHex(kB, 48));
    // Another ID on one side gives another key.
    REQUIRE(SoftSm2KeyExchangeFinish(record, "bob", &publicB, &ephB, 48, kA) == RC_SUCCESS);
    CHECK(ToHex(kA, 48) != ToHex(kB, 48));

    // A record whose tail has changed is refused for finishing but can still be freed.
    record->tail ^= 1;
    CHECK(SoftSm2KeyExchangeFinish(record, nullptr, &publicB, &ephB, 48, kA) == RC_INVALID_ARG);
    CHECK(SoftSm2KeyExchangeFree(&record) == RC_SUCCESS);
    CHECK(record == nullptr);
    KeyBlob rsa = {};
    rsa.keyType = KEY_TYPE_RSA;
    CHECK(SoftSm2KeyExchangeInit(nullptr, &rsa, &ephA, &record) == RC_INVALID_ARG);
    CHECK(SoftSm2KeyExchangeRespond(nullptr, &publicA, &ephA, nullptr, &b, 0, &ephB, kB) == RC_INVALID_ARG);
    ephA.sm2.x[3] ^= 1;  // off the curve
    CHECK(SoftSm2KeyExchangeRespond(nullptr, &publicA, &ephA, nullptr, &b, 16, &ephB, kB) == RC_BAD_DATA);
}

TEST_CASE_FIXTURE(CurveGroupsFixture,
                  "an SM2 context hashes SM3 with Z over its own key, other hashes plain") {
    EcKeyCtx* ctx = nullptr;
    REQUIRE(SoftEcCtxCreate(EC_CURVE_SM2, &ctx) == RC_SUCCESS);
    const ByteVec m = Message("message digest");
    uint8_t digest[32];
    // Z needs a public key, and with none passed and none in the context yet there is nothing to
    // compute it from.
    CHECK(EcCtxDigestForSign(ctx, nullptr, 1, HASH_ALG_SM3, m.data(), (uint32_t)m.size(), digest) ==
          RC_INVALID_ARG);
    // Setting the private key is enough: the digest below matches kE, which depends on kX and kY,
    // so the public key is derived along the way.
    REQUIRE(EcCtxSetPrivateKey(ctx, kD.data(), 1) == RC_SUCCESS);
    REQUIRE(EcCtxDigestForSign(ctx, nullptr, 1, HASH_ALG_SM3, m.data(), (uint32_t)m.size(), digest) ==
            RC_SUCCESS);
    CHECK(ToHex(digest, 32) == ToHex(kE));
    // Z goes with SM3 only. With SHA-256 the result is the well-known plain hash of "abc", though
    // the other arguments are alike.
    REQUIRE(EcCtxDigestForSign(ctx, nullptr, 1, HASH_ALG_SHA256, (const uint8_t*)"abc", 3, digest) ==
            RC_SUCCESS);
    CHECK(ToHex(digest, 32) == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    uint8_t sig[64];
    REQUIRE(EcCtxSignMessage(ctx, HASH_ALG_SM3, m.data(), (uint32_t)m.size(), sig) == RC_SUCCESS);
    // No nonce is given to the signing call, so the signature is verified and not compared with kR
    // and kS. Verifying against kE shows that it was made over the digest with Z.
    CHECK(SoftSm2VerifyDigest(kX.data(), kY.data(), kE.data(), sig, sig + 32) == RC_SUCCESS);
    CHECK(EcCtxVerifyDigest(ctx, kE.data(), sig) == RC_SUCCESS);
    SoftEcCtxFree(&ctx);
}
