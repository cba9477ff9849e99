#pragma once
// The block paddings of RSA, PKCS#5/PKCS#7 and the 0x80 method under one code.
// Malformed padding is RC_BAD_DATA; lengths, block sizes or types that cannot
// describe a padding are RC_INVALID_ARG; neither writes output.

#include <cstdint>

#include "platform/result_codes.h"

using PaddingType = uint32_t;
// Zeros, then the data right-aligned in a block of a fixed length.
constexpr PaddingType PAD_LEFT_ZEROS = 0;
// 00 01 FF..FF 00 data (PKCS#1 v1.5 block type 1).
constexpr PaddingType PAD_BLOCK_TYPE_1 = 1;
// 00 02 random non-zero bytes 00 data (PKCS#1 v1.5 block type 2). Both ways
// the filler is at least 8 bytes; removal takes an empty message.
constexpr PaddingType PAD_BLOCK_TYPE_2 = 2;
// Data, then k bytes of value k (PKCS#5/PKCS#7).
constexpr PaddingType PAD_PKCS5 = 5;
// 00 09 FF..FF 00 data.
constexpr PaddingType PAD_BLOCK_TYPE_9 = 9;
// Data, then 0x80 and zeros up to the block size; nothing is added to
// non-empty data that fills whole blocks.
constexpr PaddingType PAD_ONE_AND_ZEROS = 128;

// For types 0, 1, 2 and 9 block is the whole padded length (for RSA the
// modulus length); for 5 and 128 a cipher's block size. A null out is a size
// query that sets only *outLength. out may be data's own buffer when it has
// room for the padded block. Type 2 passes on a failure of the random pool.
ResultCode ApplyPadding(const uint8_t* data, uint32_t n, PaddingType type, uint32_t block, uint8_t* out,
                        uint32_t* outLength);
// Types 0, 1, 2, 5 and 9: out and outLength are optional and n bytes always
// suffice. Type 128 hands its output over under the size protocol.
ResultCode RemovePadding(const uint8_t* data, uint32_t n, PaddingType type, uint32_t block, uint8_t* out,
                         uint32_t* outLength);
