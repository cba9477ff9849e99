#include <doctest.h>

#include "pki/asn1_text.h"
#include "pki/der.h"
#include "tests/support/pki/bytes_util.h"

namespace {

// The text of a string node in the encoding, in bytes, with its length in units.
ResultCode ToText(const char* der, uint32_t encoding, Bytes& text, uint32_t& units) {
    Bytes in = Hex(der);
    UniqueDerNode node;
    REQUIRE(DerParse(in.data(), static_cast<uint32_t>(in.size()), node.put()) == RC_SUCCESS);
    units = 0;
    const ResultCode rc = DerStringToText(node.get(), encoding, nullptr, &units);
    if (rc != RC_SUCCESS) return rc;
    text.assign(units * OutputUnitWidth(encoding), 0xCC);
    uint32_t length = units;
    REQUIRE(DerStringToText(node.get(), encoding, text.data(), &length) == RC_SUCCESS);
    REQUIRE(length == units);
    return rc;
}

}  // namespace

TEST_CASE("string values become UTF-8, UTF-16LE and UTF-32LE texts") {
    struct Case {
        const char* der;
        uint32_t encoding;
        const char* text;  // with its NUL unit
        uint32_t units;
    } cases[] = {
        {"13 05 48 65 6C 6C 6F", kTextUtf8, "48 65 6C 6C 6F 00", 6},
        {"14 01 E9", kTextUtf8, "C3 A9 00", 3},  // T61String byte as U+00E9
        {"1E 04 4E 2D 65 87", kTextUtf8, "E4 B8 AD E6 96 87 00", 7},
        {"1E 04 4E 2D 65 87", kTextUtf16, "2D 4E 87 65 00 00", 3},
        {"1E 04 4E 2D 65 87", kTextUtf32, "2D 4E 00 00 87 65 00 00 00 00 00 00", 3},
        {"0C 00", kTextUtf8, "00", 1},
        {"0C 00", kTextUtf16, "00 00", 1},
        // U+1F600 from UTF-8 and from a UniversalString: a surrogate pair.
        {"0C 04 F0 9F 98 80", kTextUtf16, "3D D8 00 DE 00 00", 3},
        {"1C 04 00 01 F6 00", kTextUtf16, "3D D8 00 DE 00 00", 3},
        {"1C 04 00 01 F6 00", kTextUtf8, "F0 9F 98 80 00", 5},
        {"17 0D 34 39 31 32 33 31 32 33 35 39 35 39 5A", kTextUtf8,
         "34 39 31 32 33 31 32 33 35 39 35 39 5A 00", 14},
    };
    for (const Case& c : cases) {
        CAPTURE(c.der);
        CAPTURE(c.encoding);
        Bytes text;
        uint32_t units = 0;
        REQUIRE(ToText(c.der, c.encoding, text, units) == RC_SUCCESS);
        CHECK(units == c.units);
        CHECK(text == Hex(c.text));
    }
}

TEST_CASE("values that are no text, or not a whole one, are refused") {
    struct Case {
        const char* der;
        uint32_t encoding;
    } cases[] = {
        {"1E 03 4E 2D 65", kTextUtf8},  // BMPString of three bytes
        {"1C 06 00 00 00 41 00 00", kTextUtf8},
        {"0C 02 C0 80", kTextUtf8},     // overlong
        {"0C 02 C3 28", kTextUtf8},     // bad continuation
        {"0C 01 C3", kTextUtf8},        // truncated
        {"04 01 41", kTextUtf8},        // OCTET STRING
        {"15 01 41", kTextUtf8},        // VideotexString
        {"0C 03 41 00 42", kTextUtf8},  // a NUL would cut the text
        {"1E 04 00 41 00 00", kTextUtf16},
        {"1C 04 00 11 00 00", kTextUtf16},  // beyond U+10FFFF
        {"1C 04 80 00 00 00", kTextUtf8},   // beyond the six-byte form
    };
    for (const Case& c : cases) {
        CAPTURE(c.der);
        Bytes text;
        uint32_t units = 0;
        CHECK(ToText(c.der, c.encoding, text, units) == RC_BAD_DATA);
    }
    CHECK(DerStringToText(nullptr, kTextUtf8, nullptr, nullptr) == RC_INVALID_ARG);
}

TEST_CASE("a short output gets the size it needs") {
    Bytes in = Hex("1E 04 4E 2D 65 87");
    UniqueDerNode node;
    REQUIRE(DerParse(in.data(), 6, node.put()) == RC_SUCCESS);
    uint8_t out[7];
    uint32_t length = 6;
    CHECK(DerStringToText(node.get(), kTextUtf8, out, &length) == RC_BUFFER_TOO_SMALL);
    CHECK(length == 7);
}

TEST_CASE("UTF-8 characters of one to six bytes decode and encode") {
    struct Case {
        const char* bytes;
        uint32_t value;
    } cases[] = {
        {"41", 0x41},
        {"C3 A9", 0xE9},
        {"E4 B8 AD", 0x4E2D},
        {"F0 9F 98 80", 0x1F600},
        {"F8 88 80 80 80", 0x200000},
        {"FD BF BF BF BF BF", 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        CAPTURE(c.bytes);
        Bytes in = Hex(c.bytes);
        uint32_t value = 0;
        CHECK(Utf8DecodeChar(in.data(), static_cast<int32_t>(in.size()), &value) ==
              static_cast<int>(in.size()));
        CHECK(value == c.value);
        uint8_t out[6];
        CHECK(Utf8EncodeChar(nullptr, 0, c.value) == static_cast<int>(in.size()));
        CHECK(Utf8EncodeChar(out, 6, c.value) == static_cast<int>(in.size()));
        CHECK(Bytes(out, out + in.size()) == in);
        CHECK(Utf8EncodeChar(out, static_cast<int32_t>(in.size()) - 1, c.value) == -1);
    }
    struct Bad {
        const char* bytes;
        int result;
    } bad[] = {{"E4 B8", -1}, {"FE", -2}, {"FF", -2}, {"C3 41", -3}, {"C0 80", -4}, {"E0 80 80", -4}};
    for (const Bad& c : bad) {
        CAPTURE(c.bytes);
        Bytes in = Hex(c.bytes);
        uint32_t value = 0;
        CHECK(Utf8DecodeChar(in.data(), static_cast<int32_t>(in.size()), &value) == c.result);
    }
    uint32_t value = 0;
    CHECK(Utf8DecodeChar(nullptr, 0, &value) == 0);
}

TEST_CASE("a walk stops where the callback says") {
    Bytes in = Hex("41 42 43");
    int seen = 0;
    auto stopAtB = [](uint32_t v, void* arg) {
        ++*static_cast<int*>(arg);
        return v == 'B' ? -7 : 1;
    };
    CHECK(TraverseString(in.data(), 3, 1, stopAtB, &seen) == -7);
    CHECK(seen == 2);
    CHECK(TraverseString(in.data(), 3, 2, nullptr, nullptr) == -1);  // a unit cut short
    CHECK(TraverseString(in.data(), 3, 0, nullptr, nullptr) == 1);
}
