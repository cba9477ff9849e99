#include <doctest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "crypto/hash_service.h"
#include "crypto/key_blob.h"
#include "pki/certificate.h"
#include "pki/der.h"
#include "pki/der_reader.h"
#include "pki/x509_name.h"
#include "tests/support/pki/alloc_counter.h"
#include "tests/support/pki/cert_data.h"

namespace {

const std::vector<CertEntry>& Fixtures() {
    static const std::vector<CertEntry> entries = ReadCertManifest("pki-fixtures");
    return entries;
}

Bytes FixtureBytes(const std::string& source) {
    const CertEntry* entry = FindBySource(Fixtures(), source);
    REQUIRE(entry != nullptr);
    return ReadFileBytes(entry->file);
}

ResultCode Parse(const Bytes& der, CertInfo& info, uint32_t level, const KeyBlob* issuer = nullptr,
                 int zFlag = 0) {
    std::memset(&info, 0, sizeof(info));
    info.parseLevel = level;
    return ParseCertificate(der.data(), static_cast<uint32_t>(der.size()), issuer, zFlag, &info);
}

// The public key as openssl prints it: the RSA modulus, or 04 || X || Y.
Bytes KeyBytes(const KeyBlob& key) {
    if (key.keyType == KEY_TYPE_RSA) return Bytes(key.rsa.n, key.rsa.n + key.keySize);
    const uint8_t* x = key.keyType == KEY_TYPE_SM2 ? key.sm2.x : key.ec.x;
    const uint8_t* y = key.keyType == KEY_TYPE_SM2 ? key.sm2.y : key.ec.y;
    // secp224k1 coordinates sit at the order's 29 bytes; on the wire at 28.
    const uint32_t drop = key.keyType == 274 ? 1 : 0;
    Bytes point = {0x04};
    point.insert(point.end(), x + drop, x + key.keySize);
    point.insert(point.end(), y + drop, y + key.keySize);
    return point;
}

std::string DnText(const uint8_t* der, uint32_t length) {
    uint32_t size = 0;
    REQUIRE(NameDerToDnText(der, length, nullptr, &size) == RC_SUCCESS);
    std::string text(size, '\0');
    REQUIRE(NameDerToDnText(der, length, text.data(), &size) == RC_SUCCESS);
    text.resize(size - 1);  // without the NUL
    return text;
}

}  // namespace

TEST_CASE(
    "certificates made by openssl parse with the key it reads, or are refused when outside the tables") {
    REQUIRE(Fixtures().size() == 8);
    for (const CertEntry& entry : Fixtures()) {
        CAPTURE(entry.source);
        const Bytes der = ReadFileBytes(entry.file);
        CertInfo info;
        const ResultCode rc = Parse(der, info, 2);
        if (!SignatureInTables(entry.signature)) {
            CHECK(rc == RC_BAD_DATA);
            continue;
        }
        REQUIRE(rc == RC_SUCCESS);
        CHECK(info.publicKey.keyType == ExpectedKeyType(entry));
        CHECK(KeyBytes(info.publicKey) == entry.publicKey);
        const std::string name = entry.source.substr(0, entry.source.size() - 4);
        if (name != "rsa2048-sha1-v1") {
            CHECK(DnText(info.subject, info.subjectLength) == "C=CN,O=Fixture,CN=" + name);
            CHECK(DnText(info.issuer, info.issuerLength) == "C=CN,O=Fixture,CN=" + name);
        }
        if (entry.keyAlgorithm == "rsaEncryption") {
            CHECK(info.signatureAlgorithm == 1);
            CHECK(info.signatureLength == 256);
        } else if (entry.curve == "SM2") {
            CHECK(info.signatureAlgorithm == 2);
            CHECK(info.signatureHash == HASH_ALG_SM3);
            CHECK(info.signatureLength == 64);
        } else {
            CHECK(info.signatureAlgorithm == 3);
        }
    }
}

