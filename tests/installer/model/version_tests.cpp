/*
 * Checks the parsing of four-part version texts, their packing into 64 bits with the first part on
 * top, and comparison by that order.
 */
#include <doctest.h>

#include "installer/model/version.h"

TEST_CASE("version texts parse into four 16-bit parts or not at all") {
    struct Case {
        const wchar_t* text;
        int result;
        unsigned parts[4];
    };
    // Parts keep their low 16 bits: 70000 - 65536 = 4464. Dots and commas both separate, and a
    // space may follow a comma.
    const Case cases[] = {
        {L"2.1.4.15", 0, {2, 1, 4, 15}}, {L"2, 1, 4, 15", 0, {2, 1, 4, 15}},
        {L"2,1,4,15", 0, {2, 1, 4, 15}}, {L"1.70000.0.0", 0, {1, 4464, 0, 0}},
        {L"2.1.4", -1, {0, 0, 0, 0}},    {L"2.1.4.15.1", -1, {0, 0, 0, 0}},
        {L"2..1.4", -1, {0, 0, 0, 0}},   {L".2.1.4", -1, {0, 0, 0, 0}},
        {L"2.1.4.", -1, {0, 0, 0, 0}},   {L"2.1.4.x", -1, {0, 0, 0, 0}},
        {L"", -1, {0, 0, 0, 0}},         {nullptr, -1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Starting from 9 shows that a failed parse sets the parts to 0 instead of leaving them.
        unsigned parts[4] = {9, 9, 9, 9};
        CHECK(ParseVersion(c.text, parts) == c.result);
        for (int i = 0; i < 4; ++i)
            CHECK(parts[i] == c.parts[i]);
    }
}

TEST_CASE("the packed words split like a file version's") {
    unsigned packed[2] = {};
    // Success is 1 here, unlike the 0 of ParseVersion. The low word comes first and holds the last
    // two parts.
    REQUIRE(ParseVersionPacked(L"6.4.0.6", packed) == 1);
    CHECK(packed[0] == 0x00000006u);
    CHECK(packed[1] == 0x00060004u);
    CHECK(ParseVersionPacked(L"6.4.0.6", nullptr) == 0);
    CHECK(PackVersion(6, 4, 0, 6) == 0x0006000400000006ull);
}

TEST_CASE("versions compare by their packed value") {
    const unsigned installed[4] = {2, 1, 4, 9};
    const unsigned package[4] = {2, 1, 4, 15};
    const unsigned newer[4] = {2, 1, 5, 0};
    CHECK(CompareVersions(installed, package) == -1);
    CHECK(CompareVersions(newer, package) == 1);
    CHECK(CompareVersions(package, package) == 0);
}
