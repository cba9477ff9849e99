#pragma once
// DES and triple DES (FIPS 46-3, SP 800-67) in ECB and CBC over whole 8-byte
// blocks. Id 1 uses the first 8 key bytes; id 2 is K1 K2 K1 over 16 bytes,
// id 4 K1 K2 K3 over 24. The dispatcher has checked the arguments; the output
// may be the input's buffer. *outputLength receives the input length.

#include <cstdint>

#include "platform/result_codes.h"

ResultCode DesCryptBlocks(uint32_t id, uint32_t cbc, uint32_t decrypt, const uint8_t* key, const uint8_t* iv,
                          const uint8_t* input, uint32_t length, uint8_t* output, uint32_t* outputLength);
