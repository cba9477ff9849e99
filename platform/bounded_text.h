#pragma once
// Text helpers in a narrow (system code page) and a wide (UTF-16) form. Sizes
// count characters of the destination's kind and include the terminator. Case
// mapping folds the ASCII letters only.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/result_codes.h"

// Bounded copy, append and format: 1 when the whole result fitted, 0 when it
// was cut (still terminated) or the arguments were bad (nothing written).
int SafeCopyTextA(char* dst, size_t size, const char* src);
int SafeCopyTextW(wchar_t* dst, size_t size, const wchar_t* src);
int SafeConcatA(char* dst, size_t size, const char* text);
int SafeConcatW(wchar_t* dst, size_t size, const wchar_t* text);
int SafeFormatA(char* dst, size_t size, const char* format, ...);
int SafeFormatW(wchar_t* dst, size_t size, const wchar_t* format, ...);
int SafeFormatVA(char* dst, size_t size, const char* format, va_list args);
int SafeFormatVW(wchar_t* dst, size_t size, const wchar_t* format, va_list args);

// Lengths; 0 for a null text.
size_t GetTextLengthA(const char* text);
size_t GetTextLengthW(const wchar_t* text);
size_t GetBoundedLengthA(const char* text, size_t max);
size_t GetBoundedLengthW(const wchar_t* text, size_t max);
// Characters before the terminator, a CR or an LF.
size_t GetLineLengthA(const char* text);
size_t GetLineLengthW(const wchar_t* text);

// Comparisons: the sign orders the two, 0 is equal; a null text counts as empty.
int CompareTextA(const char* a, const char* b);
int CompareTextW(const wchar_t* a, const wchar_t* b);
int CompareTextNoCaseA(const char* a, const char* b);
int CompareTextNoCaseW(const wchar_t* a, const wchar_t* b);
// Byte ranges; a null pointer or zero length is empty. The first differing
// byte gives the difference of the bytes as given; equal common parts give
// a_len - b_len.
int CompareBytes(const void* a, size_t a_len, const void* b, size_t b_len);
int CompareBytesNoCase(const void* a, size_t a_len, const void* b, size_t b_len);

// Case in place over the first n characters (cut to the text's length).
char* LowerCaseTextA(char* text, size_t n);
wchar_t* LowerCaseTextW(wchar_t* text, size_t n);
char* UpperCaseTextA(char* text, size_t n);
wchar_t* UpperCaseTextW(wchar_t* text, size_t n);

// Re-entrant tokenizer: the first call passes the text, later ones null; the
// delimiters found are overwritten with NUL. Null when no token is left.
char* NextToken(char* text, const char* delimiters, char** cursor);
// The first character above 32 (signed for the narrow form, so bytes
// 0x80-0xFF are skipped too), or the terminator.
const char* SkipBlanksA(const char* text);
const wchar_t* SkipBlanksW(const wchar_t* text);
// The first character of text that is in set, or null.
const char* FindFirstOfA(const char* text, const char* set);
const wchar_t* FindFirstOfW(const wchar_t* text, const wchar_t* set);

// Wildcards: '*', '?', sets "[a-c]" and "[^...]", backslash escapes. 1 when
// the first n characters of pattern match exactly the len characters of text;
// fold != 0 folds ASCII case.
int WildcardMatchN(const char* pattern, size_t n, const char* text, size_t len, int fold);
int WildcardMatch(const char* pattern, const char* text, int fold);

// CopyTextOut of a NUL-terminated text (null counts as empty).
ResultCode CopyStringOut(const char* text, char* out, uint32_t* len);
// The program's own folder with its trailing backslash, into 260 bytes.
ResultCode GetModuleFolderA(char* out);
