/*
 * Checks the tables that tie object identifiers to the library's codes, in both directions. OIDs
 * given as raw content or dotted text are mapped to algorithm, hash, cipher, PRF and PKCS#7 type,
 * and key types with hashes are mapped back to dotted text. Refused inputs must leave the outputs
 * alone, so several tests preset them with a value that no table entry gives. The last two tests
 * walk the name table and read back the text file its dump writes, so adding or removing an entry
 * means changing the counts there.
 */
#include <doctest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "crypto/cipher.h"
#include "crypto/hash_service.h"
#include "pki/der.h"
#include "pki/oid.h"
#include "tests/support/pki/bytes_util.h"

namespace {

UniqueDerNode OidNode(const char* dotted) {
    UniqueDerNode node;
    REQUIRE(DerNewOid(dotted, node.put()) == RC_SUCCESS);
    return node;
}

// Takes the content bytes without tag and length. Unlike dotted text, this can express malformed
// OIDs, and the node is still built, so the refusal is left to the map under test.
UniqueDerNode OidNodeOfContent(const Bytes& content) {
    UniqueDerNode node;
    REQUIRE(DerNewPrimitive(kDerOid, content.data(), static_cast<uint32_t>(content.size()), node.put()) ==
            RC_SUCCESS);
    return node;
}

}  // namespace

TEST_CASE("algorithm OIDs map to their codes and hashes") {
    // A pure hash OID has code 0 and a key or curve OID has hash 0, so 0 means that the OID does
    // not say. md5 is the exception: it carries code 1 although it is a hash.
    struct Case {
        const char* content;
        PkiAlgorithmCode code;
        uint32_t hash;
    } cases[] = {
        {"2A 86 48 86 F7 0D 01 01 0B", 1, HASH_ALG_SHA256},  // sha256WithRSAEncryption
        {"2B 0E 03 02 1A", 0, HASH_ALG_SHA1},                // sha1
        {"2A 86 48 86 F7 0D 02 05", 1, HASH_ALG_MD5},        // md5, with the RSA code
        {"2A 86 48 86 F7 0D 01 01 01", 1, 0},                // rsaEncryption
        {"2A 81 1C CF 55 01 83 75", 2, HASH_ALG_SM3},        // SM2 with SM3
        {"2A 81 1C CF 55 01 82 2D", 2, 0},                   // SM2 curve
        {"2A 86 48 CE 3D 02 01", 3, 0},                      // id-ecPublicKey
        {"2A 86 48 CE 3D 03 01 07", 259, 0},                 // prime256v1
        {"2B 81 04 00 22", 260, 0},                          // secp384r1
        {"2B 81 04 00 20", 274, 0},                          // secp224k1
        {"2A 86 48 CE 3D 04 03 03", 3, HASH_ALG_SHA384},     // ecdsa-with-SHA384
        {"60 86 48 01 65 03 04 02 03", 0, HASH_ALG_SHA512},  // sha512
    };
    for (const Case& c : cases) {
        CAPTURE(c.content);
        UniqueDerNode oid = OidNodeOfContent(Hex(c.content));
        // Preset to 99 because 0 is a valid answer for either output; a zero start could not show
        // that the map wrote it.
        PkiAlgorithmCode code = 99;
        uint32_t hash = 99;
        REQUIRE(MapAlgorithmOid(oid.get(), &code, &hash) == RC_SUCCESS);
        CHECK(code == c.code);
        CHECK(hash == c.hash);
    }
}

TEST_CASE("OIDs outside a map's table, and malformed ones, are refused with the outputs untouched") {
    // The last bytes are the point. 8B has its top bit set, which announces another byte that is
    // missing. In 90 80 80 80 0B the first group is 16 shifted left by 28 bits, or 2^32, so a
    // 32-bit sum would lose it and leave 11, the arc of sha256WithRSAEncryption.
    const char* contents[] = {
        "2A 86 48 86 F7 0D 01 01 0A",              // RSA-PSS
        "2A 86 48 CE 3D 04 03 01",                 // ecdsa-with-SHA224
        "2A 86 48 86 F7 0D 01 01 8B",              // unfinished
        "2A 86 48 86 F7 0D 01 01 90 80 80 80 0B",  // wraps to ...1.1.11 in 32 bits
        "2A 86 48 86 F7 0D 01 01 0B 00",           // a longer OID, not a prefix match
    };
    for (const char* content : contents) {
        CAPTURE(content);
        UniqueDerNode oid = OidNodeOfContent(Hex(content));
        PkiAlgorithmCode code = 99;
        uint32_t hash = 99;
        CHECK(MapAlgorithmOid(oid.get(), &code, &hash) == RC_BAD_DATA);
        CHECK(code == 99);
        CHECK(hash == 99);
        uint32_t cipher = 99;
        // Outputs a caller does not want may be null; the one that is passed must still keep its
        // value.
        CHECK(MapCipherOid(oid.get(), nullptr, &cipher, nullptr) == RC_BAD_DATA);
        CHECK(cipher == 99);
    }
    UniqueDerNode notOid;
    // The content is that of the sha1 OID, which the map accepts in an OID node, so it is the
    // OCTET STRING tag that gets this refused.
    REQUIRE(DerNewOctetString(Hex("2B 0E 03 02 1A").data(), 5, notOid.put()) == RC_SUCCESS);
    PkiAlgorithmCode code = 0;
    CHECK(MapAlgorithmOid(notOid.get(), &code, nullptr) == RC_BAD_DATA);
}

