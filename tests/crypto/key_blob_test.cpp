/*
 * Signs, verifies, encrypts, decrypts and generates keys through one structure, whose type field
 * picks RSA, SM2 or a curve and whose size field counts bytes. RSA results are compared byte for
 * byte with openssl's, as PKCS #1 v1.5 signatures and raw RSA have no random part; SM2 and curve
 * keys are generated afresh and checked by round trips. Refusals matter as much as results: sizes
 * that disagree with the key, short buffers, wrong hash ids, missing randomness and unknown types
 * each have an expected code. The cases that compute on curves run under a fixture.
 */
#include <doctest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/ec_curve.h"
#include "crypto/hash_service.h"
#include "crypto/key_blob.h"
#include "platform/random_bytes.h"
#include "tests/crypto/no_provider.h"
#include "tests/crypto/curve_groups_fixture.h"
#include "tests/crypto/hex.h"
#include "tests/crypto/rsa_fixtures.h"

using namespace rsa_fixtures;

namespace {

const uint32_t kMessageLength = sizeof kMessage;

// Describes a 1,024-bit key: the size is 128 bytes, the modulus and private exponent take all 128,
// and the primes and the other CRT values take half, 64 each. The blob is cleared first, so
// whatever is not copied is zero; clearing it later would wipe the key.
KeyBlob FixtureRsaBlob() {
    KeyBlob blob;
    std::memset(&blob, 0, sizeof blob);
    blob.keyType = KEY_TYPE_RSA;
    blob.keySize = 128;
    blob.rsa.exponentLength = 4;
    std::memcpy(blob.rsa.e, k1024E, 4);
    std::memcpy(blob.rsa.n, k1024N, 128);
    std::memcpy(blob.rsa.d, k1024D, 128);
    std::memcpy(blob.rsa.p, k1024P, 64);
    std::memcpy(blob.rsa.q, k1024Q, 64);
    std::memcpy(blob.rsa.dp, k1024Dp, 64);
    std::memcpy(blob.rsa.dq, k1024Dq, 64);
    std::memcpy(blob.rsa.qinv, k1024Qinv, 64);
    return blob;
}

// Gives a blob with a type and a size but no key material, which is what SoftGenerateKeyPair
// starts from. The refusal cases also use it where the call should fail before the key matters.
KeyBlob NewBlob(uint32_t type, uint32_t size) {
    KeyBlob blob;
    std::memset(&blob, 0, sizeof blob);
    blob.keyType = type;
    blob.keySize = size;
    return blob;
}

// Taking the array by reference lets the compiler supply the length. A plain pointer does not
// compile here, so a fixture cannot be printed at the wrong size.
template <size_t N>
std::string Hex(const uint8_t (&a)[N]) {
    return ToHex(a, N);
}

struct SignedCase {
    HashAlgId id;
    std::string signature;
};

}  // namespace

