#pragma once
// The DER node tree: ASN.1 values parsed into a tree of nodes, built bottom-up
// from typed constructors, and written back as DER. A parsed tree that was not
// changed encodes to the very bytes it was read from, since every node keeps
// the width of the length field it was read with.
//
// Outputs marked "size protocol" follow the rule of platform/bytes.h.

#include <cstdint>

#include "platform/owned.h"
#include "platform/result_codes.h"

// A one-byte tag as it is; a two-byte tag (first byte with its low five bits
// set) as first byte * 256 + second byte.
using DerTag = uint16_t;

constexpr DerTag kDerBoolean = 1;
constexpr DerTag kDerInteger = 2;
constexpr DerTag kDerBitString = 3;
constexpr DerTag kDerOctetString = 4;
constexpr DerTag kDerNull = 5;
constexpr DerTag kDerOid = 6;
constexpr DerTag kDerUtf8String = 12;
constexpr DerTag kDerPrintableString = 19;
constexpr DerTag kDerUtcTime = 23;
constexpr DerTag kDerGeneralizedTime = 24;
constexpr DerTag kDerSequence = 0x30;
constexpr DerTag kDerSet = 0x31;
constexpr DerTag kDerContext0 = 0xA0;
constexpr DerTag kDerContext3 = 0xA3;

// Trees of more levels than this (the root being level 1) are refused as
// malformed.
constexpr uint32_t kDerMaxDepth = 64;

struct DerNode {
    DerTag tag;
    uint32_t contentLength;  // constructed: the sum of the children's encodings
    uint8_t* content;        // primitive only; null when empty
    uint8_t headerLength;    // tag bytes + length-field bytes
    uint32_t constructed;    // 1 or 0, from the tag
    DerNode* next;           // next sibling
    DerNode* firstChild;
    DerNode* parent;  // back link, not owning
};

// One decoded TLV with a copy of its content and no links.
struct DerItem {
    DerTag tag;
    uint32_t contentLength;
    uint8_t* content;
    uint8_t headerLength;
    uint32_t constructed;
};

// Decoding. RC_BAD_DATA when the header or the content does not lie within the
// available length, or the length has more than four significant bytes. The
// indefinite form reads as length 0; long forms need not be minimal.
ResultCode DerDecodeTlvHeader(const uint8_t* bytes, uint32_t available, DerItem* out);
// RC_INVALID_ARG for null bytes or length 0; each output is optional.
ResultCode DerReadHeader(const uint8_t* bytes, uint32_t length, DerTag* tag, uint32_t* contentLength,
                         uint8_t* headerLength);
// A new item with a copy of the content, freed with DerFreeItem; null bytes
// give an empty item.
ResultCode DerReadItem(const uint8_t* bytes, uint32_t length, DerItem** out);
void DerFreeItem(DerItem* item);
// The tree of one TLV that fills the buffer exactly (trailing bytes are
// RC_BAD_DATA). The tree copies what it needs and does not refer to the input.
ResultCode DerParse(const uint8_t* bytes, uint32_t length, DerNode** out);
// Frees the node and every descendant; null is ignored.
void DerFreeNode(DerNode* node);
void DerFreeNodeAndNull(DerNode** node);
// Moves the cursor past the TLV at it; RC_BAD_DATA when its tag is not the
// expected one or it does not fit the remaining length.
ResultCode DerSkipTlv(const uint8_t** cursor, uint32_t* remaining, DerTag expected);
// Tag bytes + length field + content length, from the header alone: the caller
// guarantees that a whole header lies at the pointer. 0 for null bytes or a
// length of more than four significant bytes.
uint32_t DerTlvTotalLength(const uint8_t* bytes, uint32_t* lengthFieldSize);

using UniqueDerNode = Owned<PointerTraits<DerNode*, DerFreeNode>>;

// Building. Each hands the new node out through the last argument; on failure
// nothing is handed out and nothing stays allocated.
ResultCode DerNewNode(DerTag tag, DerNode** out);
// Header length: tag bytes + the minimal length field, raised to
// minHeaderLength when that is larger.
ResultCode DerNewNodeWithContent(DerTag tag, uint8_t minHeaderLength, uint32_t contentLength,
                                 const uint8_t* content, DerNode** out);
