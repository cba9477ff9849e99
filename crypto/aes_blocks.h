#pragma once
// AES (FIPS 197) in ECB and CBC over whole 16-byte blocks, on the
// dependency's key schedules and block functions; and an AES CBC-MAC.

#include <cstdint>

#include "platform/result_codes.h"

// Ids 8, 16 and 32 take 128-, 192- and 256-bit keys; any other id, null
// buffers or a length that is 0 or not a multiple of 16 are RC_INVALID_ARG.
// A null IV is a zero block; the output may be the input's buffer.
ResultCode AesCryptBlocks(uint32_t id, uint32_t cbc, uint32_t decrypt, const uint8_t* key, const uint8_t* iv,
                          const uint8_t* input, uint32_t length, uint8_t* output, uint32_t* outputLength);

// Padding of the CBC-MAC: a final block (tail, 0x80, zeros) always, only when
// the length is not a multiple of 16, or never (such a length is refused).
enum AesMacPadding : uint32_t { AES_MAC_PAD_ALWAYS = 0, AES_MAC_PAD_IF_NEEDED = 1, AES_MAC_PAD_NEVER = 2 };

constexpr ResultCode RC_AES_MAC_UNALIGNED = 0xFFFFFFFFu;

// XORs each block of the message into chain (16 bytes, holding the initial
// value) and enciphers it; chain then holds the MAC. keyBits is 128, 192 or
// 256. AES_MAC_PAD_NEVER with a length not a multiple of 16 gives
// RC_AES_MAC_UNALIGNED.
ResultCode AesCbcMac(uint8_t* chain, const uint8_t* message, uint32_t length, const uint8_t* key,
                     uint32_t keyBits, uint32_t padding);
// AesCbcMac with AES_MAC_PAD_ALWAYS.
ResultCode AesCbcMacPadded(uint8_t* chain, const uint8_t* message, uint32_t length, const uint8_t* key,
                           uint32_t keyBits);
