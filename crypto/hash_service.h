#pragma once
// The hash service: one heap context type over every digest of the library,
// chosen by a hash id, with update, final, the export and import of a running
// context's intermediate state, a one-shot digest, the DigestInfo prefixes of
// PKCS#1 v1.5 signatures, and HMAC (RFC 2104) in one call or streamed.
//
// A null pointer argument gives RC_INVALID_ARG before anything is done, and
// so does an unknown id.

#include <cstdint>

#include "platform/result_codes.h"

using HashAlgId = uint32_t;

constexpr HashAlgId HASH_ALG_MD5 = 0x80000001u;
constexpr HashAlgId HASH_ALG_SHA1 = 0x80000002u;
constexpr HashAlgId HASH_ALG_SHA256 = 0x80000003u;
constexpr HashAlgId HASH_ALG_SHA384 = 0x80000004u;
constexpr HashAlgId HASH_ALG_SHA512 = 0x80000005u;
constexpr HashAlgId HASH_ALG_SM3 = 0x80000006u;
// MD5 digest followed by SHA-1 digest (36 bytes). Sizes and id only: a
// context of this id cannot update, finish, export or import.
constexpr HashAlgId HASH_ALG_MD5_SHA1 = 0x80000007u;
constexpr HashAlgId HASH_ALG_RIPEMD160 = 0x80000008u;
constexpr HashAlgId HASH_ALG_SHA3_224 = 0x80000009u;
constexpr HashAlgId HASH_ALG_SHA3_256 = 0x8000000Au;
constexpr HashAlgId HASH_ALG_SHA3_384 = 0x8000000Bu;
constexpr HashAlgId HASH_ALG_SHA3_512 = 0x8000000Cu;
constexpr HashAlgId HASH_ALG_KECCAK_224 = 0x8000000Du;
constexpr HashAlgId HASH_ALG_KECCAK_256 = 0x8000000Eu;
constexpr HashAlgId HASH_ALG_KECCAK_384 = 0x8000000Fu;
constexpr HashAlgId HASH_ALG_KECCAK_512 = 0x80000010u;
// A holder of a caller-supplied value of up to 508 bytes: import stores it,
// export returns it, the sizes report its length; update and final refuse.
constexpr HashAlgId HASH_ALG_RAW = 0x800000FFu;

constexpr uint32_t kHashRawValueMax = 508;
constexpr uint32_t kHashMaxDigestSize = 64;
constexpr uint32_t kDigestInfoPrefixMax = 19;

struct HashCtx;
struct HmacCtx;

// A new context. With initialState null the algorithm starts from its
// standard initial value; otherwise the state (the id's state size) is
// imported with a count of 0. RC_NO_MEMORY when the heap refuses.
ResultCode SoftHashCreate(HashCtx** out, const uint8_t* initialState, uint32_t hashId);
// Length 0 returns 0 for every id; the MD5-and-SHA-1 and raw ids refuse data.
ResultCode SoftHashUpdate(HashCtx* ctx, const uint8_t* data, uint32_t length);
// Writes the id's digest size into digest. One digest per context.
ResultCode SoftHashFinal(HashCtx* ctx, uint8_t* digest);
// Writes the intermediate state (the id's state size) and, when count is
// given, the message bytes it covers mod 2^32; the context goes on from that
// state. Exact only at a block boundary: bytes of an unfinished block are
// dropped. For the raw id count is required and in/out (in: the size of
// state, out: the value's length); a short buffer gives RC_BUFFER_TOO_SMALL.
ResultCode SoftHashExportState(HashCtx* ctx, uint8_t* state, uint32_t* count);
// Replaces the chaining value, empties the partial block and sets the length
// already hashed to count bytes. For the raw id count is the value's length;
// over 508 gives RC_DOES_NOT_FIT with the context unchanged.
ResultCode SoftHashImportState(HashCtx* ctx, const uint8_t* state, uint32_t count);
// Wipes and frees the context.
ResultCode SoftHashFree(HashCtx* ctx);
// Each output optional.
ResultCode SoftHashGetSizes(HashCtx* ctx, uint32_t* blockSize, uint32_t* stateSize, uint32_t* digestSize);
ResultCode SoftHashGetAlgId(HashCtx* ctx, uint32_t* hashId);
ResultCode SoftHashGetSizesById(uint32_t hashId, uint32_t* blockSize, uint32_t* stateSize,
                                uint32_t* digestSize);

