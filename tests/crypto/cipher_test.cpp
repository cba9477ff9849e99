/*
 * Checks the software ciphers against known answers, then their rules on sizes, buffers, algorithm
 * ids and registered handlers, and last the two MAC routines. The table of vectors goes through
 * one helper, which picks the mode and direction and turns the result into hex text for
 * comparison. Length arguments work both ways: the caller passes the room in the output and gets
 * back the size written or needed, so the tests set them again wherever the earlier value would
 * matter. Handler registrations outlast a single call, so the test that makes them also takes them
 * away.
 */
#include <doctest.h>

#include <string>
#include <vector>

#include "crypto/aes_blocks.h"
#include "crypto/cipher.h"
#include "platform/result_codes.h"
#include "tests/crypto/hex.h"

namespace {

// The key, IV and cipher text are hex, while plain holds raw bytes. The expected cipher text is
// compared as text with the output of ToHex, so new rows need lower-case digits.
struct Vector {
    const char* source;
    CipherAlgId id;
    const char* key;
    const char* iv;  // null: ECB
    std::string plain;
    const char* cipher;
};

// Returns the output as hex, or "error" when the call fails or the length changes. That word is
// not valid hex, so a failure can never match an expected value.
std::string Run(bool decrypt, CipherAlgId id, const std::vector<uint8_t>& key, const char* iv,
                const std::vector<uint8_t>& in, bool inPlace) {
    // The output starts as a copy of the input. An in-place run finds its data there, and a
    // separate run gets a buffer of the right size.
    std::vector<uint8_t> out = in;
    uint32_t n = uint32_t(in.size());
    const std::vector<uint8_t> ivBytes = iv ? FromHex(iv) : std::vector<uint8_t>{};
    // In place, source and destination are the same bytes. CBC decryption needs each cipher block
    // once more for the block after it, so it has to keep that block before writing over it.
    const uint8_t* src = inPlace ? out.data() : in.data();
    ResultCode rc;
    if (!iv)
        rc = decrypt ? SoftDecryptEcb(id, key.data(), src, n, out.data(), &n)
                     : SoftEncryptEcb(id, key.data(), src, n, out.data(), &n);
    else
        rc = decrypt ? SoftDecryptCbc(id, key.data(), ivBytes.data(), src, n, out.data(), &n)
                     : SoftEncryptCbc(id, key.data(), ivBytes.data(), src, n, out.data(), &n);
    // These functions add no padding, so a success must give back exactly the input length.
    if (rc != RC_SUCCESS || n != in.size()) return "error";
    return ToHex(out);
}

// Each plain text fills whole blocks, as nothing is padded: 24 bytes are three DES blocks, 48
// bytes are three SM4 blocks. Binary plain texts carry an explicit length, because a string built
// from a bare literal stops at the first zero byte; "\x00\x11..." would come out empty.
const Vector kVectors[] = {
    {"FIPS 81 ECB", CIPHER_DES, "0123456789abcdef", nullptr, "Now is the time for all ",
     "3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53"},
    {"FIPS 81 CBC", CIPHER_DES, "0123456789abcdef", "1234567890abcdef", "Now is the time for all ",
     "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6"},
    {"DES worked example", CIPHER_DES, "133457799bbcdff1", nullptr,
     std::string("\x01\x23\x45\x67\x89\xab\xcd\xef", 8), "85e813540f0ab405"},
    {"SP 800-67 example", CIPHER_3DES_3KEY, "0123456789abcdef23456789abcdef01456789abcdef0123", nullptr,
     "The qufck brown fox jump", "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900"},
    // Two-key triple DES and CBC: the host's pycryptodome.
    {"two-key ECB", CIPHER_3DES_2KEY, "0123456789abcdef23456789abcdef01", nullptr, "The qufck brown fox jump",
     "c44862f70cf2fbdc9077d0909fa91b884cabd61fc58e0cbb"},
    {"two-key CBC", CIPHER_3DES_2KEY, "0123456789abcdef23456789abcdef01", "1234567890abcdef",
     "The qufck brown fox jump", "b0ed7d5e6849dc73cfb0c1915e64897f8182f143185f6cf1"},
    {"FIPS 197 C.1", CIPHER_AES_128, "000102030405060708090a0b0c0d0e0f", nullptr,
     std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16),
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS 197 C.2", CIPHER_AES_192, "000102030405060708090a0b0c0d0e0f1011121314151617", nullptr,
     std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16),
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"FIPS 197 C.3", CIPHER_AES_256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     nullptr, std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16),
     "8ea2b7ca516745bfeafc49904b496089"},
    {"SP 800-38A F.2.1", CIPHER_AES_128, "2b7e151628aed2a6abf7158809cf4f3c",
     "000102030405060708090a0b0c0d0e0f",
     std::string(
         "\x6b\xc1\xbe\xe2\x2e\x40\x9f\x96\xe9\x3d\x7e\x11\x73\x93\x17\x2a\xae\x2d\x8a\x57\x1e\x03\xac\x9c"
         "\x9e\xb7\x6f\xac\x45\xaf\x8e\x51",
         32),
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
    {"GB/T 32907 example", CIPHER_SM4, "0123456789abcdeffedcba9876543210", nullptr,
     std::string("\x01\x23\x45\x67\x89\xab\xcd\xef\xfe\xdc\xba\x98\x76\x54\x32\x10", 16),
     "681edf34d206965e86b3e94f536e4246"},
    {"SM4 CBC, the host's openssl enc", CIPHER_SM4, "0123456789abcdeffedcba9876543210",
     "000102030405060708090a0b0c0d0e0f", "0123456789abcdeffedcba9876543210 and more text h",
     "9d193c43fdc9ac44b40c27629ea9df0cc15a30729c6ca98f9fb6c26fb1f64dde896dfc27f761943be5985f7e79997140"},
    {"RFC 2268 vector 7", CIPHER_RC2_128, "88bca90e90875a7f0f79c384627bafb2", nullptr, std::string(8, '\0'),
     "2269552ab0f85ca6"},
    {"RFC 2268 vector 2", CIPHER_RC2_64, "ffffffffffffffff", nullptr, std::string(8, '\xff'),
     "278b27e42e2f0d49"},
    {"RFC 2268 vector 3", CIPHER_RC2_64, "3000000000000000", nullptr,
     std::string("\x10\x00\x00\x00\x00\x00\x00\x01", 8), "30649edf9be7d2c2"},
    // 40 effective bits and CBC: the host's pycryptodome.
    {"RC2 40-bit", CIPHER_RC2_40, "0102030405", nullptr, std::string(8, '\0'), "269b2c0070a1cb64"},
    {"RC2 40-bit CBC", CIPHER_RC2_40, "0102030405", "0001020304050607", "RC2 in CBC mode!",
     "208e6e6ed62139121a089f095cf7d2ea"},
    {"RC2 128-bit CBC", CIPHER_RC2_128, "88bca90e90875a7f0f79c384627bafb2", "0001020304050607",
     "RC2 in CBC mode!", "a76d11a583130f94955069a1a2e421a2"},
    {"RFC 6229, 128-bit key, offsets 0 and 16", CIPHER_RC4, "0102030405060708090a0b0c0d0e0f10", nullptr,
     std::string(32, '\0'), "9ac7cc9a609d1ef7b2932899cde41b975248c4959014126a6e8a84f11d1a9e1c"},
};

}  // namespace

