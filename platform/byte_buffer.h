#pragma once
// A growable byte string kept terminated: the two bytes after the used bytes
// are always zero, so the contents read as a narrow or a wide text.

#include <cstddef>
#include <cstdint>

#include "platform/result_codes.h"

struct ByteBuffer {
    uint8_t* data;      // null until the first append; capacity + 2 bytes
    uint32_t capacity;  // usable bytes
    uint32_t used;      // bytes in use
    uint32_t growStep;  // extra room of the next growth, at most 4,096
    int32_t itemCount;  // pieces appended and not removed
};

ResultCode CreateByteBuffer(ByteBuffer** out);
// 0 when *out already holds a buffer, else CreateByteBuffer.
ResultCode EnsureByteBuffer(ByteBuffer** out);
// Appends n bytes as one piece (n = 0 counts too). RC_NO_MEMORY leaves the
// buffer unchanged; a size that would overflow 32 bits is refused the same way.
ResultCode AppendByteBuffer(ByteBuffer* buf, const void* src, uint32_t n);
// Removes n bytes at pos; RC_INVALID_ARG when the range is not inside the data.
ResultCode EraseByteBuffer(ByteBuffer* buf, uint32_t pos, uint32_t n);
// Copies the first n bytes to dst and removes them. RC_NULL_OBJECT for a null
// buffer, RC_NOT_FOUND with no pieces, RC_INVALID_ARG (buffer unchanged) when
// n exceeds the used bytes.
ResultCode PopByteBufferFront(ByteBuffer* buf, void* dst, uint32_t n);
// Removes n bytes starting at the byte at points to. RC_NULL_OBJECT,
// RC_NOT_FOUND as above; RC_INVALID_ARG when at is outside the used bytes or
// n runs past their end.
ResultCode RemoveByteBufferAt(ByteBuffer* buf, const uint8_t* at, uint32_t n);
// Zeroes the used bytes; keeps the block.
ResultCode ClearByteBuffer(ByteBuffer* buf);
uint8_t* GetByteBufferData(const ByteBuffer* buf);
uint32_t GetByteBufferLength(const ByteBuffer* buf);
int32_t GetByteBufferCount(const ByteBuffer* buf);
// Frees the block and the record; returns null.
ByteBuffer* DestroyByteBuffer(ByteBuffer* buf);
ByteBuffer* FreeByteBuffer(ByteBuffer** p);
