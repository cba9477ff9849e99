#include "pki/der.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "pki/der_reader.h"
#include "pki/oid.h"
#include "platform/bytes.h"

namespace {

uint32_t TagBytes(DerTag tag) {
    return tag < 256 ? 1 : 2;
}

uint32_t ConstructedOf(DerTag tag) {
    const uint8_t first = tag < 256 ? static_cast<uint8_t>(tag) : static_cast<uint8_t>(tag >> 8);
    return (first & 0x20) ? 1 : 0;
}

uint32_t SignificantBytes(uint32_t value) {
    uint32_t n = 0;
    while (value) {
        ++n;
        value >>= 8;
    }
    return n;
}

uint8_t MinimalHeader(DerTag tag, uint32_t contentLength) {
    return static_cast<uint8_t>(TagBytes(tag) + DerEncodeLength(contentLength, 0, nullptr));
}

// Contents are copied on every path, so a tree never points into its input.
ResultCode CopyContent(const uint8_t* bytes, uint32_t length, uint8_t** out) {
    *out = nullptr;
    if (length == 0) return RC_SUCCESS;
    uint8_t* copy = new (std::nothrow) uint8_t[length];
    if (!copy) return RC_NO_MEMORY;
    std::memcpy(copy, bytes, length);
    *out = copy;
    return RC_SUCCESS;
}

void ReleaseContent(uint8_t* content, uint32_t length) {
    if (!content) return;
    SecureZeroMemory(content, length);
    delete[] content;
}

void ReleaseOne(DerNode* node) {
    ReleaseContent(node->content, node->contentLength);
    SecureZeroMemory(node, sizeof(*node));
    delete node;
}

// A node for a TLV read from input, keeping the width of its length field.
ResultCode NodeFromTlv(const DerTlv& tlv, DerNode** out) {
    const uint8_t* content = tlv.constructed ? nullptr : tlv.content.data();
    const uint32_t contentLength = tlv.constructed ? 0 : tlv.contentLength;
    RETURN_IF_FAILED(DerNewNodeWithContent(tlv.tag, tlv.headerLength, contentLength, content, out));
    (*out)->contentLength = tlv.contentLength;
    return RC_SUCCESS;
}

void LinkLast(DerNode* parent, DerNode* last, DerNode* child) {
    child->parent = parent;
    if (last) {
        last->next = child;
    } else {
        parent->firstChild = child;
    }
}

DerNode* LastChild(const DerNode* parent) {
    DerNode* child = parent->firstChild;
    while (child && child->next)
        child = child->next;
    return child;
}

ResultCode NewFromText(DerTag tag, const char* text, DerNode** out) {
    if (!text) return RC_INVALID_ARG;
    return DerNewPrimitive(tag, reinterpret_cast<const uint8_t*>(text),
                           static_cast<uint32_t>(std::strlen(text)), out);
}

// Whether a node's encoding fits in 32 bits; its header follows from the
// stored header length.
bool EncodedSize(const DerNode* node, uint32_t* total) {
    const uint32_t tagBytes = TagBytes(node->tag);
    if (node->headerLength <= tagBytes) return false;
    const uint32_t width = DerEncodeLength(node->contentLength, node->headerLength - tagBytes, nullptr);
    const uint64_t sum = uint64_t{tagBytes} + width + node->contentLength;
    if (sum > UINT32_MAX) return false;
    *total = static_cast<uint32_t>(sum);
    return true;
}

}  // namespace

ResultCode DerDecodeTlvHeader(const uint8_t* bytes, uint32_t available, DerItem* out) {
    if (!out) return RC_INVALID_ARG;
    DerTlv tlv{};
    RETURN_IF_FAILED(DerReader(bytes, available).PeekTlv(&tlv));
    out->tag = tlv.tag;
    out->contentLength = tlv.contentLength;
    out->headerLength = tlv.headerLength;
    out->constructed = tlv.constructed;
    return RC_SUCCESS;
}