TEST_CASE("every cipher and mode reproduces its published vectors and decrypts them, also in place") {
    for (const Vector& v : kVectors) {
        // All rows share the same four checks, so the captured name is what tells which row
        // failed.
        CAPTURE(std::string(v.source));
        const std::vector<uint8_t> key = FromHex(v.key);
        const std::vector<uint8_t> plain(v.plain.begin(), v.plain.end());
        const std::vector<uint8_t> cipher = FromHex(v.cipher);
        CHECK(Run(false, v.id, key, v.iv, plain, false) == v.cipher);
        CHECK(Run(false, v.id, key, v.iv, plain, true) == v.cipher);
        CHECK(Run(true, v.id, key, v.iv, cipher, false) == ToHex(plain));
        CHECK(Run(true, v.id, key, v.iv, cipher, true) == ToHex(plain));
    }
}

// Each output block is the next input, so a single wrong round would spoil the final value. The
// block starts out equal to the key because the standard's example uses the same 16 bytes for
// both.
TEST_CASE("SM4 enciphered a million times gives the standard's second example") {
    std::vector<uint8_t> key = FromHex("0123456789abcdeffedcba9876543210");
    std::vector<uint8_t> block = key;
    ResultCode failures = RC_SUCCESS;
    for (int i = 0; i < 1000000; ++i) {
        // The call overwrites n, so the room is stated afresh on each round.
        uint32_t n = 16;
        // The codes are joined with OR: bits set by one failing call are not cleared by later
        // successes, and one check after the loop covers the million calls.
        failures |= SoftEncryptEcb(CIPHER_SM4, key.data(), block.data(), 16, block.data(), &n);
    }
    REQUIRE(failures == RC_SUCCESS);
    CHECK(ToHex(block) == "595298c7c6fd271f0402f804c33d3f66");
}

