#include <doctest.h>

#include <cstring>
#include <memory>
#include <string>

#include "crypto/ec_curve.h"
#include "pki/der.h"
#include "pki/private_key_info.h"
#include "tests/support/pki/pkcs_fixtures.h"

TEST_CASE("PKCS#8 keys made by openssl give the key of their certificate") {
    struct Case {
        const char* key;
        const char* cert;
        uint32_t type;
    } cases[] = {{"ca-rsa-key.p8", "ca-rsa.der", KEY_TYPE_RSA},
                 {"ca-sm2-key.p8", "ca-sm2.der", KEY_TYPE_SM2},
                 {"ca-ec-key.p8", "ca-ec.der", EC_CURVE_PRIME256V1},
                 {"user-ec-key.p8", "user-ec.der", EC_CURVE_PRIME256V1}};
    for (const Case& c : cases) {
        CAPTURE(c.key);
        const auto key = ReadFixtureKey(c.key);
        CHECK(key->keyType == c.type);
        CHECK(KeyMatchesPublic(*key, ParseFixtureCertificate(ReadPkcsFixture(c.cert))->publicKey));
    }
}

TEST_CASE("explicit prime-curve parameters of a known curve give that curve") {
    // openssl wrote P-256 with its parameters spelt out; the public point it
    // stored closes the key, 65 bytes at the very end.
    const Bytes der = ReadPkcsFixture("ec-explicit-key.p8");
    REQUIRE(der.size() > 65);
    const auto key = ReadFixtureKey("ec-explicit-key.p8");
    REQUIRE(key->keyType == EC_CURVE_PRIME256V1);
    CHECK(key->keySize == 32);
    const Bytes point(der.end() - 64, der.end());
    CHECK(Bytes(key->ec.x, key->ec.x + 32) == Bytes(point.begin(), point.begin() + 32));
    CHECK(Bytes(key->ec.y, key->ec.y + 32) == Bytes(point.begin() + 32, point.end()));

    // The same parameters with a changed b make no known curve; a
    // characteristic-two field is unsupported outright.
    UniqueDerNode root;
    REQUIRE(DerParse(der.data(), static_cast<uint32_t>(der.size()), root.put()) == RC_SUCCESS);
    DerNode* algorithm = root.get()->firstChild->next;
    DerNode* parameters = algorithm->firstChild->next;
    DerNode* b = parameters->firstChild->next->next->firstChild->next;
    uint32_t type = 0;
    b->content[5] ^= 1;
    CHECK(PrivateKeyAlgorithmToKeyType(algorithm, &type) == RC_UNSUPPORTED);
    b->content[5] ^= 1;
    CHECK(PrivateKeyAlgorithmToKeyType(algorithm, &type) == RC_SUCCESS);
    CHECK(type == EC_CURVE_PRIME256V1);
    DerNode* fieldType = parameters->firstChild->next->firstChild;
    fieldType->content[fieldType->contentLength - 1] = 2;  // 1.2.840.10045.1.2
    CHECK(PrivateKeyAlgorithmToKeyType(algorithm, &type) == RC_UNSUPPORTED);
}

TEST_CASE("malformed PKCS#8 keys are bad data") {
    const Bytes good = ReadPkcsFixture("ca-ec-key.p8");
    struct Case {
        const char* what;
        Bytes der;
    } cases[] = {
        {"no algorithm", Hex("30 03 02 01 00")},
        {"no parameters", Hex("30 11 02 01 00 30 09 06 07 2A8648CE3D0201 04 01 00")},
        {"a scalar of the wrong length", Hex("30 24 02 01 00 30 13 06 07 2A8648CE3D0201 06 08 "
                                             "2A8648CE3D030107 04 0A 30 08 02 01 01 04 03 010203")},
        {"cut", Bytes(good.begin(), good.end() - 1)},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        auto key = std::make_unique<KeyBlob>();
        std::memset(key.get(), 0xAB, sizeof(KeyBlob));
        CHECK(ParsePrivateKeyInfoBytes(c.der.data(), static_cast<uint32_t>(c.der.size()), key.get()) ==
              RC_BAD_DATA);
    }
}