ResultCode DerReadHeader(const uint8_t* bytes, uint32_t length, DerTag* tag, uint32_t* contentLength,
                         uint8_t* headerLength) {
    if (!bytes || length == 0) return RC_INVALID_ARG;
    DerItem item{};
    RETURN_IF_FAILED(DerDecodeTlvHeader(bytes, length, &item));
    if (tag) *tag = item.tag;
    if (contentLength) *contentLength = item.contentLength;
    if (headerLength) *headerLength = item.headerLength;
    return RC_SUCCESS;
}

ResultCode DerReadItem(const uint8_t* bytes, uint32_t length, DerItem** out) {
    if (!out) return RC_INVALID_ARG;
    *out = nullptr;
    DerItem* item = new (std::nothrow) DerItem{};
    if (!item) return RC_NO_MEMORY;
    if (bytes) {
        DerTlv tlv{};
        ResultCode rc = DerReader(bytes, length).PeekTlv(&tlv);
        if (rc == RC_SUCCESS) rc = CopyContent(tlv.content.data(), tlv.contentLength, &item->content);
        if (rc != RC_SUCCESS) {
            delete item;
            return rc;
        }
        item->tag = tlv.tag;
        item->contentLength = tlv.contentLength;
        item->headerLength = tlv.headerLength;
        item->constructed = tlv.constructed;
    }
    *out = item;
    return RC_SUCCESS;
}

void DerFreeItem(DerItem* item) {
    if (!item) return;
    ReleaseContent(item->content, item->contentLength);
    SecureZeroMemory(item, sizeof(*item));
    delete item;
}

ResultCode DerParse(const uint8_t* bytes, uint32_t length, DerNode** out) {
    if (!out) return RC_INVALID_ARG;
    *out = nullptr;
    DerReader whole(bytes, length);
    DerTlv tlv{};
    RETURN_IF_FAILED(whole.ReadTlv(&tlv));
    if (!whole.empty()) return RC_BAD_DATA;

    UniqueDerNode root;
    RETURN_IF_FAILED(NodeFromTlv(tlv, root.put()));
    if (!tlv.constructed) {
        *out = root.release();
        return RC_SUCCESS;
    }

    // One open constructed node per level: what is left of its content and
    // its last child, so that appending costs nothing.
    struct Level {
        DerNode* node;
        DerNode* last;
        DerReader rest;
    };
    Level levels[kDerMaxDepth];
    uint32_t depth = 0;
    levels[depth++] = Level{root.get(), nullptr, DerReader(tlv.content)};
    while (depth > 0) {
        Level& level = levels[depth - 1];
        if (level.rest.empty()) {
            --depth;
            continue;
        }
        // The child lies one level below the open ones.
        if (depth == kDerMaxDepth) return RC_BAD_DATA;
        DerTlv child{};
        RETURN_IF_FAILED(level.rest.ReadTlv(&child));
        DerNode* node = nullptr;
        RETURN_IF_FAILED(NodeFromTlv(child, &node));
        LinkLast(level.node, level.last, node);
        level.last = node;
        if (child.constructed && child.contentLength > 0) {
            levels[depth++] = Level{node, nullptr, DerReader(child.content)};
        }
    }
    *out = root.release();
    return RC_SUCCESS;
}

void DerFreeNode(DerNode* node) {
    if (!node) return;
    // Post-order through the links, without recursion, so that no depth of
    // tree can exhaust the stack.
    DerNode* current = node;
    for (;;) {
        while (current->firstChild)
            current = current->firstChild;
        if (current == node) {
            ReleaseOne(current);
            return;
        }
        DerNode* parent = current->parent;
        DerNode* next = current->next;
        parent->firstChild = next;
        ReleaseOne(current);
        current = next ? next : parent;
    }
}

void DerFreeNodeAndNull(DerNode** node) {
    if (!node) return;
    DerFreeNode(*node);
    *node = nullptr;
}

