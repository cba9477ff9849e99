#pragma once
// Object identifiers: dotted texts inside the library, DER OBJECT IDENTIFIERs
// on the wire, and the tables that map the OIDs the library understands to
// its own algorithm codes. OIDs are compared as whole dotted texts.
//
// A text or a DER form that is no valid OID (an arc beyond 32 bits, a
// subidentifier left unfinished, a text too long for its buffer, a first arc
// above 2) is RC_BAD_DATA: it is never read as some other OID.

#include <cstdint>

#include "platform/result_codes.h"

struct DerNode;

// What an algorithm OID maps to: 0 a digest, 1 RSA, 2 SM2, 3 elliptic curve
// (id-ecPublicKey or an ECDSA signature), 4 the content-encryption OID, or a
// curve's EcCurveCode (257-261, 273-275). For keys it equals the KeyBlob type.
using PkiAlgorithmCode = uint32_t;

constexpr PkiAlgorithmCode kPkiAlgDigest = 0;
constexpr PkiAlgorithmCode kPkiAlgRsa = 1;
constexpr PkiAlgorithmCode kPkiAlgSm2 = 2;
constexpr PkiAlgorithmCode kPkiAlgEc = 3;
constexpr PkiAlgorithmCode kPkiAlgContentEncryption = 4;

// Pkcs7ContentType: 1 data, 2 signedData, 3 envelopedData,
// 4 signedAndEnvelopedData, 5 digestedData, 6 encryptedData.
using Pkcs7ContentType = uint32_t;

// Dotted texts longer than this are refused.
constexpr uint32_t kOidTextMax = 63;

struct OidNameEntry {
    char name[32];
    char oid[64];
};
// The 150 named OIDs, followed by an entry with an empty name.
extern const OidNameEntry kOidNameTable[151];

// The whole TLV (06, one length byte, content) into out, which holds at least
// 64 bytes; *length becomes its size. RC_BAD_DATA for fewer than two arcs, an
// arc that is not a decimal number of 32 bits, or content above 127 bytes.
ResultCode OidTextToDer(const char* dotted, uint8_t* out, uint32_t* length);
// Content bytes to a dotted text in text (textSize characters with the NUL).
ResultCode OidBytesToText(const uint8_t* content, uint32_t contentLength, char* text, uint32_t textSize);
// The same for a whole TLV: tag 6 and a one-byte length lying within tlvLength.
ResultCode OidTlvToText(const uint8_t* tlv, uint32_t tlvLength, char* text, uint32_t textSize);
// The same for a node, which must have tag 6.
ResultCode DerOidToText(const DerNode* node, char* text, uint32_t textSize);

// Each gives RC_BAD_DATA for an OID not in its table and then leaves its
// outputs unchanged. Hash ids are HashAlgId values, cipher ids CipherAlgId
// values.
ResultCode MapAlgorithmOid(const DerNode* oid, PkiAlgorithmCode* code, uint32_t* hashId);
ResultCode MapCipherOid(const DerNode* oid, uint32_t* kdfHashId, uint32_t* cipherId, uint32_t* cbc);
// Each output is optional.
ResultCode MapHmacPrfOid(const DerNode* oid, uint32_t* hashId, uint32_t* digestLength);
// RC_INVALID_ARG for a null node, a node without content or a null output.
ResultCode Pkcs7ContentTypeOfOid(const DerNode* oid, Pkcs7ContentType* type);

// The signature (or key) OID of a key type and hash (0 for none), cut to
// textSize. RC_INVALID_ARG for a pair without one; key type 0 and other types
// give the hash's own OID, RC_NOT_FOUND for a hash without a DigestInfo prefix.
ResultCode GetSignatureAlgorithmOid(uint32_t keyType, uint32_t hashId, char* text, uint32_t textSize);
// The named-curve OID of an EcCurveCode into out (at least 20 characters);
// RC_INVALID_ARG for other codes, SM2 among them.
ResultCode GetCurveOid(uint32_t curve, char* out);
// Each byte as "\xHH" (upper-case hex), NUL-terminated; returns 4 * count.
uint32_t FormatHexEscapes(const uint8_t* bytes, uint32_t count, char* out);
// Writes the name table to a text file, one line per entry: the name, the OID
// and its DER as escapes.
ResultCode DumpOidNameTable(const char* path);
