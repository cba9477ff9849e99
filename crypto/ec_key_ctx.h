#pragma once
// EC key contexts: a curve, its key pair and a big-number scratch context.
// Values cross these functions in raw big-endian form at the curve's byte
// length (ceil of the ORDER's bit length / 8): private keys, digests to be
// signed, the halves of r || s, and points as X || Y without a format byte.
// Unless said otherwise, a missing argument is RC_INVALID_ARG, a malformed
// point or one off the curve RC_BAD_DATA, a failed verification
// RC_VERIFY_FAILED.

#include <cstdint>

#include <openssl/bn.h>
#include <openssl/ec.h>

#include "crypto/ec_curve.h"
#include "crypto/ec_params.h"
#include "crypto/hash_service.h"
#include "platform/result_codes.h"

constexpr uint32_t kEcMaxByteLength = 256;
constexpr uint16_t kEcPrimeField = 1;

struct EcKeyCtx {
    EcCurveCode curveCode;  // EC_CURVE_EXPLICIT for a curve that is none of the nine
    uint16_t fieldType;     // kEcPrimeField
    uint16_t byteLength;    // ceil(bits / 8)
    uint16_t bits;          // of the group order; 0 when the group has none
    BN_CTX* scratch;
    EC_KEY* key;            // holds the context's own copy of the group
    const EC_GROUP* group;  // the key's, freed with it
    char description[65];   // the curve table's comment, or an explicit curve's name
};

// A context on a copy of the code's cached group; null for an unknown code
// (or before the library's start) or without memory.
EcKeyCtx* EcCtxCreate(EcCurveCode code);
// A context on an explicit prime curve; null when the record does not
// describe one. A curve equal to one of the nine takes that one's code.
EcKeyCtx* EcCtxCreateFromParams(const EcCurveParams* params);
// Writes the context's curve into *params (every number at 2 × byteLength
// digits) and its code into *code.
ResultCode EcCtxExportParams(EcKeyCtx* ctx, EcCurveCode* code, EcCurveParams* params);
// Frees, wipes and nulls; a null pointer or pointer-to-null is accepted.
void EcCtxFree(EcKeyCtx** ctx);
uint16_t GetEcCtxByteLength(const EcKeyCtx* ctx);
uint16_t GetEcCtxBits(const EcKeyCtx* ctx);

ResultCode EcCtxGenerateKeyPair(EcKeyCtx* ctx, uint8_t* privateKey, uint8_t* publicPoint);
// Replaces the context's key; withPublic also computes and sets d × G.
ResultCode EcCtxSetPrivateKey(EcKeyCtx* ctx, const uint8_t* privateKey, int withPublic);
// d × G, stored nowhere.
ResultCode EcCtxDerivePublicKey(EcKeyCtx* ctx, const uint8_t* privateKey, uint8_t* publicPoint);
// The number to sign: on the SM2 curve with SM3, SM3(Z || M) with the default
// user ID (withZ) or SM3(M), Z over the given point or else the context's own
// public key; on other curves or hashes, the digest cut to the order's bit
// length and written at the byte length.
ResultCode EcCtxDigestForSign(EcKeyCtx* ctx, const uint8_t* publicPoint, int withZ, HashAlgId hashId,
                              const uint8_t* message, uint32_t length, uint8_t* digest);
// Signs a byte-length digest with the context's private key: SM2 on the SM2
// curve, ECDSA otherwise. A digest is read as the number to sign.
ResultCode EcCtxSignDigest(EcKeyCtx* ctx, const uint8_t* digest, uint8_t* signature);
// The same with a temporary key on the code's cached group.
ResultCode EcSignDigestWithPrivateKey(EcCurveCode code, const uint8_t* privateKey, const uint8_t* digest,
                                      uint8_t* signature);
// EcCtxDigestForSign with the context's own key and Z, then EcCtxSignDigest.
ResultCode EcCtxSignMessage(EcKeyCtx* ctx, HashAlgId hashId, const uint8_t* message, uint32_t length,
                            uint8_t* signature);
// With the context's own public key.
ResultCode EcCtxVerifyDigest(EcKeyCtx* ctx, const uint8_t* digest, const uint8_t* signature);
// With the given point, or the context's own key when it is null.
ResultCode EcCtxVerifyWithPublicKey(EcKeyCtx* ctx, const uint8_t* publicPoint, const uint8_t* digest,
                                    const uint8_t* signature);
// 0 when the point has 2 × byteLength bytes, lies on the curve, has
// coordinates below p and order × point is at infinity.
ResultCode EcCtxCheckPublicKey(EcKeyCtx* ctx, const uint8_t* point, uint32_t length);
// privateKey × peerPoint, X and Y.
ResultCode EcCtxComputeEcdh(EcKeyCtx* ctx, const uint8_t* privateKey, const uint8_t* peerPoint,
                            uint8_t* sharedPoint);
// A sum at infinity is RC_BAD_DATA.
ResultCode EcCtxAddPoints(EcKeyCtx* ctx, const uint8_t* a, const uint8_t* b, uint8_t* sum);

// Raw points. PointToRaw writes 2 × byteLength bytes (the point at infinity
// is RC_BAD_DATA); PointFromRaw wants exactly that many and a point on the
// curve, else null.
ResultCode EcCtxPointToRaw(const EcKeyCtx* ctx, const EC_POINT* point, uint8_t* out);
EC_POINT* EcCtxPointFromRaw(const EcKeyCtx* ctx, const uint8_t* raw, uint32_t length);
// A new key on the group whose public point is X || Y, each halfWidth bytes
// (at least the field's byte count); null when refused.
EC_KEY* EcKeyFromRawPublic(const EC_GROUP* group, const uint8_t* raw, uint32_t halfWidth, BN_CTX* scratch);
// scalar × G; a scratch context is made when none is given.
EC_POINT* EcNewPublicPoint(const EC_GROUP* group, const BIGNUM* scalar, BN_CTX* scratch);

void SplitPointXY(const uint8_t* xy, uint32_t n, uint8_t* x, uint8_t* y);
void JoinPointXY(const uint8_t* x, const uint8_t* y, uint32_t n, uint8_t* xy);
// Advances past leading zero bytes; an all-zero buffer keeps its last byte.
void SkipLeadingZeroBytes(const uint8_t** bytes, uint32_t* length);