ResultCode DerSkipTlv(const uint8_t** cursor, uint32_t* remaining, DerTag expected) {
    if (!cursor || !remaining) return RC_INVALID_ARG;
    DerReader reader(*cursor, *remaining);
    DerTlv tlv{};
    RETURN_IF_FAILED(reader.ReadTlv(expected, &tlv));
    *cursor += tlv.whole.size();
    *remaining = reader.remaining();
    return RC_SUCCESS;
}

uint32_t DerTlvTotalLength(const uint8_t* bytes, uint32_t* lengthFieldSize) {
    if (!bytes) return 0;
    // The longest header there is: two tag bytes, 0xFF and 127 length bytes.
    // Only the bytes that the header itself announces are read.
    constexpr uint32_t kLongestHeader = 130;
    DerTlv tlv{};
    if (DerReader(bytes, kLongestHeader).PeekHeader(&tlv) != RC_SUCCESS) return 0;
    const uint64_t total = uint64_t{tlv.headerLength} + tlv.contentLength;
    if (total > UINT32_MAX) return 0;
    if (lengthFieldSize) *lengthFieldSize = tlv.headerLength - TagBytes(tlv.tag);
    return static_cast<uint32_t>(total);
}

ResultCode DerNewNode(DerTag tag, DerNode** out) {
    return DerNewNodeWithContent(tag, 0, 0, nullptr, out);
}

ResultCode DerNewNodeWithContent(DerTag tag, uint8_t minHeaderLength, uint32_t contentLength,
                                 const uint8_t* content, DerNode** out) {
    if (!out) return RC_INVALID_ARG;
    *out = nullptr;
    if (contentLength > 0 && !content) return RC_INVALID_ARG;
    DerNode* node = new (std::nothrow) DerNode{};
    if (!node) return RC_NO_MEMORY;
    if (CopyContent(content, contentLength, &node->content) != RC_SUCCESS) {
        delete node;
        return RC_NO_MEMORY;
    }
    node->tag = tag;
    node->contentLength = contentLength;
    node->constructed = ConstructedOf(tag);
    node->headerLength = std::max(MinimalHeader(tag, contentLength), minHeaderLength);
    *out = node;
    return RC_SUCCESS;
}

ResultCode DerSetContent(DerNode* node, const uint8_t* bytes, uint32_t length) {
    if (!node) return RC_INVALID_ARG;
    if (bytes) {
        uint8_t* copy = nullptr;
        RETURN_IF_FAILED(CopyContent(bytes, length, &copy));
        ReleaseContent(node->content, node->contentLength);
        node->content = copy;
        node->contentLength = length;
    }
    DerUpdateHeaderLength(node);
    return RC_SUCCESS;
}

ResultCode DerNewPrimitive(DerTag tag, const uint8_t* bytes, uint32_t length, DerNode** out) {
    if (!out) return RC_INVALID_ARG;
    if (length > 0 && !bytes) return RC_INVALID_ARG;
    return DerNewNodeWithContent(tag, 0, length, bytes, out);
}

ResultCode DerNewInteger(const uint8_t* bytes, uint32_t length, DerNode** out) {
    if (!out || (length > 0 && !bytes)) return RC_INVALID_ARG;
    uint32_t skip = 0;
    while (skip < length && bytes[skip] == 0)
        ++skip;
    std::span<const uint8_t> magnitude =
        length ? std::span<const uint8_t>(bytes + skip, length - skip) : std::span<const uint8_t>();
    if (magnitude.empty()) {
        static constexpr uint8_t kZero = 0;
        return DerNewPrimitive(kDerInteger, &kZero, 1, out);
    }
    if (!(magnitude[0] & 0x80)) {
        return DerNewPrimitive(kDerInteger, magnitude.data(), static_cast<uint32_t>(magnitude.size()), out);
    }
    std::vector<uint8_t> padded;
    try {
        padded.reserve(magnitude.size() + 1);
    } catch (const std::bad_alloc&) {
        return RC_NO_MEMORY;
    }
    padded.push_back(0);
    padded.insert(padded.end(), magnitude.begin(), magnitude.end());
    const ResultCode rc =
        DerNewPrimitive(kDerInteger, padded.data(), static_cast<uint32_t>(padded.size()), out);
    // Integers carry private keys too.
    SecureZeroMemory(padded.data(), padded.size());
    return rc;
}

