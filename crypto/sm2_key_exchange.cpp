/*
 * SM2 key agreement between an initiator and a responder. The initiator calls Init, sends its
 * ephemeral public point, and later calls Finish with the responder's points; the responder does
 * its whole part in Respond. Each side folds its static and ephemeral private keys into one scalar
 * t, multiplies a combination of the peer's two public points by it, and feeds the result with
 * both identity hashes to the KDF. Between Init and Finish the initiator's t and identity hash
 * live in a record, which must be released with SoftSm2KeyExchangeFree.
 */
#include <cstring>

#include <openssl/err.h>

#include "crypto/libcrypto_adapter.h"
#include "crypto/sm2_api.h"
#include "crypto/wiped_buffer.h"
#include "platform/bytes.h"

namespace {

// The published order n of the SM2 curve.
constexpr char kSm2Order[] = "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123";

// Checked before the sm2 fields of a blob are read; a null blob simply fails the test.
bool IsSm2Blob(const KeyBlob* blob) {
    return blob && blob->keyType == KEY_TYPE_SM2;
}

void BlobPoint(const KeyBlob* blob, uint8_t* xy) {
    JoinPointXY(blob->sm2.x, blob->sm2.y, kSm2Size, xy);
}

ResultCode BlobZ(const char* id, const KeyBlob* blob, uint8_t* z) {
    uint8_t xy[kSm2PointSize];
    BlobPoint(blob, xy);
    return Sm2ComputeZFromXY(id, xy, z);
}

// An ephemeral blob of type 0 is empty: it receives a new SM2 key pair.
ResultCode FillEmptyEphemeral(KeyBlob* blob) {
    // Other types count as already filled and stay unchanged, which lets a caller supply a pair
    // made beforehand.
    if (blob->keyType != KEY_TYPE_NONE) return RC_SUCCESS;
    WipeBytes(blob, sizeof *blob);
    blob->keyType = KEY_TYPE_SM2;
    blob->keySize = kSm2Size;
    return SoftSm2GenerateKeyPair(blob->sm2.d, blob->sm2.x, blob->sm2.y);
}

// K = KDF(x || y || ZA || ZB, keyLength).
ResultCode DeriveKey(const uint8_t* shared, const uint8_t* zA, const uint8_t* zB, uint32_t keyLength,
                     uint8_t* key) {
    // 64 bytes of point and two 32-byte hashes make 128. ZA is the initiator's hash on both sides;
    // if each side put its own hash first, the two keys would differ. The buffer holds the shared
    // secret, hence the wiped type.
    WipedArray<kSm2PointSize + 2 * kSm3DigestSize> input;
    std::memcpy(input.data, shared, kSm2PointSize);
    std::memcpy(input.data + kSm2PointSize, zA, kSm3DigestSize);
    std::memcpy(input.data + kSm2PointSize + kSm3DigestSize, zB, kSm3DigestSize);
    return Sm2DeriveKeyStream(input.data, input.size(), nullptr, keyLength, key);
}

// The side both steps share: the point from own t and the peer's keys, then K.
ResultCode AgreeKey(const uint8_t* t, const KeyBlob* peer, const KeyBlob* peerEphemeral, const uint8_t* zA,
                    const uint8_t* zB, uint32_t keyLength, uint8_t* key) {
    EcKeyCtx* ctx = EcCtxCreate(EC_CURVE_SM2);
    if (!ctx) return RC_NO_MEMORY;
    // Frees the context on each return below, including the early ones inside RETURN_IF_FAILED.
    ScopeExit free_ctx([&] { EcCtxFree(&ctx); });
    uint8_t p[kSm2PointSize], r[kSm2PointSize];
    BlobPoint(peer, p);
    BlobPoint(peerEphemeral, r);
    WipedArray<kSm2PointSize> shared;
    RETURN_IF_FAILED(Sm2ExchangePoint(ctx, t, p, r, shared.data));
    return DeriveKey(shared.data, zA, zB, keyLength, key);
}

}  // namespace