TEST_CASE("an RSA blob signs as openssl does and verifies openssl's signatures") {
    const KeyBlob blob = FixtureRsaBlob();
    const SignedCase cases[] = {
        {HASH_ALG_MD5, Hex(k1024Pkcs1MD5)},           {HASH_ALG_SHA1, Hex(k1024Pkcs1SHA1)},
        {HASH_ALG_SHA256, Hex(k1024Pkcs1SHA256)},     {HASH_ALG_SHA512, Hex(k1024Pkcs1SHA512)},
        {HASH_ALG_SHA3_256, Hex(k1024Pkcs1SHA3_256)},
    };
    for (const SignedCase& c : cases) {
        CAPTURE(c.id);
        uint8_t signature[128];
        uint32_t n = sizeof signature;
        REQUIRE(SoftSignMessage(&blob, c.id, kMessage, kMessageLength, signature, &n) == RC_SUCCESS);
        CHECK(n == 128);
        CHECK(ToHex(signature, n) == c.signature);
        // Verification is given openssl's signature, not the one just made, so an error shared by
        // signing and verifying could not hide itself.
        const std::vector<uint8_t> theirs = FromHex(c.signature);
        CHECK(SoftVerifyMessage(&blob, 0, c.id, kMessage, kMessageLength, theirs.data(), 128) == RC_SUCCESS);
        std::vector<uint8_t> changed(kMessage, kMessage + kMessageLength);
        // One flipped bit in a copy of the message is enough to change the digest, while the
        // signature and the key stay good.
        changed[3] ^= 0x20;
        CHECK(SoftVerifyMessage(&blob, 0, c.id, changed.data(), kMessageLength, theirs.data(), 128) ==
              RC_VERIFY_FAILED);
    }
    // MD5 and SHA-1 concatenated, signed without a DigestInfo.
    CHECK(SoftVerifyMessage(&blob, 0, HASH_ALG_MD5_SHA1, kMessage, kMessageLength, k1024Pkcs1Md5Sha1, 128) ==
          RC_SUCCESS);
    // The signature is sound but was made for SHA-256. Checked as SHA-1 it counts as a failed
    // verification, not as a bad argument.
    CHECK(SoftVerifyMessage(&blob, 0, HASH_ALG_SHA1, kMessage, kMessageLength, k1024Pkcs1SHA256, 128) ==
          RC_VERIFY_FAILED);

    // With a null buffer the call only reports the signature length, which for RSA is the key
    // size, even though n starts at 0.
    uint32_t n = 0;
    CHECK(SoftSignMessage(&blob, HASH_ALG_SHA1, kMessage, kMessageLength, nullptr, &n) == RC_SUCCESS);
    CHECK(n == 128);
    uint8_t shortBuffer[64];
    n = 64;
    CHECK(SoftSignMessage(&blob, HASH_ALG_SHA1, kMessage, kMessageLength, shortBuffer, &n) ==
          RC_BUFFER_TOO_SMALL);
    CHECK(n == 128);
    CHECK(SoftSignMessage(&blob, HASH_ALG_RIPEMD160, kMessage, kMessageLength, shortBuffer, &n) ==
          RC_INVALID_ARG);
}

TEST_CASE("signing a given digest is openssl's signature, and only RSA blobs are taken") {
    const KeyBlob blob = FixtureRsaBlob();
    uint8_t digest[32];
    REQUIRE((SoftHashData(HASH_ALG_SHA256, kMessage, kMessageLength, digest) & 0xFF) == 32);
    uint8_t signature[128];
    // The length is 0 going in and the call still succeeds with a real buffer, so here n is output
    // only. The caller must bring room for a whole signature, 128 bytes for this key, unlike
    // SoftSignMessage, which refuses a capacity that is too small.
    uint32_t n = 0;
    REQUIRE(SoftRsaSignDigest(&blob, HASH_ALG_SHA256, digest, signature, &n) == RC_SUCCESS);
    CHECK(n == 128);
    CHECK(ToHex(signature, 128) == Hex(k1024Pkcs1SHA256));
    CHECK(SoftVerifyDigest(&blob, HASH_ALG_SHA256, digest, signature, 128) == RC_SUCCESS);
    // SoftVerifyMessage accepts this id for an RSA blob, but signing a given digest does not.
    CHECK(SoftRsaSignDigest(&blob, HASH_ALG_MD5_SHA1, digest, signature, &n) == RC_INVALID_ARG);

    // The digest and the hash id are the ones that worked above, so only the blob differs.
    KeyBlob sm2 = NewBlob(KEY_TYPE_SM2, 32);
    CHECK(SoftRsaSignDigest(&sm2, HASH_ALG_SHA256, digest, signature, &n) == RC_INVALID_ARG);
}

