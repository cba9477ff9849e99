#include "pki/der_build.h"

#include "platform/bytes.h"

ResultCode AppendParsed(DerNode* parent, const uint8_t* der, uint32_t length) {
    return AppendNew(parent, [&](DerNode** out) { return DerParse(der, length, out); });
}

ResultCode NewAlgorithm(const char* oid, DerNode** out) {
    UniqueDerNode algorithm;
    RETURN_IF_FAILED(DerNewAlgorithmIdentifier(oid, nullptr, algorithm.put()));
    *out = algorithm.release();
    return RC_SUCCESS;
}

ResultCode EncodeToBlock(const DerNode* node, uint8_t** block, uint32_t* blockLength) {
    uint32_t size = 0;
    RETURN_IF_FAILED(DerEncode(node, nullptr, &size));
    uint8_t* bytes = nullptr;
    RETURN_IF_FAILED(AllocateBytes(reinterpret_cast<void**>(&bytes), nullptr, size));
    if (const ResultCode rc = DerEncode(node, bytes, &size); rc != RC_SUCCESS) {
        FreeBytes(reinterpret_cast<void**>(&bytes));
        return rc;
    }
    *block = bytes;
    *blockLength = size;
    return RC_SUCCESS;
}
