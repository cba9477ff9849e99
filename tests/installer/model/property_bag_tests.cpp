/*
 * Exercises a bag of tagged records held within a fixed capacity and saved as one flat block. A
 * record takes a two-byte tag, a four-byte length and its data, so its cost is the data plus six
 * bytes, and the capacity cases are built on that sum. Contents are checked through the getters,
 * the tag walk, the used count or the saved bytes. Refused loads and merges are followed by a look
 * at the old contents, which must survive.
 */
#include <doctest.h>

#include <cstring>
#include <vector>

#include "installer/model/property_bag.h"

namespace {

std::vector<BYTE> Saved(CPropertyBag& bag) {
    unsigned size = 0;
    // A null buffer asks only for the size, and the second call fills a buffer of exactly that
    // size. An empty bag skips that call, since data() of an empty vector may be null and would
    // just ask again.
    REQUIRE(bag.SaveBuffer(nullptr, &size) == RC_SUCCESS);
    std::vector<BYTE> bytes(size);
    if (size) REQUIRE(bag.SaveBuffer(bytes.data(), &size) == RC_SUCCESS);
    return bytes;
}

}  // namespace

TEST_CASE("a saved bag is tag, length and data, little-endian, in the order last set") {
    CPropertyBag bag(2048);
    REQUIRE(bag.SetDword(20, 0x11223344) == RC_SUCCESS);
    REQUIRE(bag.SetData(7, "ab", 2) == RC_SUCCESS);
    // Setting tag 20 again removes its old record and adds the new one at the end, which is why 7
    // comes first in the expected bytes.
    REQUIRE(bag.SetDword(20, 0x55667788) == RC_SUCCESS);
    const std::vector<BYTE> expected = {0x07, 0x00, 0x02, 0x00, 0x00, 0x00, 'a',  'b',  0x14,
                                        0x00, 0x04, 0x00, 0x00, 0x00, 0x88, 0x77, 0x66, 0x55};
    CHECK(Saved(bag) == expected);

    CPropertyBag copy(2048);
    REQUIRE(copy.LoadBuffer(expected.data(), static_cast<unsigned>(expected.size())) == RC_SUCCESS);
    unsigned short tag = 0;
    REQUIRE(copy.FirstTag(&tag));
    CHECK(tag == 7);
    REQUIRE(copy.NextTag(&tag));
    CHECK(tag == 20);
    CHECK_FALSE(copy.NextTag(&tag));
    CHECK(copy.GetDword(20, 0) == 0x55667788u);
}

TEST_CASE("a record fills the bag exactly and no further") {
    std::vector<BYTE> data(2043, 0xAB);
    CPropertyBag bag(2048);
    // 2043 bytes of data need 2049 with the header, one too many; 2042 need exactly 2048.
    CHECK(bag.SetData(1, data.data(), 2043) == RC_NO_MEMORY);
    CHECK(bag.GetUsed() == 0u);
    REQUIRE(bag.SetData(1, data.data(), 2042) == RC_SUCCESS);
    CHECK(bag.GetUsed() == 2048u);
    // Replacing a record by one of the same size fits even when full.
    CHECK(bag.SetData(1, data.data(), 2042) == RC_SUCCESS);
    // The bag is full, and even one byte of data would need seven.
    CHECK(bag.SetData(2, "x", 1) == RC_NO_MEMORY);
    CHECK(bag.GetUsed() == 2048u);
}

TEST_CASE("deleting a record: the only one leaves an empty bag, an absent one is not found") {
    CPropertyBag bag(64);
    // Null data with length 0 means deletion, so an absent tag is an error here and not an empty
    // record.
    CHECK(bag.SetData(5, nullptr, 0) == RC_NOT_FOUND);
    REQUIRE(bag.SetDword(5, 1) == RC_SUCCESS);
    CHECK(bag.SetData(5, nullptr, 0) == RC_SUCCESS);
    CHECK(bag.GetUsed() == 0u);
    unsigned short tag = 0;
    CHECK_FALSE(bag.FirstTag(&tag));
}

