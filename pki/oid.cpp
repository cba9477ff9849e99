#include "pki/oid.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "crypto/cipher.h"
#include "crypto/hash_service.h"
#include "pki/der.h"
#include "pki/der_reader.h"
#include "platform/bounded_text.h"
#include "platform/file_stream.h"

namespace {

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

constexpr const char* kContentTypes[] = {
    "1.2.840.113549.1.7.1", "1.2.840.113549.1.7.2", "1.2.840.113549.1.7.3",
    "1.2.840.113549.1.7.4", "1.2.840.113549.1.7.5", "1.2.840.113549.1.7.6",
};

struct SignatureRow {
    uint32_t keyType;  // 1 RSA, 2 SM2, 0x100 every curve
    HashAlgId hash;
    const char* oid;
};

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

// Arcs are unsigned 32-bit numbers of decimal digits only; anything else would
// read as a different OID.
bool ParseArc(const char* text, uint32_t* arc) {
    if (!*text) return false;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        if (value > UINT32_MAX) return false;
    }
    *arc = static_cast<uint32_t>(value);
    return true;
}

// Base-128, most significant group first, bit 0x80 on every byte but the last.
uint32_t PutSubidentifier(uint32_t value, uint8_t* out) {
    uint8_t groups[5];
    uint32_t n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value);
    for (uint32_t i = 0; i < n; ++i) {
        out[i] = static_cast<uint8_t>(groups[n - 1 - i] | (i + 1 < n ? 0x80 : 0));
    }
    return n;
}

// The dotted text of a node into a buffer of the size the tables need.
ResultCode NodeText(const DerNode* node, char (&text)[kOidTextMax + 1]) {
    return DerOidToText(node, text, sizeof(text));
}

}  // namespace