// The input is all zero bytes, so the first output is the bare key stream. Each call starts the
// stream again from the key, so the second call XORs the same stream and gives back 32 zero bytes,
// which are 64 hex digits.
TEST_CASE("RC4 matches RFC 6229 for a 40-bit key and is its own inverse") {
    const std::vector<uint8_t> key = FromHex("0102030405");
    std::vector<uint8_t> data(32, 0);
    REQUIRE(SoftRc4Crypt(key.data(), 5, data.data(), 32, data.data()) == RC_SUCCESS);
    CHECK(ToHex(data) == "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919");
    REQUIRE(SoftRc4Crypt(key.data(), 5, data.data(), 32, data.data()) == RC_SUCCESS);
    CHECK(ToHex(data) == std::string(64, '0'));
    // These are the ends of the key length range: 256 bytes are accepted, while 257 and 0 are
    // refused.
    const std::vector<uint8_t> longKey(257, 1);
    CHECK(SoftRc4Crypt(longKey.data(), 257, data.data(), 32, data.data()) == RC_INVALID_ARG);
    CHECK(SoftRc4Crypt(longKey.data(), 256, data.data(), 32, data.data()) == RC_SUCCESS);
    CHECK(SoftRc4Crypt(key.data(), 0, data.data(), 32, data.data()) == RC_INVALID_ARG);
}

// Triple DES enciphers under K1, deciphers under K2 and enciphers under K1 again. With equal
// halves the first two steps cancel out, so the result must be the cipher text of the first row in
// kVectors.
TEST_CASE("two-key triple DES with K2 equal to K1 is single DES under K1") {
    const std::vector<uint8_t> key = FromHex("0123456789abcdef0123456789abcdef");
    const std::vector<uint8_t> plain = Bytes("Now is the time for all ");
    CHECK(Run(false, CIPHER_3DES_2KEY, key, nullptr, plain, false) ==
          "3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53");
}

