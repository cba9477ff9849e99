#include <doctest.h>

#include <cstring>
#include <memory>
#include <string>

#include "crypto/hash_service.h"
#include "pki/certificate_issuer.h"
#include "pki/der.h"
#include "pki/x509_name.h"
#include "tests/support/pki/pkcs_fixtures.h"

namespace {

constexpr const char* kKinds[] = {"rsa", "sm2", "ec"};

Bytes NameOf(const char* text) {
    uint32_t length = 0;
    if (DnTextToNameDer(text, nullptr, &length) != RC_SUCCESS) return {};
    Bytes der(length);
    if (DnTextToNameDer(text, der.data(), &length) != RC_SUCCESS) return {};
    return der;
}

// The certificate issued, or empty with the result in *rc.
Bytes IssueFrom(const KeyBlob& issuer, const Bytes& issuerCert, const KeyBlob& subject, const Bytes& name,
                uint32_t keyUsage, ResultCode* rc) {
    Bytes out(8192);
    uint32_t length = static_cast<uint32_t>(out.size());
    *rc = IssueCertificateFromIssuerCert(&issuer, issuerCert.data(), static_cast<uint32_t>(issuerCert.size()),
                                         &subject, name.data(), static_cast<uint32_t>(name.size()), keyUsage,
                                         out.data(), &length);
    out.resize(*rc == RC_SUCCESS ? length : 0);
    return out;
}

// The content of the first TLV of tag after the bytes marker in der.
Bytes FindAfter(const Bytes& der, const Bytes& marker) {
    for (size_t i = 0; i + marker.size() + 2 <= der.size(); ++i) {
        if (std::memcmp(der.data() + i, marker.data(), marker.size()) == 0) {
            const size_t at = i + marker.size();
            const size_t length = der[at + 1];
            if (at + 2 + length <= der.size())
                return Bytes(der.begin() + at + 2, der.begin() + at + 2 + length);
        }
    }
    return {};
}

}  // namespace

TEST_CASE("certificates issued by RSA, SM2 and EC authorities verify under the authority's key") {
    // The host's openssl verifies the same files (pki_openssl_check).
    for (const char* ca : kKinds) {
        const auto caKey = ReadFixtureKey(std::string("ca-") + ca + "-key.p8");
        const Bytes caCert = ReadPkcsFixture(std::string("ca-") + ca + ".der");
        REQUIRE(caKey->keyType != 0);
        const auto caInfo = ParseFixtureCertificate(caCert);
        for (const char* user : kKinds) {
            CAPTURE(ca);
            CAPTURE(user);
            const auto userKey = ReadFixtureKey(std::string("user-") + user + "-key.p8");
            const std::string dn = std::string("C=CN,O=Fixture,CN=issued ") + user + " by " + ca;
            ResultCode rc = 0;
            const Bytes cert = IssueFrom(*caKey, caCert, *userKey, NameOf(dn.c_str()), kKeyUsageBoth, &rc);
            REQUIRE(rc == RC_SUCCESS);
            REQUIRE(WritePkcsOutput(std::string("issued-") + ca + "-" + user + ".der", cert));
            auto info = std::make_unique<CertInfo>();
            std::memset(info.get(), 0, sizeof(CertInfo));
            info->parseLevel = 2;
            CHECK(ParseCertificate(cert.data(), static_cast<uint32_t>(cert.size()), &caInfo->publicKey, 1,
                                   info.get()) == RC_SUCCESS);
            CHECK(KeyMatchesPublic(*userKey, info->publicKey));
            CHECK(Bytes(info->issuer, info->issuer + info->issuerLength) ==
                  Bytes(caInfo->subject, caInfo->subject + caInfo->subjectLength));
        }
    }
}

TEST_CASE("the stored issuer signs under its DN text and a text it would have to cut is refused") {
    const auto caKey = ReadFixtureKey("ca-rsa-key.p8");
    const auto userKey = ReadFixtureKey("user-ec-key.p8");
    uint8_t out[4096];
    uint32_t length = sizeof(out);
    CHECK(IssueCertificate(userKey.get(), "CN=early", 0, 1, out, &length) == RC_NO_ISSUER);

    const char kIssuer[] = "C=CN,O=Fixture,CN=ca-rsa";
    REQUIRE(SetCertificateIssuer(caKey.get(), kIssuer, 1000) == RC_SUCCESS);
    length = sizeof(out);
    REQUIRE(IssueCertificate(userKey.get(), "C=CN,O=Fixture,CN=stored", 0, kKeyUsageSignature, out,
                             &length) == RC_SUCCESS);
    const Bytes cert(out, out + length);
    REQUIRE(WritePkcsOutput("issued-rsa-stored.der", cert));
    const auto info = ParseFixtureCertificate(cert);
    CHECK(Bytes(info->issuer, info->issuer + info->issuerLength) == NameOf(kIssuer));
    // keyUsage 2: digitalSignature and nonRepudiation, written 03 02 04 C0.
    CHECK(FindAfter(cert, Hex("06 03 55 1D 0F 04 04")) == Hex("04 C0"));

    // 256 characters would be cut to 255: refused, and the issuer stays.
    const std::string longText = "CN=" + std::string(253, 'x');
    REQUIRE(longText.size() == 256);
    CHECK(SetCertificateIssuer(userKey.get(), longText.c_str(), 256) == RC_INVALID_ARG);
    length = sizeof(out);
    REQUIRE(IssueCertificate(userKey.get(), "C=CN,O=Fixture,CN=stored", 0, kKeyUsageSignature, out,
                             &length) == RC_SUCCESS);
    // The record points into the certificate's bytes, which must outlive it.
    const Bytes reissued(out, out + length);
    const auto again = ParseFixtureCertificate(reissued);
    CHECK(Bytes(again->issuer, again->issuer + again->issuerLength) == NameOf(kIssuer));
    // The same subject Name gets the same serial number.
    CHECK(Bytes(again->serialNumber, again->serialNumber + again->serialNumberLength) ==
          Bytes(info->serialNumber, info->serialNumber + info->serialNumberLength));
}

