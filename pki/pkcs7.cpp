// PKCS#7 data and SignedData: building around a given signature, and reading.
#include "pki/pkcs7.h"

#include <cstring>
#include <memory>
#include <vector>

#include "crypto/hash_service.h"
#include "crypto/key_blob.h"
#include "pki/certificate.h"
#include "pki/der.h"
#include "pki/der_build.h"
#include "pki/der_node_checks.h"
#include "pki/signature_value.h"
#include "pki/no_memory.h"
#include "platform/bytes.h"

namespace {

constexpr char kDataOid[] = "1.2.840.113549.1.7.1";
constexpr char kSignedDataOid[] = "1.2.840.113549.1.7.2";
constexpr char kSm2DataOid[] = "1.2.156.10197.6.1.4.2.1";
constexpr char kSm2SignedDataOid[] = "1.2.156.10197.6.1.4.2.2";
// A certificate's own header gives its length; none is larger than this.
constexpr uint32_t kCertificateMax = 65536;
constexpr uint32_t kSm2SignatureDerRoom = 96;
constexpr uint32_t kSignatureMax = 512;
constexpr uint32_t kSm2SignatureSize = 64;

// [tag] { *child }; on success *child holds the wrapper.
ResultCode AppendWrapped(DerNode* parent, DerTag tag, UniqueDerNode& child) {
    DerNode* node = child.release();
    if (const ResultCode rc = DerWrap(tag, &node); rc != RC_SUCCESS) {
        DerFreeNode(node);
        return rc;
    }
    child.reset(node);
    RETURN_IF_FAILED(DerAppendChild(parent, child.get()));
    child.release();
    return RC_SUCCESS;
}

// SEQUENCE { oid, [0] { content } } with content appended under [0].
ResultCode NewContentInfo(const char* oid, UniqueDerNode& content, DerNode** out) {
    UniqueDerNode info;
    RETURN_IF_FAILED(DerNewSequence(info.put()));
    RETURN_IF_FAILED(AppendNew(info.get(), [&](DerNode** node) { return DerNewOid(oid, node); }));
    if (content) RETURN_IF_FAILED(AppendWrapped(info.get(), kDerContext0, content));
    *out = info.release();
    return RC_SUCCESS;
}

struct SignerParts {
    const CertInfo* certificate;
    const char* hashOid;
    const char* keyOid;
    const uint8_t* signature;
    uint32_t signatureLength;
};

// SignerInfo { 1, issuerAndSerialNumber, digestAlgorithm,
// digestEncryptionAlgorithm, encryptedDigest }, without attributes.
ResultCode NewSignerInfo(const SignerParts& parts, DerNode** out) {
    UniqueDerNode signer;
    RETURN_IF_FAILED(DerNewSequence(signer.put()));
    RETURN_IF_FAILED(AppendNew(signer.get(), [](DerNode** node) { return DerNewIntegerFromU32(1, node); }));
    RETURN_IF_FAILED(AppendNew(signer.get(), [&](DerNode** node) {
        UniqueDerNode id;
        RETURN_IF_FAILED(DerNewSequence(id.put()));
        RETURN_IF_FAILED(AppendParsed(id.get(), parts.certificate->issuer, parts.certificate->issuerLength));
        RETURN_IF_FAILED(
            AppendParsed(id.get(), parts.certificate->serialNumber, parts.certificate->serialNumberLength));
        *node = id.release();
        return RC_SUCCESS;
    }));
    RETURN_IF_FAILED(
        AppendNew(signer.get(), [&](DerNode** node) { return NewAlgorithm(parts.hashOid, node); }));
    RETURN_IF_FAILED(
        AppendNew(signer.get(), [&](DerNode** node) { return NewAlgorithm(parts.keyOid, node); }));
    RETURN_IF_FAILED(AppendNew(signer.get(), [&](DerNode** node) {
        return DerNewOctetString(parts.signature, parts.signatureLength, node);
    }));
    *out = signer.release();
    return RC_SUCCESS;
}

}  // namespace

ResultCode Pkcs7WrapData(const uint8_t* content, uint32_t length, uint8_t** block, uint32_t* blockLength) {
    if (!content || length == 0 || !block || !blockLength) return RC_INVALID_ARG;
    UniqueDerNode octets;
    RETURN_IF_FAILED(DerNewOctetString(content, length, octets.put()));
    UniqueDerNode info;
    RETURN_IF_FAILED(NewContentInfo(kDataOid, octets, info.put()));
    return EncodeToBlock(info.get(), block, blockLength);
}

ResultCode Pkcs7ContentTypeOfDer(const uint8_t* der, uint32_t length, Pkcs7ContentType* type) {
    if (!der || length == 0 || !type) return RC_INVALID_ARG;
    UniqueDerNode root;
    RETURN_IF_FAILED(DerParse(der, length, root.put()));
    const DerNode* oid = root.get()->firstChild;
    if (!HasTag(root.get(), kDerSequence) || !HasTag(oid, kDerOid) || !HasTag(oid->next, kDerContext0)) {
        return RC_INVALID_ARG;
    }
    return Pkcs7ContentTypeOfOid(oid, type);
}

