#include "pki/private_key_info.h"

#include <cstring>
#include <memory>

#include "crypto/ec_api.h"
#include "crypto/ec_params.h"
#include "crypto/wiped_buffer.h"
#include "pki/der.h"
#include "pki/der_node_checks.h"
#include "pki/key_der.h"
#include "pki/oid.h"
#include "pki/no_memory.h"
#include "platform/bytes.h"

namespace {

constexpr char kPrimeFieldOid[] = "1.2.840.10045.1.1";

// Upper-case hex of bytes into a NUL-terminated field of the record.
void WriteHex(const uint8_t* bytes, uint32_t n, char* out) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < n; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    out[2 * n] = 0;
}

uint32_t BitLength(const uint8_t* bytes, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        if (bytes[i]) {
            uint32_t bits = 8;
            for (uint8_t top = bytes[i]; !(top & 0x80); top <<= 1)
                --bits;
            return (n - i - 1) * 8 + bits;
        }
    }
    return 0;
}

// The magnitude of a positive INTEGER, leading zeros dropped; false for a
// negative or zero value.
bool PositiveMagnitude(const DerNode* integer, const uint8_t** bytes, uint32_t* n) {
    if (!HasContent(integer, kDerInteger) || integer->content[0] & 0x80) return false;
    uint32_t skip = 0;
    while (skip < integer->contentLength && integer->content[skip] == 0)
        ++skip;
    *bytes = integer->content + skip;
    *n = integer->contentLength - skip;
    return *n > 0;
}

// What the hex fields of the record hold, in bytes.
constexpr uint32_t kFieldHexBytes = (sizeof(EcCurveParams::p) - 1) / 2;
constexpr uint32_t kOrderHexBytes = (sizeof(EcCurveParams::order) - 1) / 2;

// Explicit ECParameters of a prime curve, identified as one of the known
// curves through a context made from them. The field length is the prime's
// and the order may be a byte longer (secp224k1's is).
// The curve is built from the record through here, so that a test can see
// the record it is built from.
ResultCode (*g_buildCurve)(const EcCurveParams*, EcKeyCtx**) = SoftEcCtxCreateFromParams;

ResultCode ExplicitCurveToKeyType(const DerNode* parameters, uint32_t* keyType) {
    const DerNode* version = parameters->firstChild;
    const DerNode* field = version ? version->next : nullptr;
    const DerNode* curve = field ? field->next : nullptr;
    const DerNode* base = curve ? curve->next : nullptr;
    const DerNode* order = base ? base->next : nullptr;
    const DerNode* cofactor = order ? order->next : nullptr;
    if (!HasTag(version, kDerInteger) || !HasTag(field, kDerSequence) || !HasTag(curve, kDerSequence)) {
        return RC_BAD_DATA;
    }
    if (!IsOid(field->firstChild, kPrimeFieldOid)) return RC_UNSUPPORTED;
    const uint8_t *primeBytes = nullptr, *orderBytes = nullptr, *cofactorBytes = nullptr;
    uint32_t n = 0, orderLength = 0, cofactorLength = 0;
    if (!PositiveMagnitude(field->firstChild->next, &primeBytes, &n)) return RC_BAD_DATA;
    if (n > kFieldHexBytes) return RC_UNSUPPORTED;
    const DerNode* a = curve->firstChild;
    const DerNode* b = a ? a->next : nullptr;
    if (!HasContent(a, kDerOctetString) || a->contentLength != n || !HasContent(b, kDerOctetString) ||
        b->contentLength != n || !HasContent(base, kDerOctetString) || base->contentLength != 2 * n + 1 ||
        base->content[0] != 0x04 || !PositiveMagnitude(order, &orderBytes, &orderLength) ||
        orderLength > n + 1 || orderLength > kOrderHexBytes ||
        !PositiveMagnitude(cofactor, &cofactorBytes, &cofactorLength) || cofactorLength != 1) {
        return RC_BAD_DATA;
    }
    auto params = std::make_unique<EcCurveParams>();
    std::memset(params.get(), 0, sizeof(EcCurveParams));
    params->byteLength = static_cast<uint16_t>(n);
    params->fieldBits = static_cast<uint16_t>(BitLength(primeBytes, n));
    params->fieldType = kEcPrimeField;
    WriteHex(primeBytes, n, params->p);
    WriteHex(a->content, n, params->a);
    WriteHex(b->content, n, params->b);
    WriteHex(base->content + 1, n, params->x);
    WriteHex(base->content + 1 + n, n, params->y);
    WriteHex(orderBytes, orderLength, params->order);
    params->cofactor = cofactorBytes[0];
    EcKeyCtx* ctx = nullptr;
    if (g_buildCurve(params.get(), &ctx) != RC_SUCCESS || !ctx) return RC_UNSUPPORTED;
    EcCurveCode code = 0;
    const ResultCode rc = SoftEcCtxExportParams(ctx, &code, nullptr);
    SoftEcCtxFree(&ctx);
    if (rc != RC_SUCCESS || code == EC_CURVE_EXPLICIT || code == 0) return RC_UNSUPPORTED;
    *keyType = code;
    return RC_SUCCESS;
}