extern const OidNameEntry kOidNameTable[151] = {
    {"RSA", "1.2.840.113549"},
    {"PKCS", "1.2.840.113549.1"},
    {"RSA_HASH", "1.2.840.113549.2"},
    {"RSA_ENCRYPT", "1.2.840.113549.3"},
    {"PKCS_1", "1.2.840.113549.1.1"},
    {"PKCS_2", "1.2.840.113549.1.2"},
    {"PKCS_3", "1.2.840.113549.1.3"},
    {"PKCS_4", "1.2.840.113549.1.4"},
    {"PKCS_5", "1.2.840.113549.1.5"},
    {"PKCS_6", "1.2.840.113549.1.6"},
    {"PKCS_7", "1.2.840.113549.1.7"},
    {"PKCS_8", "1.2.840.113549.1.8"},
    {"PKCS_9", "1.2.840.113549.1.9"},
    {"PKCS_10", "1.2.840.113549.1.10"},
    {"PKCS_12", "1.2.840.113549.1.12"},
    {"RSA_RSA", "1.2.840.113549.1.1.1"},
    {"RSA_MD2RSA", "1.2.840.113549.1.1.2"},
    {"RSA_MD4RSA", "1.2.840.113549.1.1.3"},
    {"RSA_MD5RSA", "1.2.840.113549.1.1.4"},
    {"RSA_SHA1RSA", "1.2.840.113549.1.1.5"},
    {"RSA_SETOAEP_RSA", "1.2.840.113549.1.1.6"},
    {"RSAES_OAEP", "1.2.840.113549.1.1.7"},
    {"RSA_MGF1", "1.2.840.113549.1.1.8"},
    {"RSA_PSPECIFIED", "1.2.840.113549.1.1.9"},
    {"RSA_SSA_PSS", "1.2.840.113549.1.1.10"},
    {"RSA_SHA256RSA", "1.2.840.113549.1.1.11"},
    {"RSA_SHA384RSA", "1.2.840.113549.1.1.12"},
    {"RSA_SHA512RSA", "1.2.840.113549.1.1.13"},
    {"RSA_DH", "1.2.840.113549.1.3.1"},
    {"RSA_data", "1.2.840.113549.1.7.1"},
    {"RSA_signedData", "1.2.840.113549.1.7.2"},
    {"RSA_envelopedData", "1.2.840.113549.1.7.3"},
    {"RSA_signEnvData", "1.2.840.113549.1.7.4"},
    {"RSA_digestedData", "1.2.840.113549.1.7.5"},
    {"RSA_hashedData", "1.2.840.113549.1.7.5"},
    {"RSA_encryptedData", "1.2.840.113549.1.7.6"},
    {"RSA_emailAddr", "1.2.840.113549.1.9.1"},
    {"RSA_unstructName", "1.2.840.113549.1.9.2"},
    {"RSA_contentType", "1.2.840.113549.1.9.3"},
    {"RSA_messageDigest", "1.2.840.113549.1.9.4"},
    {"RSA_signingTime", "1.2.840.113549.1.9.5"},
    {"RSA_counterSign", "1.2.840.113549.1.9.6"},
    {"RSA_challengePwd", "1.2.840.113549.1.9.7"},
    {"RSA_unstructAddr", "1.2.840.113549.1.9.8"},
    {"RSA_extCertAttrs", "1.2.840.113549.1.9.9"},
    {"RSA_certExtensions", "1.2.840.113549.1.9.14"},
    {"RSA_SMIMECapabilities", "1.2.840.113549.1.9.15"},
    {"RSA_preferSignedData", "1.2.840.113549.1.9.15.1"},
    {"RSA_SMIMEalg", "1.2.840.113549.1.9.16.3"},
    {"RSA_SMIMEalgESDH", "1.2.840.113549.1.9.16.3.5"},
    {"RSA_SMIMEalgCMS3DESwrap", "1.2.840.113549.1.9.16.3.6"},
    {"RSA_SMIMEalgCMSRC2wrap", "1.2.840.113549.1.9.16.3.7"},
    {"RSA_MD2", "1.2.840.113549.2.2"},
    {"RSA_MD4", "1.2.840.113549.2.4"},
    {"RSA_MD5", "1.2.840.113549.2.5"},
    {"RSA_RC2CBC", "1.2.840.113549.3.2"},
    {"RSA_RC4", "1.2.840.113549.3.4"},
    {"RSA_DES_EDE3_CBC", "1.2.840.113549.3.7"},
    {"RSA_RC5_CBCPad", "1.2.840.113549.3.9"},
    {"ANSI_X942", "1.2.840.10046"},
    {"ANSI_X942_DH", "1.2.840.10046.2.1"},
    {"X957", "1.2.840.10040"},
    {"X957_DSA", "1.2.840.10040.4.1"},
    {"X957_SHA1DSA", "1.2.840.10040.4.3"},
    {"ECC_PUBLIC_KEY", "1.2.840.10045.2.1"},
    {"ECC_CURVE_P256", "1.2.840.10045.3.1.7"},
    {"ECC_CURVE_P384", "1.3.132.0.34"},
    {"ECC_CURVE_P521", "1.3.132.0.35"},
    {"ECDSA_SHA1", "1.2.840.10045.4.1"},
    {"ECDSA_SPECIFIED", "1.2.840.10045.4.3"},
    {"ECDSA_SHA256", "1.2.840.10045.4.3.2"},
    {"ECDSA_SHA384", "1.2.840.10045.4.3.3"},
    {"ECDSA_SHA512", "1.2.840.10045.4.3.4"},
    {"NIST_AES128_CBC", "2.16.840.1.101.3.4.1.2"},
    {"NIST_AES192_CBC", "2.16.840.1.101.3.4.1.22"},
    {"NIST_AES256_CBC", "2.16.840.1.101.3.4.1.42"},
    {"NIST_AES128_WRAP", "2.16.840.1.101.3.4.1.5"},
    {"NIST_AES192_WRAP", "2.16.840.1.101.3.4.1.25"},
    {"NIST_AES256_WRAP", "2.16.840.1.101.3.4.1.45"},
    {"DH_SINGLE_PASS_STDDH_SHA1_KDF", "1.3.133.16.840.63.0.2"},
    {"DS", "2.5"},
    {"DSALG", "2.5.8"},
    {"DSALG_CRPT", "2.5.8.1"},
    {"DSALG_HASH", "2.5.8.2"},
    {"DSALG_SIGN", "2.5.8.3"},
    {"DSALG_RSA", "2.5.8.1.1"},
    {"OIW", "1.3.14"},
    {"OIWSEC", "1.3.14.3.2"},
    {"OIWSEC_md4RSA", "1.3.14.3.2.2"},
    {"OIWSEC_md5RSA", "1.3.14.3.2.3"},
    {"OIWSEC_md4RSA2", "1.3.14.3.2.4"},
    {"OIWSEC_desECB", "1.3.14.3.2.6"},
    {"OIWSEC_desCBC", "1.3.14.3.2.7"},
    {"OIWSEC_desOFB", "1.3.14.3.2.8"},
    {"OIWSEC_desCFB", "1.3.14.3.2.9"},
    {"OIWSEC_desMAC", "1.3.14.3.2.10"},
    {"OIWSEC_rsaSign", "1.3.14.3.2.11"},
    {"OIWSEC_dsa", "1.3.14.3.2.12"},
    {"OIWSEC_shaDSA", "1.3.14.3.2.13"},
    {"OIWSEC_mdc2RSA", "1.3.14.3.2.14"},
    {"OIWSEC_shaRSA", "1.3.14.3.2.15"},
    {"OIWSEC_dhCommMod", "1.3.14.3.2.16"},
    {"OIWSEC_desEDE", "1.3.14.3.2.17"},
    {"OIWSEC_sha", "1.3.14.3.2.18"},
    {"OIWSEC_mdc2", "1.3.14.3.2.19"},
    {"OIWSEC_dsaComm", "1.3.14.3.2.20"},
    {"OIWSEC_dsaCommSHA", "1.3.14.3.2.21"},
    {"OIWSEC_rsaXchg", "1.3.14.3.2.22"},
    {"OIWSEC_keyHashSeal", "1.3.14.3.2.23"},
    {"OIWSEC_md2RSASign", "1.3.14.3.2.24"},
    {"OIWSEC_md5RSASign", "1.3.14.3.2.25"},
    {"OIWSEC_sha1", "1.3.14.3.2.26"},
    {"OIWSEC_dsaSHA1", "1.3.14.3.2.27"},
    {"OIWSEC_dsaCommSHA1", "1.3.14.3.2.28"},
    {"OIWSEC_sha1RSASign", "1.3.14.3.2.29"},
    {"OIWDIR", "1.3.14.7.2"},
    {"OIWDIR_CRPT", "1.3.14.7.2.1"},
    {"OIWDIR_HASH", "1.3.14.7.2.2"},
    {"OIWDIR_SIGN", "1.3.14.7.2.3"},
    {"OIWDIR_md2", "1.3.14.7.2.2.1"},
    {"OIWDIR_md2RSA", "1.3.14.7.2.3.1"},
    {"INFOSEC", "2.16.840.1.101.2.1"},
    {"INFOSEC_sdnsSignature", "2.16.840.1.101.2.1.1.1"},
    {"INFOSEC_mosaicSignature", "2.16.840.1.101.2.1.1.2"},
    {"INFOSEC_sdnsConfidentiality", "2.16.840.1.101.2.1.1.3"},
    {"INFOSEC_mosaicConfidentiality", "2.16.840.1.101.2.1.1.4"},
    {"INFOSEC_sdnsIntegrity", "2.16.840.1.101.2.1.1.5"},
    {"INFOSEC_mosaicIntegrity", "2.16.840.1.101.2.1.1.6"},
    {"INFOSEC_sdnsTokenProtection", "2.16.840.1.101.2.1.1.7"},
    {"INFOSEC_mosaicTokenProtection", "2.16.840.1.101.2.1.1.8"},
    {"INFOSEC_sdnsKeyManagement", "2.16.840.1.101.2.1.1.9"},
    {"INFOSEC_mosaicKeyManagement", "2.16.840.1.101.2.1.1.10"},
    {"INFOSEC_sdnsKMandSig", "2.16.840.1.101.2.1.1.11"},
    {"INFOSEC_mosaicKMandSig", "2.16.840.1.101.2.1.1.12"},
    {"INFOSEC_SuiteASignature", "2.16.840.1.101.2.1.1.13"},
    {"INFOSEC_SuiteAConfidentiality", "2.16.840.1.101.2.1.1.14"},
    {"INFOSEC_SuiteAIntegrity", "2.16.840.1.101.2.1.1.15"},
    {"INFOSEC_SuiteATokenProtection", "2.16.840.1.101.2.1.1.16"},
    {"INFOSEC_SuiteAKeyManagement", "2.16.840.1.101.2.1.1.17"},
    {"INFOSEC_SuiteAKMandSig", "2.16.840.1.101.2.1.1.18"},
    {"INFOSEC_mosaicUpdatedSig", "2.16.840.1.101.2.1.1.19"},
    {"INFOSEC_mosaicKMandUpdSig", "2.16.840.1.101.2.1.1.20"},
    {"INFOSEC_mosaicUpdatedInteg", "2.16.840.1.101.2.1.1.21"},
    {"NIST_sha256", "2.16.840.1.101.3.4.2.1"},
    {"NIST_sha384", "2.16.840.1.101.3.4.2.2"},
    {"NIST_sha512", "2.16.840.1.101.3.4.2.3"},
    {"SM2", "1.2.156.10197.1.301"},
    {"SM3", "1.2.156.10197.1.401"},
    {"SM2_SM3", "1.2.156.10197.1.501"},
    {"RSA_SM2", "1.2.156.10197.1.504"},
    {"", ""},
};

