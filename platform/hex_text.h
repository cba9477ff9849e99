#pragma once
// Bytes as hex text: two upper-case digits a byte, high nibble first. Decoding
// accepts both cases.

#include <cstddef>
#include <cstdint>

#include "platform/result_codes.h"

// Writes 2n digits and a NUL into out, sized 2n + 1 by the caller.
void EncodeHexRaw(const void* data, size_t n, char* out);
// Drops leading zero bytes first.
void EncodeHexTrimmed(const void* data, size_t n, char* out);
// Under the size protocol; needed size 2n + 1 (wide characters for the W form).
ResultCode EncodeHex(const void* data, uint32_t n, char* out, uint32_t* len);
ResultCode EncodeHexW(const void* data, uint32_t n, wchar_t* out, uint32_t* len);
// n characters, or -1 for the whole text. Odd n and non-hex digits are
// RC_BAD_DATA; a null out sets *count to n / 2. out must hold n / 2 bytes.
ResultCode DecodeHexA(const char* text, int n, uint8_t* out, uint32_t* count);
ResultCode DecodeHexW(const wchar_t* text, int n, uint8_t* out, uint32_t* count);
int IsHexTextA(const char* text, int n);
int IsHexTextW(const wchar_t* text, int n);
// 0-15 for a digit; otherwise a value whose low byte is 0xFF.
uint32_t HexDigitValue(int c);
// 0-15 for a digit, 0 otherwise.
uint32_t HexDigitValueLenient(int c);
// Pairs of characters to bytes, non-digits as 0, a last single character as
// its value times 16; out holds (length + 1) / 2 bytes. Returns bytes written.
uint32_t HexPairsToBytesLenient(const char* text, uint8_t* out);
