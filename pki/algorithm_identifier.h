#pragma once
// AlgorithmIdentifier { OID, parameters } to and from the library's
// (PkiAlgorithmCode, HashAlgId) pair.

#include <cstdint>

#include "pki/oid.h"
#include "platform/result_codes.h"

struct DerNode;

// The code and hash of the OID. For code 3 (elliptic curve) a second OID, the
// curve, replaces the code: 2 for SM2, else the curve's EcCurveCode; an
// unknown curve is RC_BAD_DATA with both outputs already set; no curve OID
// leaves 3.
ResultCode ParseAlgorithmIdentifier(const DerNode* node, PkiAlgorithmCode* code, uint32_t* hashId);
// The key code alone; code 3 needs a curve OID (RC_BAD_DATA without one).
ResultCode GetKeyAlgorithmCode(const DerNode* node, PkiAlgorithmCode* code);
// The same over the DER of a SEQUENCE at the start of the bytes.
ResultCode GetKeyAlgorithmCodeDer(const uint8_t* der, uint32_t length, PkiAlgorithmCode* code);
// The AlgorithmIdentifier of a key type: RSA with the OID of the hash (0 for
// rsaEncryption) and NULL parameters; SM2 and the other curves as
// id-ecPublicKey with the curve's OID. RC_INVALID_ARG for a type without one.
ResultCode DerNewPublicKeyAlgorithm(uint32_t keyType, uint32_t hashId, DerNode** out);
// SEQUENCE { OID, params or NULL } as DER (size protocol).
ResultCode EncodeAlgorithmIdentifierDer(const char* dotted, const uint8_t* params, uint32_t paramsLength,
                                        uint8_t* out, uint32_t* length);
