#pragma once
// Byte and memory helpers of the platform library: bounded copies, fills that
// the compiler cannot drop, heap blocks handed between functions, and the
// output helpers of the size protocol.
//
// The size protocol: an output comes with a pointer to its length (bytes
// unless said otherwise). A null length pointer is RC_INVALID_ARG; a null
// output is a size query (the length receives the needed size, result 0); a
// short output gets nothing written, the length receives the needed size and
// the result is RC_BUFFER_TOO_SMALL; otherwise the data is written and the
// length receives the size written. A text's needed size counts its NUL.

#include <cstddef>
#include <cstdint>

#include "platform/result_codes.h"

// Copies the n bytes of a narrow text and a NUL; needed size n + 1.
ResultCode CopyTextOut(const char* text, uint32_t n, char* out, uint32_t* len);
// Copies count elements of width bytes; the length counts elements. A count
// whose byte size overflows 32 bits is RC_INVALID_ARG.
ResultCode CopyElementsOut(const void* src, uint32_t count, void* out, uint32_t* len, uint32_t width);
ResultCode CopyBytesOut(const void* src, uint32_t n, void* out, uint32_t* len);

// Checked in this order: src_len 0 gives 0 and copies nothing; a null dst is
// RC_INVALID_ARG; a null src wipes dst and is RC_BAD_DATA; dst_len < src_len
// wipes dst and is RC_DOES_NOT_FIT; otherwise the bytes are moved (ranges may
// overlap) and the result is 0.
ResultCode CopyBytesChecked(void* dst, size_t dst_len, const void* src, size_t src_len);
// 1 when CopyBytesChecked succeeded, else 0 (with its wipes).
int SafeCopyBytes(void* dst, size_t dst_len, const void* src, size_t src_len);
// The same with both lengths in wide characters.
int SafeCopyWideChars(wchar_t* dst, size_t dst_len, const wchar_t* src, size_t src_len);
// 1 when src_len is 0 or the copy fits (the bytes are moved); else 0 with
// nothing written and nothing wiped.
int TryCopyBytes(void* dst, size_t dst_len, const void* src, size_t src_len);
int TryCopyWideChars(wchar_t* dst, size_t dst_len, const wchar_t* src, size_t src_len);

// Sets n bytes to value in a way the compiler keeps even before a free.
void FillBytes(void* buf, uint8_t value, size_t n);
void WipeBytes(void* buf, size_t n);
// 0 when all n bytes equal value (also for n = 0), -1 otherwise or for null.
int IsFilledWith(const void* buf, uint8_t value, size_t n);
// Copies a narrow text with its NUL, writing 'A' for every slash and
// backslash; out is sized by the caller.
void CopyTextWithoutSlashes(const char* text, char* out);

// *out receives a new heap block of n bytes copied from src, or zeroed when
// src is null. RC_INVALID_ARG for a null out, RC_NO_MEMORY (and *out null)
// when the heap refuses.
ResultCode AllocateBytes(void** out, const void* src, size_t n);
// Frees *p when both are non-null and sets *p to null.
void FreeBytes(void** p);
// Makes *buf a zeroed block of at least n bytes: an existing block of enough
// capacity is kept as it is; a smaller one is replaced by n zeroed bytes (old
// contents not kept; on RC_NO_MEMORY the old block stays).
ResultCode GrowZeroedBuffer(void** buf, uint32_t* capacity, uint32_t n);

// Typed conveniences over AllocateBytes and FreeBytes.
template <typename T>
ResultCode AllocateArray(T** out, size_t count) {
    if (!out) return RC_INVALID_ARG;
    if (count > SIZE_MAX / sizeof(T)) {
        *out = nullptr;
        return RC_NO_MEMORY;
    }
    return AllocateBytes(reinterpret_cast<void**>(out), nullptr, count * sizeof(T));
}
template <typename T>
void FreeArray(T** p) {
    FreeBytes(reinterpret_cast<void**>(p));
}
