#pragma once
// PKCS#8 PrivateKeyInfo to KeyBlob: RSA keys, SM2 and the other known curves,
// named or given as explicit prime-field parameters.

#include <cstdint>

#include "crypto/ec_api.h"
#include "crypto/key_blob.h"
#include "platform/result_codes.h"

struct DerNode;

// The key type of a privateKeyAlgorithm node: 1 for RSA, 2 for SM2, an
// EcCurveCode for the other curves. RC_UNSUPPORTED for explicit parameters
// that are no prime field or no known curve; RC_BAD_DATA for malformed ones.
ResultCode PrivateKeyAlgorithmToKeyType(const DerNode* algorithm, uint32_t* keyType);
// Fills the blob from a PrivateKeyInfo; for a curve X and Y are derived from
// the private scalar.
ResultCode ParsePrivateKeyInfo(const DerNode* privateKeyInfo, KeyBlob* key);
ResultCode ParsePrivateKeyInfoBytes(const uint8_t* der, uint32_t length, KeyBlob* key);
// Puts a stand-in in the place of the curve builder that explicit parameters
// are handed to (null puts the library's back). Tests only.
void SetExplicitCurveBuilderForTesting(ResultCode (*build)(const EcCurveParams*, EcKeyCtx**));
