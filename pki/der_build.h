#pragma once
// Small steps for building DER trees that the PKCS#7, envelope and issuing
// code share: each owns what it makes until the tree takes it.

#include <cstdint>

#include "pki/der.h"
#include "platform/result_codes.h"

// Appends a child built by make(DerNode**); on failure the new child is freed.
template <typename Make>
ResultCode AppendNew(DerNode* parent, Make make) {
    UniqueDerNode child;
    RETURN_IF_FAILED(make(child.put()));
    RETURN_IF_FAILED(DerAppendChild(parent, child.get()));
    child.release();
    return RC_SUCCESS;
}

// Appends the tree parsed from der.
ResultCode AppendParsed(DerNode* parent, const uint8_t* der, uint32_t length);

// An AlgorithmIdentifier of the OID without parameters.
ResultCode NewAlgorithm(const char* oid, DerNode** out);

// The tree's encoding in a new heap block (FreeBytes).
ResultCode EncodeToBlock(const DerNode* node, uint8_t** block, uint32_t* blockLength);
