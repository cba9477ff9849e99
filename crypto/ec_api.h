#pragma once
// The EC functions of the software-algorithm API. Points are raw X || Y and
// private keys raw scalars of the context's curve (crypto/ec_key_ctx.h). A
// null context, a null private key, digest, message or output, or a zero
// length is RC_INVALID_ARG before anything is computed; input points are
// checked by decoding them (RC_BAD_DATA).

#include <cstdint>

#include "crypto/ec_key_ctx.h"

// Byte length and order bits of a curve, 0 for a code without one (such as
// the RSA key type 1).
uint32_t SoftEcCurveByteLength(EcCurveCode code);
uint32_t SoftEcCurveBits(EcCurveCode code);
// The number to sign on a temporary context of the code, with Z over X || Y
// on the SM2 curve with SM3. A code without a curve is RC_NO_MEMORY.
ResultCode SoftEcDigestForSign(EcCurveCode code, HashAlgId hashId, const uint8_t* x, const uint8_t* y,
                               const uint8_t* message, uint32_t length, uint8_t* digest);
ResultCode SoftEcCtxCreate(EcCurveCode code, EcKeyCtx** out);
// RC_INVALID_ARG for a set reserved word, a byte length other than
// ceil(fieldBits / 8) or above 256, or a record that makes no curve.
ResultCode SoftEcCtxCreateFromParams(const EcCurveParams* params, EcKeyCtx** out);
// Either output may be null.
ResultCode SoftEcCtxExportParams(EcKeyCtx* ctx, EcCurveCode* code, EcCurveParams* params);
// Always 0.
ResultCode SoftEcCtxFree(EcKeyCtx** ctx);
ResultCode SoftEcCtxCheckPublicKey(EcKeyCtx* ctx, const uint8_t* point, uint32_t length);
ResultCode SoftEcCtxComputeEcdh(EcKeyCtx* ctx, const uint8_t* privateKey, const uint8_t* peerPoint,
                                uint8_t* sharedPoint);
ResultCode SoftEcCtxAddPoints(EcKeyCtx* ctx, const uint8_t* a, const uint8_t* b, uint8_t* sum);
ResultCode SoftEcCtxDerivePublicKey(EcKeyCtx* ctx, const uint8_t* privateKey, uint8_t* publicPoint);
ResultCode SoftEcCtxGenerateKeyPair(EcKeyCtx* ctx, uint8_t* privateKey, uint8_t* publicPoint);
ResultCode SoftEcCtxSignDigest(EcKeyCtx* ctx, const uint8_t* privateKey, const uint8_t* digest,
                               uint8_t* signature);
// On the SM2 curve with SM3, Z is taken over the public key of privateKey.
ResultCode SoftEcCtxSignMessage(EcKeyCtx* ctx, const uint8_t* privateKey, HashAlgId hashId,
                                const uint8_t* message, uint32_t length, uint8_t* signature);
ResultCode SoftEcCtxVerifyDigest(EcKeyCtx* ctx, const uint8_t* publicPoint, const uint8_t* digest,
                                 const uint8_t* signature);
ResultCode SoftEcCtxVerifyMessage(EcKeyCtx* ctx, const uint8_t* publicPoint, HashAlgId hashId,
                                  const uint8_t* message, uint32_t length, const uint8_t* signature);