TEST_CASE("CBC with a null IV equals CBC with a zero IV") {
    for (CipherAlgId id : {CIPHER_DES, CIPHER_3DES_3KEY, CIPHER_AES_256, CIPHER_SM4, CIPHER_RC2_64}) {
        CAPTURE(id);
        // One set of buffers serves every id in the list: 32 key bytes are enough for the longest
        // key, 16 zero bytes cover the largest block, and 32 data bytes are whole blocks of either
        // 8 or 16.
        const std::vector<uint8_t> key(32, 0x42), zero(16, 0), plain(32, 0x17);
        std::vector<uint8_t> a(32), b(32);
        uint32_t na = 32, nb = 32;
        REQUIRE(SoftEncryptCbc(id, key.data(), nullptr, plain.data(), 32, a.data(), &na) == RC_SUCCESS);
        REQUIRE(SoftEncryptCbc(id, key.data(), zero.data(), plain.data(), 32, b.data(), &nb) == RC_SUCCESS);
        CHECK(a == b);
        // This decrypts in place. The value 32 that the encryption left in na is now the room for
        // the output.
        REQUIRE(SoftDecryptCbc(id, key.data(), nullptr, a.data(), 32, a.data(), &na) == RC_SUCCESS);
        CHECK(a == plain);
    }
}

TEST_CASE("the dispatcher checks sizes and buffers before it writes anything") {
    const std::vector<uint8_t> key(32, 1);
    // Seventeen bytes are a multiple of neither 8 nor 16, so each block cipher listed below must
    // refuse them. The 0xEE filling shows whether a refused call wrote anything.
    std::vector<uint8_t> in(17, 2), out(17, 0xEE);
    uint32_t n = 17;
    for (CipherAlgId id : {CIPHER_DES, CIPHER_AES_128, CIPHER_SM4, CIPHER_RC2_40})
        CHECK(SoftEncryptEcb(id, key.data(), in.data(), 17, out.data(), &n) == RC_DOES_NOT_FIT);
    CHECK(out == std::vector<uint8_t>(17, 0xEE));
    // RC4 has one-byte blocks.
    CHECK(SoftEncryptEcb(CIPHER_RC4, key.data(), in.data(), 17, out.data(), &n) == RC_SUCCESS);
    CHECK(n == 17);

    // A null output asks for the size only. It succeeds even with n at 0 and sets n to the 16
    // bytes needed.
    n = 0;
    CHECK(SoftEncryptEcb(CIPHER_AES_128, key.data(), in.data(), 16, nullptr, &n) == RC_SUCCESS);
    CHECK(n == 16);
    // With one byte too little room the call reports the needed size in n and leaves the buffer
    // alone. The filling is renewed first because the RC4 call above wrote over it.
    n = 15;
    std::fill(out.begin(), out.end(), 0xEE);
    CHECK(SoftEncryptEcb(CIPHER_AES_128, key.data(), in.data(), 16, out.data(), &n) == RC_BUFFER_TOO_SMALL);
    CHECK(n == 16);
    CHECK(out == std::vector<uint8_t>(17, 0xEE));
    // Each of these calls has one bad argument: no key, no data length, no place for the output
    // length, or an unknown id. A zero length is an error here, not an empty success.
    CHECK(SoftEncryptEcb(CIPHER_AES_128, nullptr, in.data(), 16, out.data(), &n) == RC_INVALID_ARG);
    CHECK(SoftEncryptEcb(CIPHER_AES_128, key.data(), in.data(), 0, out.data(), &n) == RC_INVALID_ARG);
    CHECK(SoftEncryptEcb(CIPHER_AES_128, key.data(), in.data(), 16, out.data(), nullptr) == RC_INVALID_ARG);
    CHECK(SoftEncryptEcb(3, key.data(), in.data(), 16, out.data(), &n) == RC_INVALID_ARG);
}

