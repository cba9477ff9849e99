// HMAC (RFC 2104) over the hash service. For SHA-3 and Keccak the block is
// the rate, as in NIST's HMAC-SHA3.
#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

#include "crypto/hash_service.h"
#include "platform/bytes.h"

// Computes a keyed MAC as hash(key ^ outer pad || hash(key ^ inner pad || message)), either in one
// call or piecewise. Both routes first reduce the key to a prepared form and expand it to one
// padded block per side. The one-shot route hashes each side in turn, while the streaming route
// keeps two hash contexts already fed with their pad blocks, so the key is not needed after
// initialisation. Streaming calls go init, any number of updates, final, then free; final finishes
// both hashes but leaves the context for the caller to free.
struct HmacCtx {
    HashCtx* inner;
    HashCtx* outer;
};

namespace {

// Must be at least the largest block size the hash service reports, because HmacXorPad fills
// blockSize bytes without checking this limit.
constexpr uint32_t kKeyBufferSize = 256;
constexpr uint8_t kInnerPad = 0x36;
constexpr uint8_t kOuterPad = 0x5C;

// A buffer for key material that is wiped when it goes out of scope.
struct KeyBuffer {
    uint8_t bytes[kKeyBufferSize] = {};
    uint32_t length = 0;
    KeyBuffer() = default;
    KeyBuffer(const KeyBuffer&) = delete;
    KeyBuffer& operator=(const KeyBuffer&) = delete;
    ~KeyBuffer() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

// A key longer than the block is replaced by its digest.
ResultCode HmacPrepareKey(uint32_t hashId, const uint8_t* key, uint32_t keyLength, uint32_t blockSize,
                          KeyBuffer& out) {
    out.length = 0;
    // An absent key leaves length 0, so HmacXorPad turns it into a block made only of the pad
    // byte.
    if (!key || keyLength == 0) return RC_SUCCESS;
    if (keyLength > blockSize) {
        // The low byte of the result is the digest length, and 0 there means the hash failed. At
        // most 255 bytes can be reported, which fits the 256-byte buffer.
        out.length = SoftHashData(hashId, key, keyLength, out.bytes) & 0xFF;
        return out.length ? RC_SUCCESS : RC_INVALID_ARG;
    }
    std::memcpy(out.bytes, key, keyLength);
    out.length = keyLength;
    return RC_SUCCESS;
}

// The key XOR the pad byte, filled up to the block with the pad byte.
void HmacXorPad(const KeyBuffer& key, uint32_t blockSize, uint8_t pad, KeyBuffer& out) {
    // Capping n at the block keeps blockSize - n below from wrapping. With a 3-byte key and a
    // 64-byte block, 3 bytes are XORed (0x0B ^ 0x36 = 0x3D) and 61 are plain pad.
    const uint32_t n = key.length < blockSize ? key.length : blockSize;
    for (uint32_t i = 0; i < n; ++i)
        out.bytes[i] = key.bytes[i] ^ pad;
    std::memset(out.bytes + n, pad, blockSize - n);
    out.length = blockSize;
}

ResultCode HashTwoPieces(uint32_t hashId, const uint8_t* a, uint32_t aLength, const uint8_t* b,
                         uint32_t bLength, uint8_t* digest) {
    HashCtx* ctx = nullptr;
    RETURN_IF_FAILED(SoftHashCreate(&ctx, nullptr, hashId));
    // From here errors are carried in rc instead of returned at once, so the context is freed on
    // failure too.
    ResultCode rc = SoftHashUpdate(ctx, a, aLength);
    if (rc == RC_SUCCESS) rc = SoftHashUpdate(ctx, b, bLength);
    if (rc == RC_SUCCESS) rc = SoftHashFinal(ctx, digest);
    SoftHashFree(ctx);
    return rc;
}

ResultCode DigestSize(uint32_t hashId, uint32_t* blockSize, uint32_t* digestSize) {
    return SoftHashGetSizesById(hashId, blockSize, nullptr, digestSize);
}

}  // namespace

ResultCode SoftHmac(uint32_t hashId, const uint8_t* key, uint32_t keyLength, const uint8_t* data,
                    uint32_t dataLength, uint8_t* mac, uint32_t* macLength) {
    // Empty data is refused here; the streaming calls can produce the MAC of an empty message by
    // going straight from init to final.
    if (!data || dataLength == 0 || !macLength) return RC_INVALID_ARG;
    uint32_t blockSize = 0, digestSize = 0;
    RETURN_IF_FAILED(DigestSize(hashId, &blockSize, &digestSize));
    if (!mac || *macLength < digestSize) {
        *macLength = digestSize;
        return mac ? RC_INVALID_ARG : RC_SUCCESS;
    }
    KeyBuffer prepared, pad, inner, outer;
    RETURN_IF_FAILED(HmacPrepareKey(hashId, key, keyLength, blockSize, prepared));
    HmacXorPad(prepared, blockSize, kInnerPad, pad);
    RETURN_IF_FAILED(HashTwoPieces(hashId, pad.bytes, pad.length, data, dataLength, inner.bytes));
    // Reusing pad is fine because the whole block is rewritten from the prepared key, not from the
    // inner pad block.
    HmacXorPad(prepared, blockSize, kOuterPad, pad);
    // With SHA-256 this hashes 64 + 32 = 96 bytes: the outer block, then the inner digest.
    RETURN_IF_FAILED(HashTwoPieces(hashId, pad.bytes, pad.length, inner.bytes, digestSize, outer.bytes));
    return CopyBytesOut(outer.bytes, digestSize, mac, macLength);
}

ResultCode SoftHmacInit(uint32_t hashId, const uint8_t* initialState, const uint8_t* key, uint32_t keyLength,
                        HmacCtx** out) {
    if (!out) return RC_INVALID_ARG;
    // Zeroed memory matters: if a later step fails, SoftHmacFree skips whichever hash context is
    // still null.
    auto* ctx = static_cast<HmacCtx*>(std::calloc(1, sizeof(HmacCtx)));
    if (!ctx) return RC_NO_MEMORY;
    ResultCode rc = SoftHashCreate(&ctx->inner, initialState, hashId);
    if (rc == RC_SUCCESS) rc = SoftHashCreate(&ctx->outer, initialState, hashId);
    uint32_t blockSize = 0;
    if (rc == RC_SUCCESS) rc = DigestSize(hashId, &blockSize, nullptr);
    KeyBuffer prepared, pad;
    if (rc == RC_SUCCESS) rc = HmacPrepareKey(hashId, key, keyLength, blockSize, prepared);
    if (rc == RC_SUCCESS) {
        HmacXorPad(prepared, blockSize, kInnerPad, pad);
        rc = SoftHashUpdate(ctx->inner, pad.bytes, pad.length);
    }
    if (rc == RC_SUCCESS) {
        HmacXorPad(prepared, blockSize, kOuterPad, pad);
        rc = SoftHashUpdate(ctx->outer, pad.bytes, pad.length);
    }
    if (rc != RC_SUCCESS) {
        SoftHmacFree(ctx);
        return rc;
    }
    *out = ctx;
    return RC_SUCCESS;
}

ResultCode SoftHmacUpdate(HmacCtx* ctx, const uint8_t* data, uint32_t length) {
    if (!ctx || !data) return RC_INVALID_ARG;
    return SoftHashUpdate(ctx->inner, data, length);
}

ResultCode SoftHmacFinal(HmacCtx* ctx, uint8_t* mac, uint32_t* macLength) {
    if (!ctx || !macLength) return RC_INVALID_ARG;
    uint32_t digestSize = 0;
    // The size is settled before either hash is finished, so a size query leaves the context
    // usable.
    RETURN_IF_FAILED(SoftHashGetSizes(ctx->inner, nullptr, nullptr, &digestSize));
    if (!mac || *macLength < digestSize) {
        *macLength = digestSize;
        return mac ? RC_BUFFER_TOO_SMALL : RC_SUCCESS;
    }
    KeyBuffer inner, outer;
    RETURN_IF_FAILED(SoftHashFinal(ctx->inner, inner.bytes));
    RETURN_IF_FAILED(SoftHashUpdate(ctx->outer, inner.bytes, digestSize));
    RETURN_IF_FAILED(SoftHashFinal(ctx->outer, outer.bytes));
    return CopyBytesOut(outer.bytes, digestSize, mac, macLength);
}

ResultCode SoftHmacUpdateFinal(HmacCtx* ctx, const uint8_t* data, uint32_t length, uint8_t* mac,
                               uint32_t* macLength) {
    // A size query (null mac) must not absorb the data, since the caller passes the same data
    // again with the real buffer.
    if (mac) RETURN_IF_FAILED(SoftHmacUpdate(ctx, data, length));
    return SoftHmacFinal(ctx, mac, macLength);
}

ResultCode SoftHmacFree(HmacCtx* ctx) {
    if (!ctx) return RC_SUCCESS;
    if (ctx->inner) SoftHashFree(ctx->inner);
    if (ctx->outer) SoftHashFree(ctx->outer);
    // This clears only the two pointers; the hash states are separate objects released above.
    OPENSSL_cleanse(ctx, sizeof *ctx);
    std::free(ctx);
    return RC_SUCCESS;
}