ResultCode OidTextToDer(const char* dotted, uint8_t* out, uint32_t* length) {
    if (!dotted || !out || !length) return RC_INVALID_ARG;
    // A text too long for the work copy would be cut into another OID.
    const size_t textLength = GetBoundedLengthA(dotted, kOidTextMax + 1);
    if (textLength > kOidTextMax) return RC_BAD_DATA;
    char copy[kOidTextMax + 1] = {};
    std::memcpy(copy, dotted, textLength);

    uint8_t content[128 + 5];
    uint32_t size = 0;
    uint32_t arcs = 0;
    uint32_t first = 0;
    char* cursor = nullptr;
    for (char* token = NextToken(copy, ".", &cursor); token; token = NextToken(nullptr, ".", &cursor)) {
        uint32_t arc = 0;
        if (!ParseArc(token, &arc)) return RC_BAD_DATA;
        ++arcs;
        if (arcs == 1) {
            first = arc;
            continue;
        }
        uint32_t value = arc;
        if (arcs == 2) {
            // Under the first two arcs only 2 takes a second arc beyond 39.
            if (first > 2 || (first < 2 && arc >= 40)) return RC_BAD_DATA;
            if (arc > UINT32_MAX - 40 * first) return RC_BAD_DATA;
            value = 40 * first + arc;
        }
        if (size > 127) return RC_BAD_DATA;
        size += PutSubidentifier(value, content + size);
    }
    if (arcs < 2 || size > 127) return RC_BAD_DATA;
    out[0] = static_cast<uint8_t>(kDerOid);
    out[1] = static_cast<uint8_t>(size);
    std::memcpy(out + 2, content, size);
    *length = size + 2;
    return RC_SUCCESS;
}

