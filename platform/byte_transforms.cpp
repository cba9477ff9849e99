#include "platform/byte_transforms.h"

#include <algorithm>

void ReverseBytes(void* buf, uint32_t n) {
    if (!buf || n == 0) return;
    auto* bytes = static_cast<uint8_t*>(buf);
    std::reverse(bytes, bytes + n);
}

uint8_t* ReverseEachBlock(uint8_t* data, uint16_t block, uint32_t total) {
    if (!data || block == 0 || total == 0 || total % block) return nullptr;
    if (block == 1) return data;
    for (uint32_t at = 0; at < total; at += block)
        std::reverse(data + at, data + at + block);
    return data + total;
}

uint32_t CopyBytesReversed(const uint8_t* src, uint8_t* dst, uint32_t n) {
    if (!src || !dst || n == 0) return 0;
    std::reverse_copy(src, src + n, dst);
    return n;
}

void XorBytes(const uint8_t* src, uint8_t* dst, uint32_t n) {
    if (!src || !dst) return;
    for (uint32_t i = 0; i < n; ++i)
        dst[i] ^= src[i];
}

void InvertBytes(uint8_t* buf, uint32_t n) {
    if (!buf) return;
    for (uint32_t i = 0; i < n; ++i)
        buf[i] = static_cast<uint8_t>(~buf[i]);
}