TEST_CASE("certificates made by openssl verify under their own key, and a changed one does not") {
    const char* sources[] = {"rsa2048-sha256.der", "rsa2048-sha1-v1.der",     "ec-p256-sha256.der",
                             "ec-p384-sha384.der", "ec-secp224k1-sha256.der", "sm2-sm3.der"};
    for (const char* source : sources) {
        CAPTURE(source);
        Bytes der = FixtureBytes(source);
        CertInfo info;
        REQUIRE(Parse(der, info, 0) == RC_SUCCESS);
        const KeyBlob key = info.publicKey;
        const int zFlag = key.keyType == KEY_TYPE_SM2 ? 1 : 0;
        CHECK(Parse(der, info, 0, &key, zFlag) == RC_SUCCESS);
        // A byte of the subject's name changed: the signature no longer holds.
        const size_t at = static_cast<size_t>(info.subject - der.data()) + info.subjectLength - 1;
        der[at] ^= 0x01;
        CHECK(Parse(der, info, 0, &key, zFlag) == RC_VERIFY_FAILED);
    }
}

TEST_CASE("a certificate's signature verifies only in DER, and is still read in other encodings") {
    // Each edit re-encodes the same r and s as BER allows, not as DER does.
    struct Edit {
        const char* what;
        Bytes (*make)(const Bytes& r, const Bytes& s);
    } edits[] = {
        {"a byte after the SEQUENCE",
         [](const Bytes& r, const Bytes& s) {
             return Concat(LongTlv(0x30, Concat(LongTlv(0x02, r), LongTlv(0x02, s))), Hex("00"));
         }},
        {"a byte after s",
         [](const Bytes& r, const Bytes& s) {
             return LongTlv(0x30, Concat(Concat(LongTlv(0x02, r), LongTlv(0x02, s)), Hex("00")));
         }},
        {"a long-form SEQUENCE length",
         [](const Bytes& r, const Bytes& s) {
             const Bytes content = Concat(LongTlv(0x02, r), LongTlv(0x02, s));
             return Concat(Hex("30 81"), Concat(Bytes{static_cast<uint8_t>(content.size())}, content));
         }},
        {"a long-form INTEGER length",
         [](const Bytes& r, const Bytes& s) {
             const Bytes longR = Concat(Hex("02 81"), Concat(Bytes{static_cast<uint8_t>(r.size())}, r));
             return LongTlv(0x30, Concat(longR, LongTlv(0x02, s)));
         }},
        // Before a half that has no zero yet: the lenient reading drops one.
        {"a superfluous zero",
         [](const Bytes& r, const Bytes& s) {
             const bool onR = r[0] != 0 || s[0] == 0;
             return LongTlv(0x30, Concat(LongTlv(0x02, onR ? Concat(Hex("00"), r) : r),
                                         LongTlv(0x02, onR ? s : Concat(Hex("00"), s))));
         }},
    };
    for (const char* source :
         {"ec-p256-sha256.der", "ec-p384-sha384.der", "ec-secp224k1-sha256.der", "sm2-sm3.der"}) {
        CAPTURE(source);
        const Bytes der = FixtureBytes(source);
        CertInfo info;
        REQUIRE(Parse(der, info, 0) == RC_SUCCESS);
        const KeyBlob key = info.publicKey;
        const int zFlag = key.keyType == KEY_TYPE_SM2 ? 1 : 0;
        // Certificate { tbs, algorithm, BIT STRING { 00, SEQUENCE { r, s } } }.
        DerReader outer(der.data(), static_cast<uint32_t>(der.size()));
        DerTlv certificate{}, tbs{}, algorithm{}, bits{}, sequence{}, r{}, s{};
        REQUIRE(outer.ReadTlv(0x30, &certificate) == RC_SUCCESS);
        DerReader fields(certificate.content);
        REQUIRE(fields.ReadTlv(0x30, &tbs) == RC_SUCCESS);
        REQUIRE(fields.ReadTlv(0x30, &algorithm) == RC_SUCCESS);
        REQUIRE(fields.ReadTlv(0x03, &bits) == RC_SUCCESS);
        DerReader value(bits.content.subspan(1));
        REQUIRE(value.ReadTlv(0x30, &sequence) == RC_SUCCESS);
        DerReader halves(sequence.content);
        REQUIRE(halves.ReadTlv(0x02, &r) == RC_SUCCESS);
        REQUIRE(halves.ReadTlv(0x02, &s) == RC_SUCCESS);
        const Bytes rBytes(r.content.begin(), r.content.end()), sBytes(s.content.begin(), s.content.end());
        auto withSignature = [&](const Bytes& signature) {
            const Bytes head = Concat(Bytes(tbs.whole.begin(), tbs.whole.end()),
                                      Bytes(algorithm.whole.begin(), algorithm.whole.end()));
            return LongTlv(0x30, Concat(head, LongTlv(0x03, Concat(Hex("00"), signature))));
        };
        // Rebuilt as DER, the certificate is the same and verifies.
        const Bytes same = withSignature(LongTlv(0x30, Concat(LongTlv(0x02, rBytes), LongTlv(0x02, sBytes))));
        REQUIRE(same == der);
        CHECK(Parse(same, info, 0, &key, zFlag) == RC_SUCCESS);
        for (const Edit& edit : edits) {
            CAPTURE(edit.what);
            const Bytes changed = withSignature(edit.make(rBytes, sBytes));
            CHECK(Parse(changed, info, 0, &key, zFlag) == RC_BAD_DATA);
            if (rBytes[0] != 0 || sBytes[0] != 0) CHECK(Parse(changed, info, 0) == RC_SUCCESS);
        }
        // The sign bit: r or s written without the zero its top bit needs.
        const bool rHasZero = rBytes[0] == 0, sHasZero = sBytes[0] == 0;
        if (rHasZero || sHasZero) {
            const Bytes negativeR = rHasZero ? Bytes(rBytes.begin() + 1, rBytes.end()) : rBytes;
            const Bytes negativeS = rHasZero ? sBytes : Bytes(sBytes.begin() + 1, sBytes.end());
            const Bytes changed =
                withSignature(LongTlv(0x30, Concat(LongTlv(0x02, negativeR), LongTlv(0x02, negativeS))));
            CHECK(Parse(changed, info, 0, &key, zFlag) == RC_BAD_DATA);
        }
    }
}

