/*
 * Runs the hash functions against published digests by two routes, a single call and a context
 * that is created, updated, finished and freed, and expects the same hex from both. One table of
 * algorithms drives the digest case and the state-transfer case, so a row added there is tested by
 * both. The remaining cases pin down the edges: empty input, exports at and inside a block, raw
 * values, an id that has sizes only, refused arguments, DigestInfo prefixes and initial states.
 * REQUIRE guards the steps whose results later lines use, because it ends the case at once, while
 * CHECK records a mismatch and goes on.
 */
#include <doctest.h>

#include <string>
#include <vector>

#include "crypto/hash_service.h"
#include "platform/result_codes.h"
#include "tests/crypto/hex.h"

namespace {

// Digests are kept as lower-case hex because they are compared as text with the output of ToHex,
// which writes two lower-case digits for each byte. An upper-case digit in a new row would fail
// even if the hash were right.
struct Vector {
    HashAlgId id;
    // Serves only to label a failing row through CAPTURE.
    const char* name;
    const char* abc;       // digest of "abc" as the algorithm's standard prints it
    const char* millionA;  // digest of one million 'a' (the standards, or the host's hashlib)
};

// "abc": RFC 1321, FIPS 180-4 examples, the RIPEMD-160 authors' page, GB/T
// 32905, FIPS 202 examples; Keccak from the original submission's padding as
// computed by the host's pycryptodome.
const Vector kVectors[] = {
    {HASH_ALG_MD5, "MD5", "900150983cd24fb0d6963f7d28e17f72", "7707d6ae4e027c70eea2a935c2296f21"},
    {HASH_ALG_SHA1, "SHA-1", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {HASH_ALG_SHA256, "SHA-256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {HASH_ALG_SHA384, "SHA-384",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
     "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985"},
    {HASH_ALG_SHA512, "SHA-512",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d442"
     "3643ce80e2a9ac94fa54ca49f",
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5"
     "c2c49aa2e4eadb217ad8cc09b"},
    {HASH_ALG_SM3, "SM3", "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0",
     "c8aaf89429554029e231941a2acc0ad61ff2a5acd8fadd25847a3a732b3b02c3"},
    {HASH_ALG_RIPEMD160, "RIPEMD-160", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc",
     "52783243c1697bdbe16d37f97f68f08325dc1528"},
    {HASH_ALG_SHA3_224, "SHA3-224", "e642824c3f8cf24ad09234ee7d3c766fc9a3a5168d0c94ad73b46fdf",
     "d69335b93325192e516a912e6d19a15cb51c6ed5c15243e7a7fd653c"},
    {HASH_ALG_SHA3_256, "SHA3-256", "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532",
     "5c8875ae474a3634ba4fd55ec85bffd661f32aca75c6d699d0cdcb6c115891c1"},
    {HASH_ALG_SHA3_384, "SHA3-384",
     "ec01498288516fc926459f58e2c6ad8df9b473cb0fc08c2596da7cf0e49be4b298d88cea927ac7f539f1edf228376d25",
     "eee9e24d78c1855337983451df97c8ad9eedf256c6334f8e948d252d5e0e76847aa0774ddb90a842190d2c558b4b8340"},
    {HASH_ALG_SHA3_512, "SHA3-512",
     "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e3934057340b4"
     "cf408d5a56592f8274eec53f0",
     "3c3a876da14034ab60627c077bb98f7e120a2a5370212dffb3385a18d4f38859ed311d0a9d5141ce9cc5c66ee689b266a8aa18a"
     "ce8282a0e0db596c90b0a7b87"},
    {HASH_ALG_KECCAK_224, "Keccak-224", "c30411768506ebe1c2871b1ee2e87d38df342317300a9b97a95ec6a8",
     "19f9167be2a04c43abd0ed554788101b9c339031acc8e1468531303f"},
    {HASH_ALG_KECCAK_256, "Keccak-256", "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45",
     "fadae6b49f129bbb812be8407b7b2894f34aecf6dbd1f9b0f0c7e9853098fc96"},
    {HASH_ALG_KECCAK_384, "Keccak-384",
     "f7df1165f033337be098e7d288ad6a2f74409d7a60b49c36642218de161b1f99f8c681e4afaf31a34db29fb763e3c28e",
     "0c8324e1ebc182822c5e2a086cac07c2fe00e3bce61d01ba8ad6b71780e2dec5fb89e5ae90cb593e57bc6258fdd94e17"},
    {HASH_ALG_KECCAK_512, "Keccak-512",
     "18587dc2ea106b9a1563e32b3312421ca164c7f1f07bc922a9c83d77cea3a1e5d0c69910739025372dc14ac9642629379540c17"
     "e2a65b19d77aa511a9d00bb96",
     "5cf53f2e556be5a624425ede23d0e8b2c7814b4ba0e4e09cbbf3c2fac7056f61e048fc341262875ebc58a5183fea65144712437"
     "0c1ebf4d6c89bc9a7731063bb"},
};

// The megabyte is built on the first call and then shared by reference, so looping over the table
// does not allocate it again for each algorithm.
const std::vector<uint8_t>& MillionA() {
    static const std::vector<uint8_t> m(1000000, 'a');
    return m;
}

// The low byte of SoftHashData's result is the digest length, so a refused call, with 0 there,
// yields an empty string and fails the comparison. The 64-byte buffer is enough for the longest
// digests in the table, those of 512 bits.
std::string OneShot(HashAlgId id, const std::vector<uint8_t>& message) {
    uint8_t digest[64];
    const uint32_t r = SoftHashData(id, message.data(), uint32_t(message.size()), digest);
    return ToHex(digest, r & 0xFF);
}

// Feeds the message in uneven pieces so that every path through the block
// buffer is taken.
std::string Streamed(HashAlgId id, const std::vector<uint8_t>& message) {
    HashCtx* ctx = nullptr;
    REQUIRE(SoftHashCreate(&ctx, nullptr, id) == RC_SUCCESS);
    // The sizes lie on and beside 64, 128 and 136, which are the block lengths of SHA-256, SHA-512
    // and SHA3-256, and 5000 spans many blocks at once. The totals run 1, 8, 71, 135, so the third
    // piece starts 8 bytes into a 64-byte block and crosses its end. One round of the list is 5992
    // bytes, 40 more than a multiple of 64, so later rounds meet those blocks at other offsets.
    const size_t pieces[] = {1, 7, 63, 64, 65, 127, 128, 129, 135, 136, 137, 5000};
    size_t at = 0;
    for (size_t i = 0; at < message.size(); ++i) {
        // The minimum cuts the last piece to what is left: "abc" goes in as 1 byte and then 2, not
        // 7.
        const size_t n = std::min(pieces[i % std::size(pieces)], message.size() - at);
        REQUIRE(SoftHashUpdate(ctx, message.data() + at, uint32_t(n)) == RC_SUCCESS);
        at += n;
    }
    uint8_t digest[64];
    uint32_t size = 0;
    // The digest size is read while the context is still open. The two null outputs rely on a
    // caller being allowed to ask for one size alone.
    REQUIRE(SoftHashGetSizes(ctx, nullptr, nullptr, &size) == RC_SUCCESS);
    REQUIRE(SoftHashFinal(ctx, digest) == RC_SUCCESS);
    SoftHashFree(ctx);
    return ToHex(digest, size);
}

}  // namespace

TEST_CASE("every hash gives its published digests, in one shot and streamed") {
    for (const Vector& v : kVectors) {
        CAPTURE(std::string(v.name));
        // Three bytes stay inside a single block, so these two lines exercise little but the
        // padding. The long message below adds the chaining from block to block and a large total
        // length.
        CHECK(OneShot(v.id, Bytes("abc")) == v.abc);
        CHECK(Streamed(v.id, Bytes("abc")) == v.abc);
        CHECK(Streamed(v.id, MillionA()) == v.millionA);
    }
}

TEST_CASE("an empty message has a digest only through a context") {
    uint8_t digest[32];
    const uint8_t byte = 0;
    // The pointer is valid here, so it is the zero length that brings back a digest length of 0.
    CHECK((SoftHashData(HASH_ALG_SM3, &byte, 0, digest) & 0xFF) == 0);
    HashCtx* ctx = nullptr;
    // No update comes before the final call, so the digest covers the padding alone.
    REQUIRE(SoftHashCreate(&ctx, nullptr, HASH_ALG_KECCAK_256) == RC_SUCCESS);
    REQUIRE(SoftHashFinal(ctx, digest) == RC_SUCCESS);
    SoftHashFree(ctx);
    // Keccak-256 of the empty string, as published by its authors.
    CHECK(ToHex(digest, 32) == "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
}

TEST_CASE("a state exported at a block boundary carries the hash on in any context") {
    const std::vector<uint8_t>& message = MillionA();
    for (const Vector& v : kVectors) {
        CAPTURE(std::string(v.name));
        uint32_t block = 0, stateSize = 0, digestSize = 0;
        // Sizes are available by id, before any context exists; the block length is needed to
        // place the export exactly on a boundary.
        REQUIRE(SoftHashGetSizesById(v.id, &block, &stateSize, &digestSize) == RC_SUCCESS);
        HashCtx* first = nullptr;
        REQUIRE(SoftHashCreate(&first, nullptr, v.id) == RC_SUCCESS);
        // After two whole blocks no input is left over, so the state and the count describe the
        // position completely. With a 64-byte block that is 128 bytes done and 999,872 to go; with
        // SHA3-256's 136 it is 272 and 999,728.
        REQUIRE(SoftHashUpdate(first, message.data(), 2 * block) == RC_SUCCESS);
        // 200 bytes is the whole 1600-bit Keccak state, the largest that any row exports.
        uint8_t state[200];
        uint32_t count = 0;
        REQUIRE(SoftHashExportState(first, state, &count) == RC_SUCCESS);
        CHECK(count == 2 * block);

        HashCtx* second = nullptr;
        REQUIRE(SoftHashCreate(&second, nullptr, v.id) == RC_SUCCESS);
        // The count has to travel with the state: the MD5 and SHA-2 families put the total message
        // length into their padding, so a wrong count would spoil the digest even if the state
        // were right.
        REQUIRE(SoftHashImportState(second, state, count) == RC_SUCCESS);
        const uint32_t rest = uint32_t(message.size()) - 2 * block;
        // Both contexts finish the same message. The first shows that exporting does not disturb a
        // running hash, the second that state and count are enough to resume it. The loop also
        // frees both, so neither may be used after it.
        for (HashCtx* ctx : {first, second}) {
            REQUIRE(SoftHashUpdate(ctx, message.data() + 2 * block, rest) == RC_SUCCESS);
            uint8_t digest[64];
            REQUIRE(SoftHashFinal(ctx, digest) == RC_SUCCESS);
            CHECK(ToHex(digest, digestSize) == v.millionA);
            SoftHashFree(ctx);
        }
    }
}

TEST_CASE("the exported SHA-3 state is the standard state string") {
    // One block of zeros into the zero state leaves the Keccak-f[1600]
    // permutation of the zero state, whose first lanes the Keccak team
    // publishes: F1258F7940E1DDE7, 84D5CCF933C0478A.
    HashCtx* ctx = nullptr;
    REQUIRE(SoftHashCreate(&ctx, nullptr, HASH_ALG_SHA3_256) == RC_SUCCESS);
    // 136 is SHA3-256's block length, 200 - 2 * 32, so the update completes exactly one block and
    // the permutation has run by the time of the export.
    const std::vector<uint8_t> zeros(136, 0);
    REQUIRE(SoftHashUpdate(ctx, zeros.data(), 136) == RC_SUCCESS);
    uint8_t state[200];
    uint32_t count = 0;
    REQUIRE(SoftHashExportState(ctx, state, &count) == RC_SUCCESS);
    // Each 64-bit lane is stored low byte first, so F1258F7940E1DDE7 appears as e7dde140798f25f1
    // and 84D5CCF933C0478A as 8a47c033f9ccd584. Two lanes make the 16 bytes compared.
    CHECK(ToHex(state, 16) == "e7dde140798f25f18a47c033f9ccd584");
    SoftHashFree(ctx);
}

// 70 bytes are one 64-byte block and 6 more. SM3 leaves those 6 out of its count and reports 64,
// while SHA-256 and MD5 report 70, so code that resumes from an export cannot read the count the
// same way for every id.
TEST_CASE("an export in mid-block reports whole blocks for SM3 and all bytes for the others") {
    const std::vector<uint8_t> message(70, 'x');
    struct Case {
        HashAlgId id;
        uint32_t count;
    };
    for (const Case& c : {Case{HASH_ALG_SM3, 64}, Case{HASH_ALG_SHA256, 70}, Case{HASH_ALG_MD5, 70}}) {
        HashCtx* ctx = nullptr;
        REQUIRE(SoftHashCreate(&ctx, nullptr, c.id) == RC_SUCCESS);
        REQUIRE(SoftHashUpdate(ctx, message.data(), 70) == RC_SUCCESS);
        uint8_t state[64];
        uint32_t count = 0;
        REQUIRE(SoftHashExportState(ctx, state, &count) == RC_SUCCESS);
        CHECK(count == c.count);
        SoftHashFree(ctx);
    }
}

// A raw-value context stores bytes instead of hashing them: import sets the value, export returns
// it, and update and final are refused.
TEST_CASE("a raw-value context holds up to 508 bytes and refuses a short export buffer") {
    HashCtx* ctx = nullptr;
    REQUIRE(SoftHashCreate(&ctx, nullptr, HASH_ALG_RAW) == RC_SUCCESS);
    std::vector<uint8_t> value(509);
    // Since 7 is odd, i * 7 cut to a byte runs through all 256 values before repeating, so a
    // shifted or partly copied value would not compare equal.
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = uint8_t(i * 7);
    // The refused import comes first, which also shows that the context can still be filled
    // afterwards.
    CHECK(SoftHashImportState(ctx, value.data(), 509) == RC_DOES_NOT_FIT);
    REQUIRE(SoftHashImportState(ctx, value.data(), 508) == RC_SUCCESS);
    uint32_t block = 0, stateSize = 0, digestSize = 0;
    REQUIRE(SoftHashGetSizes(ctx, &block, &stateSize, &digestSize) == RC_SUCCESS);
    CHECK(block == 64);
    CHECK(stateSize == 508);
    CHECK(digestSize == 508);

    std::vector<uint8_t> out(508, 0xEE);
    // For a raw context the count is the buffer's capacity going in and the length needed coming
    // out: 507 comes back as 508. The 0xEE fill shows that the refused call did not start to
    // write. The hash contexts above export with a count of 0 going in, so there it is not read as
    // a capacity.
    uint32_t count = 507;
    CHECK(SoftHashExportState(ctx, out.data(), &count) == RC_BUFFER_TOO_SMALL);
    CHECK(count == 508);
    CHECK(out[0] == 0xEE);
    count = 508;
    REQUIRE(SoftHashExportState(ctx, out.data(), &count) == RC_SUCCESS);
    CHECK(std::equal(out.begin(), out.end(), value.begin()));
    CHECK(SoftHashExportState(ctx, out.data(), nullptr) == RC_INVALID_ARG);

    uint8_t digest[64];
    // The arguments are otherwise valid, so it is the kind of context that is refused.
    CHECK(SoftHashUpdate(ctx, value.data(), 1) == RC_INVALID_ARG);
    CHECK(SoftHashFinal(ctx, digest) == RC_INVALID_ARG);
    SoftHashFree(ctx);
}

TEST_CASE("the MD5-and-SHA-1 id has sizes but no context operations") {
    uint32_t block = 0, stateSize = 0, digestSize = 0;
    REQUIRE(SoftHashGetSizesById(HASH_ALG_MD5_SHA1, &block, &stateSize, &digestSize) == RC_SUCCESS);
    CHECK(block == 64);
    // 36 is MD5's 16 bytes followed by SHA-1's 20.
    CHECK(digestSize == 36);
    HashCtx* ctx = nullptr;
    const uint8_t state[36] = {};
    // The same id is refused with a starting state and accepted without one on the next line.
    CHECK(SoftHashCreate(&ctx, state, HASH_ALG_MD5_SHA1) == RC_INVALID_ARG);
    REQUIRE(SoftHashCreate(&ctx, nullptr, HASH_ALG_MD5_SHA1) == RC_SUCCESS);
    const uint8_t byte = 1;
    // An update of zero bytes succeeds even for an id that cannot hash, so a successful update
    // does not by itself prove that a context can produce a digest.
    CHECK(SoftHashUpdate(ctx, &byte, 0) == RC_SUCCESS);
    CHECK(SoftHashUpdate(ctx, &byte, 1) == RC_INVALID_ARG);
    uint8_t out[36];
    uint32_t count = 0;
    CHECK(SoftHashExportState(ctx, out, &count) == RC_INVALID_ARG);
    CHECK(SoftHashImportState(ctx, out, 0) == RC_INVALID_ARG);
    uint32_t id = 0;
    CHECK(SoftHashGetAlgId(ctx, &id) == RC_SUCCESS);
    CHECK(id == HASH_ALG_MD5_SHA1);
    SoftHashFree(ctx);
    CHECK((SoftHashData(HASH_ALG_MD5_SHA1, &byte, 1, out) & 0xFF) == 0);
}

TEST_CASE("unknown hash ids and null arguments are refused") {
    HashCtx* ctx = nullptr;
    CHECK(SoftHashCreate(&ctx, nullptr, 0x80000011u) == RC_INVALID_ARG);
    CHECK(SoftHashCreate(&ctx, nullptr, 0) == RC_INVALID_ARG);
    CHECK(SoftHashCreate(nullptr, nullptr, HASH_ALG_SHA1) == RC_INVALID_ARG);
    CHECK(SoftHashGetSizesById(0x80000011u, nullptr, nullptr, nullptr) == RC_INVALID_ARG);
    CHECK(SoftHashFree(nullptr) == RC_INVALID_ARG);
    uint8_t digest[64];
    // The one-shot function has no separate error code: refusal shows as 0 in the low byte, so
    // callers must test that before using the buffer.
    CHECK((SoftHashData(0x80000011u, digest, 1, digest) & 0xFF) == 0);
    CHECK((SoftHashData(HASH_ALG_SHA1, nullptr, 1, digest) & 0xFF) == 0);
}

TEST_CASE("DigestInfo prefixes are those of RFC 8017, and none for RIPEMD-160 and Keccak") {
    struct Case {
        HashAlgId id;
        const char* prefix;
    };
    // In each full prefix the last byte is the digest length and the second byte counts all that
    // follows, digest included. For SHA-256 the last byte is 0x20, or 32, and the second is 0x31,
    // or 49: 17 prefix bytes after the first two, plus 32.
    const Case cases[] = {
        {HASH_ALG_MD5, "3020300c06082a864886f70d020505000410"},
        {HASH_ALG_SHA1, "3021300906052b0e03021a05000414"},
        {HASH_ALG_SHA256, "3031300d060960864801650304020105000420"},
        {HASH_ALG_SHA384, "3041300d060960864801650304020205000430"},
        {HASH_ALG_SHA512, "3051300d060960864801650304020305000440"},
        {HASH_ALG_RIPEMD160, ""},
        {HASH_ALG_KECCAK_224, ""},
        {HASH_ALG_KECCAK_512, ""},
        {HASH_ALG_MD5_SHA1, ""},
    };
    for (const Case& c : cases) {
        // 19 bytes hold the longest prefixes here, those of the SHA-2 ids; MD5 needs 18 and SHA-1
        // 15.
        uint8_t out[19] = {};
        const uint8_t n = GetDigestInfoPrefix(c.id, out);
        CHECK(ToHex(out, n) == c.prefix);
    }
}

TEST_CASE("a fresh context exports its standard's initial value in the state format's word order") {
    // The initial values printed in RFC 1321, FIPS 180-4, GB/T 32905 and the
    // RIPEMD-160 paper: MD5 and RIPEMD-160 words little-endian, the others
    // big-endian.
    struct Case {
        HashAlgId id;
        const char* state;
    };
    const Case cases[] = {
        {HASH_ALG_MD5, "0123456789abcdeffedcba9876543210"},
        {HASH_ALG_RIPEMD160, "0123456789abcdeffedcba9876543210f0e1d2c3"},
        {HASH_ALG_SHA1, "67452301efcdab8998badcfe10325476c3d2e1f0"},
        {HASH_ALG_SHA256, "6a09e667bb67ae853c6ef372a54ff53a510e527f9b05688c1f83d9ab5be0cd19"},
        {HASH_ALG_SHA384,
         "cbbb9d5dc1059ed8629a292a367cd5079159015a3070dd17152fecd8f70e593967332667ffc00b318eb44a8768581511db0"
         "c2e0d64f98fa747b5481dbefa4fa4"},
        {HASH_ALG_SHA512,
         "6a09e667f3bcc908bb67ae8584caa73b3c6ef372fe94f82ba54ff53a5f1d36f1510e527fade682d19b05688c2b3e6c1f1f8"
         "3d9abfb41bd6b5be0cd19137e2179"},
        {HASH_ALG_SM3, "7380166f4914b2b9172442d7da8a0600a96f30bc163138aae38dee4db0fb0e4e"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.id);
        HashCtx* ctx = nullptr;
        REQUIRE(SoftHashCreate(&ctx, nullptr, c.id) == RC_SUCCESS);
        // The state size is used because it can differ from the digest size: SHA-384 has a 48-byte
        // digest but a 64-byte state.
        uint32_t stateSize = 0;
        REQUIRE(SoftHashGetSizes(ctx, nullptr, &stateSize, nullptr) == RC_SUCCESS);
        uint8_t state[64];
        // Starting from 99 makes an export that forgets to set the count fail the check for 0.
        uint32_t count = 99;
        REQUIRE(SoftHashExportState(ctx, state, &count) == RC_SUCCESS);
        CHECK(count == 0);
        CHECK(ToHex(state, stateSize) == c.state);
        // The state was copied into a local array, so it outlives this context and can start the
        // next one.
        SoftHashFree(ctx);

        // Starting a context from that state is starting afresh.
        REQUIRE(SoftHashCreate(&ctx, state, c.id) == RC_SUCCESS);
        const std::vector<uint8_t> abc = Bytes("abc");
        REQUIRE(SoftHashUpdate(ctx, abc.data(), 3) == RC_SUCCESS);
        uint8_t digest[64];
        REQUIRE(SoftHashFinal(ctx, digest) == RC_SUCCESS);
        // 16 bytes, or 32 hex digits, is the whole of an MD5 digest, the shortest here, so one
        // comparison length suits every row.
        CHECK(ToHex(digest, 16) == OneShot(c.id, abc).substr(0, 32));
        SoftHashFree(ctx);
    }
}
