/*
 * Translates between OIDs and the numeric codes the PKI code works with, by linear search through
 * constant tables. When reading, NodeText renders a DER node to dotted text once, and that text is
 * compared row by row, through FindRow or, for content types, a loop of its own. When writing,
 * GetSignatureAlgorithmOid and GetCurveOid look up numbers and copy the dotted text out. Nothing
 * here changes at run time, so no order of calls is needed.
 */
#include <cstring>
#include <iterator>

#include "crypto/cipher.h"
#include "crypto/hash_service.h"
#include "pki/der.h"
#include "pki/oid.h"
#include "platform/bounded_text.h"

namespace {

// A hash of 0 means the OID names no hash, as with a plain key type or a curve. Pkcs12CheckMac
// relies on that 0 to refuse such an OID as a digest algorithm. The bare numbers used as codes are
// the curve numbers of kCurves, so a change to one table needs the same change in the other.
struct AlgorithmRow {
    const char* oid;
    PkiAlgorithmCode code;
    HashAlgId hash;
};

// Tested in this order; the first match wins.
constexpr AlgorithmRow kAlgorithms[] = {
    {"1.2.840.113549.1.1.1", kPkiAlgRsa, 0},
    {"1.3.14.3.2.26", kPkiAlgDigest, HASH_ALG_SHA1},
    {"1.2.156.10197.1.301", kPkiAlgSm2, 0},
    {"1.2.156.10197.1.301.1", kPkiAlgSm2, 0},
    {"1.2.156.10197.1.301.3", kPkiAlgSm2, 0},
    {"1.2.156.10197.1.301.2", kPkiAlgSm2, 0},
    {"1.2.156.10197.1.401", kPkiAlgDigest, HASH_ALG_SM3},
    {"1.2.840.113549.1.1.5", kPkiAlgRsa, HASH_ALG_SHA1},
    {"1.3.14.3.2.29", kPkiAlgRsa, HASH_ALG_SHA1},
    {"1.2.840.113549.1.1.4", kPkiAlgRsa, HASH_ALG_MD5},
    {"1.2.840.113549.1.1.11", kPkiAlgRsa, HASH_ALG_SHA256},
    {"1.2.840.113549.1.1.12", kPkiAlgRsa, HASH_ALG_SHA384},
    {"1.2.840.113549.1.1.13", kPkiAlgRsa, HASH_ALG_SHA512},
    {"1.2.156.10197.1.501", kPkiAlgSm2, HASH_ALG_SM3},
    {"1.2.156.10197.1.504", kPkiAlgRsa, HASH_ALG_SM3},
    {"1.3.6.1.4.1.4929.1.7", kPkiAlgContentEncryption, 0},
    // Existing data carries the MD5 digest OID with the RSA code.
    {"1.2.840.113549.2.5", kPkiAlgRsa, HASH_ALG_MD5},
    {"2.16.840.1.101.3.4.2.1", kPkiAlgDigest, HASH_ALG_SHA256},
    {"2.16.840.1.101.3.4.2.2", kPkiAlgDigest, HASH_ALG_SHA384},
    {"2.16.840.1.101.3.4.2.3", kPkiAlgDigest, HASH_ALG_SHA512},
    {"1.2.840.10045.2.1", kPkiAlgEc, 0},
    {"1.3.132.0.31", 273, 0},
    {"1.2.840.10045.3.1.1", 257, 0},
    {"1.3.132.0.32", 274, 0},
    {"1.3.132.0.33", 258, 0},
    {"1.3.132.0.10", 275, 0},
    {"1.2.840.10045.3.1.7", 259, 0},
    {"1.3.132.0.34", 260, 0},
    {"1.3.132.0.35", 261, 0},
    {"1.2.840.10045.4.1", kPkiAlgEc, HASH_ALG_SHA1},
    {"1.2.840.10045.4.3.2", kPkiAlgEc, HASH_ALG_SHA256},
    {"1.2.840.10045.4.3.3", kPkiAlgEc, HASH_ALG_SHA384},
    {"1.2.840.10045.4.3.4", kPkiAlgEc, HASH_ALG_SHA512},
};

// kdfHash tells two kinds of row apart: nonzero for a password scheme that fixes its own key
// derivation, 0 for a bare cipher. DecryptPbeContent picks CBC or ECB decryption by cbc. For
// example 2.16.840.1.101.3.4.1.42 gives 0, AES-256 and 1, which DerivePbes2Key accepts as an
// encryption scheme and DerivePkcs12PbeKey turns down.
struct CipherRow {
    const char* oid;
    HashAlgId kdfHash;
    CipherAlgId cipher;
    uint32_t cbc;
};

constexpr CipherRow kCiphers[] = {
    {"1.2.840.113549.1.12.1.1", HASH_ALG_SHA1, CIPHER_RC4, 1},
    {"1.2.840.113549.1.12.1.2", HASH_ALG_SHA1, CIPHER_RC4_40, 1},
    {"1.2.840.113549.1.12.1.3", HASH_ALG_SHA1, CIPHER_3DES_3KEY, 1},
    {"1.2.840.113549.1.12.1.4", HASH_ALG_SHA1, CIPHER_3DES_2KEY, 1},
    {"1.2.840.113549.1.12.1.5", HASH_ALG_SHA1, CIPHER_RC2_128, 1},
    {"1.2.840.113549.1.5.11", HASH_ALG_SHA1, CIPHER_RC2_128, 1},
    {"1.2.840.113549.1.12.1.6", HASH_ALG_SHA1, CIPHER_RC2_40, 1},
    {"1.2.840.113549.1.5.3", HASH_ALG_MD5, CIPHER_DES, 1},
    {"1.2.840.113549.1.5.6", HASH_ALG_MD5, CIPHER_RC2_128, 1},
    {"1.2.840.113549.1.5.10", HASH_ALG_SHA1, CIPHER_DES, 1},
    {"2.16.840.1.101.3.4.1.2", 0, CIPHER_AES_128, 1},
    {"2.16.840.1.101.3.4.1.1", 0, CIPHER_AES_128, 0},
    {"2.16.840.1.101.3.4.1.22", 0, CIPHER_AES_192, 1},
    {"2.16.840.1.101.3.4.1.21", 0, CIPHER_AES_192, 0},
    {"2.16.840.1.101.3.4.1.41", 0, CIPHER_AES_256, 0},
    {"2.16.840.1.101.3.4.1.42", 0, CIPHER_AES_256, 1},
    {"1.3.14.3.2.6", 0, CIPHER_DES, 0},
    {"1.3.14.3.2.7", 0, CIPHER_DES, 1},
    {"1.2.840.113549.3.7", 0, CIPHER_3DES_3KEY, 1},
};

struct PrfRow {
    const char* oid;
    HashAlgId hash;
    uint32_t digestLength;
};

constexpr PrfRow kPrfs[] = {
    {"1.2.840.113549.2.6", HASH_ALG_MD5, 16},     {"1.2.840.113549.2.7", HASH_ALG_SHA1, 20},
    {"1.2.840.113549.2.9", HASH_ALG_SHA256, 32},  {"1.2.840.113549.2.10", HASH_ALG_SHA384, 48},
    {"1.2.840.113549.2.11", HASH_ALG_SHA512, 64},
};

// The position is the result: Pkcs7ContentTypeOfOid returns index + 1, so 1.2.840.113549.1.7.1 is
// type 1 and 1.2.840.113549.1.7.6 is type 6. Reordering the entries changes the types callers
// compare with.
constexpr const char* kContentTypes[] = {
    "1.2.840.113549.1.7.1", "1.2.840.113549.1.7.2", "1.2.840.113549.1.7.3",
    "1.2.840.113549.1.7.4", "1.2.840.113549.1.7.5", "1.2.840.113549.1.7.6",
};

struct SignatureRow {
    uint32_t keyType;  // 1 RSA, 2 SM2, 0x100 every curve
    HashAlgId hash;
    const char* oid;
};

// Each pair of key type and hash has one row here, whereas kAlgorithms lists two OIDs for RSA with
// SHA-1.
constexpr SignatureRow kSignatures[] = {
    {1, 0, "1.2.840.113549.1.1.1"},
    {1, HASH_ALG_MD5, "1.2.840.113549.1.1.4"},
    {1, HASH_ALG_SHA1, "1.2.840.113549.1.1.5"},
    {1, HASH_ALG_SHA256, "1.2.840.113549.1.1.11"},
    {1, HASH_ALG_SHA384, "1.2.840.113549.1.1.12"},
    {1, HASH_ALG_SHA512, "1.2.840.113549.1.1.13"},
    {1, HASH_ALG_SM3, "1.2.156.10197.1.504"},
    {2, 0, "1.2.156.10197.1.301.1"},
    {2, HASH_ALG_SM3, "1.2.156.10197.1.501"},
    {0x100, 0, "1.2.840.10045.4.3"},
    {0x100, HASH_ALG_SHA1, "1.2.840.10045.4.1"},
    {0x100, HASH_ALG_SHA256, "1.2.840.10045.4.3.2"},
    {0x100, HASH_ALG_SHA384, "1.2.840.10045.4.3.3"},
    {0x100, HASH_ALG_SHA512, "1.2.840.10045.4.3.4"},
};

struct CurveRow {
    uint32_t curve;
    const char* oid;
};

constexpr CurveRow kCurves[] = {
    {257, "1.2.840.10045.3.1.1"}, {258, "1.3.132.0.33"}, {259, "1.2.840.10045.3.1.7"}, {260, "1.3.132.0.34"},
    {261, "1.3.132.0.35"},        {273, "1.3.132.0.31"}, {274, "1.3.132.0.32"},        {275, "1.3.132.0.10"},
};

// The dotted text of a node into a buffer of the size the tables need.
ResultCode NodeText(const DerNode* node, char (&text)[kOidTextMax + 1]) {
    // The array comes in by reference, so sizeof gives its full kOidTextMax + 1 bytes and not the
    // size of a pointer.
    return DerOidToText(node, text, sizeof(text));
}

// The first row of a table whose OID is the node's, compared as dotted texts.
template <typename Row, size_t N>
ResultCode FindRow(const DerNode* oid, const Row (&table)[N], const Row** found) {
    char text[kOidTextMax + 1];
    RETURN_IF_FAILED(NodeText(oid, text));
    for (const Row& row : table) {
        // Whole texts are compared because some OIDs are prefixes of others: 1.2.156.10197.1.301
        // must not match 1.2.156.10197.1.301.1.
        if (std::strcmp(row.oid, text) == 0) {
            *found = &row;
            return RC_SUCCESS;
        }
    }
    return RC_BAD_DATA;
}

}  // namespace

