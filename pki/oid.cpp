#include "pki/oid.h"

#include <cstring>

#include "pki/der.h"
#include "pki/der_reader.h"
#include "platform/bounded_text.h"

namespace {

// Arcs are unsigned 32-bit numbers of decimal digits only; anything else would
// read as a different OID.
bool ParseArc(const char* text, uint32_t* arc) {
    if (!*text) return false;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        if (value > UINT32_MAX) return false;
    }
    *arc = static_cast<uint32_t>(value);
    return true;
}

// Base-128, most significant group first, bit 0x80 on every byte but the last.
uint32_t PutSubidentifier(uint32_t value, uint8_t* out) {
    uint8_t groups[5];
    uint32_t n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value);
    for (uint32_t i = 0; i < n; ++i) {
        out[i] = static_cast<uint8_t>(groups[n - 1 - i] | (i + 1 < n ? 0x80 : 0));
    }
    return n;
}

}  // namespace

ResultCode OidTextToDer(const char* dotted, uint8_t* out, uint32_t* length) {
    if (!dotted || !out || !length) return RC_INVALID_ARG;
    // A text too long for the work copy would be cut into another OID.
    const size_t textLength = GetBoundedLengthA(dotted, kOidTextMax + 1);
    if (textLength > kOidTextMax) return RC_BAD_DATA;
    char copy[kOidTextMax + 1] = {};
    std::memcpy(copy, dotted, textLength);

    uint8_t content[128 + 5];
    uint32_t size = 0;
    uint32_t arcs = 0;
    uint32_t first = 0;
    char* cursor = nullptr;
    for (char* token = NextToken(copy, ".", &cursor); token; token = NextToken(nullptr, ".", &cursor)) {
        uint32_t arc = 0;
        if (!ParseArc(token, &arc)) return RC_BAD_DATA;
        ++arcs;
        if (arcs == 1) {
            first = arc;
            continue;
        }
        uint32_t value = arc;
        if (arcs == 2) {
            // Under the first two arcs only 2 takes a second arc beyond 39.
            if (first > 2 || (first < 2 && arc >= 40)) return RC_BAD_DATA;
            if (arc > UINT32_MAX - 40 * first) return RC_BAD_DATA;
            value = 40 * first + arc;
        }
        if (size > 127) return RC_BAD_DATA;
        size += PutSubidentifier(value, content + size);
    }
    if (arcs < 2 || size > 127) return RC_BAD_DATA;
    out[0] = static_cast<uint8_t>(kDerOid);
    out[1] = static_cast<uint8_t>(size);
    std::memcpy(out + 2, content, size);
    *length = size + 2;
    return RC_SUCCESS;
}

ResultCode OidBytesToText(const uint8_t* content, uint32_t contentLength, char* text, uint32_t textSize) {
    if (!text || textSize == 0) return RC_INVALID_ARG;
    text[0] = 0;
    if (!content || contentLength == 0) return RC_BAD_DATA;
    uint64_t value = 0;
    bool firstDone = false;
    bool fitted = true;
    for (uint32_t i = 0; i < contentLength; ++i) {
        value = value << 7 | (content[i] & 0x7F);
        if (value > UINT32_MAX) return RC_BAD_DATA;
        if (content[i] & 0x80) continue;
        char piece[24];
        const uint32_t v = static_cast<uint32_t>(value);
        if (!firstDone) {
            const uint32_t top = v < 40 ? 0 : v < 80 ? 1 : 2;
            SafeFormatA(piece, sizeof(piece), "%u.%u", top, v - 40 * top);
            firstDone = true;
        } else {
            SafeFormatA(piece, sizeof(piece), ".%u", v);
        }
        if (!SafeConcatA(text, textSize, piece)) fitted = false;
        value = 0;
    }
    // A last byte with 0x80 leaves its subidentifier unfinished; a cut text
    // would name another OID.
    if (content[contentLength - 1] & 0x80) return RC_BAD_DATA;
    return fitted ? RC_SUCCESS : RC_BAD_DATA;
}

ResultCode OidTlvToText(const uint8_t* tlv, uint32_t tlvLength, char* text, uint32_t textSize) {
    if (!text || textSize == 0) return RC_INVALID_ARG;
    DerTlv oid{};
    RETURN_IF_FAILED(DerReader(tlv, tlvLength).PeekTlv(&oid));
    if (oid.tag != kDerOid || oid.headerLength != 2) return RC_BAD_DATA;
    return OidBytesToText(oid.content.data(), oid.contentLength, text, textSize);
}

ResultCode DerOidToText(const DerNode* node, char* text, uint32_t textSize) {
    if (!node || node->tag != kDerOid) return RC_BAD_DATA;
    return OidBytesToText(node->content, node->contentLength, text, textSize);
}
