#include "platform/code_page.h"

#include <windows.h>

#include <cstring>

#include "platform/bounded_text.h"
#include "platform/bytes.h"

namespace {

struct CodePageRow {
    uint32_t codePage;
    const char* name;
};

constexpr CodePageRow SupportedCodePageTable[] = {
    {54936, "GB18030"},
    {950, "CP950"},
    {65001, "UTF-8"},
};

bool IsSupported(uint32_t codePage) {
    return GetCodePageName(codePage) != nullptr;
}

// The system takes an output of no capacity for a size query, which would
// report success with nothing written.
bool IsShortOfAll(const void* out, const uint32_t* count) {
    return out && *count == 0;
}

}  // namespace

ResultCode AnsiToWide(const char* text, wchar_t* out, uint32_t* count) {
    if (!count) return RC_INVALID_ARG;
    if (IsShortOfAll(out, count)) return ERROR_INSUFFICIENT_BUFFER;
    const int capacity = out ? static_cast<int>(*count > 0x7FFFFFFF ? 0x7FFFFFFF : *count) : 0;
    const int n = MultiByteToWideChar(CP_ACP, 0, text ? text : "", -1, out, capacity);
    if (n <= 0) return GetLastError();
    *count = static_cast<uint32_t>(n);
    return RC_SUCCESS;
}

ResultCode WideToAnsi(const wchar_t* text, char* out, uint32_t* count) {
    if (!count) return RC_INVALID_ARG;
    if (IsShortOfAll(out, count)) return ERROR_INSUFFICIENT_BUFFER;
    const int capacity = out ? static_cast<int>(*count > 0x7FFFFFFF ? 0x7FFFFFFF : *count) : 0;
    const int n = WideCharToMultiByte(CP_ACP, 0, text ? text : L"", -1, out, capacity, nullptr, nullptr);
    if (n <= 0) return GetLastError();
    *count = static_cast<uint32_t>(n);
    return RC_SUCCESS;
}

const char* GetCodePageName(uint32_t codePage) {
    if (codePage == 0) return "";
    for (const CodePageRow& row : SupportedCodePageTable) {
        if (row.codePage == codePage) return row.name;
    }
    return nullptr;
}

ResultCode WideToCodePage(const wchar_t* text, uint32_t codePage, char* out, uint32_t* len) {
    if (!IsSupported(codePage) || !text || text[0] == 0 || !len) return RC_INVALID_ARG;
    uint32_t capacity = 0;
    if (out) {
        capacity = *len;
        if (capacity >= 0x80000000u) return RC_INVALID_ARG;
    }
    *len = 0;
    const bool noRoom = IsShortOfAll(out, &capacity);
    const int n = noRoom ? 0
                         : WideCharToMultiByte(codePage, 0, text, -1, out, static_cast<int>(capacity),
                                               nullptr, nullptr);
    if (n > 0) {
        *len = static_cast<uint32_t>(n);
        return RC_SUCCESS;
    }
    if (!noRoom && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return RC_BAD_DATA;
    const int needed = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    *len = needed > 0 ? static_cast<uint32_t>(needed) : 0;
    return RC_BUFFER_TOO_SMALL;
}

ResultCode CodePageToWide(const char* text, uint32_t codePage, wchar_t* out, uint32_t* count) {
    if (!IsSupported(codePage) || !text || text[0] == '\0' || !count) return RC_INVALID_ARG;
    uint32_t capacity = 0;
    if (out) {
        capacity = *count;
        if (capacity >= 0x80000000u) return RC_INVALID_ARG;
    }
    *count = 0;
    const bool noRoom = IsShortOfAll(out, &capacity);
    const int n = noRoom ? 0 : MultiByteToWideChar(codePage, 0, text, -1, out, static_cast<int>(capacity));
    if (n > 0) {
        *count = static_cast<uint32_t>(n);
        return RC_SUCCESS;
    }
    if (!noRoom && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return RC_BAD_DATA;
    const int needed = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    *count = needed > 0 ? static_cast<uint32_t>(needed) : 0;
    return RC_BUFFER_TOO_SMALL;
}

ResultCode ConvertCodePage(const char* text, uint32_t from, uint32_t to, char* out, uint32_t* len) {
    if (!IsSupported(from) || !IsSupported(to) || !text || text[0] == '\0' || !len) return RC_INVALID_ARG;
    if (from == to) {
        const size_t n = GetTextLengthA(text);
        if (n >= UINT32_MAX) return RC_INVALID_ARG;
        return CopyBytesOut(text, static_cast<uint32_t>(n + 1), out, len);
    }
    uint32_t wideCount = 0;
    RETURN_IF_FAILED(CodePageToWide(text, from, nullptr, &wideCount));
    wchar_t* wide = nullptr;
    RETURN_IF_FAILED(AllocateArray(&wide, wideCount));
    ResultCode rc = CodePageToWide(text, from, wide, &wideCount);
    if (rc == RC_SUCCESS) rc = WideToCodePage(wide, to, out, len);
    FreeArray(&wide);
    return rc;
}

int ParseVidPid(const char* text, uint32_t* out) {
    if (!text || text[0] == '\0' || !out) return 0;
    char lowered[MAX_PATH];
    SafeCopyTextA(lowered, sizeof lowered, text);
    LowerCaseTextA(lowered, sizeof lowered);
    const char* vid = std::strstr(lowered, "vid_");
    if (!vid || GetTextLengthA(vid) < 8) return 0;
    uint8_t pair[3] = {};
    char digits[5] = {};
    std::memcpy(digits, vid + 4, 4);
    HexPairsToBytesLenient(digits, pair);
    const uint32_t vendor = pair[0] * 256u + pair[1];
    *out = vendor;
    const char* pid = std::strstr(vid + 4, "pid_");
    if (!pid || GetTextLengthA(pid) < 8) return 0;
    std::memcpy(digits, pid + 4, 4);
    HexPairsToBytesLenient(digits, pair);
    *out = vendor * 65536u + (pair[0] * 256u + pair[1]);
    return 1;
}

const char* LookupNameById(uint32_t id, const IdNameEntry* table) {
    if (!table) return nullptr;
    for (; table->name[0] != '\0'; ++table) {
        if (table->id == id) return table->name;
    }
    return nullptr;
}

int32_t LookupIdByName(const char* name, const IdNameEntry* table) {
    if (!table || !name) return -1;
    for (; table->name[0] != '\0'; ++table) {
        if (std::strcmp(table->name, name) == 0) return static_cast<int32_t>(table->id);
    }
    return -1;
}

int32_t LookupSecondByFirst(int32_t key, const IdPairEntry* pairs) {
    if (!pairs) return -1;
    for (; !(pairs->first == -1 && pairs->second == -1); ++pairs) {
        if (pairs->first == key) return pairs->second;
    }
    return -1;
}

int32_t LookupFirstBySecond(int32_t key, const IdPairEntry* pairs) {
    if (!pairs) return -1;
    for (; !(pairs->first == -1 && pairs->second == -1); ++pairs) {
        if (pairs->second == key) return pairs->first;
    }
    return -1;
}