// Computes 2^127 + (x mod 2^127) as a 32-byte big-endian number: the upper 16 bytes become zero,
// the lower 16 are kept, and their top bit is forced on. A lower half starting with 0x12 then
// starts with 0x92, while 0x9A stays. The result is never zero. Only the first 32 bytes of x are
// used, so a whole X || Y point may be passed.
void Sm2ReducedX(const uint8_t* x, uint8_t* reduced) {
    std::memset(reduced, 0, kSm2Size - 16);
    std::memcpy(reduced + kSm2Size - 16, x + kSm2Size - 16, 16);
    reduced[kSm2Size - 16] |= 0x80;
}

// Computes t = (d + reduced(x) * r) mod order, where d is the static private key and r and x
// belong to the same ephemeral pair.
ResultCode Sm2KeyExchangeTOnOrder(const uint8_t* d, const uint8_t* ephemeralX, const uint8_t* r,
                                  const BIGNUM* order, uint8_t* t) {
    if (!d || !ephemeralX || !r || !order || !t) return RC_INVALID_ARG;
    uint8_t reduced[kSm2Size];
    Sm2ReducedX(ephemeralX, reduced);
    UniqueBnCtx scratch(BN_CTX_new());
    UniqueBignum dv(BN_bin2bn(d, kSm2Size, nullptr)), xv(BN_bin2bn(reduced, kSm2Size, nullptr));
    UniqueBignum rv(BN_bin2bn(r, kSm2Size, nullptr)), tv(BN_new());
    if (!scratch || !dv || !xv || !rv || !tv) return RC_INVALID_ARG;
    // With small numbers, d = 5, reduced x = 3, r = 4 and order 7: the product 12 becomes 5, and 5
    // + 5 becomes 3. The padded write keeps leading zeros, so t always fills 32 bytes on success.
    if (!BN_mod_mul(tv.get(), xv.get(), rv.get(), order, scratch.get()) ||
        !BN_mod_add(tv.get(), dv.get(), tv.get(), order, scratch.get()) ||
        BN_bn2binpad(tv.get(), t, kSm2Size) != static_cast<int>(kSm2Size))
        return RC_BAD_DATA;
    return RC_SUCCESS;
}

ResultCode Sm2KeyExchangeT(const uint8_t* d, const uint8_t* ephemeralX, const uint8_t* r, uint8_t* t) {
    BIGNUM* order = nullptr;
    // BN_hex2bn allocates the number because order is null on entry; the owner below then frees
    // it.
    if (!BN_hex2bn(&order, kSm2Order)) return RC_INVALID_ARG;
    UniqueBignum owned(order);
    return Sm2KeyExchangeTOnOrder(d, ephemeralX, r, order, t);
}

// Computes t * (P + reduced(Rx) * R) from the peer's static point P and ephemeral point R. The sum
// in brackets equals the peer's own t times G, so both sides arrive at tA * tB * G without sending
// either t.
ResultCode Sm2ExchangePoint(EcKeyCtx* ctx, const uint8_t* t, const uint8_t* peerPoint,
                            const uint8_t* peerEphemeralPoint, uint8_t* shared) {
    if (!ctx || !t || !peerPoint || !peerEphemeralPoint || !shared) return RC_INVALID_ARG;
    const uint32_t n = ctx->byteLength;
    // The local buffers are sized for 32-byte coordinates, so a context for a wider curve must not
    // get past here.
    if (n != kSm2Size) return RC_INVALID_ARG;
    uint8_t reduced[kSm2Size];
    Sm2ReducedX(peerEphemeralPoint, reduced);
    uint8_t scaled[kSm2PointSize], sum[kSm2PointSize];
    RETURN_IF_FAILED(EcCtxComputeEcdh(ctx, reduced, peerEphemeralPoint, scaled));
    RETURN_IF_FAILED(EcCtxAddPoints(ctx, peerPoint, scaled, sum));
    // The SM2 curve's cofactor is 1, so [h × t] is t.
    return EcCtxComputeEcdh(ctx, t, sum, shared);
}

