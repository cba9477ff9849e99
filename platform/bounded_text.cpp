#include "platform/bounded_text.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <utility>

#include "platform/bytes.h"

namespace {

template <typename C>
size_t Length(const C* text) {
    if (!text) return 0;
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

template <typename C>
size_t BoundedLength(const C* text, size_t max) {
    if (!text) return 0;
    size_t n = 0;
    while (n < max && text[n] != 0)
        ++n;
    return n;
}

template <typename C>
int SafeCopy(C* dst, size_t size, const C* src) {
    if (!dst || size == 0 || !src) return 0;
    const size_t n = BoundedLength(src, size);  // stops at size: enough to know whether it fits
    const size_t copied = n < size ? n : size - 1;
    std::memmove(dst, src, copied * sizeof(C));
    dst[copied] = 0;
    return n < size ? 1 : 0;
}

template <typename C>
int SafeConcat(C* dst, size_t size, const C* text) {
    if (!dst || size == 0 || !text) return 0;
    if (text[0] == 0) return 1;
    const size_t used = BoundedLength(dst, size);
    if (used == size) return 0;  // no terminator within size
    return SafeCopy(dst + used, size - used, text);
}

template <typename C>
C FoldAscii(C c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<C>(c - 'A' + 'a') : c;
}

template <typename C>
C UpperAscii(C c) {
    return (c >= 'a' && c <= 'z') ? static_cast<C>(c - 'a' + 'A') : c;
}

template <typename C, typename U>
int CompareFolded(const C* a, const C* b, bool fold) {
    static const C empty[1] = {0};
    if (!a) a = empty;
    if (!b) b = empty;
    for (;; ++a, ++b) {
        U ca = static_cast<U>(fold ? FoldAscii(*a) : *a);
        U cb = static_cast<U>(fold ? FoldAscii(*b) : *b);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

template <typename C>
C* ChangeCase(C* text, size_t n, bool upper) {
    if (!text) return nullptr;
    const size_t len = BoundedLength(text, n);
    for (size_t i = 0; i < len; ++i)
        text[i] = upper ? UpperAscii(text[i]) : FoldAscii(text[i]);
    return text;
}

template <typename C>
size_t LineLength(const C* text) {
    if (!text) return 0;
    size_t n = 0;
    while (text[n] != 0 && text[n] != '\r' && text[n] != '\n')
        ++n;
    return n;
}

template <typename C>
const C* FindFirstOf(const C* text, const C* set) {
    if (!text || !set) return nullptr;
    for (; *text != 0; ++text) {
        for (const C* s = set; *s != 0; ++s) {
            if (*s == *text) return text;
        }
    }
    return nullptr;
}

int CompareRanges(const void* a, size_t a_len, const void* b, size_t b_len, bool fold) {
    if (!a) a_len = 0;
    if (!b) b_len = 0;
    if (a_len == 0 && b_len == 0) return 0;
    if (a_len == 0) return -1;
    if (b_len == 0) return 1;
    const uint8_t* pa = static_cast<const uint8_t*>(a);
    const uint8_t* pb = static_cast<const uint8_t*>(b);
    const size_t common = a_len < b_len ? a_len : b_len;
    for (size_t i = 0; i < common; ++i) {
        const uint8_t ca = fold ? UpperAscii(pa[i]) : pa[i];
        const uint8_t cb = fold ? UpperAscii(pb[i]) : pb[i];
        if (ca != cb) return static_cast<int>(pa[i]) - static_cast<int>(pb[i]);
    }
    return static_cast<int>(a_len - b_len);
}

// The format helpers' common rules; vsn is _vsnprintf or _vsnwprintf.
template <typename C, typename Vsn>
int SafeFormatV(C* dst, size_t size, const C* format, va_list args, Vsn vsn) {
    if (!dst || size == 0 || !format || size > 0x7FFFFFFF) return 0;
    const int written = vsn(dst, size - 1, format, args);
    if (written < 0 || static_cast<size_t>(written) > size - 1) {
        dst[size - 1] = 0;
        return 0;
    }
    dst[written] = 0;
    return 1;
}

// One element of a wildcard pattern against one text character.
bool CharMatches(char p, char t, bool fold) {
    return fold ? FoldAscii(p) == FoldAscii(t) : p == t;
}

// Matches a "[...]" set starting after the '['; *consumed receives the
// pattern characters used, the closing ']' included when present.
bool SetMatches(const char* p, size_t n, char t, bool fold, size_t* consumed) {
    size_t i = 0;
    bool negate = false;
    if (i < n && p[i] == '^') {
        negate = true;
        ++i;
    }
    bool found = false;
    const char tf = fold ? FoldAscii(t) : t;
    while (i < n && p[i] != ']') {
        if (p[i] == '\\' && i + 1 < n) {
            if (p[i + 1] == t) found = true;
            i += 2;
            continue;
        }
        if (n - i >= 3 && p[i + 1] == '-') {
            char lo = fold ? FoldAscii(p[i]) : p[i];
            char hi = fold ? FoldAscii(p[i + 2]) : p[i + 2];
            if (static_cast<unsigned char>(lo) > static_cast<unsigned char>(hi)) std::swap(lo, hi);
            const unsigned char u = static_cast<unsigned char>(tf);
            if (u >= static_cast<unsigned char>(lo) && u <= static_cast<unsigned char>(hi)) found = true;
            i += 3;
            continue;
        }
        if (CharMatches(p[i], t, fold)) found = true;
        ++i;
    }
    if (i < n) ++i;  // the ']'
    *consumed = i;
    return found != negate;
}

int Wildcard(const char* p, size_t n, const char* t, size_t len, bool fold) {
    size_t pi = 0;
    size_t ti = 0;
    while (pi < n) {
        const char c = p[pi];
        if (c == '*') {
            while (pi < n && p[pi] == '*')
                ++pi;
            if (pi == n) return 1;
            for (size_t i = ti; i < len; ++i) {
                if (Wildcard(p + pi, n - pi, t + i, len - i, fold)) return 1;
            }
            return 0;
        }
        if (ti == len) break;
        if (c == '?') {
            ++pi;
        } else if (c == '[') {
            size_t consumed = 0;
            if (!SetMatches(p + pi + 1, n - pi - 1, t[ti], fold, &consumed)) return 0;
            pi += 1 + consumed;
        } else if (c == '\\' && pi + 1 < n) {
            if (p[pi + 1] != t[ti]) return 0;
            pi += 2;
        } else {
            if (!CharMatches(c, t[ti], fold)) return 0;
            ++pi;
        }
        ++ti;
    }
    if (ti < len) return 0;
    while (pi < n && p[pi] == '*')
        ++pi;
    return pi == n ? 1 : 0;
}

}  // namespace

int SafeCopyTextA(char* dst, size_t size, const char* src) {
    return SafeCopy(dst, size, src);
}
int SafeCopyTextW(wchar_t* dst, size_t size, const wchar_t* src) {
    return SafeCopy(dst, size, src);
}
int SafeConcatA(char* dst, size_t size, const char* text) {
    return SafeConcat(dst, size, text);
}
int SafeConcatW(wchar_t* dst, size_t size, const wchar_t* text) {
    return SafeConcat(dst, size, text);
}

int SafeFormatVA(char* dst, size_t size, const char* format, va_list args) {
    return SafeFormatV(dst, size, format, args, _vsnprintf);
}

int SafeFormatVW(wchar_t* dst, size_t size, const wchar_t* format, va_list args) {
    return SafeFormatV(dst, size, format, args, _vsnwprintf);
}

int SafeFormatA(char* dst, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int r = SafeFormatVA(dst, size, format, args);
    va_end(args);
    return r;
}

int SafeFormatW(wchar_t* dst, size_t size, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int r = SafeFormatVW(dst, size, format, args);
    va_end(args);
    return r;
}

size_t GetTextLengthA(const char* text) {
    return Length(text);
}
size_t GetTextLengthW(const wchar_t* text) {
    return Length(text);
}
size_t GetBoundedLengthA(const char* text, size_t max) {
    return BoundedLength(text, max);
}
size_t GetBoundedLengthW(const wchar_t* text, size_t max) {
    return BoundedLength(text, max);
}
size_t GetLineLengthA(const char* text) {
    return LineLength(text);
}
size_t GetLineLengthW(const wchar_t* text) {
    return LineLength(text);
}

int CompareTextA(const char* a, const char* b) {
    return CompareFolded<char, unsigned char>(a, b, false);
}
int CompareTextW(const wchar_t* a, const wchar_t* b) {
    return CompareFolded<wchar_t, wchar_t>(a, b, false);
}
int CompareTextNoCaseA(const char* a, const char* b) {
    return CompareFolded<char, unsigned char>(a, b, true);
}
int CompareTextNoCaseW(const wchar_t* a, const wchar_t* b) {
    return CompareFolded<wchar_t, wchar_t>(a, b, true);
}

int CompareBytes(const void* a, size_t a_len, const void* b, size_t b_len) {
    return CompareRanges(a, a_len, b, b_len, false);
}

int CompareBytesNoCase(const void* a, size_t a_len, const void* b, size_t b_len) {
    return CompareRanges(a, a_len, b, b_len, true);
}

char* LowerCaseTextA(char* text, size_t n) {
    return ChangeCase(text, n, false);
}
wchar_t* LowerCaseTextW(wchar_t* text, size_t n) {
    return ChangeCase(text, n, false);
}
char* UpperCaseTextA(char* text, size_t n) {
    return ChangeCase(text, n, true);
}
wchar_t* UpperCaseTextW(wchar_t* text, size_t n) {
    return ChangeCase(text, n, true);
}

char* NextToken(char* text, const char* delimiters, char** cursor) {
    if (!cursor || !delimiters || (!text && !*cursor)) return nullptr;
    uint8_t set[32] = {};
    for (const unsigned char* d = reinterpret_cast<const unsigned char*>(delimiters); *d; ++d) {
        set[*d >> 3] |= static_cast<uint8_t>(1u << (*d & 7));
    }
    set[0] |= 1;  // the terminator ends a token too
    auto inSet = [&set](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return (set[u >> 3] & (1u << (u & 7))) != 0;
    };
    char* p = text ? text : *cursor;
    while (*p != '\0' && inSet(*p))
        ++p;
    char* start = p;
    while (!inSet(*p))
        ++p;
    if (*p != '\0') {
        *p = '\0';
        *cursor = p + 1;
    } else {
        *cursor = p;
    }
    return *start != '\0' ? start : nullptr;
}

const char* SkipBlanksA(const char* text) {
    if (!text) return nullptr;
    while (*text != '\0' && static_cast<signed char>(*text) <= 32)
        ++text;
    return text;
}

const wchar_t* SkipBlanksW(const wchar_t* text) {
    if (!text) return nullptr;
    while (*text != 0 && static_cast<unsigned>(*text) <= 32)
        ++text;
    return text;
}

const char* FindFirstOfA(const char* text, const char* set) {
    return FindFirstOf(text, set);
}
const wchar_t* FindFirstOfW(const wchar_t* text, const wchar_t* set) {
    return FindFirstOf(text, set);
}

int WildcardMatchN(const char* pattern, size_t n, const char* text, size_t len, int fold) {
    if (!pattern || !text) return 0;
    return Wildcard(pattern, n, text, len, fold != 0);
}

int WildcardMatch(const char* pattern, const char* text, int fold) {
    if (!pattern || !text) return 0;
    return Wildcard(pattern, Length(pattern), text, Length(text), fold != 0);
}

ResultCode CopyStringOut(const char* text, char* out, uint32_t* len) {
    const size_t n = Length(text);
    if (n >= UINT32_MAX) return RC_INVALID_ARG;
    return CopyTextOut(text ? text : "", static_cast<uint32_t>(n), out, len);
}

ResultCode GetModuleFolderA(char* out) {
    if (!out) return RC_INVALID_ARG;
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return n == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
    char* slash = std::strrchr(path, '\\');
    if (slash) slash[1] = '\0';
    SafeCopyTextA(out, MAX_PATH, path);
    return RC_SUCCESS;
}