TEST_CASE("the parse level decides which fields are written") {
    const Bytes v3 = FixtureBytes("rsa2048-sha256.der");
    CertInfo info;
    std::memset(&info, 0xAB, sizeof(info));
    info.parseLevel = 0;
    REQUIRE(ParseCertificate(v3.data(), static_cast<uint32_t>(v3.size()), nullptr, 0, &info) == RC_SUCCESS);
    CHECK(info.publicKey.keyType == KEY_TYPE_RSA);
    CHECK(reinterpret_cast<uintptr_t>(info.extensions) == 0xABABABABu);
    CHECK(info.extensionsLength == 0xABABABABu);
    CHECK(info.signatureLength == 0xABABABABu);

    REQUIRE(Parse(v3, info, 1) == RC_SUCCESS);
    REQUIRE(info.extensions != nullptr);
    CHECK(info.extensions[0] == 0xA3);
    uint32_t usage = 0;
    REQUIRE(GetKeyUsageFromDer(info.extensions, info.extensionsLength, &usage) == RC_SUCCESS);
    CHECK(usage == (1u << 0 | 1u << 2 | 1u << 5));  // digitalSignature, keyEncipherment, keyCertSign
    uint8_t serial[8];
    uint32_t serialLength = sizeof(serial);
    REQUIRE(IntegerDerToBytes(info.serialNumber, info.serialNumberLength, serial, &serialLength) ==
            RC_SUCCESS);
    CHECK(Bytes(serial, serial + serialLength) == Hex("01 02 03 04 05"));

    // Version 1: no [0] element and no extensions.
    const Bytes v1 = FixtureBytes("rsa2048-sha1-v1.der");
    std::memset(&info, 0xAB, sizeof(info));
    info.parseLevel = 1;
    REQUIRE(ParseCertificate(v1.data(), static_cast<uint32_t>(v1.size()), nullptr, 0, &info) == RC_SUCCESS);
    CHECK(info.extensions == nullptr);
    CHECK(info.extensionsLength == 0);
}

