#include "pki/der_reader.h"

namespace {

// The header alone: tag, length field and the content length it states.
ResultCode DecodeHeader(std::span<const uint8_t> bytes, DerTlv* out) {
    size_t pos = 0;
    if (bytes.size() < 2) return RC_BAD_DATA;
    const uint8_t first = bytes[pos++];
    uint16_t tag = first;
    if ((first & 0x1F) == 0x1F) {
        tag = static_cast<uint16_t>(first << 8 | bytes[pos++]);
    }
    if (pos >= bytes.size()) return RC_BAD_DATA;
    const uint8_t lengthByte = bytes[pos++];
    uint32_t contentLength = 0;
    if (lengthByte & 0x80) {
        // 0x80 alone is the indefinite form, read as an empty content.
        size_t count = lengthByte & 0x7F;
        if (bytes.size() - pos < count) return RC_BAD_DATA;
        size_t i = 0;
        while (i < count && bytes[pos + i] == 0)
            ++i;
        if (count - i > 4) return RC_BAD_DATA;
        for (; i < count; ++i)
            contentLength = contentLength << 8 | bytes[pos + i];
        pos += count;
    } else {
        contentLength = lengthByte;
    }
    out->tag = tag;
    out->constructed = (first & 0x20) ? 1 : 0;
    out->headerLength = static_cast<uint8_t>(pos);
    out->contentLength = contentLength;
    return RC_SUCCESS;
}

}  // namespace

bool DerReader::PeekByte(uint8_t* out) const {
    if (bytes_.empty()) return false;
    *out = bytes_[0];
    return true;
}

bool DerReader::ReadByte(uint8_t* out) {
    if (!PeekByte(out)) return false;
    bytes_ = bytes_.subspan(1);
    return true;
}

bool DerReader::Take(uint32_t n, std::span<const uint8_t>* out) {
    if (n > bytes_.size()) return false;
    *out = bytes_.first(n);
    bytes_ = bytes_.subspan(n);
    return true;
}

bool DerReader::Skip(uint32_t n) {
    std::span<const uint8_t> ignored;
    return Take(n, &ignored);
}

ResultCode DerReader::PeekTlv(DerTlv* out) const {
    DerTlv tlv{};
    RETURN_IF_FAILED(DecodeHeader(bytes_, &tlv));
    if (bytes_.size() - tlv.headerLength < tlv.contentLength) return RC_BAD_DATA;
    tlv.content = bytes_.subspan(tlv.headerLength, tlv.contentLength);
    tlv.whole = bytes_.first(tlv.headerLength + size_t{tlv.contentLength});
    *out = tlv;
    return RC_SUCCESS;
}

ResultCode DerReader::ReadTlv(DerTlv* out) {
    RETURN_IF_FAILED(PeekTlv(out));
    bytes_ = bytes_.subspan(out->whole.size());
    return RC_SUCCESS;
}

ResultCode DerReader::ReadTlv(uint16_t expectedTag, DerTlv* out) {
    DerTlv tlv{};
    RETURN_IF_FAILED(PeekTlv(&tlv));
    if (tlv.tag != expectedTag) return RC_BAD_DATA;
    bytes_ = bytes_.subspan(tlv.whole.size());
    *out = tlv;
    return RC_SUCCESS;
}

ResultCode DerReader::PeekHeader(DerTlv* out) const {
    return DecodeHeader(bytes_, out);
}
