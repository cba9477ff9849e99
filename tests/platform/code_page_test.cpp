#include <doctest.h>

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "platform/code_page.h"

TEST_CASE("hex encoding follows the size protocol and decoding refuses bad digits") {
    const uint8_t bytes[] = {0x01, 0xAB};
    char out[8];
    uint32_t len = 0;
    CHECK(EncodeHex(bytes, 2, nullptr, &len) == RC_SUCCESS);
    CHECK(len == 5);
    len = 4;
    CHECK(EncodeHex(bytes, 2, out, &len) == RC_BUFFER_TOO_SMALL);
    CHECK(len == 5);
    len = 5;
    REQUIRE(EncodeHex(bytes, 2, out, &len) == RC_SUCCESS);
    CHECK(std::strcmp(out, "01AB") == 0);
    wchar_t wout[8];
    len = 8;
    REQUIRE(EncodeHexW(bytes, 2, wout, &len) == RC_SUCCESS);
    CHECK(std::wcscmp(wout, L"01AB") == 0);
    const uint8_t zeros[] = {0, 0, 0x0F};
    EncodeHexTrimmed(zeros, 3, out);
    CHECK(std::strcmp(out, "0F") == 0);

    uint8_t decoded[4];
    uint32_t count = 0;
    CHECK(DecodeHexA("abc", -1, decoded, &count) == RC_BAD_DATA);
    CHECK(DecodeHexA("0g", -1, decoded, &count) == RC_BAD_DATA);
    CHECK(DecodeHexA("aB01", -1, nullptr, &count) == RC_SUCCESS);
    CHECK(count == 2);
    REQUIRE(DecodeHexW(L"aB01", 4, decoded, &count) == RC_SUCCESS);
    CHECK(decoded[0] == 0xAB);
    CHECK(decoded[1] == 0x01);
    CHECK(IsHexTextA("", -1) == 1);
    CHECK(IsHexTextA("12x", 2) == 1);
    CHECK(IsHexTextW(L"12x", -1) == 0);
    CHECK((HexDigitValue('g') & 0xFF) == 0xFF);
    uint8_t lenient[2];
    CHECK(HexPairsToBytesLenient("1zA", lenient) == 2);
    CHECK(lenient[0] == 0x10);
    CHECK(lenient[1] == 0xA0);
}

TEST_CASE("the fixed code pages agree with the published encodings") {
    // U+4E2D U+6587 ("Chinese") in UTF-8, GB18030 and Big5.
    const wchar_t text[] = L"\u4E2D\u6587";
    struct Case {
        uint32_t codePage;
        const char* bytes;
    };
    const Case cases[] = {
        {65001, "\xE4\xB8\xAD\xE6\x96\x87"},
        {54936, "\xD6\xD0\xCE\xC4"},
        {950, "\xA4\xA4\xA4\xE5"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.codePage);
        char out[16];
        uint32_t len = sizeof out;
        if (!IsValidCodePage(c.codePage)) {
            // A system without the code page refuses the conversion itself.
            CHECK(WideToCodePage(text, c.codePage, out, &len) == RC_BAD_DATA);
            CHECK(len == 0);
            continue;
        }
        REQUIRE(WideToCodePage(text, c.codePage, out, &len) == RC_SUCCESS);
        CHECK(len == std::strlen(c.bytes) + 1);
        CHECK(std::strcmp(out, c.bytes) == 0);
        wchar_t back[8];
        uint32_t count = 8;
        REQUIRE(CodePageToWide(c.bytes, c.codePage, back, &count) == RC_SUCCESS);
        CHECK(count == 3);
        CHECK(std::wcscmp(back, text) == 0);
        // A short output, one of no room too, is told the size it needs.
        for (const uint32_t room : {2u, 0u}) {
            CAPTURE(room);
            len = room;
            CHECK(WideToCodePage(text, c.codePage, out, &len) == RC_BUFFER_TOO_SMALL);
            CHECK(len == std::strlen(c.bytes) + 1);
            count = room;
            CHECK(CodePageToWide(c.bytes, c.codePage, back, &count) == RC_BUFFER_TOO_SMALL);
            CHECK(count == 3);
        }
    }
    char out[16];
    uint32_t len = sizeof out;
    CHECK(GetCodePageName(936) == nullptr);
    CHECK(WideToCodePage(text, 936, out, &len) == RC_INVALID_ARG);
    CHECK(WideToCodePage(L"", 65001, out, &len) == RC_INVALID_ARG);
    len = 0x80000000u;
    CHECK(WideToCodePage(text, 65001, out, &len) == RC_INVALID_ARG);
    len = sizeof out;
    CHECK(CodePageToWide("\xFF\xFE", 65001, nullptr, &len) == RC_SUCCESS);  // replaced, not refused
}

