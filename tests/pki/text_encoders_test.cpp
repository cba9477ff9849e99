/*
 * Encodes fixed texts in Base64, Base64url, Base58 and Base32, compares the results, and decodes
 * the Base64 and Base32 ones back. The Base64 functions return the length they wrote, with 0 for
 * failure. The Base58 and Base32 functions return a result code and take a length pointer that
 * holds the buffer's capacity on entry. The lengths they report for encoded text count the
 * terminating NUL; the Base64 ones don't.
 */
#include <doctest.h>

#include <cstring>
#include <string>

#include "pki/text_encoders.h"

TEST_CASE("Base64 encodes the RFC 4648 vectors") {
    struct Case {
        const char* data;
        const char* standard;
    };
    const Case cases[] = {{"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const Case& c : cases) {
        CAPTURE(std::string(c.data));
        char out[16];
        CHECK(Base64Encode(c.data, std::strlen(c.data), out, sizeof out) == std::strlen(c.standard));
        CHECK(std::string(out) == c.standard);
        uint8_t back[16];
        CHECK(Base64Decode(c.standard, std::strlen(c.standard), back) == std::strlen(c.data));
        CHECK(std::memcmp(back, c.data, std::strlen(c.data)) == 0);
    }
    // "Zg==" takes 4 characters and a NUL, one more than fits, so the call gives 0 and leaves an
    // empty text.
    char small[4];
    CHECK(Base64Encode("f", 1, small, sizeof small) == 0);
    CHECK(small[0] == '\0');
    // The 16 bits split into the values 62, 63 and 60, so both characters that differ from the
    // standard alphabet occur. The third argument turns padding on.
    const uint8_t bytes[] = {0xFB, 0xFF};
    char url[8];
    CHECK(Base64UrlEncode(bytes, 2, 0, url, sizeof url) == 3);
    CHECK(std::string(url) == "-_8");
    CHECK(Base64UrlEncode(bytes, 2, 1, url, sizeof url) == 4);
    CHECK(std::string(url) == "-_8=");
}

TEST_CASE("strict Base64 decoding refuses what a lenient one skips") {
    uint8_t out[16];
    CHECK(Base64Decode("Zg", 2, out) == 0);  // padding required
    CHECK(Base64UrlDecode("Zg", 2, out) == 1);
    CHECK(out[0] == 'f');
    CHECK(Base64Decode("Zm9v\n", 5, out) == 0);
    CHECK(Base64UrlDecode("Zm9v\n", 5, out) == 0);
    CHECK(Base64Decode("Zg==Zg==", 8, out) == 0);  // data after padding
    CHECK(Base64Decode("Z===", 4, out) == 0);      // one pending value
    // The last argument 0 lets the blank and the line feed pass. The length 7 also takes in the
    // terminating NUL, and 3 bytes still come out.
    CHECK(Base64DecodeWith("Zm 9v\n", 7, out, sizeof out, Base64StandardTable(), 0) == 3);
    CHECK(Base64DecodeWith("Zm9v", 4, out, 2, Base64StandardTable(), 1) == 0);  // capacity
}

TEST_CASE("Base58 keeps leading zeros as ones") {
    char out[32];
    uint32_t len = sizeof out;
    const uint8_t lead[] = {0, 0, 1};
    // Each leading zero byte becomes '1', the digit for zero, and the value 1 becomes '2'.
    REQUIRE(Base58Encode(lead, 3, out, &len) == RC_SUCCESS);
    CHECK(std::string(out) == "112");
    CHECK(len == 4);
    // "Hello World!" in the Bitcoin alphabet.
    len = sizeof out;
    REQUIRE(Base58Encode("Hello World!", 12, out, &len) == RC_SUCCESS);
    CHECK(std::string(out) == "2NEpo7TZRRrLZSi2U");
    len = 3;
    CHECK(Base58Encode(lead, 3, out, &len) == RC_BUFFER_TOO_SMALL);
    // The needed 4 isn't reported: unlike Base32 below, a short buffer leaves the length as it
    // was.
    CHECK(len == 3);
    CHECK(Base58Encode(lead, 3, nullptr, &len) == RC_INVALID_ARG);
}

TEST_CASE("Base32 follows RFC 4648 and the size protocol") {
    struct Case {
        const char* data;
        const char* text;
    };
    const Case cases[] = {{"f", "MY======"},    {"fo", "MZXQ===="},    {"foo", "MZXW6==="},
                          {"foob", "MZXW6YQ="}, {"fooba", "MZXW6YTB"}, {"foobar", "MZXW6YTBOI======"}};
    for (const Case& c : cases) {
        CAPTURE(std::string(c.data));
        const uint32_t n = static_cast<uint32_t>(std::strlen(c.data));
        uint32_t len = 0;
        // A null output asks for the size alone, NUL included: 9 for "MY======".
        REQUIRE(Base32Encode(c.data, n, nullptr, &len) == RC_SUCCESS);
        CHECK(len == std::strlen(c.text) + 1);
        char out[32];
        len = sizeof out;
        REQUIRE(Base32Encode(c.data, n, out, &len) == RC_SUCCESS);
        CHECK(std::string(out) == c.text);
        uint8_t back[16];
        uint32_t blen = sizeof back;
        REQUIRE(Base32Decode(c.text, back, &blen) == RC_SUCCESS);
        CHECK(blen == n);
        CHECK(std::memcmp(back, c.data, n) == 0);
    }
    char out[8];
    uint32_t len = 8;
    CHECK(Base32Encode("f", 1, out, &len) == RC_BUFFER_TOO_SMALL);
    CHECK(len == 9);
    uint8_t back[8];
    len = sizeof back;
    CHECK(Base32Decode("mzxw6", back, &len) == RC_BAD_DATA);
    CHECK(Base32Decode("M", back, &len) == RC_BAD_DATA);
    CHECK(Base32Decode("====", back, &len) == RC_INVALID_ARG);
    len = 2;
    CHECK(Base32Decode("MZXW6===", back, &len) == RC_BUFFER_TOO_SMALL);
    // The size reported is 5, that of a whole group of 8 characters, not the 3 bytes of "foo" that
    // this text holds.
    CHECK(len == 5);
}