TEST_CASE("certificates of the wrong shape are refused") {
    const Bytes der = FixtureBytes("ec-p256-sha256.der");
    CertInfo info;
    CHECK(Parse(Concat(der, Hex("00")), info, 0) == RC_BAD_DATA);
    CHECK(ParseCertificate(nullptr, 10, nullptr, 0, &info) == RC_INVALID_ARG);
    CHECK(ParseCertificate(der.data(), 0, nullptr, 0, &info) == RC_INVALID_ARG);
    CHECK(ParseCertificate(der.data(), static_cast<uint32_t>(der.size()), nullptr, 0, nullptr) ==
          RC_INVALID_ARG);

    // A [0] version element that holds no INTEGER.
    struct Case {
        const char* der;
        ResultCode rc;
    } cases[] = {
        // tbs { [0] { NULL } ... }, sha256WithRSA, BIT STRING
        {"30 1B 30 04 A0 02 05 00 30 0D 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00 03 02 00 00", RC_BAD_DATA},
        // an empty tbsCertificate
        {"30 17 30 00 30 0D 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00 03 04 00 01 02 03", RC_BAD_DATA},
        // no signature value
        {"30 13 30 02 02 00 30 0D 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00", RC_INVALID_ARG},
        // serial number, then nothing
        {"30 17 30 03 02 01 01 30 0D 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00 03 03 00 01 02", RC_BAD_DATA},
    };
    for (const Case& c : cases) {
        CAPTURE(c.der);
        CHECK(Parse(Hex(c.der), info, 2) == c.rc);
    }
}

TEST_CASE("validity times become digit texts, in UTC or local time") {
    struct Case {
        const char* der;
        ResultCode rc;
        const char* text;
    } cases[] = {
        {"17 0D 34 39 31 32 33 31 32 33 35 39 35 39 5A", RC_SUCCESS, "20491231235959"},  // 491231235959Z
        {"17 0D 35 30 30 31 30 31 30 30 30 30 30 30 5A", RC_SUCCESS, "19500101000000"},  // 500101000000Z
        {"17 0B 39 39 31 32 33 31 32 33 35 39 5A", RC_SUCCESS, "19991231235900"},        // 9912312359Z
        {"18 0F 32 30 35 30 30 31 30 31 31 32 30 30 30 30 5A", RC_SUCCESS, "20500101120000"},
        {"17 11 34 39 31 32 33 31 32 33 35 39 35 39 2B 30 38 30 30", RC_BAD_DATA, ""},  // +0800
        {"18 11 32 30 35 30 30 31 30 31 31 32 30 30 30 30 2E 35 5A", RC_BAD_DATA, ""},  // .5
        {"17 0D 34 39 31 32 33 31 32 33 35 39 35 58 5A", RC_BAD_DATA, ""},              // a letter
        {"13 0D 34 39 31 32 33 31 32 33 35 39 35 39 5A", RC_BAD_DATA, ""},              // PrintableString
        {"17 00", RC_BAD_DATA, ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.der);
        Bytes der = Hex(c.der);
        UniqueDerNode node;
        REQUIRE(DerParse(der.data(), static_cast<uint32_t>(der.size()), node.put()) == RC_SUCCESS);
        char text[32] = {};
        uint32_t length = sizeof(text);
        CHECK(ValidityTimeToText(node.get(), 0, text, &length) == c.rc);
        if (c.rc != RC_SUCCESS) continue;
        CHECK(std::string(text) == c.text);
        CHECK(length == 15);
    }

    // The local time as the system converts it.
    const Bytes der = FixtureBytes("rsa2048-sha256.der");
    CertInfo info;
    REQUIRE(Parse(der, info, 0) == RC_SUCCESS);
    UniqueDerNode validity;
    REQUIRE(DerParse(info.validity, info.validityLength, validity.put()) == RC_SUCCESS);
    char utc[16];
    uint32_t length = sizeof(utc);
    REQUIRE(ValidityTimeToText(validity.get()->firstChild->next, 0, utc, &length) == RC_SUCCESS);
    SYSTEMTIME st = {};
    std::sscanf(utc, "%4hu%2hu%2hu%2hu%2hu%2hu", &st.wYear, &st.wMonth, &st.wDay, &st.wHour, &st.wMinute,
                &st.wSecond);
    SYSTEMTIME local = {};
    REQUIRE(SystemTimeToTzSpecificLocalTime(nullptr, &st, &local));
    char expected[32];
    std::snprintf(expected, sizeof(expected), "%04u%02u%02u%02u%02u%02u", local.wYear, local.wMonth,
                  local.wDay, local.wHour, local.wMinute, local.wSecond);
    char notAfter[16];
    uint32_t notAfterLength = sizeof(notAfter);
    REQUIRE(GetValidityTexts(info.validity, info.validityLength, nullptr, nullptr, notAfter,
                             &notAfterLength) == RC_SUCCESS);
    CHECK(std::string(notAfter) == expected);
    char item[16];
    uint32_t itemLength = sizeof(item);
    REQUIRE(GetCertificateItem(der.data(), static_cast<uint32_t>(der.size()), kCertItemNotAfter, item,
                               &itemLength) == RC_SUCCESS);
    CHECK(std::string(item) == expected);

    uint32_t code = 0;
    uint32_t codeLength = sizeof(code);
    REQUIRE(GetCertificateItem(der.data(), static_cast<uint32_t>(der.size()), kCertItemSignatureAlgorithm,
                               &code, &codeLength) == RC_SUCCESS);
    CHECK(code == 1);
    CHECK(GetCertificateItem(der.data(), static_cast<uint32_t>(der.size()), 3, &code, &codeLength) ==
          RC_INVALID_ARG);
    // The buffer may hold more than the certificate; its own header bounds it.
    const Bytes longer = Concat(der, Hex("FF FF"));
    CHECK(GetCertificateItem(longer.data(), static_cast<uint32_t>(longer.size()), kCertItemSignatureAlgorithm,
                             &code, &codeLength) == RC_SUCCESS);
    CHECK(GetCertificateItem(der.data(), 100, kCertItemSignatureAlgorithm, &code, &codeLength) ==
          RC_BAD_DATA);
}