TEST_CASE("reading a record answers a short buffer with its size and writes nothing") {
    CPropertyBag bag(64);
    REQUIRE(bag.SetData(3, "hello", 5) == RC_SUCCESS);
    char buffer[8] = "zzzzzzz";
    // The length goes in as the room in the buffer and comes back as the record's size. Four is
    // one short of "hello".
    unsigned length = 4;
    CHECK(bag.GetData(3, buffer, &length) == RC_BUFFER_TOO_SMALL);
    CHECK(length == 5u);
    CHECK(std::memcmp(buffer, "zzzzzzz", 8) == 0);

    // With a null buffer the call is a size query and succeeds whatever length was passed in.
    length = 0;
    CHECK(bag.GetData(3, nullptr, &length) == RC_SUCCESS);
    CHECK(length == 5u);
    length = sizeof buffer;
    CHECK(bag.GetData(3, buffer, &length) == RC_SUCCESS);
    CHECK(length == 5u);
    CHECK(std::memcmp(buffer, "hello", 5) == 0);
    CHECK(bag.GetData(4, buffer, &length) == RC_NOT_FOUND);

    REQUIRE(bag.SetData(9, "ab", 2) == RC_SUCCESS);
    // A record that is not four bytes long yields the default, just as a missing one would.
    CHECK(bag.GetDword(9, 77) == 77u);
}

TEST_CASE("loading refuses records that run past the data and keeps the bag") {
    struct Case {
        std::vector<BYTE> bytes;
        ResultCode expected;
    };
    // The first record claims five bytes and has two; the second input ends inside the header. The
    // third claims 0xFFFFFFFF bytes, and adding the six of the header in 32 bits would wrap to 5
    // and seem to fit. The last holds a one-byte record and an empty one that ends exactly at the
    // data's end.
    const Case cases[] = {
        {{0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 'a', 'b'}, RC_BAD_DATA},
        {{0x01, 0x00, 0x00, 0x00}, RC_BAD_DATA},
        {{0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, RC_BAD_DATA},
        {{0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 'a', 0x02, 0x00, 0x00, 0x00, 0x00, 0x00}, RC_SUCCESS},
    };
    for (const Case& c : cases) {
        CPropertyBag bag(64);
        REQUIRE(bag.SetDword(20, 4) == RC_SUCCESS);
        CHECK(bag.LoadBuffer(c.bytes.data(), static_cast<unsigned>(c.bytes.size())) == c.expected);
        if (c.expected != RC_SUCCESS) CHECK(bag.GetDword(20, 0) == 4u);
    }
    CPropertyBag small(4);
    const BYTE record[] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
    // The record is well formed but needs six bytes in a bag of four, so the answer is about room
    // and not about bad data.
    CHECK(small.LoadBuffer(record, sizeof record) == RC_NO_MEMORY);
    CHECK(small.LoadBuffer(nullptr, 0) == RC_BAD_DATA);
}

TEST_CASE("merging replaces equal tags, and a merge that does not fit leaves the bag as it was") {
    CPropertyBag target(32);
    REQUIRE(target.SetDword(1, 10) == RC_SUCCESS);
    REQUIRE(target.SetDword(2, 20) == RC_SUCCESS);
    CPropertyBag source(64);
    REQUIRE(source.SetDword(2, 21) == RC_SUCCESS);
    // A non-null pointer with length 0 stores an empty record, where a null one would delete.
    // After the merge the target holds 10 + 10 + 6 = 26 of its 32 bytes.
    REQUIRE(source.SetData(3, "", 0) == RC_SUCCESS);
    REQUIRE(target.Merge(&source) == RC_SUCCESS);
    CHECK(target.GetDword(1, 0) == 10u);
    CHECK(target.GetDword(2, 0) == 21u);
    unsigned length = 1;
    CHECK(target.GetData(3, nullptr, &length) == RC_SUCCESS);
    CHECK(length == 0u);

    const std::vector<BYTE> before = Saved(target);
    CPropertyBag big(64);
    REQUIRE(big.SetDword(1, 11) == RC_SUCCESS);
    // Tag 1 would fit in place, but tag 4 needs 16 more bytes and 26 + 16 exceeds 32. The new
    // value 11 must therefore not remain in the target after the refusal.
    REQUIRE(big.SetData(4, "0123456789", 10) == RC_SUCCESS);
    CHECK(target.Merge(&big) == RC_NO_MEMORY);
    CHECK(Saved(target) == before);
    CHECK(target.Merge(nullptr) == RC_BAD_DATA);
}

TEST_CASE("a short save buffer is told the size needed") {
    CPropertyBag bag(64);
    REQUIRE(bag.SetDword(1, 1) == RC_SUCCESS);
    BYTE out[4] = {};
    unsigned size = sizeof out;
    CHECK(bag.SaveBuffer(out, &size) == RC_BUFFER_TOO_SMALL);
    CHECK(size == 10u);
}