// Either output may be null. They are written only after a match, so on failure they keep the
// caller's values. Success does not promise a hash: callers that need one test for 0.
ResultCode MapAlgorithmOid(const DerNode* oid, PkiAlgorithmCode* code, uint32_t* hashId) {
    const AlgorithmRow* row = nullptr;
    RETURN_IF_FAILED(FindRow(oid, kAlgorithms, &row));
    if (code) *code = row->code;
    if (hashId) *hashId = row->hash;
    return RC_SUCCESS;
}

ResultCode MapCipherOid(const DerNode* oid, uint32_t* kdfHashId, uint32_t* cipherId, uint32_t* cbc) {
    const CipherRow* row = nullptr;
    RETURN_IF_FAILED(FindRow(oid, kCiphers, &row));
    if (kdfHashId) *kdfHashId = row->kdfHash;
    if (cipherId) *cipherId = row->cipher;
    if (cbc) *cbc = row->cbc;
    return RC_SUCCESS;
}

ResultCode MapHmacPrfOid(const DerNode* oid, uint32_t* hashId, uint32_t* digestLength) {
    const PrfRow* row = nullptr;
    RETURN_IF_FAILED(FindRow(oid, kPrfs, &row));
    if (hashId) *hashId = row->hash;
    if (digestLength) *digestLength = row->digestLength;
    return RC_SUCCESS;
}

