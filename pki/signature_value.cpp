#include "pki/signature_value.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "crypto/ec_api.h"
#include "pki/der.h"
#include "pki/der_reader.h"
#include "platform/bytes.h"

namespace {

// Halves of r || s are at most this wide anywhere in the library.
constexpr uint32_t kMaxHalf = 256;

// Whether a one-byte-tag TLV's length field is the shortest for its length:
// no long form below 128, no leading zero length byte, no indefinite form.
bool HasMinimalLength(const DerTlv& tlv) {
    const uint32_t n = tlv.contentLength;
    const uint8_t first = tlv.whole[1];
    if (n < 0x80) return first == n;
    uint32_t bytes = 0;
    for (uint32_t v = n; v; v >>= 8)
        ++bytes;
    return first == (0x80 | bytes) && tlv.whole[2] != 0;
}

// An INTEGER's magnitude with one leading zero dropped. DER takes only a
// positive INTEGER in its shortest form; the lenient reading takes what
// older producers wrote.
ResultCode SignatureHalf(DerReader& reader, bool derOnly, std::span<const uint8_t>* half) {
    DerTlv integer{};
    RETURN_IF_FAILED(reader.ReadTlv(kDerInteger, &integer));
    std::span<const uint8_t> value = integer.content;
    if (value.empty() || value.size() > kMaxHalf + 1) return RC_BAD_DATA;
    if (derOnly) {
        const bool negative = value[0] & 0x80;
        const bool superfluousZero = value.size() > 1 && value[0] == 0 && !(value[1] & 0x80);
        if (!HasMinimalLength(integer) || negative || superfluousZero) return RC_BAD_DATA;
    }
    if (value[0] == 0 && value.size() > 1) value = value.subspan(1);
    if (value.size() > kMaxHalf) return RC_BAD_DATA;
    *half = value;
    return RC_SUCCESS;
}

// r || s at the width of the longer INTEGER. derOnly: one SEQUENCE of two
// minimal, positive INTEGERs filling the bytes, so that a signature has one
// encoding only.
ResultCode DecodeSignature(const uint8_t* der, uint32_t length, bool derOnly, uint8_t* out,
                           uint32_t* outLength) {
    if (!outLength) return RC_INVALID_ARG;
    DerReader outer(der, length);
    DerTlv sequence{};
    RETURN_IF_FAILED(outer.ReadTlv(kDerSequence, &sequence));
    if (derOnly && (!outer.empty() || !HasMinimalLength(sequence))) return RC_BAD_DATA;
    DerReader inside(sequence.content);
    std::span<const uint8_t> r, s;
    RETURN_IF_FAILED(SignatureHalf(inside, derOnly, &r));
    RETURN_IF_FAILED(SignatureHalf(inside, derOnly, &s));
    if (derOnly && !inside.empty()) return RC_BAD_DATA;
    const uint32_t width = static_cast<uint32_t>(std::max(r.size(), s.size()));
    uint8_t rs[2 * kMaxHalf] = {};
    std::copy(r.begin(), r.end(), rs + width - r.size());
    std::copy(s.begin(), s.end(), rs + 2 * width - s.size());
    return CopyBytesOut(rs, 2 * width, out, outLength);
}

ResultCode DecodeToWidth(const uint8_t* der, uint32_t length, bool derOnly, uint32_t halfWidth, uint8_t* out,
                         uint32_t* outLength) {
    if (!outLength) return RC_INVALID_ARG;
    uint8_t rs[2 * kMaxHalf];
    uint32_t rsLength = sizeof(rs);
    RETURN_IF_FAILED(DecodeSignature(der, length, derOnly, rs, &rsLength));
    return PadSignatureHalves(halfWidth, rs, rsLength, out, outLength);
}

ResultCode ParseSignature(const DerNode* bits, uint32_t keyType, bool derOnly, uint8_t* out,
                          uint32_t* length) {
    const uint32_t width = SoftEcCurveByteLength(keyType);
    uint8_t value[1024];
    uint32_t valueLength = sizeof(value);
    RETURN_IF_FAILED(DerBitStringBytes(bits, value, &valueLength));
    if (keyType == 1) return CopyBytesOut(value, valueLength, out, length);
    if (width > 0) return DecodeToWidth(value, valueLength, derOnly, width, out, length);
    return DecodeSignature(value, valueLength, derOnly, out, length);
}

}  // namespace

ResultCode DecodeSignatureDer(const uint8_t* der, uint32_t length, uint8_t* out, uint32_t* outLength) {
    return DecodeSignature(der, length, true, out, outLength);
}

ResultCode PadSignatureHalves(uint32_t halfWidth, const uint8_t* rs, uint32_t length, uint8_t* out,
                              uint32_t* outLength) {
    if (halfWidth == 0 || !rs || !outLength) return RC_INVALID_ARG;
    if (length == 0 || length % 2 != 0 || length / 2 > halfWidth) return RC_BAD_DATA;
    if (halfWidth > UINT32_MAX / 2) return RC_INVALID_ARG;
    const uint32_t needed = 2 * halfWidth;
    if (!out) {
        *outLength = needed;
        return RC_SUCCESS;
    }
    if (*outLength < needed) {
        *outLength = needed;
        return RC_BUFFER_TOO_SMALL;
    }
    const uint32_t half = length / 2;
    // The input may lie in the output: s moves first, to the end, then r.
    std::memmove(out + needed - half, rs + half, half);
    std::memmove(out + halfWidth - half, rs, half);
    std::memset(out, 0, halfWidth - half);
    std::memset(out + halfWidth, 0, halfWidth - half);
    *outLength = needed;
    return RC_SUCCESS;
}

ResultCode DecodeSignatureDerToWidth(const uint8_t* der, uint32_t length, uint32_t halfWidth, uint8_t* out,
                                     uint32_t* outLength) {
    return DecodeToWidth(der, length, true, halfWidth, out, outLength);
}

ResultCode DecodeSm2SignatureDer(const uint8_t* der, uint32_t length, uint8_t* out, uint32_t* outLength) {
    return DecodeSignatureDerToWidth(der, length, 32, out, outLength);
}

ResultCode ParseSignatureValue(const DerNode* bits, uint32_t keyType, uint8_t* out, uint32_t* length) {
    return ParseSignature(bits, keyType, true, out, length);
}

ResultCode ReadSignatureValueLeniently(const DerNode* bits, uint32_t keyType, uint8_t* out,
                                       uint32_t* length) {
    return ParseSignature(bits, keyType, false, out, length);
}

ResultCode SignatureRsToDer(const uint8_t* rs, uint32_t length, uint8_t* out, uint32_t* outLength) {
    if (!rs || length == 0 || length % 2 != 0) return RC_BAD_DATA;
    if (!outLength) return RC_INVALID_ARG;
    // Wider halves would not fit the scratch; no curve comes near this.
    if (length / 2 > kMaxHalf) return RC_BAD_DATA;
    const uint32_t half = length / 2;
    uint8_t scratch[1024];
    uint32_t used = DerEncodeTlvTo(kDerInteger, rs, half, scratch);
    used += DerEncodeTlvTo(kDerInteger, rs + half, half, scratch + used);
    // The SEQUENCE header goes in front of the two INTEGERs where they lie.
    const uint32_t total = DerEncodeTlvTo(kDerSequence, scratch, used, scratch);
    if (total == 0) return RC_BAD_DATA;
    return CopyBytesOut(scratch, total, out, outLength);
}

ResultCode EncodeSignatureDer(const uint8_t* rs, uint32_t length, uint8_t* out, uint32_t* outLength) {
    return SignatureRsToDer(rs, length, out, outLength);
}