ResultCode DerNewIntegerFromU32(uint32_t value, DerNode** out) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return DerNewInteger(bytes, 4, out);
}

ResultCode DerNewBitString(const uint8_t* bytes, uint32_t length, DerNode** out) {
    if (!out || (length > 0 && !bytes) || length == UINT32_MAX) return RC_INVALID_ARG;
    std::vector<uint8_t> content;
    try {
        content.reserve(size_t{length} + 1);
    } catch (const std::bad_alloc&) {
        return RC_NO_MEMORY;
    }
    content.push_back(0);
    if (length) content.insert(content.end(), bytes, bytes + length);
    const ResultCode rc =
        DerNewPrimitive(kDerBitString, content.data(), static_cast<uint32_t>(content.size()), out);
    SecureZeroMemory(content.data(), content.size());
    return rc;
}

ResultCode DerNewOctetString(const uint8_t* bytes, uint32_t length, DerNode** out) {
    return DerNewPrimitive(kDerOctetString, bytes, length, out);
}

ResultCode DerNewUtf8String(const uint8_t* bytes, uint32_t length, DerNode** out) {
    return DerNewPrimitive(kDerUtf8String, bytes, length, out);
}

ResultCode DerNewPrintableString(const char* text, DerNode** out) {
    return NewFromText(kDerPrintableString, text, out);
}

ResultCode DerNewUtcTime(const char* text, DerNode** out) {
    return NewFromText(kDerUtcTime, text, out);
}

ResultCode DerNewGeneralizedTime(const char* text, DerNode** out) {
    return NewFromText(kDerGeneralizedTime, text, out);
}

ResultCode DerNewNull(DerNode** out) {
    return DerNewNode(kDerNull, out);
}

ResultCode DerNewSequence(DerNode** out) {
    return DerNewNode(kDerSequence, out);
}

ResultCode DerNewSet(DerNode** out) {
    return DerNewNode(kDerSet, out);
}

ResultCode DerNewOid(const char* dotted, DerNode** out) {
    if (!out) return RC_INVALID_ARG;
    *out = nullptr;
    uint8_t tlv[2 + 128];
    uint32_t length = sizeof(tlv);
    RETURN_IF_FAILED(OidTextToDer(dotted, tlv, &length));
    return DerNewPrimitive(kDerOid, tlv + 2, length - 2, out);
}

ResultCode DerAppendChild(DerNode* parent, DerNode* child) {
    if (!parent || !child || !parent->constructed) return RC_INVALID_ARG;
    const uint64_t grown = uint64_t{parent->contentLength} + child->headerLength + child->contentLength;
    if (grown > UINT32_MAX) return RC_BAD_DATA;
    LinkLast(parent, LastChild(parent), child);
    parent->contentLength = static_cast<uint32_t>(grown);
    DerUpdateHeaderLength(parent);
    return RC_SUCCESS;
}

ResultCode DerWrap(DerTag tag, DerNode** child) {
    if (!child || !*child) return RC_INVALID_ARG;
    if (!ConstructedOf(tag)) return RC_INVALID_ARG;
    UniqueDerNode wrapper;
    RETURN_IF_FAILED(DerNewNode(tag, wrapper.put()));
    RETURN_IF_FAILED(DerAppendChild(wrapper.get(), *child));
    *child = wrapper.release();
    return RC_SUCCESS;
}

ResultCode DerWrapPair(DerTag tag, DerNode** second, DerNode** first) {
    if (!second || !first) return RC_INVALID_ARG;
    DerNode* pair = nullptr;
    RETURN_IF_FAILED(DerNewPair(tag, *first, *second, &pair));
    *first = pair;
    *second = nullptr;
    return RC_SUCCESS;
}