ResultCode BuildPkcs7SignedData(uint32_t keyType, uint32_t hashId, const uint8_t* content,
                                uint32_t contentLength, const uint8_t* certificate, const uint8_t* signature,
                                uint32_t signatureLength, uint8_t** block, uint32_t* blockLength) {
    return NoMemoryOnThrow([&]() -> ResultCode {
        if (!certificate || certificate[0] != kDerSequence || !block || !blockLength) return RC_INVALID_ARG;
        DerTag tag = 0;
        uint32_t certContent = 0;
        uint8_t certHeader = 0;
        RETURN_IF_FAILED(DerReadHeader(certificate, kCertificateMax, &tag, &certContent, &certHeader));
        const uint32_t certLength = certHeader + certContent;
        auto info = std::make_unique<CertInfo>();
        std::memset(info.get(), 0, sizeof(CertInfo));
        info->parseLevel = 2;
        RETURN_IF_FAILED(ParseCertificate(certificate, certLength, nullptr, 0, info.get()));

        const bool sm3 = hashId == HASH_ALG_SM3;
        const bool signed_ = signature && signatureLength;
        char hashOid[kOidTextMax + 1] = {};
        char keyOid[kOidTextMax + 1] = {};
        UniqueDerNode signer;
        if (signed_) {
            RETURN_IF_FAILED(GetSignatureAlgorithmOid(0, hashId, hashOid, sizeof(hashOid)));
            RETURN_IF_FAILED(GetSignatureAlgorithmOid(keyType, 0, keyOid, sizeof(keyOid)));
            uint8_t sm2Der[kSm2SignatureDerRoom];
            SignerParts parts = {info.get(), hashOid, keyOid, signature, signatureLength};
            if (keyType == KEY_TYPE_SM2) {
                uint32_t derLength = sizeof(sm2Der);
                RETURN_IF_FAILED(EncodeSignatureDer(signature, signatureLength, sm2Der, &derLength));
                parts.signature = sm2Der;
                parts.signatureLength = derLength;
            }
            RETURN_IF_FAILED(NewSignerInfo(parts, signer.put()));
        }

        UniqueDerNode signedData;
        RETURN_IF_FAILED(DerNewSequence(signedData.put()));
        RETURN_IF_FAILED(
            AppendNew(signedData.get(), [](DerNode** node) { return DerNewIntegerFromU32(1, node); }));
        RETURN_IF_FAILED(AppendNew(signedData.get(), [&](DerNode** node) {
            UniqueDerNode set;
            RETURN_IF_FAILED(DerNewSet(set.put()));
            if (signed_)
                RETURN_IF_FAILED(AppendNew(set.get(), [&](DerNode** n) { return NewAlgorithm(hashOid, n); }));
            *node = set.release();
            return RC_SUCCESS;
        }));
        RETURN_IF_FAILED(AppendNew(signedData.get(), [&](DerNode** node) {
            UniqueDerNode octets;
            if (content && contentLength)
                RETURN_IF_FAILED(DerNewOctetString(content, contentLength, octets.put()));
            return NewContentInfo(sm3 ? kSm2DataOid : kDataOid, octets, node);
        }));
        UniqueDerNode certificateNode;
        RETURN_IF_FAILED(DerParse(certificate, certLength, certificateNode.put()));
        RETURN_IF_FAILED(AppendWrapped(signedData.get(), kDerContext0, certificateNode));
        RETURN_IF_FAILED(AppendNew(signedData.get(), [&](DerNode** node) {
            UniqueDerNode set;
            RETURN_IF_FAILED(DerNewSet(set.put()));
            if (signer) {
                RETURN_IF_FAILED(DerAppendChild(set.get(), signer.get()));
                signer.release();
            }
            *node = set.release();
            return RC_SUCCESS;
        }));

        UniqueDerNode contentInfo;
        RETURN_IF_FAILED(
            NewContentInfo(sm3 ? kSm2SignedDataOid : kSignedDataOid, signedData, contentInfo.put()));
        return EncodeToBlock(contentInfo.get(), block, blockLength);
    });
}

