#include "pki/asn1_text.h"

#include "pki/der.h"

namespace {

constexpr int32_t kNoWidth = -1;
constexpr int32_t kUtf8Width = 0;

// Bytes per character of each string type; 0 is UTF-8.
int32_t CharacterWidth(DerTag tag) {
    switch (tag) {
        case 12:
            return kUtf8Width;  // UTF8String
        case 18:                // NumericString
        case 19:                // PrintableString
        case 20:                // T61String
        case 22:                // IA5String
        case 23:                // UTCTime
        case 24:                // GeneralizedTime
        case 26:
            return 1;  // VisibleString
        case 28:
            return 4;  // UniversalString
        case 30:
            return 2;  // BMPString
        default:
            return kNoWidth;
    }
}

constexpr uint32_t kMaxUnicode = 0x10FFFF;

struct SizeWalk {
    uint32_t encoding;
    uint64_t units;
};

// Units a character takes in the output; 0 when the output cannot carry it
// or it is a NUL, which would end the text early.
uint32_t UnitsOf(uint32_t encoding, uint32_t value) {
    if (value == 0) return 0;
    switch (OutputUnitWidth(encoding)) {
        case 2:
            return value > kMaxUnicode ? 0 : value > 0xFFFF ? 2 : 1;
        case 4:
            return 1;
        default: {
            const int n = Utf8EncodeChar(nullptr, 0, value);
            return n > 0 ? static_cast<uint32_t>(n) : 0;
        }
    }
}

int CountUnits(uint32_t value, void* arg) {
    auto* walk = static_cast<SizeWalk*>(arg);
    const uint32_t units = UnitsOf(walk->encoding, value);
    if (units == 0) return 0;
    walk->units += units;
    return 1;
}

struct WriteWalk {
    uint32_t encoding;
    uint8_t* out;
};

void PutLittleEndian(uint8_t*& out, uint32_t value, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i)
        *out++ = static_cast<uint8_t>(value >> (8 * i));
}

int WriteUnits(uint32_t value, void* arg) {
    auto* walk = static_cast<WriteWalk*>(arg);
    switch (OutputUnitWidth(walk->encoding)) {
        case 2:
            if (value > 0xFFFF) {
                const uint32_t v = value - 0x10000;
                PutLittleEndian(walk->out, 0xD800 | (v >> 10), 2);
                PutLittleEndian(walk->out, 0xDC00 | (v & 0x3FF), 2);
            } else {
                PutLittleEndian(walk->out, value, 2);
            }
            break;
        case 4:
            PutLittleEndian(walk->out, value, 4);
            break;
        default:
            walk->out += Utf8EncodeChar(walk->out, 6, value);
            break;
    }
    return 1;
}

}  // namespace

uint32_t OutputUnitWidth(uint32_t encoding) {
    return encoding == kTextUtf16 ? 2 : encoding == kTextUtf32 ? 4 : 1;
}

int Utf8DecodeChar(const uint8_t* bytes, int32_t length, uint32_t* value) {
    if (!bytes || length <= 0) return 0;
    static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    const uint8_t lead = bytes[0];
    int count = 0;
    uint32_t v = 0;
    if (lead < 0x80) {
        count = 1;
        v = lead;
    } else if (lead >= 0xFE) {
        return -2;
    } else if ((lead & 0xE0) == 0xC0) {
        count = 2;
        v = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3;
        v = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4;
        v = lead & 0x07;
    } else if ((lead & 0xFC) == 0xF8) {
        count = 5;
        v = lead & 0x03;
    } else if ((lead & 0xFE) == 0xFC) {
        count = 6;
        v = lead & 0x01;
    } else {
        return -3;  // a continuation byte where a character should begin
    }
    if (count > length) return -1;
    for (int i = 1; i < count; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) return -3;
        v = v << 6 | (bytes[i] & 0x3F);
    }
    if (v < kMinimum[count]) return -4;
    if (value) *value = v;
    return count;
}

int Utf8EncodeChar(uint8_t* out, int32_t room, uint32_t value) {
    if (!out) room = 6;
    int count = value < 0x80          ? 1
                : value < 0x800       ? 2
                : value < 0x10000     ? 3
                : value < 0x200000    ? 4
                : value < 0x4000000   ? 5
                : value <= 0x7FFFFFFF ? 6
                                      : 0;
    if (count == 0 || room < count) return -1;
    if (!out) return count;
    static constexpr uint8_t kLeadMark[] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    if (count == 1) {
        out[0] = static_cast<uint8_t>(value);
        return 1;
    }
    for (int i = count - 1; i > 0; --i) {
        out[i] = static_cast<uint8_t>(0x80 | (value & 0x3F));
        value >>= 6;
    }
    out[0] = static_cast<uint8_t>(kLeadMark[count] | value);
    return count;
}

int TraverseString(const uint8_t* bytes, int32_t length, int32_t width, StringCharCallback callback,
                   void* arg) {
    if (length > 0 && !bytes) return -1;
    if (width != 0 && width != 1 && width != 2 && width != 4) return -1;
    int32_t pos = 0;
    while (pos < length) {
        uint32_t value = 0;
        if (width == 0) {
            const int used = Utf8DecodeChar(bytes + pos, length - pos, &value);
            if (used <= 0) return -1;
            pos += used;
        } else {
            // A unit cut short by the end of the bytes is not a character.
            if (length - pos < width) return -1;
            for (int32_t i = 0; i < width; ++i)
                value = value << 8 | bytes[pos + i];
            pos += width;
        }
        if (callback) {
            const int answer = callback(value, arg);
            if (answer <= 0) return answer;
        }
    }
    return 1;
}

ResultCode DerStringToText(const DerNode* node, uint32_t encoding, void* out, uint32_t* length) {
    if (!node || !length) return RC_INVALID_ARG;
    const int32_t width = node->tag < 31 ? CharacterWidth(node->tag) : kNoWidth;
    if (width == kNoWidth) return RC_BAD_DATA;
    if (node->contentLength > INT32_MAX || (node->contentLength && !node->content)) return RC_BAD_DATA;
    const auto contentLength = static_cast<int32_t>(node->contentLength);
    if (width > 1 && contentLength % width != 0) return RC_BAD_DATA;

    SizeWalk size{encoding, 0};
    if (TraverseString(node->content, contentLength, width, CountUnits, &size) != 1) return RC_BAD_DATA;
    const uint64_t needed = size.units + 1;
    if (needed > UINT32_MAX / 4) return RC_BAD_DATA;
    if (!out) {
        *length = static_cast<uint32_t>(needed);
        return RC_SUCCESS;
    }
    if (*length < needed) {
        *length = static_cast<uint32_t>(needed);
        return RC_BUFFER_TOO_SMALL;
    }
    WriteWalk write{encoding, static_cast<uint8_t*>(out)};
    TraverseString(node->content, contentLength, width, WriteUnits, &write);
    PutLittleEndian(write.out, 0, OutputUnitWidth(encoding));
    *length = static_cast<uint32_t>(needed);
    return RC_SUCCESS;
}
