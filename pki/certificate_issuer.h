#pragma once
// A small certificate authority: X.509 v3 certificates with a serial number
// taken from the subject Name, thirty years of validity from now, keyUsage
// and subjectKeyIdentifier, signed by the issuer's private key (RSA with
// SHA-256, SM2 with SM3, other curves ECDSA with SHA-256).
//
// Output buffers bring their capacity in *length and carry the
// certificate's size out; a short buffer is RC_BUFFER_TOO_SMALL with the
// size needed.

#include <cstdint>

#include "crypto/key_blob.h"
#include "pki/date_time.h"
#include "platform/result_codes.h"

struct DerNode;

// The longest issuer DN text that can be stored.
constexpr uint32_t kIssuerDnTextMax = 255;

// Key-usage choices: 1 encipherment and key agreement, 2 signature and
// non-repudiation, 3 all five; any other value all five with no unused bits
// declared.
constexpr uint32_t kKeyUsageEncipherment = 1;
constexpr uint32_t kKeyUsageSignature = 2;
constexpr uint32_t kKeyUsageBoth = 3;

// Stores the issuer for the process: its key pair and its DN text of length
// characters (lowered to the text's own length). RC_INVALID_ARG for a null
// key or text, or a text longer than kIssuerDnTextMax; the issuer stored
// before is then kept. Not safe against a concurrent issue.
ResultCode SetCertificateIssuer(const KeyBlob* issuer, const char* dnText, uint32_t length);
// Issues a certificate under the stored issuer. RC_NO_ISSUER when none is
// stored. unused is not read.
ResultCode IssueCertificate(const KeyBlob* subject, const char* subjectDnText, uint32_t unused,
                            uint32_t keyUsage, uint8_t* out, uint32_t* length);
// Issues a certificate whose issuer Name is the subject of an issuer
// certificate.
ResultCode IssueCertificateFromIssuerCert(const KeyBlob* issuer, const uint8_t* issuerCert,
                                          uint32_t issuerCertLength, const KeyBlob* subject,
                                          const uint8_t* subjectName, uint32_t subjectNameLength,
                                          uint32_t keyUsage, uint8_t* out, uint32_t* length);
// Builds and signs a certificate from the two Names' DER.
ResultCode BuildAndSignCertificate(const KeyBlob* issuer, const uint8_t* issuerName,
                                   uint32_t issuerNameLength, const KeyBlob* subject,
                                   const uint8_t* subjectName, uint32_t subjectNameLength, uint32_t keyUsage,
                                   uint8_t* out, uint32_t* length);

// The work record of one certificate being built.
struct CertificateWork {
    DerNode* validity;  // out: SEQUENCE { notBefore, notAfter }, owned by the caller
};
// The Validity for a certificate issued now (UTC, to the second).
ResultCode BuildCertificateValidity(CertificateWork* work);
// The Validity for a certificate issued at a given moment: notAfter is thirty
// years later, 29 February becoming 1 March in a common year; both times are
// GeneralizedTime when either year is 2050 or later, else UTCTime.
ResultCode BuildValidityAt(const DateTimeFields* now, DerNode** out);