TEST_CASE("converting between code pages goes through UTF-16, or copies when they are the same") {
    char out[16];
    uint32_t len = sizeof out;
    REQUIRE(ConvertCodePage("\xE4\xB8\xAD", 65001, 950, out, &len) == RC_SUCCESS);
    CHECK(std::strcmp(out, "\xA4\xA4") == 0);
    len = sizeof out;
    REQUIRE(ConvertCodePage("abc", 65001, 65001, out, &len) == RC_SUCCESS);
    CHECK(len == 4);
    CHECK(std::strcmp(out, "abc") == 0);
    CHECK(ConvertCodePage("abc", 65001, 936, out, &len) == RC_INVALID_ARG);
}

TEST_CASE("system code page conversions pass the system's error through") {
    wchar_t wide[8];
    uint32_t count = 0;
    REQUIRE(AnsiToWide("abc", nullptr, &count) == RC_SUCCESS);
    CHECK(count == 4);
    count = 2;
    CHECK(AnsiToWide("abc", wide, &count) == ERROR_INSUFFICIENT_BUFFER);
    CHECK(count == 2);
    count = 8;
    REQUIRE(AnsiToWide("abc", wide, &count) == RC_SUCCESS);
    CHECK(std::wcscmp(wide, L"abc") == 0);
    char narrow[8];
    count = sizeof narrow;
    REQUIRE(WideToAnsi(L"xyz", narrow, &count) == RC_SUCCESS);
    CHECK(std::strcmp(narrow, "xyz") == 0);
    CHECK(WideToAnsi(L"x", narrow, nullptr) == RC_INVALID_ARG);

    // An output of no room is short, not a size query that writes nothing.
    wide[0] = L'?';
    count = 0;
    CHECK(AnsiToWide("abc", wide, &count) == ERROR_INSUFFICIENT_BUFFER);
    CHECK(count == 0);
    CHECK(wide[0] == L'?');
    narrow[0] = '?';
    CHECK(WideToAnsi(L"xyz", narrow, &count) == ERROR_INSUFFICIENT_BUFFER);
    CHECK(count == 0);
    CHECK(narrow[0] == '?');
}

TEST_CASE("device ids and table lookups") {
    uint32_t id = 0;
    CHECK(ParseVidPid("USB\\VID_1A2B&PID_3C4D\\5", &id) == 1);
    CHECK(id == 0x1A2B3C4Du);
    CHECK(ParseVidPid("vid_12", &id) == 0);
    id = 0;
    CHECK(ParseVidPid("usb\\vid_00ff&pi", &id) == 0);
    CHECK(id == 0x00FF);

    const IdNameEntry names[] = {{7, "seven"}, {9, "nine"}, {0, ""}};
    CHECK(std::strcmp(LookupNameById(9, names), "nine") == 0);
    CHECK(LookupNameById(8, names) == nullptr);
    CHECK(LookupIdByName("seven", names) == 7);
    CHECK(LookupIdByName("Seven", names) == -1);
    const IdPairEntry pairs[] = {{1, 10}, {2, 20}, {-1, -1}};
    CHECK(LookupSecondByFirst(2, pairs) == 20);
    CHECK(LookupFirstBySecond(10, pairs) == 1);
    CHECK(LookupFirstBySecond(30, pairs) == -1);
}
