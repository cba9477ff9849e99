#include "pki/certificate_issuer.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "crypto/hash_service.h"
#include "crypto/wiped_buffer.h"
#include "pki/algorithm_identifier.h"
#include "pki/certificate.h"
#include "pki/der.h"
#include "pki/der_build.h"
#include "pki/key_der.h"
#include "pki/signature_value.h"
#include "pki/x509_name.h"
#include "platform/bytes.h"

namespace {

constexpr uint32_t kWorkArea = 4096;
constexpr uint32_t kSignatureDerRoom = 528;
constexpr uint32_t kValidityYears = 30;
constexpr uint16_t kGeneralizedTimeFrom = 2050;

struct StoredIssuer {
    KeyBlob key;
    char dnText[kIssuerDnTextMax + 1];
    uint32_t length;  // 0: no issuer
};
StoredIssuer g_issuer;

struct SignatureScheme {
    const char* oid;
    HashAlgId hash;
};

// The signature algorithm by the issuer key's type.
bool SchemeOf(uint32_t keyType, SignatureScheme* scheme) {
    if (keyType == KEY_TYPE_RSA) {
        *scheme = {"1.2.840.113549.1.1.11", HASH_ALG_SHA256};
    } else if (keyType == KEY_TYPE_SM2) {
        *scheme = {"1.2.156.10197.1.501", HASH_ALG_SM3};
    } else if (keyType & KEY_TYPE_EC_FLAG) {
        *scheme = {"1.2.840.10045.4.3.2", HASH_ALG_SHA256};
    } else {
        return false;
    }
    return true;
}

// (unused bits, bits) of the keyUsage BIT STRING for a key-usage choice.
void KeyUsageBits(uint32_t choice, uint8_t* unused, uint8_t* bits) {
    struct Row {
        uint32_t choice;
        uint8_t unused;
        uint8_t bits;
    };
    static constexpr Row kRows[] = {
        {kKeyUsageEncipherment, 3, 0x38}, {kKeyUsageSignature, 4, 0xC0}, {kKeyUsageBoth, 3, 0xF8}};
    *unused = 0;
    *bits = 0xF8;
    for (const Row& row : kRows) {
        if (row.choice == choice) {
            *unused = row.unused;
            *bits = row.bits;
        }
    }
}

bool IsLeapYear(uint32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Extension { extnID, OCTET STRING { value } }, without the critical flag.
ResultCode NewExtension(const char* oid, const uint8_t* value, uint32_t length, DerNode** out) {
    UniqueDerNode extension;
    RETURN_IF_FAILED(DerNewSequence(extension.put()));
    RETURN_IF_FAILED(AppendNew(extension.get(), [&](DerNode** node) { return DerNewOid(oid, node); }));
    RETURN_IF_FAILED(
        AppendNew(extension.get(), [&](DerNode** node) { return DerNewOctetString(value, length, node); }));
    *out = extension.release();
    return RC_SUCCESS;
}

// SubjectPublicKeyInfo and the key bits it carries.
ResultCode NewSubjectPublicKeyInfo(const KeyBlob* subject, std::vector<uint8_t>* bits, DerNode** out) {
    uint32_t length = 0;
    RETURN_IF_FAILED(EncodePublicKeyDer(subject, nullptr, &length));
    bits->resize(length);
    RETURN_IF_FAILED(EncodePublicKeyDer(subject, bits->data(), &length));
    bits->resize(length);
    UniqueDerNode spki;
    RETURN_IF_FAILED(DerNewSequence(spki.put()));
    RETURN_IF_FAILED(AppendNew(
        spki.get(), [&](DerNode** node) { return DerNewPublicKeyAlgorithm(subject->keyType, 0, node); }));
    RETURN_IF_FAILED(
        AppendNew(spki.get(), [&](DerNode** node) { return DerNewBitString(bits->data(), length, node); }));
    *out = spki.release();
    return RC_SUCCESS;
}

// [3] { SEQUENCE { keyUsage, subjectKeyIdentifier } }.
ResultCode NewExtensions(uint32_t keyUsage, const std::vector<uint8_t>& keyBits, DerNode** out) {
    uint8_t usage[4] = {kDerBitString, 2, 0, 0};
    KeyUsageBits(keyUsage, &usage[2], &usage[3]);
    uint8_t identifier[2 + 20] = {kDerOctetString, 20};
    if ((SoftHashData(HASH_ALG_SHA1, keyBits.data(), static_cast<uint32_t>(keyBits.size()), identifier + 2) &
         0xFF) != 20) {
        return RC_GENERAL_FAILURE;
    }
    UniqueDerNode list;
    RETURN_IF_FAILED(DerNewSequence(list.put()));
    RETURN_IF_FAILED(AppendNew(
        list.get(), [&](DerNode** node) { return NewExtension("2.5.29.15", usage, sizeof(usage), node); }));
    RETURN_IF_FAILED(AppendNew(list.get(), [&](DerNode** node) {
        return NewExtension("2.5.29.14", identifier, sizeof(identifier), node);
    }));
    DerNode* node = list.release();
    if (const ResultCode rc = DerWrap(kDerContext3, &node); rc != RC_SUCCESS) {
        DerFreeNode(node);
        return rc;
    }
    *out = node;
    return RC_SUCCESS;
}

// The serial number: the first four bytes of MD5(subject Name), read as a
// little-endian number.
ResultCode NewSerialNumber(const uint8_t* subjectName, uint32_t length, DerNode** out) {
    uint8_t digest[16];
    if ((SoftHashData(HASH_ALG_MD5, subjectName, length, digest) & 0xFF) != 16) return RC_GENERAL_FAILURE;
    const uint32_t serial =
        digest[0] | digest[1] << 8 | digest[2] << 16 | static_cast<uint32_t>(digest[3]) << 24;
    return DerNewIntegerFromU32(serial, out);
}

ResultCode EncodeToVector(const DerNode* node, std::vector<uint8_t>* bytes) {
    uint32_t length = 0;
    RETURN_IF_FAILED(DerEncode(node, nullptr, &length));
    bytes->resize(length);
    RETURN_IF_FAILED(DerEncode(node, bytes->data(), &length));
    bytes->resize(length);
    return RC_SUCCESS;
}

}  // namespace

ResultCode BuildValidityAt(const DateTimeFields* now, DerNode** out) {
    if (!now || !out) return RC_INVALID_ARG;
    DateTimeFields later = *now;
    later.year = static_cast<uint16_t>(now->year + kValidityYears);
    if (later.month == 2 && later.day == 29 && !IsLeapYear(later.year)) {
        later.month = 3;
        later.day = 1;
    }
    const bool generalized = now->year >= kGeneralizedTimeFrom || later.year >= kGeneralizedTimeFrom;
    char texts[2][20];
    const DateTimeFields* times[2] = {now, &later};
    for (int i = 0; i < 2; ++i) {
        const DateTimeFields& t = *times[i];
        if (generalized) {
            std::snprintf(texts[i], sizeof(texts[i]), "%04d%02d%02d%02d%02d%02dZ", t.year, t.month, t.day,
                          t.hour, t.minute, t.second);
        } else {
            std::snprintf(texts[i], sizeof(texts[i]), "%02d%02d%02d%02d%02d%02dZ", t.year % 100, t.month,
                          t.day, t.hour, t.minute, t.second);
        }
    }
    UniqueDerNode validity;
    RETURN_IF_FAILED(DerNewSequence(validity.put()));
    for (const char* text : texts) {
        RETURN_IF_FAILED(AppendNew(validity.get(), [&](DerNode** node) {
            return generalized ? DerNewGeneralizedTime(text, node) : DerNewUtcTime(text, node);
        }));
    }
    *out = validity.release();
    return RC_SUCCESS;
}

ResultCode BuildCertificateValidity(CertificateWork* work) {
    if (!work) return RC_INVALID_ARG;
    DateTimeFields now = {};
    RETURN_IF_FAILED(GetNowUtcDateTime(&now));
    return BuildValidityAt(&now, &work->validity);
}

ResultCode SetCertificateIssuer(const KeyBlob* issuer, const char* dnText, uint32_t length) {
    if (!issuer || !dnText) return RC_INVALID_ARG;
    const size_t textLength = std::strlen(dnText);
    if (textLength < length) length = static_cast<uint32_t>(textLength);
    // A text that does not fit whole is refused: a shortened issuer name
    // would sign certificates under another name.
    if (length > kIssuerDnTextMax) return RC_INVALID_ARG;
    std::memcpy(&g_issuer.key, issuer, sizeof(KeyBlob));
    std::memset(g_issuer.dnText, 0, sizeof(g_issuer.dnText));
    std::memcpy(g_issuer.dnText, dnText, length);
    g_issuer.length = length;
    return RC_SUCCESS;
}

ResultCode IssueCertificate(const KeyBlob* subject, const char* subjectDnText, uint32_t /*unused*/,
                            uint32_t keyUsage, uint8_t* out, uint32_t* length) {
    if (!subjectDnText) return RC_INVALID_ARG;
    if (g_issuer.length == 0 || g_issuer.length != std::strlen(g_issuer.dnText) ||
        g_issuer.key.keyType == 0) {
        return RC_NO_ISSUER;
    }
    std::vector<uint8_t> issuerName(kWorkArea), subjectName(kWorkArea);
    uint32_t issuerLength = kWorkArea, subjectLength = kWorkArea;
    RETURN_IF_FAILED(DnTextToNameDer(g_issuer.dnText, issuerName.data(), &issuerLength));
    RETURN_IF_FAILED(DnTextToNameDer(subjectDnText, subjectName.data(), &subjectLength));
    return BuildAndSignCertificate(&g_issuer.key, issuerName.data(), issuerLength, subject,
                                   subjectName.data(), subjectLength, keyUsage, out, length);
}

ResultCode IssueCertificateFromIssuerCert(const KeyBlob* issuer, const uint8_t* issuerCert,
                                          uint32_t issuerCertLength, const KeyBlob* subject,
                                          const uint8_t* subjectName, uint32_t subjectNameLength,
                                          uint32_t keyUsage, uint8_t* out, uint32_t* length) {
    auto info = std::make_unique<CertInfo>();
    std::memset(info.get(), 0, sizeof(CertInfo));
    info->parseLevel = 2;
    RETURN_IF_FAILED(ParseCertificate(issuerCert, issuerCertLength, nullptr, 0, info.get()));
    return BuildAndSignCertificate(issuer, info->subject, info->subjectLength, subject, subjectName,
                                   subjectNameLength, keyUsage, out, length);
}

ResultCode BuildAndSignCertificate(const KeyBlob* issuer, const uint8_t* issuerName,
                                   uint32_t issuerNameLength, const KeyBlob* subject,
                                   const uint8_t* subjectName, uint32_t subjectNameLength, uint32_t keyUsage,
                                   uint8_t* out, uint32_t* length) {
    if (!issuer || issuer->keyType == 0 || !issuerName || issuerNameLength == 0 || !subjectName ||
        subjectNameLength == 0 || !subject || !out || !length) {
        return RC_INVALID_ARG;
    }
    SignatureScheme scheme = {};
    if (!SchemeOf(issuer->keyType, &scheme)) return RC_INVALID_ARG;

    UniqueDerNode tbs;
    RETURN_IF_FAILED(DerNewSequence(tbs.put()));
    RETURN_IF_FAILED(AppendNew(tbs.get(), [](DerNode** node) {
        RETURN_IF_FAILED(DerNewIntegerFromU32(2, node));
        const ResultCode rc = DerWrap(kDerContext0, node);
        if (rc != RC_SUCCESS) DerFreeNodeAndNull(node);
        return rc;
    }));
    RETURN_IF_FAILED(AppendNew(
        tbs.get(), [&](DerNode** node) { return NewSerialNumber(subjectName, subjectNameLength, node); }));
    RETURN_IF_FAILED(AppendNew(tbs.get(), [&](DerNode** node) { return NewAlgorithm(scheme.oid, node); }));
    RETURN_IF_FAILED(AppendParsed(tbs.get(), issuerName, issuerNameLength));
    RETURN_IF_FAILED(AppendNew(tbs.get(), [](DerNode** node) {
        CertificateWork work = {};
        RETURN_IF_FAILED(BuildCertificateValidity(&work));
        *node = work.validity;
        return RC_SUCCESS;
    }));
    RETURN_IF_FAILED(AppendParsed(tbs.get(), subjectName, subjectNameLength));
    std::vector<uint8_t> keyBits;
    RETURN_IF_FAILED(AppendNew(
        tbs.get(), [&](DerNode** node) { return NewSubjectPublicKeyInfo(subject, &keyBits, node); }));
    RETURN_IF_FAILED(
        AppendNew(tbs.get(), [&](DerNode** node) { return NewExtensions(keyUsage, keyBits, node); }));

    std::vector<uint8_t> tbsBytes;
    RETURN_IF_FAILED(EncodeToVector(tbs.get(), &tbsBytes));
    WipedArray<kWorkArea> signature;
    uint32_t signatureLength = kWorkArea;
    RETURN_IF_FAILED(SoftSignMessage(issuer, scheme.hash, tbsBytes.data(),
                                     static_cast<uint32_t>(tbsBytes.size()), signature.data,
                                     &signatureLength));
    uint8_t signatureDer[kSignatureDerRoom];
    const uint8_t* signatureBits = signature.data;
    if (issuer->keyType != KEY_TYPE_RSA) {
        uint32_t derLength = sizeof(signatureDer);
        RETURN_IF_FAILED(SignatureRsToDer(signature.data, signatureLength, signatureDer, &derLength));
        signatureBits = signatureDer;
        signatureLength = derLength;
    }

    UniqueDerNode certificate;
    RETURN_IF_FAILED(DerNewSequence(certificate.put()));
    RETURN_IF_FAILED(DerAppendChild(certificate.get(), tbs.get()));
    tbs.release();
    RETURN_IF_FAILED(
        AppendNew(certificate.get(), [&](DerNode** node) { return NewAlgorithm(scheme.oid, node); }));
    RETURN_IF_FAILED(AppendNew(certificate.get(), [&](DerNode** node) {
        return DerNewBitString(signatureBits, signatureLength, node);
    }));
    uint32_t size = 0;
    RETURN_IF_FAILED(DerEncode(certificate.get(), nullptr, &size));
    if (*length < size) {
        *length = size;
        return RC_BUFFER_TOO_SMALL;
    }
    RETURN_IF_FAILED(DerEncode(certificate.get(), out, &size));
    *length = size;
    return RC_SUCCESS;
}
