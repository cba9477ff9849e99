#include "platform/hex_text.h"

#include "platform/bytes.h"

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

template <typename C>
void EncodeInto(const uint8_t* data, size_t n, C* out) {
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = static_cast<C>(kDigits[data[i] >> 4]);
        out[2 * i + 1] = static_cast<C>(kDigits[data[i] & 0x0F]);
    }
    out[2 * n] = 0;
}

template <typename C>
ResultCode EncodeOut(const void* data, uint32_t n, C* out, uint32_t* len) {
    if (!data || n == 0 || !len) return RC_INVALID_ARG;
    if (n > (UINT32_MAX - 1) / 2) return RC_INVALID_ARG;
    const uint32_t needed = 2 * n + 1;
    if (!out) {
        *len = needed;
        return RC_SUCCESS;
    }
    if (*len < needed) {
        *len = needed;
        return RC_BUFFER_TOO_SMALL;
    }
    EncodeInto(static_cast<const uint8_t*>(data), n, out);
    *len = needed;
    return RC_SUCCESS;
}

template <typename C>
size_t TextLength(const C* text) {
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

template <typename C>
ResultCode Decode(const C* text, int n, uint8_t* out, uint32_t* count) {
    if (!text || n == 0 || !count) return RC_INVALID_ARG;
    const size_t chars = n < 0 ? TextLength(text) : static_cast<size_t>(n);
    if (chars % 2 != 0) return RC_BAD_DATA;
    if (!out) {
        *count = static_cast<uint32_t>(chars / 2);
        return RC_SUCCESS;
    }
    *count = 0;
    for (size_t i = 0; i < chars; i += 2) {
        const uint32_t hi = HexDigitValue(text[i]);
        const uint32_t lo = HexDigitValue(text[i + 1]);
        if ((hi & 0xFF) == 0xFF || (lo & 0xFF) == 0xFF) return RC_BAD_DATA;
        out[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
        ++*count;
    }
    return RC_SUCCESS;
}

template <typename C>
int IsHex(const C* text, int n) {
    if (!text || n == 0) return 0;
    const size_t chars = n < 0 ? TextLength(text) : static_cast<size_t>(n);
    for (size_t i = 0; i < chars; ++i) {
        if ((HexDigitValue(text[i]) & 0xFF) == 0xFF) return 0;
    }
    return 1;
}

}  // namespace

void EncodeHexRaw(const void* data, size_t n, char* out) {
    if (!out) return;
    if (!data) n = 0;
    EncodeInto(static_cast<const uint8_t*>(data), n, out);
}

void EncodeHexTrimmed(const void* data, size_t n, char* out) {
    if (!out) return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p) n = 0;
    while (n > 0 && *p == 0) {
        ++p;
        --n;
    }
    EncodeInto(p, n, out);
}

ResultCode EncodeHex(const void* data, uint32_t n, char* out, uint32_t* len) {
    return EncodeOut(data, n, out, len);
}

ResultCode EncodeHexW(const void* data, uint32_t n, wchar_t* out, uint32_t* len) {
    return EncodeOut(data, n, out, len);
}

ResultCode DecodeHexA(const char* text, int n, uint8_t* out, uint32_t* count) {
    return Decode(text, n, out, count);
}

ResultCode DecodeHexW(const wchar_t* text, int n, uint8_t* out, uint32_t* count) {
    return Decode(text, n, out, count);
}

int IsHexTextA(const char* text, int n) {
    return IsHex(text, n);
}
int IsHexTextW(const wchar_t* text, int n) {
    return IsHex(text, n);
}

uint32_t HexDigitValue(int c) {
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
    return 0xFFFFFFFFu;
}

uint32_t HexDigitValueLenient(int c) {
    const uint32_t v = HexDigitValue(c);
    return (v & 0xFF) == 0xFF ? 0 : v;
}

uint32_t HexPairsToBytesLenient(const char* text, uint8_t* out) {
    if (!text || !out) return 0;
    uint32_t written = 0;
    for (size_t i = 0; text[i] != '\0'; i += 2) {
        const uint32_t hi = HexDigitValueLenient(static_cast<unsigned char>(text[i]));
        const uint32_t lo =
            text[i + 1] != '\0' ? HexDigitValueLenient(static_cast<unsigned char>(text[i + 1])) : 0;
        out[written++] = static_cast<uint8_t>(hi << 4 | lo);
        if (text[i + 1] == '\0') break;
    }
    return written;
}