TEST_CASE("raw RSA through a blob agrees with openssl and needs inputs of the key size") {
    const KeyBlob blob = FixtureRsaBlob();
    uint8_t out[128];
    uint32_t n = 0;
    CHECK(SoftPublicKeyEncrypt(&blob, k1024RawPlain, 128, nullptr, &n) == RC_SUCCESS);
    CHECK(n == 128);
    REQUIRE(SoftPublicKeyEncrypt(&blob, k1024RawPlain, 128, out, &n) == RC_SUCCESS);
    // Raw RSA adds no padding, so the result is fixed by the key and the input and can be compared
    // with openssl's.
    CHECK(ToHex(out, 128) == Hex(k1024RawCipher));
    n = 128;
    REQUIRE(SoftPrivateKeyDecrypt(&blob, k1024RawCipher, 128, out, &n) == RC_SUCCESS);
    CHECK(ToHex(out, 128) == Hex(k1024RawPlain));
    // One byte less than the 128 of the result is already refused. The next line does the same for
    // the input, which must be exactly as long as the modulus.
    n = 127;
    CHECK(SoftPrivateKeyDecrypt(&blob, k1024RawCipher, 128, out, &n) == RC_BUFFER_TOO_SMALL);
    CHECK(SoftPublicKeyEncrypt(&blob, k1024RawPlain, 127, out, &n) == RC_INVALID_ARG);
    KeyBlob big = NewBlob(KEY_TYPE_RSA, 256);
    std::vector<uint8_t> input(255, 1);
    n = 256;
    CHECK(SoftPublicKeyEncrypt(&big, input.data(), 255, out, &n) == RC_INVALID_ARG);
}

