#include "pki/text_encoders.h"

#include <vector>

#include "platform/bytes.h"

namespace {

constexpr char kBase64Standard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kBase58[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr char kBase32[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr uint8_t kSpace = 253, kPad = 254, kInvalid = 255;

constexpr Base64DecodeTable MakeTable(const char* alphabet) {
    Base64DecodeTable t = {};
    for (int i = 0; i < 256; ++i)
        t.value[i] = kInvalid;
    for (int i = 0; i < 64; ++i)
        t.value[static_cast<uint8_t>(alphabet[i])] = static_cast<uint8_t>(i);
    t.value[static_cast<uint8_t>('\t')] = kSpace;
    t.value[static_cast<uint8_t>('\n')] = kSpace;
    t.value[static_cast<uint8_t>('\r')] = kSpace;
    t.value[static_cast<uint8_t>(' ')] = kSpace;
    t.value[static_cast<uint8_t>('=')] = kPad;
    return t;
}

constexpr Base64DecodeTable kStandardTable = MakeTable(kBase64Standard);
constexpr Base64DecodeTable kUrlTable = MakeTable(kBase64Url);

int Base32Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '2' && c <= '7') return c - '2' + 26;
    return -1;
}

}  // namespace

const Base64DecodeTable& Base64StandardTable() {
    return kStandardTable;
}
const Base64DecodeTable& Base64UrlTable() {
    return kUrlTable;
}

size_t Base64EncodeWith(const void* data, size_t n, const char* alphabet, int pad, char* out,
                        size_t capacity) {
    if (!data || !out || n == 0 || capacity == 0 || !alphabet) return 0;
    out[0] = '\0';
    if (n > (SIZE_MAX - 1) / 4 * 3 - 2 || capacity < (n + 2) / 3 * 4 + 1) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    size_t o = 0;
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        out[o++] = alphabet[in[i] >> 2];
        out[o++] = alphabet[(in[i] & 3) << 4 | in[i + 1] >> 4];
        out[o++] = alphabet[(in[i + 1] & 15) << 2 | in[i + 2] >> 6];
        out[o++] = alphabet[in[i + 2] & 63];
    }
    const size_t rest = n - i;
    if (rest > 0) {
        out[o++] = alphabet[in[i] >> 2];
        if (rest == 1) {
            out[o++] = alphabet[(in[i] & 3) << 4];
        } else {
            out[o++] = alphabet[(in[i] & 3) << 4 | in[i + 1] >> 4];
            out[o++] = alphabet[(in[i + 1] & 15) << 2];
        }
        if (pad) {
            while (o % 4 != 0)
                out[o++] = '=';
        }
    }
    out[o] = '\0';
    return o;
}

size_t Base64Encode(const void* data, size_t n, char* out, size_t capacity) {
    return Base64EncodeWith(data, n, kBase64Standard, 1, out, capacity);
}

size_t Base64UrlEncode(const void* data, size_t n, int pad, char* out, size_t capacity) {
    return Base64EncodeWith(data, n, kBase64Url, pad, out, capacity);
}

size_t Base64DecodeWith(const char* text, size_t n, void* out, size_t capacity,
                        const Base64DecodeTable& table, int strict) {
    if (!text || !out || n == 0) return 0;
    if (!strict && text[n - 1] == '\0') --n;
    uint8_t* dst = static_cast<uint8_t*>(out);
    size_t written = 0;
    uint32_t pending[4];
    size_t count = 0;
    size_t pads = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t v = table.value[static_cast<uint8_t>(text[i])];
        if (v == kPad) {
            ++pads;
            continue;
        }
        if (v == kSpace || v == kInvalid) {
            if (strict) return 0;
            continue;
        }
        if (strict && pads > 0) return 0;
        pending[count++] = v;
        if (count == 4) {
            if (capacity - written < 3) return 0;
            dst[written++] = static_cast<uint8_t>(pending[0] << 2 | pending[1] >> 4);
            dst[written++] = static_cast<uint8_t>(pending[1] << 4 | pending[2] >> 2);
            dst[written++] = static_cast<uint8_t>(pending[2] << 6 | pending[3]);
            count = 0;
        }
    }
    if (count == 0) return written;
    if (count == 1) return 0;
    if (strict && &table == &kStandardTable && count + pads != 4) return 0;
    if (capacity - written < count - 1) return 0;
    dst[written++] = static_cast<uint8_t>(pending[0] << 2 | pending[1] >> 4);
    if (count == 3) dst[written++] = static_cast<uint8_t>(pending[1] << 4 | pending[2] >> 2);
    return written;
}

size_t Base64Decode(const char* text, size_t n, void* out) {
    return Base64DecodeWith(text, n, out, (n + 3) / 4 * 3, kStandardTable, 1);
}

