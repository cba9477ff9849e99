/*
 * Checks the DER code in pki/der.h against hand-written byte strings: parsing to a tree, building
 * and editing nodes, encoding, and the helpers that work on raw bytes. Hex text becomes bytes,
 * Parse or a DerNew constructor gives a node, and Encode turns it back into bytes for comparison.
 * UniqueDerNode owns a finished tree, while raw DerNode pointers appear where a call hands
 * ownership over. Cases that compare LiveAllocations keep their trees in an inner block, so that
 * these are released before the second count.
 */
#include <doctest.h>

#include <cstring>
#include <vector>

#include "pki/der.h"
#include "platform/bytes.h"
#include "tests/support/pki/alloc_counter.h"
#include "tests/support/pki/bytes_util.h"

namespace {

// Calls DerEncode twice: a null buffer only asks for the size, then that size goes in as the
// capacity. The last check catches a second pass that writes a different number of bytes than the
// first one promised.
Bytes Encode(const DerNode* node) {
    uint32_t length = 0;
    REQUIRE(DerEncode(node, nullptr, &length) == RC_SUCCESS);
    Bytes out(length);
    REQUIRE(DerEncode(node, out.data(), &length) == RC_SUCCESS);
    REQUIRE(length == out.size());
    return out;
}

ResultCode Parse(const Bytes& der, UniqueDerNode& node) {
    return DerParse(der.data(), static_cast<uint32_t>(der.size()), node.put());
}

// n SEQUENCEs nested inside each other around one NULL.
Bytes Nested(uint32_t n) {
    Bytes der = Hex("05 00");
    for (uint32_t i = 0; i < n; ++i) {
        Bytes outer = {0x30};
        // Below 128 bytes the length is one byte, so a level adds two bytes; from 128 on it is
        // 0x82 and two bytes, so a level adds four. Nested(63) is 128 bytes, Nested(64) is 132.
        // The two length bytes hold at most 65535, which limits n; Nested(5000) needs 19,876 bytes
        // and fits.
        if (der.size() < 128) {
            outer.push_back(static_cast<uint8_t>(der.size()));
        } else {
            outer.push_back(0x82);
            outer.push_back(static_cast<uint8_t>(der.size() >> 8));
            outer.push_back(static_cast<uint8_t>(der.size()));
        }
        der = Concat(outer, der);
    }
    return der;
}

}  // namespace

TEST_CASE("well-formed DER parses and re-encodes to the same bytes") {
    const char* cases[] = {
        "30 03 02 01 05",
        "04 82 00 03 41 42 43",  // a padded length field is kept
        "04 81 00",              // all-zero long form: length 0
        "30 00",
        "31 0A 30 08 06 03 55 04 03 0C 01 41",
        "BF 1F 03 02 01 07",  // two-byte tag
        "A0 05 30 03 01 01 FF",
    };
    for (const char* hex : cases) {
        CAPTURE(hex);
        UniqueDerNode node;
        REQUIRE(Parse(Hex(hex), node) == RC_SUCCESS);
        // A byte-for-byte match means the node must remember how wide its length field was: 04 82
        // 00 03 must not come back as 04 03.
        CHECK(Encode(node.get()) == Hex(hex));
    }
}

TEST_CASE("a parsed SEQUENCE holds its children with their contents") {
    UniqueDerNode node;
    REQUIRE(Parse(Hex("30 03 02 01 05"), node) == RC_SUCCESS);
    CHECK(node.get()->tag == kDerSequence);
    CHECK(node.get()->constructed == 1);
    // A constructed node carries no content pointer of its own; its bytes are reached through the
    // children.
    CHECK(node.get()->content == nullptr);
    const DerNode* child = node.get()->firstChild;
    REQUIRE(child != nullptr);
    CHECK(child->tag == kDerInteger);
    CHECK(child->parent == node.get());
    CHECK(child->next == nullptr);
    REQUIRE(child->contentLength == 1);
    CHECK(child->content[0] == 0x05);

    UniqueDerNode tag2;
    REQUIRE(Parse(Hex("BF 1F 03 02 01 07"), tag2) == RC_SUCCESS);
    // Both tag bytes are kept in one number, first byte highest, and the header is three bytes:
    // two of tag and one of length.
    CHECK(tag2.get()->tag == 0xBF1F);
    CHECK(tag2.get()->headerLength == 3);
}

