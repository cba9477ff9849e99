#pragma once
// Public and private keys between their DER forms and KeyBlob records.
//
// Public key bits: RSA the DER RSAPublicKey SEQUENCE {n, e}; SM2 and the other
// curves the uncompressed point 04 || X || Y, each coordinate at the field's
// byte length (secp224k1: 28 bytes; its older 29-byte form is still read).
// Private keys: RSA the RSAPrivateKey SEQUENCE; SM2 an INTEGER d alone.

#include <cstdint>

#include "platform/result_codes.h"

struct DerNode;
struct KeyBlob;

// The key of a SubjectPublicKeyInfo SEQUENCE {AlgorithmIdentifier, BIT
// STRING}. RC_BUFFER_TOO_SMALL for more than two children or key bits above
// 4,096 bytes; RC_BAD_DATA for bits that do not fit the algorithm or a curve
// without a code.
ResultCode ParseSubjectPublicKeyInfo(const DerNode* spki, KeyBlob* blob);
ResultCode BitStringToKeyBlob(const DerNode* bits, uint32_t keyType, KeyBlob* blob);
// The blob is zeroed first.
ResultCode PublicKeyToKeyBlob(const uint8_t* key, uint32_t length, uint32_t keyType, KeyBlob* blob);
// The type taken from the bytes: a lone 65-byte point is SM2, a SEQUENCE RSA.
ResultCode PublicKeyBytesToKeyBlob(const uint8_t* key, uint32_t length, KeyBlob* blob);
ResultCode SpkiDerToKeyBlob(const uint8_t* der, uint32_t length, KeyBlob* blob);
// The subjectPublicKey content for a blob: a SEQUENCE {n, e} for RSA, a BIT
// STRING of the point for the curves.
ResultCode KeyBlobToPublicKeyNode(const KeyBlob* blob, DerNode** out);
// The public key bits as DER (size protocol). RC_INVALID_ARG for null
// arguments, an unknown key type or sizes that exceed the blob's slots.
ResultCode EncodePublicKeyDer(const KeyBlob* blob, uint8_t* out, uint32_t* length);

// The private key as DER (size protocol); RC_INVALID_ARG as above.
ResultCode EncodePrivateKeyDer(const KeyBlob* blob, uint8_t* out, uint32_t* length);
// Fills the blob's type, sizes and private fields from an RSAPrivateKey or an
// SM2 INTEGER; the blob is not cleared first.
ResultCode PrivateKeyDerToKeyBlob(const uint8_t* der, uint32_t length, KeyBlob* blob);
// Reads the INTEGER at the cursor, which moves past it, and copies its
// magnitude (leading zeros dropped) to out. RC_BUFFER_TOO_SMALL when it is
// longer than *length.
ResultCode ReadIntegerMagnitude(const uint8_t** cursor, uint32_t* remaining, uint8_t* out, uint32_t* length);
