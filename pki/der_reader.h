#pragma once
// The one way DER from outside is read: a cursor over a byte range that checks
// every step against the end of the range. Nothing that uses it does pointer
// arithmetic of its own.

#include <cstdint>
#include <span>

#include "platform/result_codes.h"

// One TLV as it lies in the input: the header fields and the content range.
struct DerTlv {
    uint16_t tag;            // one-byte tag, or first byte * 256 + second byte
    uint32_t constructed;    // 1 when the tag's constructed bit is set
    uint8_t headerLength;    // tag bytes + length-field bytes
    uint32_t contentLength;  // the indefinite form reads as 0
    std::span<const uint8_t> content;
    std::span<const uint8_t> whole;  // header and content
};

class DerReader {
  public:
    DerReader() = default;
    explicit DerReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    // A null pointer gives an empty reader, whatever the length says.
    DerReader(const uint8_t* bytes, uint32_t length)
        : bytes_(bytes ? std::span<const uint8_t>(bytes, length) : std::span<const uint8_t>()) {}

    bool empty() const { return bytes_.empty(); }
    uint32_t remaining() const { return static_cast<uint32_t>(bytes_.size()); }
    std::span<const uint8_t> rest() const { return bytes_; }
    const uint8_t* position() const { return bytes_.data(); }

    // Each returns false, leaving the cursor where it was, when the range ends
    // too early.
    bool PeekByte(uint8_t* out) const;
    bool ReadByte(uint8_t* out);
    bool Take(uint32_t n, std::span<const uint8_t>* out);
    bool Skip(uint32_t n);

    // Reads the TLV at the cursor and moves past it. RC_BAD_DATA, with the
    // cursor unmoved, when its header or content does not lie in the range or
    // its length needs more than four significant bytes.
    ResultCode ReadTlv(DerTlv* out);
    // The same, also RC_BAD_DATA when the tag is not the one expected.
    ResultCode ReadTlv(uint16_t expectedTag, DerTlv* out);
    // Decodes the header at the cursor without moving; the content must lie in
    // the range.
    ResultCode PeekTlv(DerTlv* out) const;
    // The header alone, the content not checked (its spans stay empty).
    ResultCode PeekHeader(DerTlv* out) const;

  private:
    std::span<const uint8_t> bytes_;
};
