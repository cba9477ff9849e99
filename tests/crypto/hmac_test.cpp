/*
 * Computes HMACs through a single call and through a context that is initialised, updated,
 * finished and freed, and expects the same MAC from both for each row of a table. The rows choose
 * keys shorter than, equal to and longer than the hash's block, because longer keys take a
 * different path. The other cases fix where the two forms differ, in empty messages and short
 * buffers, and what both do with a null buffer or an unknown id. A last case covers the comparison
 * of byte strings.
 */
#include <doctest.h>

#include <string>
#include <vector>

#include "crypto/hash_service.h"
#include "platform/result_codes.h"
#include "tests/crypto/hex.h"

namespace {

// The unnamed namespace keeps this type apart from the struct of the same name in the hash tests,
// so both can be linked into one program.
struct Vector {
    HashAlgId id;
    std::vector<uint8_t> key;
    std::string data;
    const char* mac;
};

// A failed call returns the text "error", which no row expects, so a refusal shows up as an
// ordinary mismatch. The length n is the buffer's capacity going in and the MAC's length coming
// out.
std::string Hmac(HashAlgId id, const std::vector<uint8_t>& key, const std::string& data) {
    uint8_t mac[64];
    uint32_t n = sizeof mac;
    const ResultCode rc =
        SoftHmac(id, key.data(), uint32_t(key.size()), reinterpret_cast<const uint8_t*>(data.data()),
                 uint32_t(data.size()), mac, &n);
    return rc == RC_SUCCESS ? ToHex(mac, n) : "error";
}

// Splits the data so that one part goes through the plain update and the rest through the combined
// update and final.
std::string HmacStreamed(HashAlgId id, const std::vector<uint8_t>& key, const std::string& data) {
    HmacCtx* ctx = nullptr;
    REQUIRE(SoftHmacInit(id, nullptr, key.data(), uint32_t(key.size()), &ctx) == RC_SUCCESS);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    // Halving rounds down and the second length is found by subtraction, so odd sizes lose
    // nothing: "abc" goes in as 1 byte and then 2.
    const uint32_t half = uint32_t(data.size() / 2);
    REQUIRE(SoftHmacUpdate(ctx, bytes, half) == RC_SUCCESS);
    uint8_t mac[64];
    uint32_t n = sizeof mac;
    REQUIRE(SoftHmacUpdateFinal(ctx, bytes + half, uint32_t(data.size()) - half, mac, &n) == RC_SUCCESS);
    SoftHmacFree(ctx);
    return ToHex(mac, n);
}

// Neighbouring bytes differ, so a key that is cut or shifted by one gives another MAC.
std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i);
    return v;
}

}  // namespace

