#include "pki/algorithm_identifier.h"

#include <cstring>
#include <vector>

#include "pki/der.h"
#include "pki/der_reader.h"
#include "platform/bytes.h"

namespace {

constexpr char kEcPublicKeyOid[] = "1.2.840.10045.2.1";
constexpr char kSm2CurveOid[] = "1.2.156.10197.1.301";

bool IsCurveCode(PkiAlgorithmCode code) {
    return code == kPkiAlgSm2 || (code & 0x100) != 0;
}

// The curve named by the second element of an id-ecPublicKey identifier.
// Only SM2 and the curves of the table may stand there; any other known OID
// would turn the key into something else.
ResultCode CurveOfParameters(const DerNode* parameters, PkiAlgorithmCode* code) {
    PkiAlgorithmCode curve = 0;
    RETURN_IF_FAILED(MapAlgorithmOid(parameters, &curve, nullptr));
    if (!IsCurveCode(curve)) return RC_BAD_DATA;
    *code = curve;
    return RC_SUCCESS;
}

ResultCode NewEcAlgorithm(const char* curveOid, DerNode** out) {
    UniqueDerNode curve;
    RETURN_IF_FAILED(DerNewOid(curveOid, curve.put()));
    UniqueDerNode algorithm;
    RETURN_IF_FAILED(DerNewAlgorithmIdentifier(kEcPublicKeyOid, curve.get(), algorithm.put()));
    curve.release();
    *out = algorithm.release();
    return RC_SUCCESS;
}

}  // namespace

ResultCode ParseAlgorithmIdentifier(const DerNode* node, PkiAlgorithmCode* code, uint32_t* hashId) {
    if (!code || !hashId) return RC_INVALID_ARG;
    if (!node || node->tag != kDerSequence || !node->firstChild) return RC_BAD_DATA;
    PkiAlgorithmCode found = 0;
    uint32_t hash = 0;
    RETURN_IF_FAILED(MapAlgorithmOid(node->firstChild, &found, &hash));
    *code = found;
    *hashId = hash;
    const DerNode* parameters = node->firstChild->next;
    if (found == kPkiAlgEc && parameters && parameters->tag == kDerOid) {
        return CurveOfParameters(parameters, code);
    }
    return RC_SUCCESS;
}

ResultCode GetKeyAlgorithmCode(const DerNode* node, PkiAlgorithmCode* code) {
    if (!node || node->tag != kDerSequence || !node->firstChild) return RC_BAD_DATA;
    if (!code) return RC_INVALID_ARG;
    PkiAlgorithmCode found = 0;
    RETURN_IF_FAILED(MapAlgorithmOid(node->firstChild, &found, nullptr));
    if (found == kPkiAlgEc) {
        const DerNode* parameters = node->firstChild->next;
        if (!parameters) return RC_BAD_DATA;
        RETURN_IF_FAILED(CurveOfParameters(parameters, &found));
    }
    *code = found;
    return RC_SUCCESS;
}

ResultCode GetKeyAlgorithmCodeDer(const uint8_t* der, uint32_t length, PkiAlgorithmCode* code) {
    if (!der || length == 0 || !code) return RC_INVALID_ARG;
    DerTlv tlv{};
    RETURN_IF_FAILED(DerReader(der, length).ReadTlv(kDerSequence, &tlv));
    UniqueDerNode node;
    RETURN_IF_FAILED(DerParse(tlv.whole.data(), static_cast<uint32_t>(tlv.whole.size()), node.put()));
    return GetKeyAlgorithmCode(node.get(), code);
}

ResultCode DerNewPublicKeyAlgorithm(uint32_t keyType, uint32_t hashId, DerNode** out) {
    if (!out) return RC_INVALID_ARG;
    *out = nullptr;
    if (keyType == kPkiAlgRsa) {
        char oid[64];
        RETURN_IF_FAILED(GetSignatureAlgorithmOid(keyType, hashId, oid, sizeof(oid)));
        return DerNewAlgorithmIdentifier(oid, nullptr, out);
    }
    if (keyType == kPkiAlgSm2) return NewEcAlgorithm(kSm2CurveOid, out);
    char curveOid[24];
    RETURN_IF_FAILED(GetCurveOid(keyType, curveOid));
    return NewEcAlgorithm(curveOid, out);
}

ResultCode EncodeAlgorithmIdentifierDer(const char* dotted, const uint8_t* params, uint32_t paramsLength,
                                        uint8_t* out, uint32_t* length) {
    if (!length || (params && paramsLength == 0)) return RC_INVALID_ARG;
    uint8_t oid[2 + 128];
    uint32_t oidLength = sizeof(oid);
    RETURN_IF_FAILED(OidTextToDer(dotted, oid, &oidLength));
    static constexpr uint8_t kNullParameters[] = {0x05, 0x00};
    if (!params) {
        params = kNullParameters;
        paramsLength = sizeof(kNullParameters);
    }
    const uint64_t contentLength = uint64_t{oidLength} + paramsLength;
    if (contentLength > UINT32_MAX - 8) return RC_INVALID_ARG;
    uint8_t header[8];
    header[0] = static_cast<uint8_t>(kDerSequence);
    const uint32_t headerLength = 1 + DerEncodeLength(static_cast<uint32_t>(contentLength), 0, header + 1);
    std::vector<uint8_t> der(header, header + headerLength);
    der.insert(der.end(), oid, oid + oidLength);
    der.insert(der.end(), params, params + paramsLength);
    return CopyBytesOut(der.data(), static_cast<uint32_t>(der.size()), out, length);
}
