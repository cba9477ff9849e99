/*
 * Converts distinguished names from text to DER and back, and checks which texts and which DER
 * shapes are dropped or refused. The helpers NameDer and DnText call the converters twice, first
 * with a null buffer for the size and then with a buffer of that size. The last test goes one
 * level down, to the attribute lookup and the splitting of a text into pairs.
 */
#include <doctest.h>

#include <string>

#include "pki/der.h"
#include "pki/x509_name.h"
#include "tests/support/pki/bytes_util.h"

namespace {

// Both calls must succeed, so this fits texts that convert, including those that give an empty
// Name.
Bytes NameDer(const char* text) {
    uint32_t length = 0;
    REQUIRE(DnTextToNameDer(text, nullptr, &length) == RC_SUCCESS);
    Bytes out(length);
    REQUIRE(DnTextToNameDer(text, out.data(), &length) == RC_SUCCESS);
    return out;
}

// Returns the sizing call's error to the caller, so that refused names can be tested. Once a size
// was given, a failure of the second call ends the test.
ResultCode DnText(const Bytes& der, std::string& text) {
    uint32_t length = 0;
    const ResultCode rc = NameDerToDnText(der.data(), static_cast<uint32_t>(der.size()), nullptr, &length);
    if (rc != RC_SUCCESS) return rc;
    std::string out(length, '\0');
    REQUIRE(NameDerToDnText(der.data(), static_cast<uint32_t>(der.size()), out.data(), &length) ==
            RC_SUCCESS);
    REQUIRE(length == out.size());
    // The length counts the terminating NUL, which the std::string must not keep, or comparisons
    // with literals would fail.
    out.resize(length - 1);
    text = out;
    return RC_SUCCESS;
}

}  // namespace

TEST_CASE("a DN text becomes a Name of one RDN per pair, in text order") {
    // openssl asn1parse of the DER: SET { SEQUENCE { 2.5.4.3, UTF8String } } ...
    CHECK(NameDer("CN=Alice,O=Example,C=CN") == Hex("30 2F 31 0E 30 0C 06 03 55 04 03 0C 05 41 6C 69 63 65"
                                                    "   31 10 30 0E 06 03 55 04 0A 0C 07 45 78 61 6D 70 6C 65"
                                                    "   31 0B 30 09 06 03 55 04 06 0C 02 43 4E"));
}