TEST_CASE("cipher, PRF and content-type OIDs map by their tables") {
    // kdf is the hash that a password-based scheme uses to derive its key, and 0 for a plain
    // cipher OID. cbc tells the modes apart: arc 42 is AES-256 in CBC mode, arc 41 the same cipher
    // in ECB mode.
    struct Cipher {
        const char* oid;
        uint32_t kdf;
        uint32_t cipher;
        uint32_t cbc;
    } ciphers[] = {
        {"1.2.840.113549.1.12.1.3", HASH_ALG_SHA1, CIPHER_3DES_3KEY, 1},
        {"1.2.840.113549.1.12.1.6", HASH_ALG_SHA1, CIPHER_RC2_40, 1},
        {"1.2.840.113549.1.5.3", HASH_ALG_MD5, CIPHER_DES, 1},
        {"2.16.840.1.101.3.4.1.42", 0, CIPHER_AES_256, 1},
        {"2.16.840.1.101.3.4.1.41", 0, CIPHER_AES_256, 0},
        {"1.2.840.113549.3.7", 0, CIPHER_3DES_3KEY, 1},
    };
    for (const Cipher& c : ciphers) {
        CAPTURE(c.oid);
        uint32_t kdf = 99, cipher = 99, cbc = 99;
        REQUIRE(MapCipherOid(OidNode(c.oid).get(), &kdf, &cipher, &cbc) == RC_SUCCESS);
        CHECK(kdf == c.kdf);
        CHECK(cipher == c.cipher);
        CHECK(cbc == c.cbc);
    }
    // 2.9 is HMAC with SHA-256, whose output is 32 bytes. 2.8, HMAC with SHA-224, is a real OID
    // but has no entry.
    uint32_t hash = 0, length = 0;
    REQUIRE(MapHmacPrfOid(OidNode("1.2.840.113549.2.9").get(), &hash, &length) == RC_SUCCESS);
    CHECK(hash == HASH_ALG_SHA256);
    CHECK(length == 32);
    CHECK(MapHmacPrfOid(OidNode("1.2.840.113549.2.8").get(), &hash, nullptr) == RC_BAD_DATA);

    // The type equals the last arc, so 1.7.2 gives 2. The range ends at 6, and a null node is a
    // bad argument, not bad data.
    Pkcs7ContentType type = 0;
    REQUIRE(Pkcs7ContentTypeOfOid(OidNode("1.2.840.113549.1.7.2").get(), &type) == RC_SUCCESS);
    CHECK(type == 2);
    REQUIRE(Pkcs7ContentTypeOfOid(OidNode("1.2.840.113549.1.7.6").get(), &type) == RC_SUCCESS);
    CHECK(type == 6);
    CHECK(Pkcs7ContentTypeOfOid(OidNode("1.2.840.113549.1.7.7").get(), &type) == RC_BAD_DATA);
    CHECK(Pkcs7ContentTypeOfOid(nullptr, &type) == RC_INVALID_ARG);
}

