/*
 * Checks the arguments of the public EC calls and passes them to the context functions, which do
 * the arithmetic. The size queries and SoftEcDigestForSign work on a context that lives in a
 * TempCtx until they return; the two create calls hand one to the caller, who ends it with
 * SoftEcCtxFree. The signing calls first store the private key in the context, which changes state
 * that later calls on it see. The verifying calls decode the public point before they use it.
 */
#include "crypto/ec_api.h"

#include <cstring>

#include "platform/owned.h"

namespace {

// A context for one call, freed when the scope ends.
struct TempCtx {
    EcKeyCtx* ctx;
    explicit TempCtx(EcCurveCode code) : ctx(EcCtxCreate(code)) {}
    TempCtx(const TempCtx&) = delete;
    TempCtx& operator=(const TempCtx&) = delete;
    // A failed EcCtxCreate leaves ctx null, which EcCtxFree accepts.
    ~TempCtx() { EcCtxFree(&ctx); }
};

// Input points are checked by decoding them.
bool Decodes(const EcKeyCtx* ctx, const uint8_t* point) {
    // EcCtxPointFromRaw takes exactly 2 * byteLength bytes and returns null for a null point, so
    // that case fails here too. The length is read from the context, so callers must test ctx
    // first.
    EC_POINT* decoded = EcCtxPointFromRaw(ctx, point, 2u * ctx->byteLength);
    EC_POINT_free(decoded);
    return decoded != nullptr;
}

}  // namespace

uint32_t SoftEcCurveByteLength(EcCurveCode code) {
    TempCtx temp(code);
    return GetEcCtxByteLength(temp.ctx);
}

uint32_t SoftEcCurveBits(EcCurveCode code) {
    TempCtx temp(code);
    return GetEcCtxBits(temp.ctx);
}

ResultCode SoftEcDigestForSign(EcCurveCode code, HashAlgId hashId, const uint8_t* x, const uint8_t* y,
                               const uint8_t* message, uint32_t length, uint8_t* digest) {
    if (!message || length == 0 || !digest) return RC_INVALID_ARG;
    TempCtx temp(code);
    if (!temp.ctx) return RC_NO_MEMORY;
    uint8_t xy[2 * kEcMaxByteLength];
    // With x or y missing, point stays null. SM2 with SM3 then looks for a public key in the new
    // context, finds none and returns RC_INVALID_ARG; other combinations do not read the point.
    const uint8_t* point = nullptr;
    if (x && y) {
        JoinPointXY(x, y, temp.ctx->byteLength, xy);
        point = xy;
    }
    return EcCtxDigestForSign(temp.ctx, point, 1, hashId, message, length, digest);
}

ResultCode SoftEcCtxCreate(EcCurveCode code, EcKeyCtx** out) {
    if (!out) return RC_INVALID_ARG;
    *out = EcCtxCreate(code);
    return *out ? RC_SUCCESS : RC_INVALID_ARG;
}

ResultCode SoftEcCtxCreateFromParams(const EcCurveParams* params, EcKeyCtx** out) {
    // Cleared before the other checks, so a rejected record leaves null in the caller's pointer.
    if (out) *out = nullptr;
    if (!params || !out || params->reserved != 0 || params->byteLength != (params->fieldBits + 7u) / 8u ||
        params->byteLength > kEcMaxByteLength)
        return RC_INVALID_ARG;
    *out = EcCtxCreateFromParams(params);
    return *out ? RC_SUCCESS : RC_INVALID_ARG;
}

ResultCode SoftEcCtxExportParams(EcKeyCtx* ctx, EcCurveCode* code, EcCurveParams* params) {
    if (!ctx) return RC_INVALID_ARG;
    // EcCtxExportParams needs both outputs and can fail with the record half written. The local
    // copies let the caller pass null and leave its buffers unchanged on failure.
    EcCurveParams record = {};
    EcCurveCode exported = 0;
    RETURN_IF_FAILED(EcCtxExportParams(ctx, &exported, &record));
    if (code) *code = exported;
    if (params) std::memcpy(params, &record, sizeof record);
    return RC_SUCCESS;
}