TEST_CASE("keyUsage bits are read from the extensions, past OIDs that are none") {
    const char* keyUsage = "30 0E 06 03 55 1D 0F 01 01 FF 04 04 03 02 05 A0";  // critical
    struct Case {
        std::string extensions;  // the content of the SEQUENCE inside [3]
        ResultCode rc;
        uint32_t value;
    } cases[] = {
        {keyUsage, RC_SUCCESS, 5},
        {"30 0B 06 03 55 1D 0F 04 04 03 02 07 80", RC_SUCCESS, 1},
        {"30 0C 06 03 55 1D 0F 04 05 03 03 07 80 80", RC_SUCCESS, 0x101},  // decipherOnly too
        {"30 0D 06 03 55 1D 0F 04 06 03 04 00 FF FF FF", RC_BUFFER_TOO_SMALL, 0xAB},
        // basicConstraints first, then an OID that runs past 32 bits, then keyUsage
        {std::string("30 0C 06 03 55 1D 13 01 01 FF 04 02 30 00 30 0F 06 06 2A 90 80 80 80 00 04 05 30 03 01 "
                     "01 FF ") +
             keyUsage,
         RC_SUCCESS, 5},
        {"30 0C 06 03 55 1D 13 01 01 FF 04 02 30 00", RC_SUCCESS, 0xAB},                 // no keyUsage
        {"30 0E 06 03 55 1D 0F 01 01 FF 04 01 00 04 01 00", RC_BUFFER_TOO_SMALL, 0xAB},  // four children
        {"30 0B 06 03 55 1D 0F 02 01 00 04 01 00", RC_BAD_DATA, 0xAB},  // INTEGER where the BOOLEAN goes
        {"30 09 06 03 55 1D 0F 05 00 04 00", RC_BAD_DATA, 0xAB},        // NULL where the BOOLEAN goes
        {"04 00", RC_BAD_DATA, 0xAB},                                   // not a SEQUENCE
    };
    for (const Case& c : cases) {
        CAPTURE(c.extensions);
        const Bytes list = Hex(c.extensions);
        Bytes der = {0xA3, 0x00, 0x30, 0x00};
        REQUIRE(list.size() < 126);
        der[1] = static_cast<uint8_t>(list.size() + 2);
        der[3] = static_cast<uint8_t>(list.size());
        der = Concat(der, list);
        uint32_t value = 0xAB;
        CHECK(GetKeyUsageFromDer(der.data(), static_cast<uint32_t>(der.size()), &value) == c.rc);
        CHECK(value == c.value);
    }
    uint32_t value = 0xAB;
    const Bytes empty = Hex("A3 00");
    CHECK(GetKeyUsageFromDer(empty.data(), 2, &value) == RC_SUCCESS);
    CHECK(value == 0xAB);
    const Bytes noExtension = Hex("A3 02 30 00");
    CHECK(GetKeyUsageFromDer(noExtension.data(), 4, &value) == RC_BAD_DATA);
    const Bytes wrongTag = Hex("A2 02 30 00");
    CHECK(GetKeyUsageFromDer(wrongTag.data(), 4, &value) == RC_BAD_DATA);
}