ResultCode DerNewPair(DerTag tag, DerNode* first, DerNode* second, DerNode** out) {
    if (!out || !first || !second) return RC_INVALID_ARG;
    *out = nullptr;
    if (!ConstructedOf(tag)) return RC_INVALID_ARG;
    const uint64_t sum =
        uint64_t{first->headerLength} + first->contentLength + second->headerLength + second->contentLength;
    if (sum > UINT32_MAX) return RC_BAD_DATA;
    DerNode* pair = nullptr;
    RETURN_IF_FAILED(DerNewNode(tag, &pair));
    // Both children are linked in one step, so a failure leaves them unowned.
    LinkLast(pair, nullptr, first);
    LinkLast(pair, first, second);
    pair->contentLength = static_cast<uint32_t>(sum);
    DerUpdateHeaderLength(pair);
    *out = pair;
    return RC_SUCCESS;
}

ResultCode DerNewAlgorithmIdentifier(const char* dotted, DerNode* params, DerNode** out) {
    if (!out) return RC_INVALID_ARG;
    *out = nullptr;
    UniqueDerNode oid;
    RETURN_IF_FAILED(DerNewOid(dotted, oid.put()));
    UniqueDerNode parameters;
    if (!params) RETURN_IF_FAILED(DerNewNull(parameters.put()));
    DerNode* second = params ? params : parameters.get();
    RETURN_IF_FAILED(DerNewPair(kDerSequence, oid.get(), second, out));
    oid.release();
    parameters.release();
    return RC_SUCCESS;
}

uint32_t DerWriteTag(DerTag tag, uint8_t* out) {
    if (tag < 256) {
        if (out) out[0] = static_cast<uint8_t>(tag);
        return 1;
    }
    if (out) {
        out[0] = static_cast<uint8_t>(tag >> 8);
        out[1] = static_cast<uint8_t>(tag);
    }
    return 2;
}

uint32_t DerEncodeLength(uint32_t length, uint32_t minWidth, uint8_t* out) {
    minWidth = std::min<uint32_t>(minWidth, 16);
    if (length < 128 && minWidth <= 1) {
        if (out) out[0] = static_cast<uint8_t>(length);
        return 1;
    }
    const uint32_t significant = SignificantBytes(length);
    const uint32_t width = length < 128 ? minWidth : std::max(significant + 1, minWidth);
    if (out) {
        out[0] = static_cast<uint8_t>(0x80 | (width - 1));
        const uint32_t zeros = width - 1 - significant;
        std::memset(out + 1, 0, zeros);
        for (uint32_t i = 0; i < significant; ++i) {
            out[1 + zeros + i] = static_cast<uint8_t>(length >> (8 * (significant - 1 - i)));
        }
    }
    return width;
}

void DerUpdateHeaderLength(DerNode* node) {
    if (node) node->headerLength = MinimalHeader(node->tag, node->contentLength);
}

uint32_t DerMinimalHeaderLength(const DerNode* node) {
    return node ? MinimalHeader(node->tag, node->contentLength) : 0;
}