TEST_CASE("DN texts are read as written back") {
    // A pair with an unknown key is left out without an error, and the rest is still converted.
    // Aliases come back as the display key, so "ST" returns as "S". An OID outside the table keeps
    // its dotted form, and a value may itself contain '='.
    struct Case {
        const char* text;
        const char* back;  // null: the Name is empty
    } cases[] = {
        {"CN=a, O=b", "CN=a"},  // " O" is no key
        {"cn=a", nullptr},      // table keys are case-sensitive
        {"commonName=a,ST=x", "CN=a,S=x"},
        {"E=x", "E=x"},
        {"e=x,dc=com", "E=x,DC=com"},
        {"OID.2.5.4.99=x", "OID.2.5.4.99=x"},
        {"oid.1.2.3=y", "OID.1.2.3=y"},
        {"CN=a=b", "CN=a=b"},
        {"CN=", "CN="},
        {"", nullptr},
        {"no pairs", nullptr},
        {"X=1,CN=\xE4\xB8\xAD", "CN=\xE4\xB8\xAD"},
        {"OID.1=bad,CN=ok", "CN=ok"},  // an OID of one arc cannot be built
        {"GN=g,initials=i,telephoneNumber=1,serialNumber=7", "G=g,I=i,Phone=1,SERIALNUMBER=7"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        Bytes der = NameDer(c.text);
        if (!c.back) {
            // A text without a usable pair still converts, to an empty SEQUENCE, but such a Name
            // is refused on the way back.
            CHECK(der == Hex("30 00"));
            std::string text;
            CHECK(DnText(der, text) == RC_BAD_DATA);
            continue;
        }
        std::string text;
        REQUIRE(DnText(der, text) == RC_SUCCESS);
        CHECK(text == c.back);
    }
}

TEST_CASE("a Name from elsewhere is written with every attribute in DER order") {
    // A multi-valued RDN, a PrintableString and a BMPString.
    Bytes der =
        Hex("30 39 31 0B 30 09 06 03 55 04 06 13 02 43 4E"
            "   31 19 30 0A 06 03 55 04 0A 0C 03 4F 72 67 30 0B 06 03 55 04 0B 0C 04 55 6E 69 74"
            "   31 0F 30 0D 06 03 55 04 03 1E 06 00 41 4E 2D 65 87");
    std::string text;
    REQUIRE(DnText(der, text) == RC_SUCCESS);
    // The BMPString holds three 16-bit units, 0041, 4E2D and 6587, which become 1, 3 and 3 bytes
    // of UTF-8. The two attributes of the shared SET are joined by a plain comma, so the text no
    // longer shows that they belonged together.
    CHECK(text == "C=CN,O=Org,OU=Unit,CN=A\xE4\xB8\xAD\xE6\x96\x87");
}

TEST_CASE("a Name of the wrong shape, or with a value that is no text, is refused") {
    // A pair must have exactly two children, an OID and a text value. Too many children and too
    // few give different codes, so a caller can't test for RC_BAD_DATA alone.
    struct Case {
        const char* der;
        ResultCode rc;
    } cases[] = {
        {"30 02 31 00", RC_BAD_DATA},                                              // empty SET
        {"30 0E 31 0C 30 0A 06 03 55 04 03 0C 01 41 05 00", RC_BUFFER_TOO_SMALL},  // three children
        {"30 09 31 07 30 05 06 03 55 04 03", RC_BAD_DATA},                         // one child
        {"30 0A 30 08 30 06 06 01 55 0C 01 41", RC_BAD_DATA},                      // a SEQUENCE for the SET
        {"30 0C 31 0A 30 08 06 03 55 04 03 04 01 41", RC_BAD_DATA},                // OCTET STRING value
        {"30 0D 31 0B 30 09 06 03 55 04 03 0C 02 41 00", RC_BAD_DATA},             // a NUL inside the value
        {"30 0B 31 09 30 07 05 00 0C 03 41 42 43", RC_BAD_DATA},                   // type not an OID
        {"31 00", RC_BAD_DATA},
    };
    for (const Case& c : cases) {
        CAPTURE(c.der);
        std::string text;
        CHECK(DnText(Hex(c.der), text) == c.rc);
    }
    uint32_t length = 0;
    CHECK(NameDerToDnText(nullptr, 3, nullptr, &length) == RC_INVALID_ARG);
    CHECK(DnTextToNameDer(nullptr, nullptr, &length) == RC_INVALID_ARG);
}

TEST_CASE("attribute keys are found by alias, display key or long name") {
    struct Case {
        const char* key;
        int found;
        uint8_t number;
    } cases[] = {
        {"CN", 1, 3},    {"commonName", 1, 3}, {"ST", 1, 8}, {"S", 1, 8}, {"stateOrProvinceName", 1, 8},
        {"role", 1, 72}, {"cn", 0, 0},         {"", 0, 0}};
    for (const Case& c : cases) {
        CAPTURE(c.key);
        uint8_t number = 0;
        CHECK(FindDnAttributeByName(c.key, &number) == c.found);
        CHECK(number == c.number);
    }
    CHECK(std::string(GetDnAttributeKey(20)) == "Phone");
    CHECK(GetDnAttributeKey(19) == nullptr);

    // The splitter works through char pointers and hands the key back terminated where the '='
    // stood, so the text is a writable array and not a literal.
    char text[] = "CN=a,O=b";
    char* cursor = text;
    char* key = nullptr;
    char* value = nullptr;
    uint32_t valueLength = 0;
    REQUIRE(NextDnPair(&cursor, &key, &value, &valueLength) == RC_SUCCESS);
    CHECK(std::string(key) == "CN");
    CHECK(valueLength == 1);
    REQUIRE(NextDnPair(&cursor, &key, &value, &valueLength) == RC_SUCCESS);
    CHECK(std::string(value) == "b");
    // The cursor turns null with the last pair, and a call with a null cursor reports RC_BAD_DATA,
    // which ends a loop over the pairs.
    CHECK(cursor == nullptr);
    CHECK(NextDnPair(&cursor, &key, &value, &valueLength) == RC_BAD_DATA);
}