ResultCode Pkcs7ContentTypeOfOid(const DerNode* oid, Pkcs7ContentType* type) {
    if (!oid || !oid->content || !type) return RC_INVALID_ARG;
    char text[kOidTextMax + 1];
    RETURN_IF_FAILED(NodeText(oid, text));
    for (uint32_t i = 0; i < std::size(kContentTypes); ++i) {
        if (std::strcmp(kContentTypes[i], text) == 0) {
            *type = i + 1;
            return RC_SUCCESS;
        }
    }
    return RC_BAD_DATA;
}

ResultCode GetSignatureAlgorithmOid(uint32_t keyType, uint32_t hashId, char* text, uint32_t textSize) {
    if (!text || textSize == 0) return RC_INVALID_ARG;
    // Curve numbers share the bit 0x100, so 259 (0x103) and 274 (0x112) both fall into family
    // 0x100. Key types without that bit, other than 1 and 2, give family 0 and ask for the OID of
    // the hash itself.
    const uint32_t family = keyType == 1 || keyType == 2 ? keyType : (keyType & 0x100) ? 0x100 : 0;
    if (family == 0) {
        // The hash's own OID, from the AlgorithmIdentifier inside its
        // DigestInfo prefix: 30 len 30 len 06 ...
        uint8_t prefix[19];
        const uint8_t prefixLength = GetDigestInfoPrefix(hashId, prefix);
        // The OID starts at offset 4, after two tag and length pairs; for SHA-256 the prefix
        // begins 30 31 30 0D 06 09. A length of 4 or less holds no OID, and one below 4 would make
        // the unsigned subtraction wrap around.
        if (prefixLength <= 4) return RC_NOT_FOUND;
        char oid[kOidTextMax + 1];
        RETURN_IF_FAILED(OidTlvToText(prefix + 4, prefixLength - 4u, oid, sizeof(oid)));
        SafeCopyTextA(text, textSize, oid);
        return RC_SUCCESS;
    }
    for (const SignatureRow& row : kSignatures) {
        if (row.keyType == family && row.hash == hashId) {
            SafeCopyTextA(text, textSize, row.oid);
            return RC_SUCCESS;
        }
    }
    return RC_INVALID_ARG;
}

ResultCode GetCurveOid(uint32_t curve, char* out) {
    if (!out) return RC_INVALID_ARG;
    for (const CurveRow& row : kCurves) {
        if (row.curve == curve) {
            // out must have room for 20 bytes. The longest text in kCurves, 1.2.840.10045.3.1.1,
            // has 19 characters, so it just fits with its NUL; a longer OID needs a larger buffer
            // at the callers too.
            SafeCopyTextA(out, 20, row.oid);
            return RC_SUCCESS;
        }
    }
    return RC_INVALID_ARG;
}