ResultCode DerEncode(const DerNode* node, uint8_t* out, uint32_t* length) {
    if (!node || !length) return RC_INVALID_ARG;
    uint32_t total = 0;
    if (!EncodedSize(node, &total)) return RC_BAD_DATA;
    if (!out) {
        *length = total;
        return RC_SUCCESS;
    }
    if (*length < total) return RC_BUFFER_TOO_SMALL;

    // Each open constructed node keeps the end of its declared content; a
    // child must fit what is left of it, and the children must fill it.
    std::vector<uint8_t*> ends;
    uint8_t* cursor = out;
    uint8_t* end = out + total;
    const DerNode* current = node;
    for (;;) {
        uint32_t size = 0;
        if (!EncodedSize(current, &size)) return RC_BAD_DATA;
        if (size > static_cast<uint32_t>(end - cursor)) return RC_BUFFER_TOO_SMALL;
        const uint32_t tagBytes = DerWriteTag(current->tag, cursor);
        cursor += tagBytes;
        cursor += DerEncodeLength(current->contentLength, current->headerLength - tagBytes, cursor);
        if (current->constructed && current->firstChild) {
            try {
                ends.push_back(end);
            } catch (const std::bad_alloc&) {
                return RC_NO_MEMORY;
            }
            end = cursor + current->contentLength;
            current = current->firstChild;
            continue;
        }
        if (current->constructed) {
            if (current->contentLength != 0) return RC_BAD_DATA;
        } else if (current->contentLength) {
            if (!current->content) return RC_BAD_DATA;
            std::memcpy(cursor, current->content, current->contentLength);
            cursor += current->contentLength;
        }
        // Up to the next sibling, closing every parent whose children ended.
        while (current != node && !current->next) {
            if (cursor != end) return RC_BAD_DATA;
            end = ends.back();
            ends.pop_back();
            current = current->parent;
        }
        if (current == node) break;
        current = current->next;
    }
    if (cursor != out + total) return RC_BAD_DATA;
    *length = total;
    return RC_SUCCESS;
}