// With bytes given the content becomes a copy of them; the header length is
// recomputed in any case.
ResultCode DerSetContent(DerNode* node, const uint8_t* bytes, uint32_t length);
ResultCode DerNewPrimitive(DerTag tag, const uint8_t* bytes, uint32_t length, DerNode** out);
// Big-endian magnitude: leading zeros dropped, 0x00 put before a set top bit.
ResultCode DerNewInteger(const uint8_t* bytes, uint32_t length, DerNode** out);
ResultCode DerNewIntegerFromU32(uint32_t value, DerNode** out);
// Content 0x00 (no unused bits) followed by the bytes.
ResultCode DerNewBitString(const uint8_t* bytes, uint32_t length, DerNode** out);
ResultCode DerNewOctetString(const uint8_t* bytes, uint32_t length, DerNode** out);
ResultCode DerNewUtf8String(const uint8_t* bytes, uint32_t length, DerNode** out);
// From NUL-terminated texts, without the NUL.
ResultCode DerNewPrintableString(const char* text, DerNode** out);
ResultCode DerNewUtcTime(const char* text, DerNode** out);
ResultCode DerNewGeneralizedTime(const char* text, DerNode** out);
ResultCode DerNewNull(DerNode** out);
ResultCode DerNewSequence(DerNode** out);
ResultCode DerNewSet(DerNode** out);
// From a dotted text; RC_BAD_DATA for a text that is no OID.
ResultCode DerNewOid(const char* dotted, DerNode** out);

// Appends child as the last child and adds its size to the parent's content
// length; only the direct parent is updated, so subtrees are completed before
// they are appended. RC_INVALID_ARG for a null or primitive parent or a null
// child.
ResultCode DerAppendChild(DerNode* parent, DerNode* child);
// A new constructed node over *child; *child then holds it. A primitive tag is
// RC_INVALID_ARG and the child stays with the caller.
ResultCode DerWrap(DerTag tag, DerNode** child);
// A new constructed node over *first then *second; on success *first holds it
// and *second is null. On failure both stay with the caller.
ResultCode DerWrapPair(DerTag tag, DerNode** second, DerNode** first);
// A new constructed node over first and second, which it then owns. On failure
// both stay with the caller.
ResultCode DerNewPair(DerTag tag, DerNode* first, DerNode* second, DerNode** out);
// SEQUENCE { OID, params or NULL }; the sequence takes params on success. On a
// failure after the sequence was made *out may hold it, for the caller to free.
ResultCode DerNewAlgorithmIdentifier(const char* dotted, DerNode* params, DerNode** out);

// Encoding.
// The number of tag bytes (1 below 256, else 2, high byte first), written when
// out is given.
uint32_t DerWriteTag(DerTag tag, uint8_t* out);
// The width of the length field (minWidth capped at 16), written when out is
// given.
uint32_t DerEncodeLength(uint32_t length, uint32_t minWidth, uint8_t* out);
void DerUpdateHeaderLength(DerNode* node);
uint32_t DerMinimalHeaderLength(const DerNode* node);
// Serialises the node and its subtree from the stored lengths. A null out asks
// the size; a short out is RC_BUFFER_TOO_SMALL and leaves *length unchanged
// (it does not report the needed size).
ResultCode DerEncode(const DerNode* node, uint8_t* out, uint32_t* length);
// Writes one TLV into out and returns its size, or 0 when it refuses. INTEGER
// content loses leading zeros and gains 0x00 before a set top bit; BIT STRING
// content gains the 0x00 unused-bits byte; for OBJECT IDENTIFIER the bytes
// are a dotted text. Input and output may overlap. Content of 65,536 bytes or
// more is refused; out must hold the content plus six bytes.
uint32_t DerEncodeTlvTo(uint32_t tag, const uint8_t* bytes, uint32_t length, uint8_t* out);

// Reading a tree.
// Counts the children and stores up to *count of them when array is given;
// *count becomes the number of children, RC_BUFFER_TOO_SMALL when there were
// more than the array held.
ResultCode DerGetChildren(const DerNode* node, DerNode** array, uint32_t* count);
// A new array of the direct children (freed with FreeBytes); none gives null
// and 0.
ResultCode DerListChildren(const DerNode* node, DerNode*** array, uint32_t* count);
// 1 when both trees have the same tags, lengths and contents, else 0; header
// lengths are not compared.
int DerTreeEqual(const DerNode* a, const DerNode* b);
// Two's-complement value of an INTEGER of up to four bytes. More bytes give the
// result (ResultCode)-1, which callers treat as a failure like any nonzero one.
ResultCode DerIntegerToInt(const DerNode* node, int32_t* out);
// The bytes of a BIT STRING (size protocol), unused low bits cleared.
ResultCode DerBitStringBytes(const DerNode* node, uint8_t* out, uint32_t* length);
ResultCode DerBitStringTlvBytes(const uint8_t* tlv, uint32_t tlvLength, uint8_t* out, uint32_t* length);
ResultCode DerBitStringContentBytes(const uint8_t* content, uint32_t contentLength, uint8_t* out,
                                    uint32_t* length);
