#pragma once
// SM4 (GB/T 32907) in ECB and CBC over whole 16-byte blocks, with a 16-byte
// key. A null IV is a zero block; the output may be the input's buffer.
// RC_INVALID_ARG for null buffers or a length that is 0 or not a multiple
// of 16; *outputLength receives the input length.

#include <cstdint>

#include "platform/result_codes.h"

ResultCode Sm4CryptBlocks(uint32_t cbc, uint32_t decrypt, const uint8_t* key, const uint8_t* iv,
                          const uint8_t* input, uint32_t length, uint8_t* output, uint32_t* outputLength);