TEST_CASE("key types and hashes give their signature and curve OIDs") {
    // With hash 0 the result names the key type; with a hash it names the signature pair. Types 0
    // and 7 have no signature OIDs and give the OID of the hash alone. An RSA or SM2 pair without
    // an OID is RC_INVALID_ARG, but a bare hash without one is RC_NOT_FOUND.
    struct Case {
        uint32_t keyType;
        uint32_t hash;
        ResultCode rc;
        const char* oid;
    } cases[] = {
        {1, 0, RC_SUCCESS, "1.2.840.113549.1.1.1"},
        {1, HASH_ALG_SHA256, RC_SUCCESS, "1.2.840.113549.1.1.11"},
        {1, HASH_ALG_SM3, RC_SUCCESS, "1.2.156.10197.1.504"},
        {1, HASH_ALG_RIPEMD160, RC_INVALID_ARG, ""},
        {2, 0, RC_SUCCESS, "1.2.156.10197.1.301.1"},
        {2, HASH_ALG_SM3, RC_SUCCESS, "1.2.156.10197.1.501"},
        {2, HASH_ALG_SHA256, RC_INVALID_ARG, ""},
        {259, HASH_ALG_SHA384, RC_SUCCESS, "1.2.840.10045.4.3.3"},
        {261, 0, RC_SUCCESS, "1.2.840.10045.4.3"},
        {0, HASH_ALG_SM3, RC_SUCCESS, "1.2.156.10197.1.401"},
        {0, HASH_ALG_SHA1, RC_SUCCESS, "1.3.14.3.2.26"},
        {7, HASH_ALG_SHA3_256, RC_SUCCESS, "2.16.840.1.101.3.4.2.8"},
        {0, HASH_ALG_MD5_SHA1, RC_NOT_FOUND, ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.keyType);
        CAPTURE(c.hash);
        char text[64] = {};
        CHECK(GetSignatureAlgorithmOid(c.keyType, c.hash, text, sizeof(text)) == c.rc);
        if (c.rc == RC_SUCCESS) CHECK(std::string(text) == c.oid);
    }
    // The longest curve OID tested, 1.2.840.10045.3.1.1, has 19 characters, so with its terminator
    // it fills these 20 bytes exactly.
    char curve[20];
    REQUIRE(GetCurveOid(274, curve) == RC_SUCCESS);
    CHECK(std::string(curve) == "1.3.132.0.32");
    REQUIRE(GetCurveOid(257, curve) == RC_SUCCESS);
    CHECK(std::string(curve) == "1.2.840.10045.3.1.1");
    // SM2's code 2 is not accepted as a curve here, although the signature lookup above does
    // answer for it without a hash.
    CHECK(GetCurveOid(2, curve) == RC_INVALID_ARG);
}

TEST_CASE("the name table holds 150 OIDs that all encode") {
    int count = 0;
    // The table carries no count; an entry with an empty name marks the end, so real entries need
    // a name.
    for (const OidNameEntry* entry = kOidNameTable; entry->name[0]; ++entry) {
        CAPTURE(entry->name);
        uint8_t der[2 + 128];
        // Passed in as 0 and the call still succeeds, so it is an output and not a capacity. The
        // buffer must be large enough on its own.
        uint32_t length = 0;
        CHECK(OidTextToDer(entry->oid, der, &length) == RC_SUCCESS);
        ++count;
    }
    CHECK(count == 150);
    CHECK(std::string(kOidNameTable[0].name) == "RSA");
    CHECK(std::string(kOidNameTable[149].name) == "RSA_SM2");
    CHECK(std::string(kOidNameTable[149].oid) == "1.2.156.10197.1.504");

    char line[128];
    // Each byte becomes four characters, a backslash, x and two digits, so 3 bytes give 12. The
    // terminator is written but not counted.
    CHECK(FormatHexEscapes(Hex("06 06 2A").data(), 3, line) == 12);
    CHECK(std::string(line) == "\\x06\\x06\\x2A");
}

TEST_CASE("the table dump writes one fixed-column line per entry") {
    char folder[MAX_PATH];
    REQUIRE(GetTempPathA(sizeof(folder), folder) > 0);
    const std::string path = std::string(folder) + "oid-name-table.txt";
    REQUIRE(DumpOidNameTable(path.c_str()) == RC_SUCCESS);
    // Binary mode keeps the carriage returns; in text mode Windows would turn each pair into a
    // bare newline and the searches below would find nothing.
    FILE* file = std::fopen(path.c_str(), "rb");
    REQUIRE(file != nullptr);
    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), file)) > 0;)
        text.append(chunk, n);
    std::fclose(file);
    // Removed before the checks, so a failed one does not leave the file behind.
    std::remove(path.c_str());

    const std::string first = text.substr(0, text.find("\r\n"));
    CHECK(first.substr(0, 7) == "{\"RSA\",");
    // The name column is 48 wide: 7 characters of text and 41 spaces. The dotted OID starts at 48
    // and the escaped DER at 96, with tag and length included.
    CHECK(first.substr(7, 41) == std::string(41, ' '));
    CHECK(first.substr(48, 17) == "\"1.2.840.113549\",");
    CHECK(first.substr(96) == "\"\\x06\\x06\\x2A\\x86\\x48\\x86\\xF7\\x0D\"},");
    size_t lines = 0;
    // Steps past both characters of a match, so each line end is counted once and the search moves
    // on.
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    CHECK(lines == 150);
    // A doubled carriage return would appear if the dump wrote its own line ends through a
    // text-mode stream.
    CHECK(text.find("\r\r") == std::string::npos);
    CHECK(DumpOidNameTable("Z:\\no\\such\\folder\\x.txt") != RC_SUCCESS);
}