// ECPrivateKey { version, privateKey OCTET STRING, ... }: the scalar, whose
// public point is derived again rather than read.
ResultCode ReadEcPrivateKey(const uint8_t* der, uint32_t length, uint32_t keyType, KeyBlob* key) {
    const uint32_t byteLength = SoftEcCurveByteLength(keyType);
    EcKeyCtx* ctx = nullptr;
    if (byteLength == 0 || byteLength > kEcMaxByteLength || SoftEcCtxCreate(keyType, &ctx) != RC_SUCCESS ||
        !ctx) {
        return RC_UNSUPPORTED;
    }
    UniqueDerNode root;
    ResultCode rc = DerParse(der, length, root.put());
    const DerNode* version = rc == RC_SUCCESS ? root.get()->firstChild : nullptr;
    const DerNode* scalar = version ? version->next : nullptr;
    if (rc == RC_SUCCESS && (!HasTag(root.get(), kDerSequence) || !HasTag(version, kDerInteger) ||
                             !HasContent(scalar, kDerOctetString) || scalar->contentLength != byteLength)) {
        rc = RC_BAD_DATA;
    }
    WipedArray<2 * kEcMaxByteLength> point;
    if (rc == RC_SUCCESS) rc = SoftEcCtxDerivePublicKey(ctx, scalar->content, point.data);
    SoftEcCtxFree(&ctx);
    if (rc != RC_SUCCESS) return rc;
    key->keyType = keyType;
    key->keySize = byteLength;
    uint8_t* x = keyType == KEY_TYPE_SM2 ? key->sm2.x : key->ec.x;
    uint8_t* y = keyType == KEY_TYPE_SM2 ? key->sm2.y : key->ec.y;
    uint8_t* d = keyType == KEY_TYPE_SM2 ? key->sm2.d : key->ec.d;
    std::memcpy(x, point.data, byteLength);
    std::memcpy(y, point.data + byteLength, byteLength);
    std::memcpy(d, scalar->content, byteLength);
    return RC_SUCCESS;
}

}  // namespace

ResultCode PrivateKeyAlgorithmToKeyType(const DerNode* algorithm, uint32_t* keyType) {
    if (!algorithm || !keyType) return RC_INVALID_ARG;
    const DerNode* oid = algorithm->firstChild;
    if (!HasTag(oid, kDerOid)) return RC_BAD_DATA;
    PkiAlgorithmCode code = 0;
    uint32_t hash = 0;
    RETURN_IF_FAILED(MapAlgorithmOid(oid, &code, &hash));
    if (code == kPkiAlgRsa) {
        *keyType = KEY_TYPE_RSA;
        return RC_SUCCESS;
    }
    const DerNode* parameters = oid->next;
    if (!parameters) return RC_BAD_DATA;
    if (parameters->tag == kDerOid) {
        RETURN_IF_FAILED(MapAlgorithmOid(parameters, &code, &hash));
        if (code != KEY_TYPE_SM2 && !(code & KEY_TYPE_EC_FLAG)) return RC_UNSUPPORTED;
        *keyType = code;
        return RC_SUCCESS;
    }
    if (parameters->tag != kDerSequence) return RC_BAD_DATA;
    return ExplicitCurveToKeyType(parameters, keyType);
}

void SetExplicitCurveBuilderForTesting(ResultCode (*build)(const EcCurveParams*, EcKeyCtx**)) {
    g_buildCurve = build ? build : SoftEcCtxCreateFromParams;
}

ResultCode ParsePrivateKeyInfo(const DerNode* privateKeyInfo, KeyBlob* key) {
    return NoMemoryOnThrow([&]() -> ResultCode {
        if (!privateKeyInfo || !key) return RC_INVALID_ARG;
        const DerNode* version = privateKeyInfo->firstChild;
        const DerNode* algorithm = version ? version->next : nullptr;
        const DerNode* privateKey = algorithm ? algorithm->next : nullptr;
        if (!HasTag(privateKeyInfo, kDerSequence) || !HasTag(version, kDerInteger) ||
            !HasTag(algorithm, kDerSequence) || !HasContent(privateKey, kDerOctetString)) {
            return RC_BAD_DATA;
        }
        uint32_t keyType = 0;
        RETURN_IF_FAILED(PrivateKeyAlgorithmToKeyType(algorithm, &keyType));
        WipeBytes(key, sizeof(KeyBlob));
        if (keyType == KEY_TYPE_RSA) {
            const ResultCode rc = PrivateKeyDerToKeyBlob(privateKey->content, privateKey->contentLength, key);
            if (rc == RC_SUCCESS && key->keyType == KEY_TYPE_RSA) return RC_SUCCESS;
            WipeBytes(key, sizeof(KeyBlob));
            return rc != RC_SUCCESS ? rc : RC_BAD_DATA;
        }
        const ResultCode rc = ReadEcPrivateKey(privateKey->content, privateKey->contentLength, keyType, key);
        if (rc != RC_SUCCESS) WipeBytes(key, sizeof(KeyBlob));
        return rc;
    });
}

ResultCode ParsePrivateKeyInfoBytes(const uint8_t* der, uint32_t length, KeyBlob* key) {
    if (!der || length == 0 || !key) return RC_INVALID_ARG;
    UniqueDerNode root;
    RETURN_IF_FAILED(DerParse(der, length, root.put()));
    return ParsePrivateKeyInfo(root.get(), key);
}
