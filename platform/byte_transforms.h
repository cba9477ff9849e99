#pragma once
// Small in-place byte transforms. Null pointers and zero lengths do nothing.

#include <cstdint>

void ReverseBytes(void* buf, uint32_t n);
// Reverses each block of block bytes over total bytes. Null when data is
// null, block or total is 0, or total is not a multiple of block (nothing is
// changed then); data itself for block 1; otherwise the pointer past the last
// block.
uint8_t* ReverseEachBlock(uint8_t* data, uint16_t block, uint32_t total);
// dst[i] = src[n - 1 - i]; returns n, or 0 for null arguments or n = 0.
uint32_t CopyBytesReversed(const uint8_t* src, uint8_t* dst, uint32_t n);
// dst[i] ^= src[i].
void XorBytes(const uint8_t* src, uint8_t* dst, uint32_t n);
// Every byte replaced by its complement.
void InvertBytes(uint8_t* buf, uint32_t n);
