#pragma once
// X.509 certificates: where the parts of a DER certificate lie, its public key
// and its signature, with small queries on validity, serial number and
// key usage.

#include <cstdint>

#include "crypto/key_blob.h"
#include "platform/result_codes.h"

struct DerNode;

// A parsed certificate. The pointers point into the buffer that was parsed,
// so the record is valid only while that buffer lives. The parser writes only
// the fields it reaches: the caller zeroes the record first.
struct CertInfo {
    uint32_t parseLevel;    // set by the caller: 0 names, serial, validity, key;
                            // 1 also the extensions; 2 also the signature
    const uint8_t* issuer;  // whole Name TLV
    uint32_t issuerLength;
    const uint8_t* subject;
    uint32_t subjectLength;
    const uint8_t* serialNumber;  // whole INTEGER TLV
    uint32_t serialNumberLength;
    const uint8_t* validity;  // whole Validity SEQUENCE TLV
    uint32_t validityLength;
    KeyBlob publicKey;
    const uint8_t* extensions;  // the [3] element; null and 0 when there is none
    uint32_t extensionsLength;
    uint32_t signatureAlgorithm;  // PkiAlgorithmCode
    uint32_t signatureHash;       // HashAlgId
    uint8_t signature[512];       // RSA bytes or r || s
    uint32_t signatureLength;
};

// Parses a DER certificate that fills the buffer exactly. With an issuer key
// the signature is verified too and the result is the check's (0 or
// RC_VERIFY_FAILED among others); zFlag asks the SM2 check for the Z value.
// RC_BAD_DATA for malformed DER, a wrong structure, or a signature or key
// algorithm outside the library's tables.
ResultCode ParseCertificate(const uint8_t* der, uint32_t length, const KeyBlob* issuerKey, int zFlag,
                            CertInfo* info);
// The two times of a Validity as local-time texts "YYYYMMDDHHMMSS" (size
// protocol); each is written only when its length pointer is given.
ResultCode GetValidityTexts(const uint8_t* der, uint32_t length, char* notBefore, uint32_t* notBeforeLength,
                            char* notAfter, uint32_t* notAfterLength);
// A UTCTime or GeneralizedTime in UTC ("Z") as "YYYYMMDDHHMMSS", in local time
// when localise is 1 (size protocol). Fractions and offsets are RC_BAD_DATA.
ResultCode ValidityTimeToText(const DerNode* time, int localise, char* out, uint32_t* length);
// The content of a DER INTEGER, leading 0x00 included (size protocol).
ResultCode IntegerDerToBytes(const uint8_t* der, uint32_t length, uint8_t* out, uint32_t* outLength);
// The keyUsage bits of an [3] extensions element, bit n of the value being
// KeyUsage bit n (digitalSignature 0 ... decipherOnly 8). Without a keyUsage
// extension the result is 0 and *value is untouched.
ResultCode ParseKeyUsageExtension(const DerNode* extensions, uint32_t* value);
ResultCode GetKeyUsageFromDer(const uint8_t* der, uint32_t length, uint32_t* value);

constexpr uint32_t kCertItemNotBefore = 0;
constexpr uint32_t kCertItemNotAfter = 1;
constexpr uint32_t kCertItemSignatureAlgorithm = 2;
// One item of a whole certificate: the two validity times as local-time texts,
// or the signature's PkiAlgorithmCode as four bytes in host order (size
// protocol). RC_INVALID_ARG for another item.
ResultCode GetCertificateItem(const uint8_t* der, uint32_t derLength, uint32_t item, void* out,
                              uint32_t* length);