TEST_CASE("blob sizes that do not describe their slots are refused before the slots are read") {
    uint8_t block[1024] = {};
    uint8_t out[1024];
    uint32_t n = sizeof out;
    struct Case {
        const char* name;
        uint32_t keySize;
        uint32_t exponentLength;
    };
    const Case cases[] = {
        {"key size 96", 96, 4},
        {"key size 1000", 1000, 4},
        {"key size 0xFFFFFFFF", 0xFFFFFFFFu, 4},
        {"exponent length past its slot", 128, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        // Every row starts from the working key and spoils one field, so the refusal can be put
        // down to that field. The last row keeps the right key size, and its bad exponent length
        // stops even signing and decryption, which are private-key operations.
        KeyBlob blob = FixtureRsaBlob();
        blob.keySize = c.keySize;
        blob.rsa.exponentLength = c.exponentLength;
        // The calls may write n, so each row sets the capacity afresh.
        n = sizeof out;
        CHECK(SoftSignDigest(&blob, block, out, &n) == RC_INVALID_ARG);
        CHECK(SoftPublicKeyEncrypt(&blob, block, c.keySize, out, &n) == RC_INVALID_ARG);
        CHECK(SoftPrivateKeyDecrypt(&blob, block, c.keySize, out, &n) == RC_INVALID_ARG);
        CHECK(SoftVerifyDigest(&blob, HASH_ALG_SHA1, block, block, c.keySize) == RC_INVALID_ARG);
    }
    KeyBlob blob = NewBlob(KEY_TYPE_RSA, 96);
    CHECK(SoftGenerateKeyPair(&blob) == RC_INVALID_ARG);
    // SM2 works with 32-byte values, so 31 is refused although it is only one short.
    KeyBlob sm2 = NewBlob(KEY_TYPE_SM2, 31);
    CHECK(SoftSignDigest(&sm2, block, out, &n) == RC_INVALID_ARG);
    CHECK(SoftPublicKeyEncrypt(&sm2, block, 10, out, &n) == RC_INVALID_ARG);
    // The digest of a blob whose key cannot be used is never made, so there
    // is nothing to verify.
    CHECK(SoftVerifyMessage(&sm2, 1, HASH_ALG_SM3, kMessage, kMessageLength, block, 64) == RC_INVALID_ARG);
    // This function reports failure as 0 and not through a result code.
    CHECK(SoftSm2MessageDigest(1, &sm2, kMessage, kMessageLength, out) == 0);
}

TEST_CASE("a generated 1,024-bit RSA blob signs and verifies") {
    KeyBlob blob = NewBlob(KEY_TYPE_RSA, 128);
    REQUIRE(SoftGenerateKeyPair(&blob) == RC_SUCCESS);
    CHECK(blob.keySize == 128);
    CHECK(blob.rsa.exponentLength == 4);
    // 65537 is 65536 + 1, stored as four bytes with the highest first: 00 01 00 01.
    CHECK(ToHex(blob.rsa.e, 4) == "00010001");
    uint8_t signature[128];
    uint32_t n = 128;
    REQUIRE(SoftSignMessage(&blob, HASH_ALG_SHA1, kMessage, kMessageLength, signature, &n) == RC_SUCCESS);
    CHECK(SoftVerifyMessage(&blob, 0, HASH_ALG_SHA1, kMessage, kMessageLength, signature, 128) == RC_SUCCESS);
    signature[5] ^= 1;
    // Only failure is demanded here; the test does not fix which code a damaged signature gives.
    CHECK(SoftVerifyMessage(&blob, 0, HASH_ALG_SHA1, kMessage, kMessageLength, signature, 128) != RC_SUCCESS);
}

// The order matters: two keys are made while random bytes can still be had, the providers are then
// taken away for the inner block alone, and a last key is made after they return.
TEST_CASE_FIXTURE(
    CurveGroupsFixture,
    "without a provider or a caller's seed, whatever needs random bytes reports RC_RANDOM_FAILED") {
    // Keys made while the pool still works, for the operations below.
    KeyBlob sm2 = NewBlob(KEY_TYPE_SM2, 32), p256 = NewBlob(EC_CURVE_PRIME256V1, 32);
    // These keys must exist beforehand so that the signing and encryption below fail for lack of
    // randomness and not for lack of a key.
    REQUIRE(SoftGenerateKeyPair(&sm2) == RC_SUCCESS);
    REQUIRE(SoftGenerateKeyPair(&p256) == RC_SUCCESS);
    {
        NoCryptoProviders none;
        // Both REQUIREs establish the condition first. If random bytes were still to be had, the
        // checks that follow would say nothing about the failure path.
        REQUIRE(none.active());
        uint8_t bytes[16];
        REQUIRE(FillRandomBytes(bytes, sizeof bytes) == RC_RANDOM_FAILED);
        // The loop takes each blob by value because the elements of a braced list are const and
        // key generation needs one it can write to.
        for (KeyBlob blob : {NewBlob(KEY_TYPE_RSA, 128), NewBlob(KEY_TYPE_SM2, 32),
                             NewBlob(EC_CURVE_PRIME256V1, 32), NewBlob(EC_CURVE_SECP384R1, 48)}) {
            CAPTURE(blob.keyType);
            CHECK(SoftGenerateKeyPair(&blob) == RC_RANDOM_FAILED);
        }
        uint8_t out[256];
        // The capacity is set again before each call, so a length written by an earlier call
        // cannot turn the expected code into a complaint about the buffer.
        uint32_t length = sizeof out;
        CHECK(SoftSignMessage(&sm2, HASH_ALG_SM3, kMessage, kMessageLength, out, &length) ==
              RC_RANDOM_FAILED);
        length = sizeof out;
        CHECK(SoftSignMessage(&p256, HASH_ALG_SHA256, kMessage, kMessageLength, out, &length) ==
              RC_RANDOM_FAILED);
        length = sizeof out;
        CHECK(SoftPublicKeyEncrypt(&sm2, kMessage, kMessageLength, out, &length) == RC_RANDOM_FAILED);
    }
    // With the providers back the pool seeds itself again.
    KeyBlob again = NewBlob(EC_CURVE_PRIME256V1, 32);
    CHECK(SoftGenerateKeyPair(&again) == RC_SUCCESS);
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "an SM2 blob signs with Z, encrypts and decrypts in both orders") {
    KeyBlob blob = NewBlob(KEY_TYPE_SM2, 32);
    REQUIRE(SoftGenerateKeyPair(&blob) == RC_SUCCESS);
    CHECK(blob.keySize == 32);
    uint8_t signature[64];
    uint32_t n = 64;
    REQUIRE(SoftSignMessage(&blob, HASH_ALG_SM3, kMessage, kMessageLength, signature, &n) == RC_SUCCESS);
    CHECK(n == 64);
    // The second argument chooses whether Z, the hash over the signer's identity and public key,
    // goes into the digest. Signing through an SM2 blob includes it, so the same signature
    // verifies with 1 and fails with 0.
    CHECK(SoftVerifyMessage(&blob, 1, HASH_ALG_SM3, kMessage, kMessageLength, signature, 64) == RC_SUCCESS);
    CHECK(SoftVerifyMessage(&blob, 0, HASH_ALG_SM3, kMessage, kMessageLength, signature, 64) ==
          RC_VERIFY_FAILED);
    // An SM2 blob takes SM3 here; another hash is a bad argument both for signing and for
    // verifying.
    CHECK(SoftSignMessage(&blob, HASH_ALG_SHA256, kMessage, kMessageLength, signature, &n) == RC_INVALID_ARG);
    CHECK(SoftVerifyDigest(&blob, HASH_ALG_SHA256, signature, signature, 64) == RC_INVALID_ARG);

    const uint8_t plain[10] = {'t', 'e', 'n', ' ', 'b', 'y', 't', 'e', 's', '!'};
    uint32_t length = 0;
    REQUIRE(SoftPublicKeyEncrypt(&blob, plain, 10, nullptr, &length) == RC_SUCCESS);
    // 106 is 64 for the point C1, 32 for the SM3 hash C3 and 10 for C2, which is as long as the
    // plaintext. The point is stored without a leading format byte.
    CHECK(length == 106);
    uint8_t cipher[106];
    REQUIRE(SoftPublicKeyEncrypt(&blob, plain, 10, cipher, &length) == RC_SUCCESS);
    uint8_t back[10];
    uint32_t backLength = sizeof back;
    REQUIRE(SoftPrivateKeyDecrypt(&blob, cipher, 106, back, &backLength) == RC_SUCCESS);
    CHECK(ToHex(back, backLength) == ToHex(plain, 10));
    // C1 || C3 || C2 rearranged to C1 || C2 || C3.
    uint8_t reordered[106];
    // In the output of the encryption, C3 occupies bytes 64 to 95 and C2 bytes 96 to 105. C2 moves
    // up to 64, and C3 follows at 74 and ends at 106.
    std::memcpy(reordered, cipher, 64);
    std::memcpy(reordered + 64, cipher + 96, 10);
    std::memcpy(reordered + 74, cipher + 64, 32);
    backLength = sizeof back;
    // The call is not told which order it is given, so callers may pass either.
    REQUIRE(SoftPrivateKeyDecrypt(&blob, reordered, 106, back, &backLength) == RC_SUCCESS);
    CHECK(ToHex(back, backLength) == ToHex(plain, 10));
    // Byte 70 falls in C3 when the text is read as C1 || C3 || C2 and in C2 when it is read the
    // other way, so neither reading may succeed.
    cipher[70] ^= 1;
    backLength = sizeof back;
    CHECK(SoftPrivateKeyDecrypt(&blob, cipher, 106, back, &backLength) != RC_SUCCESS);
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "a prime256v1 blob signs and verifies but does not encrypt") {
    // The size goes in as 0 and comes back as 32: for a curve, generation fills it in.
    KeyBlob blob = NewBlob(EC_CURVE_PRIME256V1, 0);
    REQUIRE(SoftGenerateKeyPair(&blob) == RC_SUCCESS);
    CHECK(blob.keySize == 32);
    uint8_t out[64];
    uint32_t n = sizeof out;
    // The key is usable, so RC_UNSUPPORTED is about the kind of key: among the blobs here, RSA and
    // SM2 encrypt and prime256v1 does not.
    CHECK(SoftPublicKeyEncrypt(&blob, out, 16, out, &n) == RC_UNSUPPORTED);
    CHECK(SoftPrivateKeyDecrypt(&blob, out, 16, out, &n) == RC_UNSUPPORTED);

    uint8_t digest[32];
    REQUIRE((SoftHashData(HASH_ALG_SHA256, kMessage, kMessageLength, digest) & 0xFF) == 32);
    uint8_t signature[64];
    n = 64;
    REQUIRE(SoftSignDigest(&blob, digest, signature, &n) == RC_SUCCESS);
    CHECK(n == 64);
    CHECK(SoftVerifyDigest(&blob, HASH_ALG_SHA256, digest, signature, 64) == RC_SUCCESS);
    // A signature made from a digest also verifies from the message, which shows that the message
    // form hashes with the given id and adds nothing when the second argument is 0.
    CHECK(SoftVerifyMessage(&blob, 0, HASH_ALG_SHA256, kMessage, kMessageLength, signature, 64) ==
          RC_SUCCESS);
    signature[10] ^= 1;
    CHECK(SoftVerifyDigest(&blob, HASH_ALG_SHA256, digest, signature, 64) == RC_VERIFY_FAILED);

    n = 64;
    REQUIRE(SoftSignMessage(&blob, HASH_ALG_SHA256, kMessage, kMessageLength, signature, &n) == RC_SUCCESS);
    CHECK(SoftVerifyMessage(&blob, 0, HASH_ALG_SHA256, kMessage, kMessageLength, signature, 64) ==
          RC_SUCCESS);
    // A key size that is not the curve's would size the output wrongly.
    blob.keySize = 1;
    // A capacity of 2 is just what a signature length of twice the key size would ask for when
    // that size is 1. The buffer check alone would therefore let the call through, and the refusal
    // has to come from comparing the size with the curve's 32.
    n = 2;
    CHECK(SoftSignMessage(&blob, HASH_ALG_SHA256, kMessage, kMessageLength, signature, &n) == RC_INVALID_ARG);
    CHECK(SoftSignDigest(&blob, digest, signature, &n) == RC_INVALID_ARG);
}

TEST_CASE_FIXTURE(CurveGroupsFixture, "key types outside RSA, SM2 and the curves are unsupported") {
    // The two bad types are answered differently. Type 3 gives RC_UNSUPPORTED throughout, while
    // 0x1FF gives RC_NO_MEMORY when generating or signing and RC_INVALID_ARG when verifying a
    // message. Code that treats one of these as the sign of an unknown key type will miss the
    // others.
    KeyBlob other = NewBlob(3, 32), unknownCurve = NewBlob(0x1FF, 32);
    CHECK(SoftGenerateKeyPair(&other) == RC_UNSUPPORTED);
    CHECK(SoftGenerateKeyPair(&unknownCurve) == RC_NO_MEMORY);
    uint8_t buffer[64] = {};
    uint32_t n = sizeof buffer;
    CHECK(SoftSignDigest(&other, buffer, buffer, &n) == RC_UNSUPPORTED);
    CHECK(SoftSignDigest(&unknownCurve, buffer, buffer, &n) == RC_NO_MEMORY);
    CHECK(SoftVerifyDigest(&other, HASH_ALG_SHA1, buffer, buffer, 64) == RC_UNSUPPORTED);
    CHECK(SoftVerifyMessage(&other, 0, HASH_ALG_SHA1, buffer, 8, buffer, 64) == RC_UNSUPPORTED);
    CHECK(SoftVerifyMessage(&unknownCurve, 0, HASH_ALG_SHA1, buffer, 8, buffer, 64) == RC_INVALID_ARG);
    CHECK(SoftSignMessage(&other, HASH_ALG_SHA1, buffer, 8, buffer, &n) == RC_UNSUPPORTED);
    CHECK(SoftSignMessage(&unknownCurve, HASH_ALG_SHA1, buffer, 8, buffer, &n) == RC_NO_MEMORY);
    CHECK(SoftGenerateKeyPair(nullptr) == RC_INVALID_ARG);
}

TEST_CASE("the eighteen placeholder entries answer RC_UNSUPPORTED") {
    // The calls run while the array is being initialised, and the loop below only compares their
    // answers. The zeros also record how many arguments each entry takes.
    const ResultCode results[] = {
        SoftUnsupportedOp1(),
        SoftUnsupportedOp2(),
        SoftUnsupportedOp3(0, 0),
        SoftUnsupportedOp4(0, 0, 0, 0),
        SoftUnsupportedOp5(0, 0),
        SoftUnsupportedOp6(0, 0, 0, 0),
        SoftUnsupportedOp7(0, 0, 0, 0, 0, 0),
        SoftUnsupportedOp8(0, 0, 0, 0, 0, 0, 0),
        SoftUnsupportedOp9(0, 0, 0, 0),
        SoftUnsupportedOp10(0, 0, 0, 0, 0, 0),
        SoftUnsupportedOp11(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
        SoftUnsupportedOp12(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
        SoftUnsupportedOp13(0, 0, 0, 0, 0, 0),
        SoftUnsupportedOp14(0, 0, 0, 0, 0),
        SoftUnsupportedOp15(0, 0, 0, 0, 0),
        SoftUnsupportedOp16(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
        SoftUnsupportedOp17(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
        SoftUnsupportedOp18(0, 0, 0, 0, 0, 0, 0, 0),
    };
    for (ResultCode rc : results)
        CHECK(rc == RC_UNSUPPORTED);
}