TEST_CASE("malformed DER is refused") {
    const char* cases[] = {
        "",
        "30",
        "30 03 02 01 05 00",     // trailing byte
        "04 85 01 00 00 00 00",  // five significant length bytes
        "30 04 02 03 01 02 03",  // the child crosses its parent's end
        "30 03 02 01",           // content beyond the buffer
        "04 82 00",              // length field beyond the buffer
        "30 02 02 05",           // child's content beyond the parent
        "1F",                    // two-byte tag without its second byte
        "30 05 02 01 05 02",     // a child header cut short
    };
    for (const char* hex : cases) {
        CAPTURE(hex);
        Bytes der = Hex(hex);
        UniqueDerNode node;
        // An empty input is passed as an explicit null pointer with length 0, because data() of an
        // empty vector may or may not be null.
        CHECK(DerParse(der.empty() ? nullptr : der.data(), static_cast<uint32_t>(der.size()), node.put()) ==
              RC_BAD_DATA);
        // A refused input must leave the holder empty, also when the fault shows up only after
        // some children were read, as in the last case.
        CHECK(!node.valid());
    }
}

TEST_CASE("nesting beyond the fixed depth is refused, and at it parses") {
    UniqueDerNode node;
    // The innermost NULL counts as a level: kDerMaxDepth - 1 SEQUENCEs around it reach the limit
    // exactly, and one more passes it. The 5,000 levels check that far deeper input is refused in
    // the same way.
    CHECK(Parse(Nested(kDerMaxDepth - 1), node) == RC_SUCCESS);
    CHECK(Parse(Nested(kDerMaxDepth), node) == RC_BAD_DATA);
    CHECK(Parse(Nested(5000), node) == RC_BAD_DATA);
}

TEST_CASE("parsing allocates in proportion to the input, wide or deep") {
    // 2,000 empty SEQUENCEs side by side, and 63 levels of nesting.
    Bytes wide = {0x30, 0x82, 0x0F, 0xA0};
    // The header above announces 0x0FA0, or 4,000 content bytes, which is 2,000 times the two
    // bytes added here. Changing the count means changing the header too.
    for (int i = 0; i < 2000; ++i)
        wide.insert(wide.end(), {0x30, 0x00});
    for (const Bytes& der : {wide, Nested(kDerMaxDepth - 1)}) {
        const long long before = AllocatedBytesSoFar();
        UniqueDerNode node;
        REQUIRE(Parse(der, node) == RC_SUCCESS);
        // The difference counts what was requested during the parse, even if it was freed again,
        // so temporary copies show up as well. For the 128-byte nested input the limit is 3,072
        // bytes, or 48 for each of its 64 nodes.
        const long long used = AllocatedBytesSoFar() - before;
        // One node record per TLV (two bytes of input at the least) and no
        // copy of the content per level.
        CHECK(used <= static_cast<long long>(der.size()) * 24);
    }
}

TEST_CASE("a deep built tree is freed and encoded without recursion") {
    const AllocationCount before = LiveAllocations();
    {
        DerNode* node = nullptr;
        REQUIRE(DerNewNull(&node) == RC_SUCCESS);
        // DerWrap replaces node with its new parent, so the pointer climbs to the root. The depth
        // limit of the parser does not apply to built trees, and 20,000 levels are enough to make
        // one stack frame per level a risk.
        for (int i = 0; i < 20000; ++i)
            REQUIRE(DerWrap(kDerSequence, &node) == RC_SUCCESS);
        UniqueDerNode root(node);
        uint32_t length = 0;
        REQUIRE(DerEncode(root.get(), nullptr, &length) == RC_SUCCESS);
        Bytes out(length);
        CHECK(DerEncode(root.get(), out.data(), &length) == RC_SUCCESS);
        // The NULL is innermost, so its two bytes 05 00 end the encoding and its tag sits second
        // from last.
        CHECK(out[out.size() - 2] == 0x05);
    }
    CHECK(LiveAllocations().blocks == before.blocks);
}