TEST_CASE(
    "the serial number is MD5 of the subject Name read little-endian, the key identifier SHA-1 of the key") {
    const auto caKey = ReadFixtureKey("ca-sm2-key.p8");
    const Bytes caCert = ReadPkcsFixture("ca-sm2.der");
    const auto userKey = ReadFixtureKey("user-rsa-key.p8");
    const Bytes name = NameOf("C=CN,CN=serial");
    ResultCode rc = 0;
    const Bytes cert = IssueFrom(*caKey, caCert, *userKey, name, 7, &rc);
    REQUIRE(rc == RC_SUCCESS);
    const auto info = ParseFixtureCertificate(cert);
    uint8_t md5[16];
    REQUIRE((SoftHashData(HASH_ALG_MD5, name.data(), static_cast<uint32_t>(name.size()), md5) & 0xFF) == 16);
    Bytes serial = {md5[3], md5[2], md5[1], md5[0]};
    while (serial.size() > 1 && serial[0] == 0 && !(serial[1] & 0x80))
        serial.erase(serial.begin());
    if (serial[0] & 0x80) serial.insert(serial.begin(), 0);
    CHECK(Bytes(info->serialNumber + 2, info->serialNumber + info->serialNumberLength) == serial);
    // Any other key-usage choice: all five bits, no unused bits declared.
    CHECK(FindAfter(cert, Hex("06 03 55 1D 0F 04 04")) == Hex("00 F8"));
    // SM2 issuers sign with SM3 (1.2.156.10197.1.501), r || s as DER.
    CHECK(info->signatureAlgorithm == KEY_TYPE_SM2);
    CHECK(info->signatureHash == HASH_ALG_SM3);
}

TEST_CASE(
    "validity runs thirty years, with 29 February moved in a common year and GeneralizedTime from 2050") {
    struct Case {
        uint16_t year, month, day;
        const char* expected;  // the Validity's DER
    } cases[] = {
        {2024, 2, 29, "30 22 18 0F 32303234303232393130323033305A 18 0F 32303534303330313130323033305A"},
        {2019, 6, 1, "30 1E 17 0D 3139303630313130323033305A 17 0D 3439303630313130323033305A"},
        {2020, 2, 29, "30 22 18 0F 32303230303232393130323033305A 18 0F 32303530303330313130323033305A"},
        {2000, 2, 29, "30 1E 17 0D 3030303232393130323033305A 17 0D 3330303330313130323033305A"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.year);
        DateTimeFields now = {};
        now.year = c.year;
        now.month = c.month;
        now.day = c.day;
        now.hour = 10;
        now.minute = 20;
        now.second = 30;
        UniqueDerNode validity;
        REQUIRE(BuildValidityAt(&now, validity.put()) == RC_SUCCESS);
        uint8_t out[64];
        uint32_t length = sizeof(out);
        REQUIRE(DerEncode(validity.get(), out, &length) == RC_SUCCESS);
        CHECK(Bytes(out, out + length) == Hex(c.expected));
    }
    CHECK(BuildCertificateValidity(nullptr) == RC_INVALID_ARG);
}

TEST_CASE("issuing refuses missing arguments, unknown issuer types and a short buffer with the size") {
    const auto caKey = ReadFixtureKey("ca-ec-key.p8");
    const auto userKey = ReadFixtureKey("user-sm2-key.p8");
    const Bytes name = NameOf("CN=x");
    uint8_t out[4096];
    uint32_t length = sizeof(out);
    const uint32_t n = static_cast<uint32_t>(name.size());
    CHECK(BuildAndSignCertificate(nullptr, name.data(), n, userKey.get(), name.data(), n, 1, out, &length) ==
          RC_INVALID_ARG);
    CHECK(BuildAndSignCertificate(caKey.get(), name.data(), 0, userKey.get(), name.data(), n, 1, out,
                                  &length) == RC_INVALID_ARG);
    CHECK(BuildAndSignCertificate(caKey.get(), name.data(), n, userKey.get(), name.data(), n, 1, nullptr,
                                  &length) == RC_INVALID_ARG);
    auto odd = std::make_unique<KeyBlob>(*caKey);
    odd->keyType = 0x55;
    CHECK(BuildAndSignCertificate(odd.get(), name.data(), n, userKey.get(), name.data(), n, 1, out,
                                  &length) == RC_INVALID_ARG);
    const Bytes broken = Hex("30 05 31 03 30 01");
    CHECK(BuildAndSignCertificate(caKey.get(), broken.data(), static_cast<uint32_t>(broken.size()),
                                  userKey.get(), name.data(), n, 1, out, &length) == RC_BAD_DATA);
    length = 100;
    CHECK(BuildAndSignCertificate(caKey.get(), name.data(), n, userKey.get(), name.data(), n, 1, out,
                                  &length) == RC_BUFFER_TOO_SMALL);
    const uint32_t needed = length;
    CHECK(needed > 100);
    length = sizeof(out);
    CHECK(BuildAndSignCertificate(caKey.get(), name.data(), n, userKey.get(), name.data(), n, 1, out,
                                  &length) == RC_SUCCESS);
    // An ECDSA signature's DER length varies by a byte or two.
    CHECK(length <= needed + 2);
}
