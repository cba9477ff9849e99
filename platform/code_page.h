#pragma once
// Conversions between the system code page and UTF-16, and between UTF-16
// and the three fixed code pages (GB18030 54936, CP950 950, UTF-8 65001; 0 is
// the system code page). Device-id parsing and small id/name lookups.

#include <cstdint>

#include "platform/hex_text.h"
#include "platform/result_codes.h"

// System code page, the whole text with its terminator. A null out is a size
// query; otherwise *count is the capacity and receives the number written. A
// failure returns the system error and leaves *count.
ResultCode AnsiToWide(const char* text, wchar_t* out, uint32_t* count);
ResultCode WideToAnsi(const wchar_t* text, char* out, uint32_t* count);

// The name of a supported code page, "" for 0, null for any other.
const char* GetCodePageName(uint32_t codePage);
// Under the size protocol, terminator included; bytes for the code page,
// wide characters for UTF-16. RC_INVALID_ARG for an unsupported code page or
// an empty text; RC_BAD_DATA for a refused conversion.
ResultCode WideToCodePage(const wchar_t* text, uint32_t codePage, char* out, uint32_t* len);
ResultCode CodePageToWide(const char* text, uint32_t codePage, wchar_t* out, uint32_t* count);
ResultCode ConvertCodePage(const char* text, uint32_t from, uint32_t to, char* out, uint32_t* len);

// "vid_XXXX" and "pid_XXXX" of a device text, as vid << 16 | pid. 1 when found.
int ParseVidPid(const char* text, uint32_t* out);

struct IdNameEntry {
    uint32_t id;
    char name[32];
};  // a table ends with an empty name
struct IdPairEntry {
    int32_t first;
    int32_t second;
};  // a table ends with {-1, -1}
const char* LookupNameById(uint32_t id, const IdNameEntry* table);
int32_t LookupIdByName(const char* name, const IdNameEntry* table);
int32_t LookupSecondByFirst(int32_t key, const IdPairEntry* pairs);
int32_t LookupFirstBySecond(int32_t key, const IdPairEntry* pairs);