ResultCode SoftEcCtxFree(EcKeyCtx** ctx) {
    EcCtxFree(ctx);
    return RC_SUCCESS;
}

ResultCode SoftEcCtxCheckPublicKey(EcKeyCtx* ctx, const uint8_t* point, uint32_t length) {
    if (!ctx || length == 0) return RC_INVALID_ARG;
    return EcCtxCheckPublicKey(ctx, point, length);
}

ResultCode SoftEcCtxComputeEcdh(EcKeyCtx* ctx, const uint8_t* privateKey, const uint8_t* peerPoint,
                                uint8_t* sharedPoint) {
    if (!ctx || !privateKey || !sharedPoint) return RC_INVALID_ARG;
    return EcCtxComputeEcdh(ctx, privateKey, peerPoint, sharedPoint);
}

ResultCode SoftEcCtxAddPoints(EcKeyCtx* ctx, const uint8_t* a, const uint8_t* b, uint8_t* sum) {
    if (!ctx || !sum) return RC_INVALID_ARG;
    return EcCtxAddPoints(ctx, a, b, sum);
}

ResultCode SoftEcCtxDerivePublicKey(EcKeyCtx* ctx, const uint8_t* privateKey, uint8_t* publicPoint) {
    if (!ctx || !privateKey || !publicPoint) return RC_INVALID_ARG;
    return EcCtxDerivePublicKey(ctx, privateKey, publicPoint);
}

ResultCode SoftEcCtxGenerateKeyPair(EcKeyCtx* ctx, uint8_t* privateKey, uint8_t* publicPoint) {
    if (!ctx || !privateKey || !publicPoint) return RC_INVALID_ARG;
    return EcCtxGenerateKeyPair(ctx, privateKey, publicPoint);
}

ResultCode SoftEcCtxSignDigest(EcKeyCtx* ctx, const uint8_t* privateKey, const uint8_t* digest,
                               uint8_t* signature) {
    if (!ctx || !privateKey || !digest || !signature) return RC_INVALID_ARG;
    // The 0 skips computing the public point; a public key already in the context stays.
    RETURN_IF_FAILED(EcCtxSetPrivateKey(ctx, privateKey, 0));
    return EcCtxSignDigest(ctx, digest, signature);
}

ResultCode SoftEcCtxSignMessage(EcKeyCtx* ctx, const uint8_t* privateKey, HashAlgId hashId,
                                const uint8_t* message, uint32_t length, uint8_t* signature) {
    if (!ctx || !privateKey || !message || length == 0 || !signature) return RC_INVALID_ARG;
    // SM2's Z is taken over the signer's public key, so it must be this key's.
    RETURN_IF_FAILED(EcCtxSetPrivateKey(ctx, privateKey, ctx->curveCode == EC_CURVE_SM2));
    return EcCtxSignMessage(ctx, hashId, message, length, signature);
}

ResultCode SoftEcCtxVerifyDigest(EcKeyCtx* ctx, const uint8_t* publicPoint, const uint8_t* digest,
                                 const uint8_t* signature) {
    if (!ctx || !digest || !signature) return RC_INVALID_ARG;
    // Must come before the verification, which takes a null point as a request for the context's
    // own key and reports an undecodable one as RC_INVALID_ARG.
    if (!Decodes(ctx, publicPoint)) return RC_BAD_DATA;
    return EcCtxVerifyWithPublicKey(ctx, publicPoint, digest, signature);
}

ResultCode SoftEcCtxVerifyMessage(EcKeyCtx* ctx, const uint8_t* publicPoint, HashAlgId hashId,
                                  const uint8_t* message, uint32_t length, const uint8_t* signature) {
    if (!ctx || !message || length == 0 || !signature) return RC_INVALID_ARG;
    if (!Decodes(ctx, publicPoint)) return RC_BAD_DATA;
    uint8_t digest[kEcMaxByteLength];
    // Z, where it applies, is taken over the given point, not the context's key. The digest comes
    // out byteLength bytes long, the width the verification reads.
    RETURN_IF_FAILED(EcCtxDigestForSign(ctx, publicPoint, 1, hashId, message, length, digest));
    return EcCtxVerifyWithPublicKey(ctx, publicPoint, digest, signature);
}