uint32_t DerEncodeTlvTo(uint32_t tag, const uint8_t* bytes, uint32_t length, uint8_t* out) {
    if (!out || (bytes && length == 0) || (!bytes && length > 0) || tag > 0xFFFF) return 0;
    if (tag > 0xFF && ((tag >> 8) & 0x1F) != 0x1F) return 0;
    if (length >= 65536) return 0;

    // The input is set aside first: callers wrap content in place.
    constexpr uint32_t kScratch = 8192;
    uint8_t local[kScratch];
    std::vector<uint8_t> heap;
    uint8_t* copy = local;
    if (length > kScratch) {
        try {
            heap.resize(length);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        copy = heap.data();
    }
    if (length) std::memcpy(copy, bytes, length);
    std::span<const uint8_t> content(copy, length);

    uint8_t oid[2 + 128];
    uint8_t prefix = 0;
    bool hasPrefix = false;
    if (tag == kDerInteger) {
        while (content.size() > 1 && content[0] == 0)
            content = content.subspan(1);
        hasPrefix = !content.empty() && (content[0] & 0x80);
    } else if (tag == kDerBitString) {
        hasPrefix = true;
    } else if (tag == kDerOid) {
        if (length > kOidTextMax) return 0;
        char text[kOidTextMax + 1] = {};
        std::memcpy(text, copy, length);
        uint32_t oidLength = sizeof(oid);
        if (OidTextToDer(text, oid, &oidLength) != RC_SUCCESS) return 0;
        content = std::span<const uint8_t>(oid + 2, oidLength - 2);
    }
    const uint32_t contentLength = static_cast<uint32_t>(content.size()) + (hasPrefix ? 1 : 0);
    if (contentLength >= 65536) return 0;

    uint8_t* cursor = out;
    cursor += DerWriteTag(static_cast<DerTag>(tag), cursor);
    if (contentLength < 128) {
        *cursor++ = static_cast<uint8_t>(contentLength);
    } else if (contentLength < 256) {
        *cursor++ = 0x81;
        *cursor++ = static_cast<uint8_t>(contentLength);
    } else {
        *cursor++ = 0x82;
        *cursor++ = static_cast<uint8_t>(contentLength >> 8);
        *cursor++ = static_cast<uint8_t>(contentLength);
    }
    if (hasPrefix) *cursor++ = prefix;
    if (!content.empty()) std::memcpy(cursor, content.data(), content.size());
    cursor += content.size();
    SecureZeroMemory(copy, length);
    return static_cast<uint32_t>(cursor - out);
}

ResultCode DerGetChildren(const DerNode* node, DerNode** array, uint32_t* count) {
    if (!node || !count) return RC_INVALID_ARG;
    uint32_t n = 0;
    for (DerNode* child = node->firstChild; child; child = child->next) {
        if (array && n < *count) array[n] = child;
        ++n;
    }
    const bool tooMany = array && n > *count;
    *count = n;
    return tooMany ? RC_BUFFER_TOO_SMALL : RC_SUCCESS;
}

ResultCode DerListChildren(const DerNode* node, DerNode*** array, uint32_t* count) {
    if (!node || !array || !count) return RC_INVALID_ARG;
    *array = nullptr;
    *count = 0;
    uint32_t n = 0;
    RETURN_IF_FAILED(DerGetChildren(node, nullptr, &n));
    if (n == 0) return RC_SUCCESS;
    DerNode** list = nullptr;
    RETURN_IF_FAILED(AllocateArray(&list, n));
    uint32_t stored = n;
    DerGetChildren(node, list, &stored);
    *array = list;
    *count = n;
    return RC_SUCCESS;
}

int DerTreeEqual(const DerNode* a, const DerNode* b) {
    if (!a || !b) return a == b ? 1 : 0;
    const DerNode* x = a;
    const DerNode* y = b;
    for (;;) {
        if (x->tag != y->tag || x->contentLength != y->contentLength) return 0;
        if (x->constructed) {
            if (x->firstChild || y->firstChild) {
                if (!x->firstChild || !y->firstChild) return 0;
                x = x->firstChild;
                y = y->firstChild;
                continue;
            }
        } else if (x->contentLength && (!x->content || !y->content ||
                                        std::memcmp(x->content, y->content, x->contentLength) != 0)) {
            return 0;
        }
        while (x != a && !x->next && !y->next) {
            x = x->parent;
            y = y->parent;
        }
        if (x == a) return 1;
        if (!x->next || !y->next) return 0;
        x = x->next;
        y = y->next;
    }
}

ResultCode DerIntegerToInt(const DerNode* node, int32_t* out) {
    if (!node || node->tag != kDerInteger || !out) return RC_BAD_DATA;
    if (node->contentLength == 0) {
        *out = 0;
        return RC_SUCCESS;
    }
    if (node->contentLength > 4 || !node->content) return static_cast<ResultCode>(-1);
    uint32_t value = (node->content[0] & 0x80) ? UINT32_MAX : 0;
    for (uint32_t i = 0; i < node->contentLength; ++i)
        value = value << 8 | node->content[i];
    *out = static_cast<int32_t>(value);
    return RC_SUCCESS;
}

ResultCode DerBitStringContentBytes(const uint8_t* content, uint32_t contentLength, uint8_t* out,
                                    uint32_t* length) {
    if (!length) return RC_INVALID_ARG;
    if (!content || contentLength == 0) return RC_BAD_DATA;
    const uint8_t unused = content[0];
    if (unused > 7) return RC_BAD_DATA;
    const uint32_t n = contentLength - 1;
    if (n == 0 && unused != 0) return RC_BAD_DATA;
    RETURN_IF_FAILED(CopyBytesOut(content + 1, n, out, length));
    if (out && n) out[n - 1] &= static_cast<uint8_t>(0xFF << unused);
    return RC_SUCCESS;
}

ResultCode DerBitStringBytes(const DerNode* node, uint8_t* out, uint32_t* length) {
    if (!node || !length) return RC_INVALID_ARG;
    if (node->constructed || node->tag != kDerBitString) return RC_BAD_DATA;
    return DerBitStringContentBytes(node->content, node->contentLength, out, length);
}

ResultCode DerBitStringTlvBytes(const uint8_t* tlv, uint32_t tlvLength, uint8_t* out, uint32_t* length) {
    if (!length) return RC_INVALID_ARG;
    DerTlv bits{};
    RETURN_IF_FAILED(DerReader(tlv, tlvLength).PeekTlv(&bits));
    if (bits.tag != kDerBitString) return RC_BAD_DATA;
    return DerBitStringContentBytes(bits.content.data(), bits.contentLength, out, length);
}
