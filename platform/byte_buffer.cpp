#include "platform/byte_buffer.h"

#include <cstring>

#include "platform/bytes.h"

namespace {

constexpr uint32_t kMaxGrowStep = 4096;

// The two bytes after the used ones keep the contents terminated.
void Terminate(ByteBuffer* buf, uint32_t zeroed) {
    std::memset(buf->data + buf->used, 0, zeroed);
}

void DropPiece(ByteBuffer* buf) {
    if (buf->itemCount > 0) --buf->itemCount;
}

}  // namespace

ResultCode CreateByteBuffer(ByteBuffer** out) {
    if (!out) return RC_INVALID_ARG;
    ByteBuffer* buf = nullptr;
    RETURN_IF_FAILED(AllocateArray(&buf, 1));
    *out = buf;
    return RC_SUCCESS;
}

ResultCode EnsureByteBuffer(ByteBuffer** out) {
    if (!out) return RC_INVALID_ARG;
    if (*out) return RC_SUCCESS;
    return CreateByteBuffer(out);
}

ResultCode AppendByteBuffer(ByteBuffer* buf, const void* src, uint32_t n) {
    if (!buf || (!src && n > 0)) return RC_INVALID_ARG;
    if (n > UINT32_MAX - 2 || buf->used > UINT32_MAX - 2 - n) return RC_NO_MEMORY;
    if (!buf->data || buf->capacity - buf->used < n + 2) {
        if (static_cast<uint64_t>(n) * 10 >= kMaxGrowStep) {
            buf->growStep = kMaxGrowStep;
        } else if (10 * n > buf->growStep) {
            buf->growStep = 10 * n;
        }
        const uint32_t extra = buf->growStep > n ? buf->growStep : n;
        if (buf->capacity > UINT32_MAX - 2 - extra) return RC_NO_MEMORY;
        const uint32_t capacity = buf->capacity + extra;
        uint8_t* block = nullptr;
        if (AllocateArray(&block, static_cast<size_t>(capacity) + 2) != RC_SUCCESS) return RC_NO_MEMORY;
        if (buf->data) {
            std::memcpy(block, buf->data, buf->used);
            FreeArray(&buf->data);
        }
        buf->data = block;
        buf->capacity = capacity;
    }
    if (n > 0) std::memcpy(buf->data + buf->used, src, n);
    buf->used += n;
    Terminate(buf, 2);
    ++buf->itemCount;
    return RC_SUCCESS;
}

ResultCode EraseByteBuffer(ByteBuffer* buf, uint32_t pos, uint32_t n) {
    if (!buf || pos >= buf->used || n > buf->used - pos) return RC_INVALID_ARG;
    std::memmove(buf->data + pos, buf->data + pos + n, buf->used - pos - n);
    buf->used -= n;
    Terminate(buf, n + 2);
    DropPiece(buf);
    return RC_SUCCESS;
}

ResultCode PopByteBufferFront(ByteBuffer* buf, void* dst, uint32_t n) {
    if (!buf) return RC_NULL_OBJECT;
    if (buf->itemCount == 0) return RC_NOT_FOUND;
    if (n > buf->used || (!dst && n > 0)) return RC_INVALID_ARG;
    if (n > 0) std::memcpy(dst, buf->data, n);
    std::memmove(buf->data, buf->data + n, buf->used - n);
    buf->used -= n;
    Terminate(buf, n > 2 ? n : 2);
    DropPiece(buf);
    return RC_SUCCESS;
}

ResultCode RemoveByteBufferAt(ByteBuffer* buf, const uint8_t* at, uint32_t n) {
    if (!buf) return RC_NULL_OBJECT;
    if (buf->itemCount == 0) return RC_NOT_FOUND;
    if (!buf->data || at < buf->data || at >= buf->data + buf->used) return RC_INVALID_ARG;
    const uint32_t pos = static_cast<uint32_t>(at - buf->data);
    if (n > buf->used - pos) return RC_INVALID_ARG;
    std::memmove(buf->data + pos, buf->data + pos + n, buf->used - pos - n);
    buf->used -= n;
    Terminate(buf, n > 2 ? n : 2);
    DropPiece(buf);
    return RC_SUCCESS;
}

ResultCode ClearByteBuffer(ByteBuffer* buf) {
    if (!buf) return RC_INVALID_ARG;
    if (buf->data) FillBytes(buf->data, 0, buf->used);
    buf->used = 0;
    buf->itemCount = 0;
    return RC_SUCCESS;
}

uint8_t* GetByteBufferData(const ByteBuffer* buf) {
    return buf ? buf->data : nullptr;
}
uint32_t GetByteBufferLength(const ByteBuffer* buf) {
    return buf ? buf->used : 0;
}
int32_t GetByteBufferCount(const ByteBuffer* buf) {
    return buf ? buf->itemCount : 0;
}

ByteBuffer* DestroyByteBuffer(ByteBuffer* buf) {
    if (!buf) return nullptr;
    FreeArray(&buf->data);
    FillBytes(buf, 0, sizeof *buf);
    FreeArray(&buf);
    return nullptr;
}

ByteBuffer* FreeByteBuffer(ByteBuffer** p) {
    if (!p) return nullptr;
    DestroyByteBuffer(*p);
    *p = nullptr;
    return nullptr;
}
