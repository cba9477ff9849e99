#include <doctest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crypto/sm3.h"
#include "tests/crypto/hex.h"

namespace {

std::string Sm3Hex(const std::string& message, size_t piece) {
    Sm3Ctx ctx;
    Sm3CtxInit(&ctx);
    for (size_t at = 0; at < message.size(); at += piece) {
        const size_t n = std::min(piece, message.size() - at);
        Sm3CtxUpdate(&ctx, reinterpret_cast<const uint8_t*>(message.data()) + at, uint32_t(n));
    }
    uint8_t digest[32];
    Sm3CtxFinal(&ctx, digest);
    return ToHex(digest, 32);
}

}  // namespace

TEST_CASE("SM3 gives the digests printed in GB/T 32905, in one piece or in any split") {
    std::string abcd16;
    for (int i = 0; i < 16; ++i)
        abcd16 += "abcd";
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"abc", "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"},
        {abcd16, "debe9ff92275b8a138604889c18e5a4d6fdb70e5387e5765293dcba39c0c5732"},
    };
    for (const Case& c : cases)
        for (size_t piece :
             {size_t{1}, size_t{55}, size_t{56}, size_t{63}, size_t{64}, size_t{65}, size_t{1000}}) {
            CAPTURE(piece);
            CHECK(Sm3Hex(c.message, piece) == c.digest);
        }
}

TEST_CASE("SM3 pads a 55-byte message in one block and a 56-byte message in two") {
    // Digests from the host's openssl dgst -sm3.
    CHECK(Sm3Hex(std::string(55, 'a'), 55) ==
          "288337eef51eec62e7544d7270424c8dbe656254c99852870a73b2453a6a7fb1");
    CHECK(Sm3Hex(std::string(56, 'a'), 56) ==
          "ba00ebedaab54065a5fd4f9f56326016203166bcee3eed44ea868d59d67aa3c8");
}

TEST_CASE("SM3's final wipes the block buffer and keeps the chaining words") {
    Sm3Ctx ctx;
    Sm3CtxInit(&ctx);
    const std::string secret = "a secret of forty bytes, more or less...";
    Sm3CtxUpdate(&ctx, reinterpret_cast<const uint8_t*>(secret.data()), uint32_t(secret.size()));
    uint8_t digest[32];
    Sm3CtxFinal(&ctx, digest);
    CHECK(ctx.fill == 0);
    CHECK(std::all_of(ctx.buffer, ctx.buffer + 64, [](uint8_t b) { return b == 0; }));
    CHECK(ctx.v[0] != 0x7380166Fu);  // the chaining words moved on from the initial value
}

TEST_CASE("SM3 length field counts messages of 4 GiB and more in 64 bits") {
    CHECK(Sm3MessageBits(0, 3) == 24);
    CHECK(Sm3MessageBits(1u << 26, 0) == 0x800000000ull);  // 4 GiB
    CHECK(Sm3MessageBits(0xFFFFFFFFu, 63) == ((0xFFFFFFFFull * 64 + 63) * 8));
}

TEST_CASE("SM3 export reports whole blocks and import continues from them") {
    std::vector<uint8_t> message(130, 0x5A);
    Sm3Ctx ctx;
    Sm3CtxInit(&ctx);
    Sm3CtxUpdate(&ctx, message.data(), 130);
    uint8_t state[32];
    uint32_t count = 0;
    Sm3CtxExportState(&ctx, state, &count);
    CHECK(count == 128);

    Sm3Ctx resumed;
    Sm3CtxInit(&resumed);
    Sm3CtxImportState(&resumed, state, 130);
    CHECK(resumed.blockCount == 2);
    CHECK(resumed.fill == 0);
    Sm3CtxUpdate(&resumed, message.data() + 128, 2);
    Sm3CtxUpdate(&resumed, message.data(), 0);
    uint8_t digest[32];
    Sm3CtxFinal(&resumed, digest);
    CHECK(ToHex(digest, 32) == Sm3Hex(std::string(130, 'Z'), 130));
}
