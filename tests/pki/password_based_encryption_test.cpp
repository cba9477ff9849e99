/*
 * Holds password-based key derivation and decryption to values computed elsewhere. The cases climb
 * from the bare derivations and the BMP password to whole encrypted private keys, which are
 * decrypted, parsed and compared with the same key stored in the clear. PBES2 parameters are also
 * assembled byte by byte, so that single fields can be varied. Parsed trees are held by
 * UniqueDerNode and have to outlive the child nodes passed on from them, while decrypted blocks
 * are raw memory that the test frees.
 */
#include <doctest.h>

#include <cstring>
#include <string>

#include "crypto/cipher.h"
#include "crypto/hash_service.h"
#include "pki/der.h"
#include "pki/password_based_encryption.h"
#include "pki/private_key_info.h"
#include "platform/bytes.h"
#include "tests/support/pki/pkcs_fixtures.h"

namespace {

// The terminator is left out, since the salts of the published PBKDF2 vectors are the characters
// alone.
Bytes Text(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

// EncryptedPrivateKeyInfo { algorithm, data } of a fixture; null on failure.
UniqueDerNode ParseEncryptedKey(const Bytes& der) {
    UniqueDerNode root;
    if (DerParse(der.data(), static_cast<uint32_t>(der.size()), root.put()) != RC_SUCCESS) root.reset();
    return root;
}

}  // namespace

TEST_CASE("the PKCS#12 key derivation gives what openssl's derives") {
    // Expected values: the classic "smeg" vector, and openssl kdf PKCS12KDF
    // with the BMP password given as hex.
    const std::string forty = "A1b2C3d4E5A1b2C3d4E5A1b2C3d4E5A1b2C3d4E5";
    // In PKCS#12 the id separates outputs drawn from one password and salt: 1 asks for a cipher
    // key, 3 for a MAC key.
    struct Case {
        std::string password;
        const char* salt;
        uint8_t id;
        int32_t iterations;
        uint32_t hash;
        const char* expected;
    } cases[] = {
        {"smeg", "0A58CF64530D823F", 1, 1, HASH_ALG_SHA1, "8AAAE6297B6CB04642AB5B077851284EB7128F1A2A7FBCA3"},
        // 40 characters: an 82-byte BMP password repeated to 128 bytes, and
        // an output of four digests, each step carrying into I.
        {forty, "0102030405060708", 3, 1000, HASH_ALG_SHA1,
         "74B68192C71536377350FFD418B58A8260A52E74F5B603528E1379C9A9E913A8B671478B9F2214B540D92586F7FE5C5C"
         "C7F98B2107F5060A2784395E9BDFD86EDAF9426F7B6D"},
        {forty, "0102030405060708", 1, 3, HASH_ALG_SHA256,
         "380A060A7C389F560E18718190F739957D3AF2AFA86322433C04D7D9D4BB09F6"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.expected);
        const Bytes salt = Hex(c.salt);
        const Bytes expected = Hex(c.expected);
        // The expected value sets how much is derived. The second case wants 70 bytes, three SHA-1
        // digests of 20 and half of a fourth, so it also covers a last digest that is cut.
        Bytes out(expected.size());
        REQUIRE(Pkcs12Kdf(c.password.c_str(), static_cast<uint32_t>(c.password.size()), salt.data(),
                          static_cast<uint32_t>(salt.size()), c.id, c.iterations, c.hash, out.data(),
                          static_cast<uint32_t>(out.size())) == RC_SUCCESS);
        CHECK(out == expected);
    }
    uint8_t out[8];
    // SHA3-224 works on blocks of 144 bytes, beyond what the derivation takes.
    CHECK(Pkcs12Kdf("a", 1, out, 1, 1, 1, HASH_ALG_SHA3_224, out, 8) == RC_UNSUPPORTED);
}

TEST_CASE("PBKDF2 with HMAC-SHA1 gives the RFC 6070 values, also across blocks") {
    struct Case {
        const char* password;
        const char* salt;
        int32_t iterations;
        const char* expected;
    } cases[] = {
        {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.expected);
        const Bytes salt = Text(c.salt);
        const Bytes expected = Hex(c.expected);
        // The last vector is 25 bytes long: one whole SHA-1 block of 20 and five bytes of a second
        // one, which has a block counter of its own.
        Bytes out(expected.size());
        Pbkdf2HmacDerive(c.password, salt.data(), static_cast<uint32_t>(salt.size()), c.iterations,
                         HASH_ALG_SHA1, static_cast<uint32_t>(out.size()), out.data());
        CHECK(out == expected);
    }
}

TEST_CASE("both derivations refuse iteration counts beyond the cap, whoever calls them") {
    const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t out[20];
    // One above the cap is the smallest count that must be refused, and the next check takes the
    // largest an int32_t can hold.
    CHECK(Pkcs12Kdf("pw", 2, salt, 8, 1, kPbeMaxIterations + 1, HASH_ALG_SHA1, out, sizeof out) ==
          RC_UNSUPPORTED);
    CHECK(Pkcs12Kdf("pw", 2, salt, 8, 1, 0x7FFFFFFF, HASH_ALG_SHA1, out, sizeof out) == RC_UNSUPPORTED);
    // The buffer is filled with another value first, so the zeros found afterwards must have been
    // written by the refused call. The output is the only thing examined here.
    std::memset(out, 0xCC, sizeof out);
    Pbkdf2HmacDerive("pw", salt, 8, 0x7FFFFFFF, HASH_ALG_SHA1, sizeof out, out);
    CHECK(Bytes(out, out + sizeof out) == Bytes(sizeof out, 0));
}

TEST_CASE("a BMP password is 00 b for each byte and a terminator, and nothing for an empty one") {
    uint8_t out[16];
    uint32_t length = sizeof(out);
    REQUIRE(PasswordToBmp("ab", out, &length) == RC_SUCCESS);
    // Two characters give 2 * 2 + 2 = 6 bytes. The same 6 is reported below when the buffer is too
    // short.
    CHECK(Bytes(out, out + length) == Hex("0061 0062 0000"));
    // length is capacity on the way in and size on the way out, so it has to be set again before
    // each call.
    length = sizeof(out);
    CHECK(PasswordToBmp("", out, &length) == RC_SUCCESS);
    CHECK(length == 0);
    length = 2;
    CHECK(PasswordToBmp("ab", out, &length) == RC_BUFFER_TOO_SMALL);
    CHECK(length == 6);
}

TEST_CASE("encrypted PKCS#8 keys made by openssl decrypt under PBES2 and the PKCS#12 schemes") {
    // aes-256 with hmacWithMD5 needs 32 key bytes from a 16-byte PRF, 3DES
    // with it 24.
    const auto expected = ReadFixtureKey("user-rsa-key.p8");
    REQUIRE(expected->keyType == KEY_TYPE_RSA);
    for (const char* file : {"user-rsa-aes256-md5.p8e", "user-rsa-3des-md5.p8e", "user-rsa-3des-sha512.p8e",
                             "user-rsa-pkcs12-3des.p8e"}) {
        const std::string name = file;
        CAPTURE(name);
        const UniqueDerNode root = ParseEncryptedKey(ReadPkcsFixture(file));
        REQUIRE(root);
        uint8_t* plain = nullptr;
        uint32_t length = 0;
        // Only the algorithm node is passed, so the encrypted data has to be reached through it as
        // its sibling. root must therefore stay alive during the call.
        REQUIRE(DecryptPbeContent(root.get()->firstChild, kFixturePassword, &plain, &length) == RC_SUCCESS);
        auto key = std::make_unique<KeyBlob>();
        CHECK(ParsePrivateKeyInfoBytes(plain, length, key.get()) == RC_SUCCESS);
        // The whole blob is compared, unused bytes included, so both ways of reading the key must
        // leave identical memory and not just equal key fields.
        CHECK(std::memcmp(key.get(), expected.get(), sizeof(KeyBlob)) == 0);
        FreeBytes(reinterpret_cast<void**>(&plain));

        // A wrong password fails the padding check.
        CHECK(DecryptPbeContent(root.get()->firstChild, "Fixture-Pass2", &plain, &length) == RC_BAD_DATA);
        // After a failure the pointer must be null: the caller has nothing to free and cannot
        // reach a half-decrypted block.
        CHECK(plain == nullptr);
    }
    // openssl leaves out the PRF when it is hmacWithSHA1, the default; a
    // stated limit of this reader, which wants it written.
    const UniqueDerNode sha1 = ParseEncryptedKey(ReadPkcsFixture("user-rsa-aes256-sha1.p8e"));
    REQUIRE(sha1);
    uint8_t* plain = nullptr;
    uint32_t length = 0;
    CHECK(DecryptPbeContent(sha1.get()->firstChild, kFixturePassword, &plain, &length) == RC_BAD_DATA);
}

TEST_CASE("PBES2 takes a keyLength equal to the cipher's key and refuses another") {
    // PBES2 { PBKDF2 { salt, 2048, keyLength, hmacWithSHA256 }, aes256-CBC iv }.
    auto scheme = [](const char* keyLength, const char* count = "02 02 0800") {
        // The fields must come in this order: salt, iteration count, the optional keyLength, then
        // the PRF. Tlv works out the enclosing lengths, so a case can put in a field of another
        // size without touching the rest.
        const Bytes kdfParams =
            Concat(Concat(Concat(Hex("04 08 0102030405060708"), Hex(count)), Hex(keyLength)),
                   Hex("30 0C 06 08 2A864886F70D0209 0500"));
        const Bytes kdf = Tlv(0x30, Concat(Hex("06 09 2A864886F70D01050C"), Tlv(0x30, kdfParams)));
        const Bytes cipher =
            Tlv(0x30, Hex("06 09 60864801650304012A 04 10 000102030405060708090A0B0C0D0E0F"));
        return Tlv(0x30, Concat(Hex("06 09 2A864886F70D01050D"), Tlv(0x30, Concat(kdf, cipher))));
    };
    // 02 01 20 is the INTEGER 32, the key size of AES-256. 02 01 10 is 16, which would suit a
    // shorter AES key but contradicts the cipher named in the scheme.
    struct Case {
        const char* keyLength;
        ResultCode rc;
    } cases[] = {
        {"", RC_SUCCESS}, {"02 01 20", RC_SUCCESS}, {"02 01 10", RC_BAD_DATA}, {"02 01 00", RC_BAD_DATA}};
    Bytes first;
    for (const Case& c : cases) {
        CAPTURE(c.keyLength);
        const Bytes der = scheme(c.keyLength);
        UniqueDerNode node;
        REQUIRE(DerParse(der.data(), static_cast<uint32_t>(der.size()), node.put()) == RC_SUCCESS);
        uint8_t key[kPbeKeyMax] = {}, iv[kPbeKeyMax] = {};
        // Both lengths go in as capacities and come back as the sizes used, here 32 for the key
        // and 16 for the IV.
        uint32_t cipher = 0, cbc = 0, keyLength = sizeof(key), ivLength = sizeof(iv);
        CHECK(DerivePbes2Key(node.get(), "pw", &cipher, &cbc, key, &keyLength, iv, &ivLength) == c.rc);
        // After a refusal the outputs carry no meaning, so the checks below apply to successful
        // cases only.
        if (c.rc != RC_SUCCESS) continue;
        CHECK(cipher == CIPHER_AES_256);
        CHECK(cbc == 1);
        CHECK(keyLength == 32);
        CHECK(ivLength == 16);
        // The whole key is derived: PBKDF2's 32 bytes, as Python's
        // hashlib.pbkdf2_hmac('sha256', b'pw', bytes(range(1, 9)), 2048) gives.
        CHECK(Bytes(key, key + 32) ==
              Hex("ce7af76c8e0e1de70445b2a12d8b5c97127ec1c22433def47eb9265daa43cdd1"));
    }
    // A count from a hostile file that would run for days is refused at once.
    const Bytes endless = scheme("", "02 04 7FFFFFFF");
    UniqueDerNode node;
    REQUIRE(DerParse(endless.data(), static_cast<uint32_t>(endless.size()), node.put()) == RC_SUCCESS);
    uint8_t key[kPbeKeyMax] = {}, iv[kPbeKeyMax] = {};
    uint32_t cipher = 0, cbc = 0, keyLength = sizeof(key), ivLength = sizeof(iv);
    // The parameters are well formed and only the count is too high, hence RC_UNSUPPORTED and not
    // the RC_BAD_DATA of a contradictory keyLength.
    CHECK(DerivePbes2Key(node.get(), "pw", &cipher, &cbc, key, &keyLength, iv, &ivLength) == RC_UNSUPPORTED);
}