// A stream cipher has no chaining, so for RC4 the CBC entry point without an IV must give the same
// bytes as ECB. It is the presence of an IV that is refused, whatever bytes it holds.
TEST_CASE("RC4 refuses an IV, and the 5-byte RC4 id has sizes only") {
    const std::vector<uint8_t> key(16, 7), iv(16, 0), in(10, 3);
    std::vector<uint8_t> a(10), b(10);
    uint32_t n = 10;
    CHECK(SoftEncryptCbc(CIPHER_RC4, key.data(), iv.data(), in.data(), 10, a.data(), &n) == RC_RC4_WITH_IV);
    REQUIRE(SoftEncryptCbc(CIPHER_RC4, key.data(), nullptr, in.data(), 10, a.data(), &n) == RC_SUCCESS);
    REQUIRE(SoftEncryptEcb(CIPHER_RC4, key.data(), in.data(), 10, b.data(), &n) == RC_SUCCESS);
    CHECK(a == b);

    // The size lookup knows this id, but encryption and decryption refuse it. A 5-byte RC4 key
    // goes through SoftRc4Crypt, which takes the key length as an argument.
    uint32_t block = 0, keySize = 0;
    REQUIRE(SoftCipherGetSizes(CIPHER_RC4_40, &block, &keySize) == RC_SUCCESS);
    CHECK(block == 1);
    CHECK(keySize == 5);
    CHECK(SoftEncryptEcb(CIPHER_RC4_40, key.data(), in.data(), 10, a.data(), &n) == RC_INVALID_ARG);
    CHECK(SoftDecryptCbc(CIPHER_RC4_40, key.data(), nullptr, in.data(), 10, a.data(), &n) == RC_INVALID_ARG);
    // The successful lookup left 1 and 5 in these variables, so the zeros checked next show that a
    // failed lookup clears both results.
    CHECK(SoftCipherGetSizes(0x10000, &block, &keySize) == RC_INVALID_ARG);
    CHECK(block == 0);
    CHECK(keySize == 0);
}

namespace {

// Holds the id, the CBC flag and the encrypt flag of the latest handler call. The handler
// signature has no context argument, so the record has to be global.
uint32_t g_lastCall[3];

ResultCode RecordingHandler(uint32_t id, uint32_t cbc, uint32_t encrypt, const uint8_t*, const uint8_t*,
                            const uint8_t* input, uint32_t length, uint8_t* output, uint32_t* outputLength) {
    g_lastCall[0] = id;
    g_lastCall[1] = cbc;
    g_lastCall[2] = encrypt;
    // The shift binds tighter than the XOR, so each byte is XORed with id / 256: id 512 turns zero
    // bytes into 2, and id 256 turns them into 1. The output thus shows which id was passed.
    for (uint32_t i = 0; i < length; ++i)
        output[i] = uint8_t(input[i] ^ id >> 8);
    *outputLength = length;
    return RC_SUCCESS;
}

}  // namespace

TEST_CASE("each registered handler serves its own id, and CBC only when it says so") {
    const std::vector<uint8_t> key(16, 0), in(16, 0);
    std::vector<uint8_t> out(16);
    uint32_t n = 16;
    // This expects that no handler is registered yet, so other tests must not leave one behind.
    CHECK(SoftEncryptEcb(CIPHER_HANDLER_1, key.data(), in.data(), 16, out.data(), &n) == RC_UNSUPPORTED);
    // The second id is registered first, so a lookup that went by order of registration instead of
    // by id would fail the checks below. Only this one is registered with the CBC flag.
    REQUIRE(SoftCipherRegisterHandler(CIPHER_HANDLER_2, CIPHER_HANDLER_CBC, RecordingHandler) == RC_SUCCESS);
    REQUIRE(SoftCipherRegisterHandler(CIPHER_HANDLER_1, 0, RecordingHandler) == RC_SUCCESS);
    CHECK(SoftCipherRegisterHandler(1024, 0, RecordingHandler) == RC_INVALID_ARG);

    // The CBC flag passed to the handler follows the function called, not the IV: it is 1 here
    // although the IV is null.
    REQUIRE(SoftDecryptCbc(CIPHER_HANDLER_2, key.data(), nullptr, in.data(), 16, out.data(), &n) ==
            RC_SUCCESS);
    CHECK(g_lastCall[0] == 512);
    CHECK(g_lastCall[1] == 1);
    CHECK(g_lastCall[2] == 0);
    CHECK(out[0] == 2);
    REQUIRE(SoftEncryptEcb(CIPHER_HANDLER_1, key.data(), in.data(), 16, out.data(), &n) == RC_SUCCESS);
    CHECK(g_lastCall[0] == 256);
    CHECK(g_lastCall[2] == 1);
    CHECK(out[0] == 1);
    // A handler without the CBC flag is not called for CBC. The caller gets the same code as for
    // an id with no handler.
    CHECK(SoftEncryptCbc(CIPHER_HANDLER_1, key.data(), nullptr, in.data(), 16, out.data(), &n) ==
          RC_UNSUPPORTED);

    // Registering a null function removes the handler. Without this the first check of this test
    // would fail on a second run in the same process.
    REQUIRE(SoftCipherRegisterHandler(CIPHER_HANDLER_1, 0, nullptr) == RC_SUCCESS);
    REQUIRE(SoftCipherRegisterHandler(CIPHER_HANDLER_2, 0, nullptr) == RC_SUCCESS);
    CHECK(SoftEncryptEcb(CIPHER_HANDLER_2, key.data(), in.data(), 16, out.data(), &n) == RC_UNSUPPORTED);
}