ResultCode ParsePkcs7SignedData(const uint8_t* der, uint32_t length, uint8_t* content,
                                uint32_t* contentLength, uint8_t* certificates, uint32_t* certificateCount,
                                PkiAlgorithmCode* algorithm, uint32_t* hashId, uint8_t* signature,
                                uint32_t* signatureLength) {
    return NoMemoryOnThrow([&]() -> ResultCode {
        if (!der || length == 0) return RC_INVALID_ARG;
        std::vector<uint8_t> area(kPkcs7CertificatesArea);
        UniqueDerNode root;
        RETURN_IF_FAILED(DerParse(der, length, root.put()));
        const DerNode* type = root.get()->firstChild;
        if (!IsOid(type, kSignedDataOid) && !IsOid(type, kSm2SignedDataOid)) return RC_INVALID_ARG;
        const DerNode* wrapper = type->next;
        if (!HasTag(wrapper, kDerContext0) || !HasTag(wrapper->firstChild, kDerSequence))
            return RC_INVALID_ARG;
        const DerNode* version = wrapper->firstChild->firstChild;
        if (!HasTag(version, kDerInteger) || !HasTag(version->next, kDerSet)) return RC_INVALID_ARG;
        const DerNode* digestAlgorithms = version->next;
        PkiAlgorithmCode code = 0;
        uint32_t hash = 0;
        if (const DerNode* first = digestAlgorithms->firstChild) {
            if (!first->firstChild) return RC_INVALID_ARG;
            RETURN_IF_FAILED(MapAlgorithmOid(first->firstChild, &code, &hash));
        }

        // contentInfo { data, [0] { OCTET STRING } OPTIONAL }.
        const DerNode* contentInfo = digestAlgorithms->next;
        if (!HasTag(contentInfo, kDerSequence)) return RC_INVALID_ARG;
        const DerNode* dataType = contentInfo->firstChild;
        if (!IsOid(dataType, kDataOid) && !IsOid(dataType, kSm2DataOid)) return RC_INVALID_ARG;
        const bool detached = dataType->next == nullptr;
        if (!detached) {
            const DerNode* explicitContent = dataType->next;
            if (!HasTag(explicitContent, kDerContext0) ||
                !HasTag(explicitContent->firstChild, kDerOctetString) ||
                explicitContent->firstChild->constructed) {
                return RC_INVALID_ARG;
            }
            const DerNode* octets = explicitContent->firstChild;
            if (contentLength)
                RETURN_IF_FAILED(
                    CopyBytesOut(octets->content, octets->contentLength, content, contentLength));
        } else if (contentLength) {
            *contentLength = 0;
        }

        const DerNode* next = contentInfo->next;
        if (!next) return RC_INVALID_ARG;
        uint32_t count = 0, used = 0;
        if (next->tag == kDerContext0) {
            for (const DerNode* cert = next->firstChild; cert; cert = cert->next) {
                if (cert->tag != kDerSequence) return RC_INVALID_ARG;
                uint32_t size = 0;
                RETURN_IF_FAILED(DerEncode(cert, nullptr, &size));
                if (size > kPkcs7CertificatesArea - used) return RC_DOES_NOT_FIT;
                RETURN_IF_FAILED(DerEncode(cert, area.data() + used, &size));
                used += size;
                ++count;
            }
            next = next->next;
        }
        if (HasTag(next, 0xA1)) next = next->next;
        if (!HasTag(next, kDerSet)) return RC_INVALID_ARG;

        uint8_t value[kSignatureMax];
        uint32_t valueLength = 0;
        PkiAlgorithmCode signerCode = 0;
        uint32_t signerHash = 0;
        const DerNode* signer = next->firstChild;
        if (signer) {
            const DerNode* signerVersion = signer->firstChild;
            const DerNode* id = signerVersion ? signerVersion->next : nullptr;
            const DerNode* digest = id ? id->next : nullptr;
            const DerNode* encryption = digest ? digest->next : nullptr;
            const DerNode* encrypted = encryption ? encryption->next : nullptr;
            if (signer->tag != kDerSequence || !HasTag(signerVersion, kDerInteger) ||
                !HasTag(id, kDerSequence) || !HasTag(digest, kDerSequence) ||
                !HasTag(encryption, kDerSequence) || !HasTag(encrypted, kDerOctetString) ||
                encrypted->constructed || !digest->firstChild || !encryption->firstChild) {
                return RC_INVALID_ARG;
            }
            PkiAlgorithmCode unused = 0;
            RETURN_IF_FAILED(MapAlgorithmOid(digest->firstChild, &unused, &signerHash));
            uint32_t unusedHash = 0;
            RETURN_IF_FAILED(MapAlgorithmOid(encryption->firstChild, &signerCode, &unusedHash));
            if (signerCode == KEY_TYPE_SM2) {
                valueLength = sizeof(value);
                RETURN_IF_FAILED(
                    DecodeSm2SignatureDer(encrypted->content, encrypted->contentLength, value, &valueLength));
                if (valueLength != kSm2SignatureSize) return RC_BAD_DATA;
            } else {
                if (encrypted->contentLength > kSignatureMax) return RC_DOES_NOT_FIT;
                valueLength = encrypted->contentLength;
                if (valueLength) std::memcpy(value, encrypted->content, valueLength);
            }
        } else if (!detached) {
            return RC_INVALID_ARG;
        }

        if (certificates && used) std::memcpy(certificates, area.data(), used);
        if (certificateCount) *certificateCount = count;
        if (algorithm) *algorithm = signer ? signerCode : 0;
        if (hashId) *hashId = signer ? signerHash : 0;
        if (!signer) {
            if (signatureLength) *signatureLength = 0;
            return RC_SUCCESS;
        }
        if (signatureLength) RETURN_IF_FAILED(CopyBytesOut(value, valueLength, signature, signatureLength));
        return RC_SUCCESS;
    });
}
