#include "platform/bytes.h"

#include <windows.h>

#include <cstring>

namespace {

// A fill through a volatile pointer, read back and repeated until the first
// byte holds the value, so that a wipe before a free is never optimised away.
void VolatileFill(void* buf, uint8_t value, size_t n) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(buf);
    do {
        for (size_t i = 0; i < n; ++i)
            p[i] = value;
    } while (p[0] != value);
}

template <typename T>
int SafeCopyUnits(T* dst, size_t dst_len, const T* src, size_t src_len) {
    if (dst_len > SIZE_MAX / sizeof(T) || src_len > SIZE_MAX / sizeof(T)) return 0;
    return CopyBytesChecked(dst, dst_len * sizeof(T), src, src_len * sizeof(T)) == RC_SUCCESS ? 1 : 0;
}

template <typename T>
int TryCopyUnits(T* dst, size_t dst_len, const T* src, size_t src_len) {
    if (src_len == 0) return 1;
    if (!dst || !src || dst_len < src_len || src_len > SIZE_MAX / sizeof(T)) return 0;
    std::memmove(dst, src, src_len * sizeof(T));
    return 1;
}

}  // namespace

ResultCode CopyTextOut(const char* text, uint32_t n, char* out, uint32_t* len) {
    if (!len) return RC_INVALID_ARG;
    if (n == UINT32_MAX) return RC_INVALID_ARG;
    const uint32_t needed = n + 1;
    if (!out) {
        *len = needed;
        return RC_SUCCESS;
    }
    const uint32_t capacity = *len;
    *len = needed;
    if (capacity < needed) return RC_BUFFER_TOO_SMALL;
    if (n > 0) std::memmove(out, text, n);
    out[n] = '\0';
    return RC_SUCCESS;
}

ResultCode CopyElementsOut(const void* src, uint32_t count, void* out, uint32_t* len, uint32_t width) {
    if (!len) return RC_INVALID_ARG;
    // The byte sizes must be representable: count x width and capacity x width.
    if (width != 0 && count > UINT32_MAX / width) return RC_INVALID_ARG;
    if (out) {
        const uint32_t capacity = *len;
        if (capacity < count) {
            *len = count;
            return RC_BUFFER_TOO_SMALL;
        }
        const uint64_t capacityBytes = static_cast<uint64_t>(capacity) * width;
        const size_t dstBytes = capacityBytes > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(capacityBytes);
        SafeCopyBytes(out, dstBytes, src, static_cast<size_t>(count) * width);
    }
    *len = count;
    return RC_SUCCESS;
}

ResultCode CopyBytesOut(const void* src, uint32_t n, void* out, uint32_t* len) {
    return CopyElementsOut(src, n, out, len, 1);
}

ResultCode CopyBytesChecked(void* dst, size_t dst_len, const void* src, size_t src_len) {
    if (src_len == 0) return RC_SUCCESS;
    if (!dst) return RC_INVALID_ARG;
    if (!src) {
        FillBytes(dst, 0, dst_len);
        return RC_BAD_DATA;
    }
    if (dst_len < src_len) {
        FillBytes(dst, 0, dst_len);
        return RC_DOES_NOT_FIT;
    }
    std::memmove(dst, src, src_len);
    return RC_SUCCESS;
}

int SafeCopyBytes(void* dst, size_t dst_len, const void* src, size_t src_len) {
    return CopyBytesChecked(dst, dst_len, src, src_len) == RC_SUCCESS ? 1 : 0;
}

int SafeCopyWideChars(wchar_t* dst, size_t dst_len, const wchar_t* src, size_t src_len) {
    return SafeCopyUnits(dst, dst_len, src, src_len);
}

int TryCopyBytes(void* dst, size_t dst_len, const void* src, size_t src_len) {
    return TryCopyUnits(static_cast<uint8_t*>(dst), dst_len, static_cast<const uint8_t*>(src), src_len);
}

int TryCopyWideChars(wchar_t* dst, size_t dst_len, const wchar_t* src, size_t src_len) {
    return TryCopyUnits(dst, dst_len, src, src_len);
}

void FillBytes(void* buf, uint8_t value, size_t n) {
    if (!buf || n == 0) return;
    VolatileFill(buf, value, n);
}

void WipeBytes(void* buf, size_t n) {
    FillBytes(buf, 0, n);
}

int IsFilledWith(const void* buf, uint8_t value, size_t n) {
    if (!buf) return -1;
    const uint8_t* p = static_cast<const uint8_t*>(buf);
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != value) return -1;
    }
    return 0;
}

void CopyTextWithoutSlashes(const char* text, char* out) {
    if (!text || !out) return;
    size_t i = 0;
    for (; text[i] != '\0'; ++i)
        out[i] = (text[i] == '\\' || text[i] == '/') ? 'A' : text[i];
    out[i] = '\0';
}

ResultCode AllocateBytes(void** out, const void* src, size_t n) {
    if (!out) return RC_INVALID_ARG;
    *out = HeapAlloc(GetProcessHeap(), src ? 0 : HEAP_ZERO_MEMORY, n);
    if (!*out) return RC_NO_MEMORY;
    if (src && n > 0) std::memcpy(*out, src, n);
    return RC_SUCCESS;
}

void FreeBytes(void** p) {
    if (!p || !*p) return;
    HeapFree(GetProcessHeap(), 0, *p);
    *p = nullptr;
}

ResultCode GrowZeroedBuffer(void** buf, uint32_t* capacity, uint32_t n) {
    if (!buf || !capacity || n == 0) return RC_INVALID_ARG;
    if (!*buf) {
        RETURN_IF_FAILED(AllocateBytes(buf, nullptr, n));
        *capacity = n;
        return RC_SUCCESS;
    }
    if (*capacity >= n) return RC_SUCCESS;
    void* grown = HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, *buf, n);
    if (!grown) return RC_NO_MEMORY;
    // Old contents are not kept: the buffer is scratch space.
    std::memset(grown, 0, n);
    *buf = grown;
    *capacity = n;
    return RC_SUCCESS;
}
