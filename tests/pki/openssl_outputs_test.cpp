// Writes what only an outside reader can judge, for the host's openssl
// (tools/pki/check-pkcs-with-openssl.sh, run after this suite): an RSA
// key-pair envelope sealed for the fixture authority's key, and Names written
// from DN texts.

#include <doctest.h>

#include <string>

#include "crypto/cipher.h"
#include "pki/key_pair_envelope.h"
#include "pki/x509_name.h"
#include "platform/bytes.h"
#include "tests/support/pki/pkcs_fixtures.h"

TEST_CASE("an RSA key-pair envelope is written for openssl to open with the recipient's key") {
    const auto recipient = ReadFixtureKey("ca-rsa-key.p8");
    const auto keyPair = ReadFixtureKey("user-rsa-key.p8");
    REQUIRE(recipient->keyType != 0);
    REQUIRE(keyPair->keyType != 0);
    uint8_t* sealed = nullptr;
    uint32_t length = 0;
    REQUIRE(SealKeyPairEnvelope(recipient.get(), CIPHER_3DES_3KEY, keyPair.get(), &sealed, &length) ==
            RC_SUCCESS);
    const Bytes envelope(sealed, sealed + length);
    FreeBytes(reinterpret_cast<void**>(&sealed));
    CHECK(WritePkcsOutput("envelope-rsa.der", envelope));
}

TEST_CASE("Names made from DN texts are written for openssl to read") {
    // The script holds what openssl must find in each.
    const struct {
        const char* file;
        const char* text;
    } names[] = {
        {"name-plain.der", "CN=Alice,O=Example,C=CN"},
        {"name-keys.der",
         "E=a@b.cn,DC=com,S=Guangdong,L=Shenzhen,STREET=1 Road,OU=Unit,T=Clerk,G=Li,I=L,SERIALNUMBER=7,"
         "Phone=1234,PostalCode=518000"},
        {"name-oid.der", "OID.2.5.4.65=pseudo,OID.1.2.3.4=x"},
        {"name-utf8.der", "CN=\xE4\xB8\xAD\xE6\x96\x87,O=a=b"},
    };
    for (const auto& name : names) {
        CAPTURE(name.file);
        uint32_t length = 0;
        REQUIRE(DnTextToNameDer(name.text, nullptr, &length) == RC_SUCCESS);
        Bytes der(length);
        REQUIRE(DnTextToNameDer(name.text, der.data(), &length) == RC_SUCCESS);
        der.resize(length);
        CHECK(WritePkcsOutput(name.file, der));
    }
}
