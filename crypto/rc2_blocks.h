#pragma once
// RC2 (RFC 2268) in ECB and CBC over whole 8-byte blocks, on the dependency's
// key schedule and block functions. Blocks are two little-endian 32-bit
// words. Null buffers and a length that is 0 or not a multiple of 8 are
// RC_INVALID_ARG; the output may be the input's buffer.

#include <openssl/rc2.h>

#include <cstdint>

#include "platform/result_codes.h"

// The schedule of a key of 1 to 128 bytes (longer keys are cut to 128) with
// effective key bits 8 x key length.
ResultCode Rc2ExpandKey(const uint8_t* key, int32_t keyLength, RC2_KEY* schedule);
ResultCode Rc2EncryptEcb(const RC2_KEY* schedule, const uint8_t* input, uint32_t length, uint8_t* output);
ResultCode Rc2DecryptEcb(const RC2_KEY* schedule, const uint8_t* input, uint32_t length, uint8_t* output);
// A null IV is a zero block.
ResultCode Rc2EncryptCbc(const RC2_KEY* schedule, const uint8_t* input, uint32_t length, const uint8_t* iv,
                         uint8_t* output);
ResultCode Rc2DecryptCbc(const RC2_KEY* schedule, const uint8_t* input, uint32_t length, const uint8_t* iv,
                         uint8_t* output);
