// The data and encryptedData ContentInfo readers shared by the PKCS#12 import.
#include "pki/der.h"
#include "pki/der_node_checks.h"
#include "pki/password_based_encryption.h"
#include "pki/pkcs7.h"
#include "platform/bytes.h"

namespace {

constexpr Pkcs7ContentType kTypeData = 1;
constexpr Pkcs7ContentType kTypeEncryptedData = 6;
constexpr char kDataOid[] = "1.2.840.113549.1.7.1";

// ContentInfo { contentType OID, [0] content }: the type and the [0].
ResultCode ReadContentInfo(const DerNode* contentInfo, Pkcs7ContentType* type,
                           const DerNode** explicitContent) {
    if (!HasTag(contentInfo, kDerSequence)) return RC_INVALID_ARG;
    const DerNode* oid = contentInfo->firstChild;
    if (!HasTag(oid, kDerOid) || !HasTag(oid->next, kDerContext0)) return RC_INVALID_ARG;
    RETURN_IF_FAILED(Pkcs7ContentTypeOfOid(oid, type));
    *explicitContent = oid->next;
    return RC_SUCCESS;
}

}  // namespace

ResultCode Pkcs7GetDataContent(const DerNode* contentInfo, uint8_t** content, uint32_t* length) {
    if (!contentInfo || !content || !length) return RC_INVALID_ARG;
    *content = nullptr;
    Pkcs7ContentType type = 0;
    const DerNode* wrapper = nullptr;
    RETURN_IF_FAILED(ReadContentInfo(contentInfo, &type, &wrapper));
    if (type != kTypeData) return RC_BAD_DATA;
    const DerNode* octets = wrapper->firstChild;
    if (!HasTag(octets, kDerOctetString) || octets->constructed) return RC_INVALID_ARG;
    uint8_t* block = nullptr;
    RETURN_IF_FAILED(AllocateBytes(reinterpret_cast<void**>(&block), octets->content,
                                   octets->contentLength ? octets->contentLength : 1));
    *content = block;
    *length = octets->contentLength;
    return RC_SUCCESS;
}

ResultCode Pkcs7DecryptEncryptedData(const DerNode* contentInfo, const char* password, uint8_t** plain,
                                     uint32_t* length) {
    if (!contentInfo || !plain || !length) return RC_INVALID_ARG;
    *plain = nullptr;
    Pkcs7ContentType type = 0;
    const DerNode* wrapper = nullptr;
    RETURN_IF_FAILED(ReadContentInfo(contentInfo, &type, &wrapper));
    if (type != kTypeEncryptedData) return RC_BAD_DATA;
    // EncryptedData { version, EncryptedContentInfo { contentType,
    // contentEncryptionAlgorithm, [0] encryptedContent } }.
    const DerNode* encryptedData = wrapper->firstChild;
    if (!HasTag(encryptedData, kDerSequence)) return RC_INVALID_ARG;
    const DerNode* version = encryptedData->firstChild;
    const DerNode* info = version ? version->next : nullptr;
    if (!HasTag(info, kDerSequence)) return RC_BAD_DATA;
    const DerNode* innerType = info->firstChild;
    if (!innerType) return RC_BAD_DATA;
    if (!IsOid(innerType, kDataOid)) return RC_BAD_DATA;
    const DerNode* algorithm = innerType->next;
    if (!HasTag(algorithm, kDerSequence)) return RC_BAD_DATA;
    return DecryptPbeContent(algorithm, password, plain, length);
}

ResultCode Pkcs7GetDataContentDer(const uint8_t* der, uint32_t length, uint8_t** content,
                                  uint32_t* contentLength) {
    if (content) *content = nullptr;
    if (!der || length == 0 || !content || !contentLength) return RC_INVALID_ARG;
    UniqueDerNode root;
    RETURN_IF_FAILED(DerParse(der, length, root.put()));
    return Pkcs7GetDataContent(root.get(), content, contentLength);
}

ResultCode Pkcs7ReadDataContentDer(const uint8_t* der, uint32_t length, uint8_t** content,
                                   uint32_t* contentLength) {
    return Pkcs7GetDataContentDer(der, length, content, contentLength);
}

ResultCode Pkcs7DecryptEncryptedDataDer(const uint8_t* der, uint32_t length, const char* password,
                                        uint8_t** plain, uint32_t* plainLength) {
    if (plainLength) *plainLength = 0;
    if (!der || length == 0 || !password || !*password || !plain || !plainLength) return RC_INVALID_ARG;
    *plain = nullptr;
    UniqueDerNode root;
    RETURN_IF_FAILED(DerParse(der, length, root.put()));
    return Pkcs7DecryptEncryptedData(root.get(), password, plain, plainLength);
}
