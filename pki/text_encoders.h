#pragma once
// Binary-to-text encoders: Base64 (standard and URL-safe alphabets), Base58
// (Bitcoin alphabet, encode only) and Base32 (RFC 4648, upper case).

#include <cstddef>
#include <cstdint>

#include "platform/result_codes.h"

// A 256-entry table: the 6-bit value of each alphabet character, 253 for tab,
// LF, CR and space, 254 for '=', 255 for every other byte.
struct Base64DecodeTable {
    uint8_t value[256];
};
const Base64DecodeTable& Base64StandardTable();
const Base64DecodeTable& Base64UrlTable();

// The text's length without its NUL, or 0 when the arguments are bad or the
// capacity is below the padded size plus NUL, ((n + 2) / 3) * 4 + 1.
size_t Base64EncodeWith(const void* data, size_t n, const char* alphabet, int pad, char* out,
                        size_t capacity);
size_t Base64Encode(const void* data, size_t n, char* out, size_t capacity);
size_t Base64UrlEncode(const void* data, size_t n, int pad, char* out, size_t capacity);
// The number of bytes written, or 0 on any failure. Strict decoding refuses
// white space, unknown bytes and data after '='; the standard alphabet then
// also requires padding.
size_t Base64DecodeWith(const char* text, size_t n, void* out, size_t capacity,
                        const Base64DecodeTable& table, int strict);
// Strict; out must hold ((n + 3) / 4) * 3 bytes.
size_t Base64Decode(const char* text, size_t n, void* out);
size_t Base64UrlDecode(const char* text, size_t n, void* out);

// RC_BUFFER_TOO_SMALL leaves *len as given; *len receives the text length + 1.
ResultCode Base58Encode(const void* data, uint32_t n, char* out, uint32_t* len);
// Under the size protocol, the length counting the NUL.
ResultCode Base32Encode(const void* data, uint32_t n, char* out, uint32_t* len);
// Trailing '=' dropped; RC_BAD_DATA for a character outside the alphabet or
// when no byte is completed.
ResultCode Base32Decode(const char* text, uint8_t* out, uint32_t* len);