size_t Base64UrlDecode(const char* text, size_t n, void* out) {
    return Base64DecodeWith(text, n, out, (n + 3) / 4 * 3, kUrlTable, 1);
}

ResultCode Base58Encode(const void* data, uint32_t n, char* out, uint32_t* len) {
    if (!data || n == 0 || !len || !out) return RC_INVALID_ARG;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint32_t zeros = 0;
    while (zeros < n && in[zeros] == 0)
        ++zeros;
    const size_t size = static_cast<size_t>(n - zeros) * 138 / 100;
    std::vector<uint8_t> digits;
    try {
        digits.assign(size + 1, 0);
    } catch (...) {
        return RC_NO_MEMORY;
    }
    // Big-endian base-58 digits; high marks the front-most digit reached.
    size_t high = size;
    for (uint32_t i = zeros; i < n; ++i) {
        uint32_t carry = in[i];
        size_t j = size;
        for (;; --j) {
            carry += 256u * digits[j];
            digits[j] = static_cast<uint8_t>(carry % 58);
            carry /= 58;
            if ((j <= high && carry == 0) || j == 0) break;
        }
        high = j;
    }
    size_t first = 0;
    while (first <= size && digits[first] == 0)
        ++first;
    if (*len < size + zeros + 2) return RC_BUFFER_TOO_SMALL;
    size_t o = 0;
    for (uint32_t i = 0; i < zeros; ++i)
        out[o++] = '1';
    for (size_t i = first; i <= size; ++i)
        out[o++] = kBase58[digits[i]];
    out[o] = '\0';
    *len = static_cast<uint32_t>(o + 1);
    return RC_SUCCESS;
}

ResultCode Base32Encode(const void* data, uint32_t n, char* out, uint32_t* len) {
    if (!data || n == 0 || !len) return RC_INVALID_ARG;
    if (n > (UINT32_MAX - 1) / 8 * 5 - 4) return RC_INVALID_ARG;
    const uint32_t needed = (n + 4) / 5 * 8 + 1;
    if (!out || *len < needed) {
        const bool query = !out;
        *len = needed;
        return query ? RC_SUCCESS : RC_BUFFER_TOO_SMALL;
    }
    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint32_t o = 0;
    for (uint32_t i = 0; i < n; i += 5) {
        uint8_t group[5] = {};
        const uint32_t r = n - i < 5 ? n - i : 5;
        for (uint32_t k = 0; k < r; ++k)
            group[k] = in[i + k];
        const uint64_t bits = static_cast<uint64_t>(group[0]) << 32 | static_cast<uint64_t>(group[1]) << 24 |
                              static_cast<uint64_t>(group[2]) << 16 | static_cast<uint64_t>(group[3]) << 8 |
                              group[4];
        for (int k = 0; k < 8; ++k)
            out[o + k] = kBase32[(bits >> (35 - 5 * k)) & 31];
        constexpr uint32_t kPadChars[5] = {0, 6, 4, 3, 1};
        if (r < 5) {
            for (uint32_t k = 8 - kPadChars[r]; k < 8; ++k)
                out[o + k] = '=';
        }
        o += 8;
    }
    out[o] = '\0';
    *len = o + 1;
    return RC_SUCCESS;
}

ResultCode Base32Decode(const char* text, uint8_t* out, uint32_t* len) {
    if (!text || text[0] == '\0' || !len) return RC_INVALID_ARG;
    size_t m = 0;
    while (text[m] != '\0')
        ++m;
    while (m > 0 && text[m - 1] == '=')
        --m;
    if (m == 0) return RC_INVALID_ARG;
    if (m > UINT32_MAX / 5) return RC_INVALID_ARG;
    const uint32_t needed = static_cast<uint32_t>((m + 7) / 8 * 5);
    if (!out) {
        *len = needed;
        return RC_SUCCESS;
    }
    const uint32_t capacity = *len;
    uint32_t bits = 0;
    int count = 0;
    uint32_t written = 0;
    for (size_t i = 0; i < m; ++i) {
        const int v = Base32Value(static_cast<unsigned char>(text[i]));
        if (v < 0) return RC_BAD_DATA;
        bits = (bits << 5 | static_cast<uint32_t>(v)) & 0x1FFF;
        count += 5;
        if (count >= 8) {
            count -= 8;
            if (written >= capacity) {
                *len = needed;
                return RC_BUFFER_TOO_SMALL;
            }
            out[written++] = static_cast<uint8_t>(bits >> count);
        }
    }
    if (written == 0) return RC_BAD_DATA;
    *len = written;
    return RC_SUCCESS;
}
