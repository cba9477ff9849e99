#pragma once
// The value of an ASN.1 character string (or time) as a NUL-terminated text in
// UTF-8, UTF-16LE or UTF-32LE.

#include <cstdint>

#include "platform/result_codes.h"

struct DerNode;

// Output encodings: 2 UTF-16LE, 4 UTF-32LE, any other number UTF-8.
constexpr uint32_t kTextUtf8 = 1;
constexpr uint32_t kTextUtf16 = 2;
constexpr uint32_t kTextUtf32 = 4;

// The node's value in the chosen encoding. *length counts code units of that
// encoding, the NUL included (size protocol). RC_BAD_DATA for a tag that is no
// supported string type, invalid UTF-8, a BMPString or UniversalString whose
// length is not a multiple of its width, a character that the output cannot
// carry, and a NUL character, which would cut the text. UTF-16 output writes
// characters above U+FFFF as surrogate pairs.
ResultCode DerStringToText(const DerNode* node, uint32_t encoding, void* out, uint32_t* length);

// Calls back with each character's value; width 1, 2 or 4 reads big-endian
// units, 0 reads UTF-8. 1 when every character was passed on, -1 on a UTF-8
// error, or the callback's own result when it returned 0 or less.
using StringCharCallback = int (*)(uint32_t value, void* arg);
int TraverseString(const uint8_t* bytes, int32_t length, int32_t width, StringCharCallback callback,
                   void* arg);

// UTF-8 in the form of one to six bytes per character, values up to
// 0x7FFFFFFF. Decoding returns the bytes used, 0 for length 0 or less, -1 for
// a truncated sequence, -2 for a lead byte FE or FF, -3 for a bad continuation
// byte, -4 for an overlong form.
int Utf8DecodeChar(const uint8_t* bytes, int32_t length, uint32_t* value);
// Bytes written (or needed, with a null out, the room then taken as 6); -1
// when the room is too small.
int Utf8EncodeChar(uint8_t* out, int32_t room, uint32_t value);
// 1, 2 or 4.
uint32_t OutputUnitWidth(uint32_t encoding);