TEST_CASE("HMAC gives the MACs of RFC 2202 and RFC 4231, in one call and streamed") {
    // 131 bytes is more than the 64-byte block of SHA-256 and the 128-byte block of SHA-512, so
    // this one key is hashed first in both.
    const std::vector<uint8_t> k20(20, 0x0B), k16(16, 0x0B), jefe = Bytes("Jefe"), k131(131, 0xAA);
    const std::string hi = "Hi There", want = "what do ya want for nothing?",
                      big = "Test Using Larger Than Block-Size Key - Hash Key First";
    const Vector vectors[] = {
        // RFC 2202
        {HASH_ALG_MD5, k16, hi, "9294727a3638bb1c13f48ef8158bfc9d"},
        {HASH_ALG_MD5, jefe, want, "750c783e6ab0b503eaa86e310a5db738"},
        {HASH_ALG_SHA1, k20, hi, "b617318655057264e28bc0b6fb378c8ef146be00"},
        {HASH_ALG_SHA1, jefe, want, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        // RFC 4231 cases 1, 2 and 6
        {HASH_ALG_SHA256, k20, hi, "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {HASH_ALG_SHA384, k20, hi,
         "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6"},
        {HASH_ALG_SHA512, k20, hi,
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9"
         "d914eeb61f1702e696c203a126854"},
        {HASH_ALG_SHA256, jefe, want, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {HASH_ALG_SHA256, k131, big, "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {HASH_ALG_SHA512, k131, big,
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e"
         "64f73f63f0aec8b915a985d786598"},
        // The host's Python hmac module over its hashlib.
        {HASH_ALG_SM3, jefe, want, "2e87f1d16862e6d964b50a5200bf2b10b764faa9680a296a2405f24bec39f882"},
        {HASH_ALG_RIPEMD160, jefe, want, "dda6c0213a485a9e24f4742064a7f033b43c4069"},
        {HASH_ALG_SHA3_256, jefe, want, "c7d4072e788877ae3596bbb0da73b887c9171f93095b294ae857fbe2645e1ba5"},
        {HASH_ALG_SHA3_512, jefe, want,
         "5a4bfeab6166427c7a3647b747292b8384537cdb89afb3bf5665e4c5e709350b287baec921fd7ca0ee7a0c31d022a95e1fc"
         "92ba9d77df883960275beb4e62024"},
        // A key of exactly the block is used as it is, one byte more is hashed.
        {HASH_ALG_SHA256, Counting(64), "abc",
         "6ab541b4869dca71c4ca11d8bb1b02533b789a557583161429292c7404bc21f6"},
        {HASH_ALG_SHA256, Counting(65), "abc",
         "dfbffee4671bad00ed5d1e1999d55ed3b0cc774ac357f9ebf649c1612414fcec"},
        {HASH_ALG_SHA3_256, Counting(136), "abc",
         "9d7b3c586ae9795d6d363907b9538f34f7917d2cdaed78a34761d934dac800cf"},
        {HASH_ALG_SHA3_256, Counting(137), "abc",
         "04a97cb33bde0ee866b3a2f4d59737aca766e9f73ca3e1f052b570ebc870fe3b"},
        {HASH_ALG_SHA256, {}, "abc", "fd7adb152c05ef80dccf50a1fa4c05d5a3ec6da95575fc312ae7c5d091836351"},
    };
    for (const Vector& v : vectors) {
        // The rows have no name, so the expected MAC identifies the one that failed.
        CAPTURE(std::string(v.mac));
        // In the row with the empty key, the size is 0 and data() may be null, so both forms have
        // to accept that pair.
        CHECK(Hmac(v.id, v.key, v.data) == v.mac);
        CHECK(HmacStreamed(v.id, v.key, v.data) == v.mac);
    }
}

TEST_CASE("an empty message has an HMAC only through the streaming form") {
    const std::vector<uint8_t> key = Bytes("Jefe");
    uint8_t mac[32];
    uint32_t n = sizeof mac;
    const uint8_t byte = 0;
    // The pointers and the buffer size are valid, so the zero message length is what is refused.
    CHECK(SoftHmac(HASH_ALG_SHA256, key.data(), 4, &byte, 0, mac, &n) == RC_INVALID_ARG);
    HmacCtx* ctx = nullptr;
    REQUIRE(SoftHmacInit(HASH_ALG_SHA256, nullptr, key.data(), 4, &ctx) == RC_SUCCESS);
    REQUIRE(SoftHmacFinal(ctx, mac, &n) == RC_SUCCESS);
    SoftHmacFree(ctx);
    // The host's Python hmac module.
    CHECK(ToHex(mac, n) == "923598ca6d64af2a5dba79dcd021a8a0fe5c5f557519adaaf0ad532d4506dd30");
}

TEST_CASE("a short MAC buffer is RC_INVALID_ARG in one call and RC_BUFFER_TOO_SMALL streamed") {
    const std::vector<uint8_t> key = Bytes("k");
    const std::vector<uint8_t> data = Bytes("data");
    uint8_t mac[32];
    uint32_t n = 10;
    CHECK(SoftHmac(HASH_ALG_SHA256, key.data(), 1, data.data(), 4, mac, &n) == RC_INVALID_ARG);
    CHECK(n == 32);
    n = 0;
    // A null buffer turns the call into a size query: it succeeds whatever n holds and sets it to
    // the MAC's length, 32 for SHA-256.
    CHECK(SoftHmac(HASH_ALG_SHA256, key.data(), 1, data.data(), 4, nullptr, &n) == RC_SUCCESS);
    CHECK(n == 32);

    HmacCtx* ctx = nullptr;
    REQUIRE(SoftHmacInit(HASH_ALG_SHA256, nullptr, key.data(), 1, &ctx) == RC_SUCCESS);
    n = 10;
    // The capacity of 10 is replaced by the 32 bytes needed, as in the single call, but under
    // another result code, so callers cannot share one test for both forms.
    CHECK(SoftHmacFinal(ctx, mac, &n) == RC_BUFFER_TOO_SMALL);
    CHECK(n == 32);
    n = 0;
    // The size query works on the same context after the refusal above. Neither call delivers a
    // MAC, and the context still has to be freed.
    CHECK(SoftHmacUpdateFinal(ctx, data.data(), 4, nullptr, &n) == RC_SUCCESS);
    CHECK(n == 32);
    SoftHmacFree(ctx);

    CHECK(SoftHmac(0x1234, key.data(), 1, data.data(), 4, mac, &n) == RC_INVALID_ARG);
    CHECK(SoftHmacInit(0x1234, nullptr, key.data(), 1, &ctx) == RC_INVALID_ARG);
    CHECK(SoftHmacInit(HASH_ALG_SHA256, nullptr, key.data(), 1, nullptr) == RC_INVALID_ARG);
    // Freeing null succeeds here, whereas SoftHashFree answers RC_INVALID_ARG to it.
    CHECK(SoftHmacFree(nullptr) == RC_SUCCESS);
}

TEST_CASE("constant-time comparison tells equal from unequal bytes") {
    const uint8_t a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 5};
    // Equality is 1 and difference 0, the opposite sense to memcmp.
    CHECK(EqualConstantTime(a, a, 4) == 1);
    CHECK(EqualConstantTime(a, b, 4) == 0);
    // The arrays differ only at index 3, which a length of 3 leaves out.
    CHECK(EqualConstantTime(a, b, 3) == 1);
}