// Digest of one buffer, nothing allocated. The low byte of the result is the
// digest length, 0 on failure (null data or digest, length 0, the
// MD5-and-SHA-1 or raw id, an unknown id): an empty message has no one-shot
// digest. Callers read only the low byte.
uint32_t SoftHashData(uint32_t hashId, const uint8_t* data, uint32_t length, uint8_t* digest);

// The context layer's own names for the calls above.
inline ResultCode HashCtxCreate(HashCtx** out, const uint8_t* initialState, uint32_t hashId) {
    return SoftHashCreate(out, initialState, hashId);
}
inline ResultCode HashCtxUpdate(HashCtx* ctx, const uint8_t* data, uint32_t length) {
    return SoftHashUpdate(ctx, data, length);
}
inline ResultCode HashCtxFinal(HashCtx* ctx, uint8_t* digest) {
    return SoftHashFinal(ctx, digest);
}
inline ResultCode HashCtxExportState(HashCtx* ctx, uint8_t* state, uint32_t* count) {
    return SoftHashExportState(ctx, state, count);
}
inline ResultCode HashCtxImportState(HashCtx* ctx, const uint8_t* state, uint32_t count) {
    return SoftHashImportState(ctx, state, count);
}
inline ResultCode HashCtxFree(HashCtx* ctx) {
    return SoftHashFree(ctx);
}
inline ResultCode HashCtxGetSizes(HashCtx* ctx, uint32_t* blockSize, uint32_t* stateSize,
                                  uint32_t* digestSize) {
    return SoftHashGetSizes(ctx, blockSize, stateSize, digestSize);
}
inline ResultCode HashCtxGetAlgId(HashCtx* ctx, uint32_t* hashId) {
    return SoftHashGetAlgId(ctx, hashId);
}
inline uint32_t HashDataOneShot(uint32_t hashId, const uint8_t* data, uint32_t length, uint8_t* digest) {
    return SoftHashData(hashId, data, length, digest);
}
// The length of the id's DER DigestInfo prefix (up to and including the
// OCTET STRING's length byte), 0 for ids without one; when out is given the
// prefix is copied to it (room for 19 bytes).
uint8_t GetDigestInfoPrefix(uint32_t hashId, uint8_t* out);

// One-shot HMAC. data must be non-empty. With mac null *macLength receives
// the digest size (result 0); a *macLength below it receives the digest size
// and gives RC_INVALID_ARG.
ResultCode SoftHmac(uint32_t hashId, const uint8_t* key, uint32_t keyLength, const uint8_t* data,
                    uint32_t dataLength, uint8_t* mac, uint32_t* macLength);
// A streaming HMAC context; *out is set only on success.
ResultCode SoftHmacInit(uint32_t hashId, const uint8_t* initialState, const uint8_t* key, uint32_t keyLength,
                        HmacCtx** out);
ResultCode SoftHmacUpdate(HmacCtx* ctx, const uint8_t* data, uint32_t length);
// Size protocol: with mac null *macLength receives the digest size; a short
// *macLength gives RC_BUFFER_TOO_SMALL. One MAC per context.
ResultCode SoftHmacFinal(HmacCtx* ctx, uint8_t* mac, uint32_t* macLength);
// With mac given, feeds data first; a size query (mac null) feeds nothing.
ResultCode SoftHmacUpdateFinal(HmacCtx* ctx, const uint8_t* data, uint32_t length, uint8_t* mac,
                               uint32_t* macLength);
// Frees both inner contexts and the record; null is accepted. Always 0.
ResultCode SoftHmacFree(HmacCtx* ctx);

// 1 when the n bytes of a and b are equal. The time taken depends on n only,
// so comparing a MAC or digest leaks nothing about where it differs.
int EqualConstantTime(const uint8_t* a, const uint8_t* b, uint32_t n);