TEST_CASE("the 4-byte MAC is ISO/IEC 9797-1 padding 2 with algorithm 1, or 3 for triple DES") {
    // Expected values: the host's pycryptodome, composed as the standard says.
    struct Case {
        CipherAlgId id;
        const char* key;
        const char* iv;
        std::string data;
        const char* mac;
    };
    // Padding 2 adds 0x80 and then zeros up to a full block, even when the data is already
    // aligned. With DES the 19-byte text grows to 24 bytes, and so does the 16-byte "The quick
    // brown ". The triple DES rows use algorithm 3, which chains with single DES under the first
    // key and brings in the other keys only at the last block.
    const Case cases[] = {
        {CIPHER_DES, "0123456789abcdef", "0011223344556677", "The quick brown fox", "06659429"},
        {CIPHER_3DES_2KEY, "0123456789abcdef23456789abcdef01", "0011223344556677", "The quick brown fox",
         "a1f82995"},
        {CIPHER_3DES_2KEY, "0123456789abcdef23456789abcdef01", "0011223344556677", "The quick brown ",
         "7e1fc342"},
        {CIPHER_3DES_3KEY, "0123456789abcdef23456789abcdef01456789abcdef0123", "0011223344556677",
         "The quick brown fox", "c2ff8462"},
        {CIPHER_AES_128, "2b7e151628aed2a6abf7158809cf4f3c", "00000000000000000000000000000000",
         "The quick brown fox", "195c9832"},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.mac));
        const std::vector<uint8_t> key = FromHex(c.key), iv = FromHex(c.iv), data = Bytes(c.data);
        uint8_t mac[4];
        uint32_t n = 4;
        REQUIRE(SoftCipherMac4(c.id, key.data(), iv.data(), data.data(), uint32_t(data.size()), mac, &n) ==
                RC_SUCCESS);
        CHECK(ToHex(mac, n) == c.mac);
    }
}