ResultCode OidBytesToText(const uint8_t* content, uint32_t contentLength, char* text, uint32_t textSize) {
    if (!text || textSize == 0) return RC_INVALID_ARG;
    text[0] = 0;
    if (!content || contentLength == 0) return RC_BAD_DATA;
    uint64_t value = 0;
    bool firstDone = false;
    bool fitted = true;
    for (uint32_t i = 0; i < contentLength; ++i) {
        value = value << 7 | (content[i] & 0x7F);
        if (value > UINT32_MAX) return RC_BAD_DATA;
        if (content[i] & 0x80) continue;
        char piece[24];
        const uint32_t v = static_cast<uint32_t>(value);
        if (!firstDone) {
            const uint32_t top = v < 40 ? 0 : v < 80 ? 1 : 2;
            SafeFormatA(piece, sizeof(piece), "%u.%u", top, v - 40 * top);
            firstDone = true;
        } else {
            SafeFormatA(piece, sizeof(piece), ".%u", v);
        }
        if (!SafeConcatA(text, textSize, piece)) fitted = false;
        value = 0;
    }
    // A last byte with 0x80 leaves its subidentifier unfinished; a cut text
    // would name another OID.
    if (content[contentLength - 1] & 0x80) return RC_BAD_DATA;
    return fitted ? RC_SUCCESS : RC_BAD_DATA;
}

ResultCode OidTlvToText(const uint8_t* tlv, uint32_t tlvLength, char* text, uint32_t textSize) {
    if (!text || textSize == 0) return RC_INVALID_ARG;
    DerTlv oid{};
    RETURN_IF_FAILED(DerReader(tlv, tlvLength).PeekTlv(&oid));
    if (oid.tag != kDerOid || oid.headerLength != 2) return RC_BAD_DATA;
    return OidBytesToText(oid.content.data(), oid.contentLength, text, textSize);
}