TEST_CASE("a freshly built node encodes with the minimal length field") {
    UniqueDerNode octets;
    // The temporary from Hex is gone after this statement, so the encoding below relies on the
    // node not pointing into it.
    REQUIRE(DerNewOctetString(Hex("41 42 43").data(), 3, octets.put()) == RC_SUCCESS);
    CHECK(Encode(octets.get()) == Hex("04 03 41 42 43"));

    // Appending to a parsed node with a padded length field makes it minimal.
    UniqueDerNode seq;
    REQUIRE(Parse(Hex("30 82 00 03 02 01 05"), seq) == RC_SUCCESS);
    DerNode* extra = nullptr;
    REQUIRE(DerNewNull(&extra) == RC_SUCCESS);
    // The content grows from 3 to 5 bytes, and the padded field 82 00 03 becomes the single byte
    // 05. There is no separate free for extra, which now belongs to the tree.
    REQUIRE(DerAppendChild(seq.get(), extra) == RC_SUCCESS);
    CHECK(Encode(seq.get()) == Hex("30 05 02 01 05 05 00"));
}

TEST_CASE("typed constructors give the standard encodings") {
    // The input is an unsigned big-endian number. Leading zeros are dropped, then one 00 is put
    // back if the top bit is set, since DER would read it as negative: 00 00 80 becomes 80 and
    // then 00 80. Empty and all-zero input both give the single byte 00.
    struct Case {
        const char* input;
        const char* integer;
    } cases[] = {
        {"00 00 80", "02 02 00 80"}, {"00 00", "02 01 00"},    {"", "02 01 00"},
        {"7F", "02 01 7F"},          {"01 00", "02 02 01 00"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.input);
        Bytes in = Hex(c.input);
        UniqueDerNode node;
        REQUIRE(DerNewInteger(in.empty() ? nullptr : in.data(), static_cast<uint32_t>(in.size()),
                              node.put()) == RC_SUCCESS);
        CHECK(Encode(node.get()) == Hex(c.integer));
    }
    // The same sign rule applies to 32-bit values, so 0xFFFFFFFF needs five content bytes where
    // 0x12345678 needs four.
    struct U32Case {
        uint32_t value;
        const char* der;
    } u32[] = {{0, "02 01 00"},
               {0x80, "02 02 00 80"},
               {0x12345678, "02 04 12 34 56 78"},
               {0xFFFFFFFF, "02 05 00 FF FF FF FF"}};
    for (const U32Case& c : u32) {
        UniqueDerNode node;
        REQUIRE(DerNewIntegerFromU32(c.value, node.put()) == RC_SUCCESS);
        CHECK(Encode(node.get()) == Hex(c.der));
    }
    UniqueDerNode node;
    // The constructor puts a 00 in front of the data, the count of unused bits, so one byte of
    // input gives two of content.
    REQUIRE(DerNewBitString(Hex("A0").data(), 1, node.put()) == RC_SUCCESS);
    CHECK(Encode(node.get()) == Hex("03 02 00 A0"));
    REQUIRE(DerNewUtcTime("491231235959Z", node.put()) == RC_SUCCESS);
    CHECK(Encode(node.get()) ==
          Concat(Hex("17 0D"), Bytes{'4', '9', '1', '2', '3', '1', '2', '3', '5', '9', '5', '9', 'Z'}));
    // The first two arcs share a byte, 1 * 40 + 2 = 0x2A. Later arcs are written in groups of
    // seven bits with the top bit set on all but the last: 840 = 6 * 128 + 72 gives 86 48.
    REQUIRE(DerNewOid("1.2.840.113549", node.put()) == RC_SUCCESS);
    CHECK(Encode(node.get()) == Hex("06 06 2A 86 48 86 F7 0D"));
    // A single arc cannot be encoded, because the first byte needs two.
    CHECK(DerNewOid("1", node.put()) == RC_BAD_DATA);

    // Null parameters are written as an explicit NULL, the closing 05 00, and not left out.
    REQUIRE(DerNewAlgorithmIdentifier("1.2.840.113549.1.1.11", nullptr, node.put()) == RC_SUCCESS);
    CHECK(Encode(node.get()) == Hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00"));
}

TEST_CASE("wrapping and pairing keep ownership straight") {
    const AllocationCount before = LiveAllocations();
    {
        DerNode* a = nullptr;
        DerNode* b = nullptr;
        REQUIRE(DerNewIntegerFromU32(1, &a) == RC_SUCCESS);
        REQUIRE(DerNewIntegerFromU32(2, &b) == RC_SUCCESS);
        // A primitive tag cannot wrap: the nodes stay with the caller.
        CHECK(DerWrap(kDerInteger, &a) == RC_INVALID_ARG);
        CHECK(DerNewPair(kDerOctetString, a, b, nullptr) == RC_INVALID_ARG);
        DerNode* pair = nullptr;
        // On refusal the out pointer stays null and a and b are still owned here, which is why
        // they can be used again below.
        CHECK(DerNewPair(kDerOctetString, a, b, &pair) == RC_INVALID_ARG);
        CHECK(pair == nullptr);
        // The second argument supplies the first child and receives the new SEQUENCE, while the
        // first argument supplies the second child and is set to null. With b = 2 and a = 1 the
        // content is therefore 1, then 2.
        REQUIRE(DerWrapPair(kDerSequence, &b, &a) == RC_SUCCESS);
        CHECK(b == nullptr);
        REQUIRE(DerWrap(kDerSet, &a) == RC_SUCCESS);
        UniqueDerNode set(a);
        CHECK(Encode(set.get()) == Hex("31 08 30 06 02 01 01 02 01 02"));
    }
    CHECK(LiveAllocations().blocks == before.blocks);
}

TEST_CASE("DerEncode refuses a short buffer and a tree whose lengths disagree") {
    UniqueDerNode node;
    REQUIRE(Parse(Hex("30 03 02 01 05"), node) == RC_SUCCESS);
    uint8_t out[5];
    // The length goes in as the capacity. The encoding needs 5 bytes, and on refusal the variable
    // keeps its 4 and does not report the size needed.
    uint32_t length = 4;
    CHECK(DerEncode(node.get(), out, &length) == RC_BUFFER_TOO_SMALL);
    CHECK(length == 4);

    // Content changed under a parent leaves the parent's length stale: the
    // encoding would hold bytes nobody wrote, so it is refused.
    REQUIRE(DerSetContent(node.get()->firstChild, Hex("02").data(), 0) == RC_SUCCESS);
    length = sizeof(out);
    CHECK(DerEncode(node.get(), out, &length) == RC_BAD_DATA);
    // Now the child takes 4 bytes where the root allows 3, so writing it would run past the 5-byte
    // total.
    REQUIRE(DerSetContent(node.get()->firstChild, Hex("01 02").data(), 2) == RC_SUCCESS);
    length = sizeof(out);
    CHECK(DerEncode(node.get(), out, &length) == RC_BUFFER_TOO_SMALL);
}

TEST_CASE("length fields are written at the width asked") {
    // minWidth counts the whole length field, first byte included: 5 at width 3 is 82 and two
    // bytes. It is a lower bound, so 300 at width 0 still takes three bytes. The field stops at 16
    // bytes, 8F and fifteen more, so asking for 20 gives 16.
    struct Case {
        uint32_t length;
        uint32_t minWidth;
        const char* field;
    } cases[] = {
        {5, 0, "05"},
        {5, 1, "05"},
        {5, 3, "82 00 05"},
        {300, 0, "82 01 2C"},
        {128, 0, "81 80"},
        {0, 2, "81 00"},
        {0x1000000, 0, "84 01 00 00 00"},
        {5, 20, "8F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 05"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.length);
        uint8_t out[20] = {};
        const uint32_t width = DerEncodeLength(c.length, c.minWidth, out);
        // A null buffer returns the width without writing, which lets a caller reserve space
        // first.
        CHECK(DerEncodeLength(c.length, c.minWidth, nullptr) == width);
        CHECK(Bytes(out, out + width) == Hex(c.field));
    }
}

TEST_CASE("DerEncodeTlvTo writes one TLV, in place too, and refuses what it cannot express") {
    // Content is treated by tag: INTEGER is normalised as an unsigned number, BIT STRING gains its
    // unused-bits byte, and OBJECT IDENTIFIER takes dotted text. The others are copied as they
    // are.
    struct Case {
        uint32_t tag;
        const char* content;
        const char* tlv;
    } cases[] = {
        {2, "00 00 80", "02 02 00 80"}, {2, "00", "02 01 00"}, {3, "A0", "03 02 00 A0"}, {4, "", "04 00"},
        {0xBF1F, "01", "BF 1F 01 01"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.tlv);
        Bytes in = Hex(c.content);
        uint8_t out[16];
        const uint32_t n =
            DerEncodeTlvTo(c.tag, in.empty() ? nullptr : in.data(), static_cast<uint32_t>(in.size()), out);
        CHECK(Bytes(out, out + n) == Hex(c.tlv));
    }
    const char oid[] = "2.5.29.15";
    uint8_t out[70000];
    CHECK(Bytes(out, out + DerEncodeTlvTo(6, reinterpret_cast<const uint8_t*>(oid), 9, out)) ==
          Hex("06 03 55 1D 0F"));

    // Content wrapped where it lies, under a SEQUENCE header.
    std::memset(out, 0x11, 300);
    // Source and destination overlap, so the content has to move up by the 4 header bytes before
    // the header is written, or its first bytes would be lost. The last one then lies at index
    // 303.
    const uint32_t n = DerEncodeTlvTo(0x30, out, 300, out);
    CHECK(n == 304);
    CHECK(Bytes(out, out + 4) == Hex("30 82 01 2C"));
    CHECK(out[303] == 0x11);

    const uint8_t one = 1;
    // Zero is the failure result. Empty content has to come as a null pointer with length 0, as in
    // the table above; a real pointer with length 0 is refused.
    CHECK(DerEncodeTlvTo(4, &one, 0, out) == 0);
    CHECK(DerEncodeTlvTo(4, nullptr, 1, out) == 0);
    CHECK(DerEncodeTlvTo(0x10000, &one, 1, out) == 0);
    // A two-byte tag needs the low five bits of its first byte all set, as in 0xBF1F; 0x30 does
    // not have them.
    CHECK(DerEncodeTlvTo(0x3001, &one, 1, out) == 0);
    CHECK(DerEncodeTlvTo(4, &one, 1, nullptr) == 0);
    CHECK(DerEncodeTlvTo(4, out, 65536, out) == 0);  // its two-byte length cannot say this
    CHECK(DerEncodeTlvTo(3, out, 65535, out) == 0);  // nor this, with the unused-bits byte
    CHECK(DerEncodeTlvTo(4, out, 65535, out) == 65535 + 4);
}

TEST_CASE("INTEGER values, BIT STRING bytes and children are read back") {
    // Content is read as signed, so FF is -1 and 00 80 is 128. An INTEGER too wide for 32 bits
    // gives -1, which differs from the RC_BAD_DATA for a wrong tag.
    struct IntCase {
        const char* der;
        ResultCode rc;
        int32_t value;
    } ints[] = {
        {"02 01 FF", RC_SUCCESS, -1},
        {"02 02 00 80", RC_SUCCESS, 128},
        {"02 00", RC_SUCCESS, 0},
        {"02 04 7F FF FF FF", RC_SUCCESS, 0x7FFFFFFF},
        {"02 05 01 00 00 00 00", static_cast<ResultCode>(-1), 0},
        {"04 01 01", RC_BAD_DATA, 0},
    };
    for (const IntCase& c : ints) {
        CAPTURE(c.der);
        UniqueDerNode node;
        REQUIRE(Parse(Hex(c.der), node) == RC_SUCCESS);
        int32_t value = 0;
        CHECK(DerIntegerToInt(node.get(), &value) == c.rc);
        if (c.rc == RC_SUCCESS) CHECK(value == c.value);
    }

    // The first content byte counts the unused low bits of the last one, and these are cleared: 03
    // 02 A7 gives 02 A0. A count above 7, a nonzero count without data, or a missing count byte is
    // refused.
    struct BitCase {
        const char* content;
        ResultCode rc;
        const char* bytes;
    } bits[] = {
        {"03 02 A7", RC_SUCCESS, "02 A0"}, {"00", RC_SUCCESS, ""},
        {"08 FF", RC_BAD_DATA, ""},        {"", RC_BAD_DATA, ""},
        {"01", RC_BAD_DATA, ""},           {"00 FF", RC_SUCCESS, "FF"},
    };
    for (const BitCase& c : bits) {
        CAPTURE(c.content);
        Bytes content = Hex(c.content);
        uint8_t out[8];
        uint32_t length = sizeof(out);
        CHECK(DerBitStringContentBytes(content.empty() ? nullptr : content.data(),
                                       static_cast<uint32_t>(content.size()), out, &length) == c.rc);
        if (c.rc == RC_SUCCESS) CHECK(Bytes(out, out + length) == Hex(c.bytes));
    }
    Bytes tlv = Hex("03 03 03 02 A7");
    uint8_t out[2];
    uint32_t length = 1;
    CHECK(DerBitStringTlvBytes(tlv.data(), 5, out, &length) == RC_BUFFER_TOO_SMALL);
    // Here the length is updated to the size needed, unlike in DerEncode.
    CHECK(length == 2);
    CHECK(DerBitStringTlvBytes(tlv.data(), 4, out, &length) == RC_BAD_DATA);

    UniqueDerNode seq;
    REQUIRE(Parse(Hex("30 09 02 01 01 02 01 02 02 01 03"), seq) == RC_SUCCESS);
    DerNode* two[2];
    uint32_t count = 2;
    // A short array is still filled with as many children as fit, and count reports the full
    // number.
    CHECK(DerGetChildren(seq.get(), two, &count) == RC_BUFFER_TOO_SMALL);
    CHECK(count == 3);
    CHECK(two[1]->content[0] == 2);
    DerNode** list = nullptr;
    REQUIRE(DerListChildren(seq.get(), &list, &count) == RC_SUCCESS);
    CHECK(count == 3);
    CHECK(list[2]->content[0] == 3);
    // Frees only the array; the nodes in it still belong to seq.
    FreeArray(&list);
}

TEST_CASE("tree comparison looks at tags, lengths and contents, not header widths") {
    // The last pair has equal sizes at the root, 4 content bytes each, but one holds a nested
    // SEQUENCE and the other two NULLs, so the shape has to be compared too.
    struct Case {
        const char* a;
        const char* b;
        int equal;
    } cases[] = {
        {"30 03 02 01 05", "30 81 03 02 01 05", 1}, {"30 03 02 01 05", "30 03 02 01 06", 0},
        {"30 03 02 01 05", "31 03 02 01 05", 0},    {"30 05 02 01 05 05 00", "30 05 02 01 05 04 00", 0},
        {"30 02 30 00", "30 02 30 00", 1},          {"30 04 30 02 05 00", "30 04 05 00 05 00", 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.a);
        CAPTURE(c.b);
        UniqueDerNode a, b;
        REQUIRE(Parse(Hex(c.a), a) == RC_SUCCESS);
        REQUIRE(Parse(Hex(c.b), b) == RC_SUCCESS);
        CHECK(DerTreeEqual(a.get(), b.get()) == c.equal);
    }
}

TEST_CASE("header reading, skipping and the total length of a TLV") {
    Bytes der = Hex("30 03 02 01 05 04 82 00 01 AA");
    const uint8_t* cursor = der.data();
    uint32_t remaining = static_cast<uint32_t>(der.size());
    // A tag mismatch must not move the cursor, or the next call would not find the SEQUENCE.
    CHECK(DerSkipTlv(&cursor, &remaining, kDerInteger) == RC_BAD_DATA);
    CHECK(DerSkipTlv(&cursor, &remaining, kDerSequence) == RC_SUCCESS);
    CHECK(remaining == 5);
    CHECK(*cursor == 0x04);
    uint32_t field = 0;
    // One tag byte, three bytes of length field and one of content make 5; the out value is the
    // width of the length field alone.
    CHECK(DerTlvTotalLength(cursor, &field) == 5);
    CHECK(field == 3);
    CHECK(DerSkipTlv(&cursor, &remaining, kDerOctetString) == RC_SUCCESS);
    CHECK(remaining == 0);
    CHECK(DerSkipTlv(&cursor, &remaining, kDerOctetString) == RC_BAD_DATA);
    CHECK(DerTlvTotalLength(Hex("04 85 01 00 00 00 00").data(), nullptr) == 0);

    DerTag tag = 0;
    uint32_t contentLength = 0;
    uint8_t headerLength = 0;
    CHECK(DerReadHeader(der.data() + 5, 5, &tag, &contentLength, &headerLength) == RC_SUCCESS);
    CHECK(tag == 4);
    CHECK(contentLength == 1);
    CHECK(headerLength == 4);
    // No input at all is an argument error here, whereas DerParse calls it bad data.
    CHECK(DerReadHeader(der.data(), 0, &tag, nullptr, nullptr) == RC_INVALID_ARG);

    DerItem* item = nullptr;
    REQUIRE(DerReadItem(der.data() + 5, 5, &item) == RC_SUCCESS);
    CHECK(item->content[0] == 0xAA);
    DerFreeItem(item);
    // Null with length 0 still yields an item, an empty one, which has to be freed like the first.
    REQUIRE(DerReadItem(nullptr, 0, &item) == RC_SUCCESS);
    CHECK(item->contentLength == 0);
    DerFreeItem(item);
}