// The initiator's first step. On success the caller owns the record and sends the public half of
// ownEphemeral to the peer.
ResultCode SoftSm2KeyExchangeInit(const char* ownId, const KeyBlob* own, KeyBlob* ownEphemeral,
                                  Sm2KeyExchangeRecord** out) {
    Sm2KeyExchangeRecord* record = nullptr;
    RETURN_IF_FAILED(AllocateBytes(reinterpret_cast<void**>(&record), nullptr, sizeof *record));
    // Until Dismiss below, each early return wipes and frees the record, so a half-filled one does
    // not reach the caller.
    ScopeExit free_record([&] { SoftSm2KeyExchangeFree(&record); });
    if (!IsSm2Blob(own) || !ownEphemeral || !out) return RC_INVALID_ARG;
    *out = nullptr;
    RETURN_IF_FAILED(BlobZ(ownId, own, record->z));
    RETURN_IF_FAILED(FillEmptyEphemeral(ownEphemeral));
    // The result is held back so that the ephemeral private key is wiped even when computing t
    // fails.
    const ResultCode rc = Sm2KeyExchangeT(own->sm2.d, ownEphemeral->sm2.x, ownEphemeral->sm2.d, record->t);
    // Only the record can finish the agreement from here on.
    WipeBytes(ownEphemeral->sm2.d, sizeof ownEphemeral->sm2.d);
    RETURN_IF_FAILED(rc);
    // The tags are set only after z and t are in place; Finish refuses a record without them.
    record->head = kSm2ExchangeTagHead;
    record->tail = kSm2ExchangeTagTail;
    free_record.Dismiss();
    *out = record;
    return RC_SUCCESS;
}

// The responder's only step. Here the peer is the initiator, so its hash is ZA and the own hash is
// ZB. The public half of ownEphemeral has to reach the peer, which needs it to derive the same
// key.
ResultCode SoftSm2KeyExchangeRespond(const char* peerId, const KeyBlob* peer, const KeyBlob* peerEphemeral,
                                     const char* ownId, const KeyBlob* own, uint32_t keyLength,
                                     KeyBlob* ownEphemeral, uint8_t* key) {
    if (!IsSm2Blob(peer) || !IsSm2Blob(peerEphemeral) || !IsSm2Blob(own) || !ownEphemeral || !key ||
        keyLength == 0 || keyLength > kSm2MaxKdfLength)
        return RC_INVALID_ARG;
    uint8_t zA[kSm3DigestSize], zB[kSm3DigestSize];
    RETURN_IF_FAILED(BlobZ(peerId, peer, zA));
    RETURN_IF_FAILED(BlobZ(ownId, own, zB));
    RETURN_IF_FAILED(FillEmptyEphemeral(ownEphemeral));
    WipedArray<kSm2Size> t;
    RETURN_IF_FAILED(Sm2KeyExchangeT(own->sm2.d, ownEphemeral->sm2.x, ownEphemeral->sm2.d, t.data));
    return AgreeKey(t.data, peer, peerEphemeral, zA, zB, keyLength, key);
}

// The initiator's second step: the record supplies t and ZA, and the peer is now the responder, so
// its hash is ZB. The record is only read, so the caller still has to free it afterwards.
ResultCode SoftSm2KeyExchangeFinish(const Sm2KeyExchangeRecord* record, const char* peerId,
                                    const KeyBlob* peer, const KeyBlob* peerEphemeral, uint32_t keyLength,
                                    uint8_t* key) {
    if (!record || record->head != kSm2ExchangeTagHead || record->tail != kSm2ExchangeTagTail ||
        !IsSm2Blob(peer) || !peerEphemeral || !key || keyLength == 0 || keyLength > kSm2MaxKdfLength)
        return RC_INVALID_ARG;
    uint8_t zB[kSm3DigestSize];
    RETURN_IF_FAILED(BlobZ(peerId, peer, zB));
    return AgreeKey(record->t, peer, peerEphemeral, record->z, zB, keyLength, key);
}

ResultCode SoftSm2KeyExchangeFree(Sm2KeyExchangeRecord** record) {
    // The record holds t, which together with public data is enough to derive the key, so it is
    // wiped before its memory goes back.
    if (record && *record) WipeBytes(*record, sizeof **record);
    FreeBytes(reinterpret_cast<void**>(record));
    return RC_SUCCESS;
}