ResultCode DerOidToText(const DerNode* node, char* text, uint32_t textSize) {
    if (!node || node->tag != kDerOid) return RC_BAD_DATA;
    return OidBytesToText(node->content, node->contentLength, text, textSize);
}

ResultCode MapAlgorithmOid(const DerNode* oid, PkiAlgorithmCode* code, uint32_t* hashId) {
    char text[kOidTextMax + 1];
    RETURN_IF_FAILED(NodeText(oid, text));
    for (const AlgorithmRow& row : kAlgorithms) {
        if (std::strcmp(row.oid, text) != 0) continue;
        if (code) *code = row.code;
        if (hashId) *hashId = row.hash;
        return RC_SUCCESS;
    }
    return RC_BAD_DATA;
}

ResultCode MapCipherOid(const DerNode* oid, uint32_t* kdfHashId, uint32_t* cipherId, uint32_t* cbc) {
    char text[kOidTextMax + 1];
    RETURN_IF_FAILED(NodeText(oid, text));
    for (const CipherRow& row : kCiphers) {
        if (std::strcmp(row.oid, text) != 0) continue;
        if (kdfHashId) *kdfHashId = row.kdfHash;
        if (cipherId) *cipherId = row.cipher;
        if (cbc) *cbc = row.cbc;
        return RC_SUCCESS;
    }
    return RC_BAD_DATA;
}

ResultCode MapHmacPrfOid(const DerNode* oid, uint32_t* hashId, uint32_t* digestLength) {
    char text[kOidTextMax + 1];
    RETURN_IF_FAILED(NodeText(oid, text));
    for (const PrfRow& row : kPrfs) {
        if (std::strcmp(row.oid, text) != 0) continue;
        if (hashId) *hashId = row.hash;
        if (digestLength) *digestLength = row.digestLength;
        return RC_SUCCESS;
    }
    return RC_BAD_DATA;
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
    const uint32_t family = keyType == 1 || keyType == 2 ? keyType : (keyType & 0x100) ? 0x100 : 0;
    if (family == 0) {
        // The hash's own OID, from the AlgorithmIdentifier inside its
        // DigestInfo prefix: 30 len 30 len 06 ...
        uint8_t prefix[19];
        const uint8_t prefixLength = GetDigestInfoPrefix(hashId, prefix);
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
            SafeCopyTextA(out, 20, row.oid);
            return RC_SUCCESS;
        }
    }
    return RC_INVALID_ARG;
}

uint32_t FormatHexEscapes(const uint8_t* bytes, uint32_t count, char* out) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (!out) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        char* p = out + 4 * i;
        p[0] = '\\';
        p[1] = 'x';
        p[2] = kDigits[bytes[i] >> 4];
        p[3] = kDigits[bytes[i] & 0x0F];
    }
    out[4 * count] = 0;
    return 4 * count;
}

ResultCode DumpOidNameTable(const char* path) {
    FILE* file = nullptr;
    RETURN_IF_FAILED(OpenFileStream(&file, path, "wt"));
    ResultCode rc = RC_SUCCESS;
    for (const OidNameEntry* entry = kOidNameTable; entry->name[0]; ++entry) {
        uint8_t der[2 + 128];
        uint32_t derLength = sizeof(der);
        rc = OidTextToDer(entry->oid, der, &derLength);
        if (rc != RC_SUCCESS) break;
        // Columns: 0 the name, 48 the OID, 96 the DER as escapes.
        char line[256 + 4 * sizeof(der) + 8];
        std::memset(line, ' ', sizeof(line));
        int n = std::snprintf(line, 48, "{\"%s\",", entry->name);
        line[std::min(n, 47)] = ' ';
        n = std::snprintf(line + 48, 48, "\"%s\",", entry->oid);
        line[48 + std::min(n, 47)] = ' ';
        line[96] = '"';
        const uint32_t escapes = FormatHexEscapes(der, derLength, line + 97);
        std::memcpy(line + 97 + escapes, "\"},", 4);
        std::fputs(line, file);
        // The text-mode stream turns the line feed into a carriage return and
        // a line feed.
        std::fputc('\n', file);
    }
    std::fclose(file);
    return rc;
}
