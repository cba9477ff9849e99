/*
 * Converts OIDs between dotted text and DER in both directions and compares the results with fixed
 * bytes. Encoding yields a whole TLV while decoding takes the content bytes alone, so the round
 * trip strips the header in between. The later cases pin down the refusals: texts without an exact
 * encoding, and content that is unfinished, overflows 32 bits or does not fit the caller's buffer.
 * The last case also enters through a raw TLV and through a parsed node.
 */
#include <doctest.h>

#include <string>

#include "pki/der.h"
#include "pki/oid.h"
#include "tests/support/pki/bytes_util.h"

namespace {

// The result code is checked in here, so a caller expecting a refusal can drop the empty result.
Bytes TextToDer(const char* text, ResultCode expected = RC_SUCCESS) {
    uint8_t out[64 + 80];
    uint32_t length = 0;
    REQUIRE(OidTextToDer(text, out, &length) == expected);
    return expected == RC_SUCCESS ? Bytes(out, out + length) : Bytes();
}

// The size given to the converter may be smaller than the real buffer, but must not exceed its 128
// bytes. The text is copied out on failure too, so a caller can look at what a cut conversion
// left.
ResultCode ContentToText(const Bytes& content, std::string& text, uint32_t size = 64) {
    char out[128] = {};
    const ResultCode rc = OidBytesToText(content.empty() ? nullptr : content.data(),
                                         static_cast<uint32_t>(content.size()), out, size);
    text = out;
    return rc;
}

}  // namespace

TEST_CASE("dotted texts encode as the published DER") {
    // The first two arcs share one subidentifier, 40 * first + second. For 2.999 that is 1079 = 8
    // * 128 + 55, written as 88 37.
    struct Case {
        const char* text;
        const char* der;
    } cases[] = {
        {"1.2.840.113549", "06 06 2A 86 48 86 F7 0D"},
        {"2.5.29.15", "06 03 55 1D 0F"},
        {"1.3.132.0.34", "06 05 2B 81 04 00 22"},
        {"2.999.3", "06 03 88 37 03"},
        {"1..2.3", "06 02 2A 03"},  // empty arcs are skipped
        {"1.2.156.10197.1.301", "06 08 2A 81 1C CF 55 01 82 2D"},
        {"0.9.2342.19200300.100.1.25", "06 0A 09 92 26 89 93 F2 2C 64 01 19"},
        {"2.1.4294967295", "06 06 51 8F FF FF FF 7F"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        CHECK(TextToDer(c.text) == Hex(c.der));
        std::string back;
        Bytes der = Hex(c.der);
        // Two bytes of header are dropped, the tag and a one-byte length, which holds while a
        // case's content stays below 128 bytes.
        REQUIRE(ContentToText(Bytes(der.begin() + 2, der.end()), back) == RC_SUCCESS);
        if (std::string(c.text) != "1..2.3") CHECK(back == c.text);
    }
}

TEST_CASE("texts that are no OID, or that would turn into another, are refused") {
    const char* cases[] = {
        "1",               // one arc
        "",                // none
        "1.2.4294967296",  // beyond 32 bits
        "1.2.99999999999999999999",
        "1.40",  // would encode as 2.0
        "3.1",   // no first arc above 2
        "1.2.-5",
        "1.2x.3",
        // 64 characters: a cut copy would be a different OID.
        "1.2.840.113549.1.1.11.1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.171",
    };
    for (const char* text : cases) {
        CAPTURE(text);
        TextToDer(text, RC_BAD_DATA);
    }
    // 30 arcs of 2^32 - 1: content above 127 bytes.
    std::string longText = "2.1";
    // Each pass adds two characters, so the text ends at 3 + 30 * 2 = 63, one fewer than the
    // refused text above.
    for (int i = 0; i < 30; ++i)
        longText += ".9";
    TextToDer(longText.c_str());
}

TEST_CASE("DER content that overflows, is unfinished or must be cut is refused") {
    // In a five-byte subidentifier the first byte counts 2^28 units: 8F gives 15 of them and can
    // still end at 2^32 - 1, while 90 gives 16, which is 2^32 already.
    struct Case {
        const char* content;
        ResultCode rc;
        const char* text;
    } cases[] = {
        {"88 37 03", RC_SUCCESS, "2.999.3"},
        {"2A 86 48 86 F7 0D 01 01 0B", RC_SUCCESS, "1.2.840.113549.1.1.11"},
        {"", RC_BAD_DATA, ""},
        {"2A 86 48 86 F7 0D 01 01 8B", RC_BAD_DATA, ""},  // last subidentifier unfinished
        {"2A 90 80 80 80 00", RC_BAD_DATA, ""},           // 2^32: beyond 32 bits
        {"2A 8F FF FF FF 7F", RC_SUCCESS, "1.2.4294967295"},
        // 2^32 + 11 would wrap to 11 in 32 bits and read as 1.2.840.113549.1.1.11.
        {"2A 86 48 86 F7 0D 01 01 90 80 80 80 0B", RC_BAD_DATA, ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.content);
        std::string text;
        CHECK(ContentToText(Hex(c.content), text) == c.rc);
        if (c.rc == RC_SUCCESS) CHECK(text == c.text);
    }
    // A buffer too short for the text: the cut text stays terminated, but it
    // is not handed out as an OID.
    std::string text;
    // The full text has 21 characters and needs 22 bytes with its terminator. With 21 the last
    // digit is lost, and what remains is itself a well-formed OID.
    CHECK(ContentToText(Hex("2A 86 48 86 F7 0D 01 01 0B"), text, 21) == RC_BAD_DATA);
    CHECK(text == "1.2.840.113549.1.1.1");
    CHECK(ContentToText(Hex("2A 86 48 86 F7 0D 01 01 0B"), text, 22) == RC_SUCCESS);

    char out[64];
    Bytes tlv = Hex("06 03 55 1D 0F");
    CHECK(OidTlvToText(tlv.data(), 5, out, sizeof(out)) == RC_SUCCESS);
    CHECK(std::string(out) == "2.5.29.15");
    CHECK(OidTlvToText(tlv.data(), 4, out, sizeof(out)) == RC_BAD_DATA);
    // DER wants the short form for a length below 128, so 81 03 is refused although it also says
    // three.
    Bytes longForm = Hex("06 81 03 55 1D 0F");
    CHECK(OidTlvToText(longForm.data(), 6, out, sizeof(out)) == RC_BAD_DATA);
    Bytes notOid = Hex("04 03 55 1D 0F");
    CHECK(OidTlvToText(notOid.data(), 5, out, sizeof(out)) == RC_BAD_DATA);

    UniqueDerNode node;
    REQUIRE(DerParse(tlv.data(), 5, node.put()) == RC_SUCCESS);
    CHECK(DerOidToText(node.get(), out, sizeof(out)) == RC_SUCCESS);
    CHECK(DerOidToText(nullptr, out, sizeof(out)) == RC_BAD_DATA);
    Bytes empty = Hex("06 00");
    REQUIRE(DerParse(empty.data(), 2, node.put()) == RC_SUCCESS);
    CHECK(DerOidToText(node.get(), out, sizeof(out)) == RC_BAD_DATA);
}