// "abc" pads to 61 62 63 80 00 00 00 00, a single block, so the MAC must be the first four bytes
// of one plain DES encryption. That ties SoftCipherMac4 to SoftEncryptEcb without a stored value.
TEST_CASE("the 4-byte MAC of short messages enciphers IV xor padded data once") {
    const std::vector<uint8_t> key = FromHex("0123456789abcdef"), iv = FromHex("0011223344556677");
    const std::vector<uint8_t> data = Bytes("abc");
    std::vector<uint8_t> block = iv;
    const uint8_t padded[8] = {'a', 'b', 'c', 0x80, 0, 0, 0, 0};
    // With the IV 00 11 22 33 44 55 66 77 the block becomes 61 73 41 b3 44 55 66 77.
    for (int i = 0; i < 8; ++i)
        block[i] ^= padded[i];
    uint32_t n = 8;
    REQUIRE(SoftEncryptEcb(CIPHER_DES, key.data(), block.data(), 8, block.data(), &n) == RC_SUCCESS);
    uint8_t mac[4];
    n = 4;
    REQUIRE(SoftCipherMac4(CIPHER_DES, key.data(), iv.data(), data.data(), 3, mac, &n) == RC_SUCCESS);
    CHECK(ToHex(mac, 4) == ToHex(block.data(), 4));

    // The refused call sets n to the 4 bytes needed.
    n = 3;
    CHECK(SoftCipherMac4(CIPHER_DES, key.data(), iv.data(), data.data(), 3, mac, &n) == RC_BUFFER_TOO_SMALL);
    CHECK(n == 4);
    // Unlike CBC encryption, which takes a null IV as zeros, the MAC insists on one.
    CHECK(SoftCipherMac4(CIPHER_DES, key.data(), nullptr, data.data(), 3, mac, &n) == RC_INVALID_ARG);
    CHECK(SoftCipherMac4(CIPHER_DES, key.data(), iv.data(), data.data(), 0, mac, &n) == RC_INVALID_ARG);
    CHECK(SoftCipherMac4(CIPHER_RC4, key.data(), iv.data(), data.data(), 3, mac, &n) == RC_RC4_WITH_IV);
    // Eight bytes of padding would bring this length to 2^32, which 32 bits cannot hold. The data
    // has only three bytes, so the refusal must come before they are read.
    CHECK(SoftCipherMac4(CIPHER_DES, key.data(), iv.data(), data.data(), 0xFFFFFFF8u, mac, &n) ==
          RC_NO_MEMORY);
}

TEST_CASE("AES CBC-MAC pads always, only when needed, or refuses an unaligned length") {
    // The host's pycryptodome: the last CBC block over the padded message.
    const std::vector<uint8_t> key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    std::vector<uint8_t> m32(32);
    for (int i = 0; i < 32; ++i)
        m32[i] = uint8_t(i);
    const std::vector<uint8_t> fox = Bytes("The quick brown fox");
    struct Case {
        const std::vector<uint8_t>* message;
        uint32_t padding;
        const char* mac;
    };
    // The 19-byte text needs padding, so both padding modes agree on it. The 32-byte message is
    // aligned: PAD_ALWAYS adds a third block and changes the MAC, while PAD_IF_NEEDED leaves it
    // alone and matches PAD_NEVER.
    const Case cases[] = {
        {&fox, AES_MAC_PAD_ALWAYS, "195c9832d06cddc9be4bdfaba415ad16"},
        {&fox, AES_MAC_PAD_IF_NEEDED, "195c9832d06cddc9be4bdfaba415ad16"},
        {&m32, AES_MAC_PAD_ALWAYS, "e40428d190027dfbab1fb5fbdfb99ba6"},
        {&m32, AES_MAC_PAD_IF_NEEDED, "359e6e3515b4f10112306f7aef739f45"},
        {&m32, AES_MAC_PAD_NEVER, "359e6e3515b4f10112306f7aef739f45"},
    };
    for (const Case& c : cases) {
        // The chain goes in as the IV and comes out as the MAC, so each case needs a fresh zero
        // block.
        uint8_t chain[16] = {};
        REQUIRE(AesCbcMac(chain, c.message->data(), uint32_t(c.message->size()), key.data(), 128,
                          c.padding) == RC_SUCCESS);
        CHECK(ToHex(chain, 16) == c.mac);
    }
    // The same chain serves both calls below. The second reaches its expected value only if the
    // refused first call left the zeros untouched.
    uint8_t chain[16] = {};
    CHECK(AesCbcMac(chain, fox.data(), uint32_t(fox.size()), key.data(), 128, AES_MAC_PAD_NEVER) ==
          RC_AES_MAC_UNALIGNED);
    REQUIRE(AesCbcMacPadded(chain, m32.data(), 32, key.data(), 128) == RC_SUCCESS);
    CHECK(ToHex(chain, 16) == "e40428d190027dfbab1fb5fbdfb99ba6");
}
