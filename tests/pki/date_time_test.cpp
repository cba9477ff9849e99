#include <doctest.h>

#include <cstring>
#include <string>

#include "pki/date_time.h"

namespace {

DateTimeFields Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0, int us = 0) {
    DateTimeFields f = {};
    f.year = static_cast<uint16_t>(y);
    f.month = static_cast<uint16_t>(mo);
    f.day = static_cast<uint16_t>(d);
    f.hour = static_cast<uint16_t>(h);
    f.minute = static_cast<uint16_t>(mi);
    f.second = static_cast<uint16_t>(s);
    f.millisecond = static_cast<uint16_t>(ms);
    f.microsecond = static_cast<uint16_t>(us);
    return f;
}

std::string Format(const DateTimeFields& f, const char* pattern) {
    char out[128];
    uint32_t len = sizeof out;
    REQUIRE(FormatDateTime(&f, pattern, out, &len) == RC_SUCCESS);
    return out;
}

}  // namespace

TEST_CASE("calendar validation") {
    struct Case {
        DateTimeFields rec;
        bool valid;
    };
    const Case cases[] = {
        {Make(2024, 2, 29), true},     {Make(2023, 2, 29), false},
        {Make(1900, 2, 29), false},    {Make(2000, 2, 29), true},
        {Make(1899, 12, 31), false},   {Make(2024, 6, 30, 23, 59, 60), true},
        {Make(2024, 6, 31), false},    {Make(2024, 13, 1), false},
        {Make(2024, 1, 1, 24), false}, {Make(2024, 1, 1, 0, 0, 0, 1000), false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.rec.year);
        CAPTURE(c.rec.month);
        CAPTURE(c.rec.day);
        CHECK((ValidateDateTime(&c.rec) != nullptr) == c.valid);
    }
    CHECK(ValidateDateTime(nullptr) == nullptr);
}

TEST_CASE("microsecond counts convert to calendar fields") {
    // 2024-03-05 00:00:00 UTC as a Windows file time, from the system.
    SYSTEMTIME st = {};
    st.wYear = 2024;
    st.wMonth = 3;
    st.wDay = 5;
    FILETIME ft;
    REQUIRE(SystemTimeToFileTime(&st, &ft));
    const uint64_t midnight =
        FileTimeToMicroseconds(static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime);
    DateTimeFields f;
    REQUIRE(MicrosecondsToDateTime(midnight + 1234567, &f) == RC_SUCCESS);
    CHECK(f.year == 2024);
    CHECK(f.dayOfWeek == 2);  // a Tuesday
    CHECK(f.second == 1);
    CHECK(f.millisecond == 234);
    CHECK(f.microsecond == 567);
    uint64_t back = 0;
    REQUIRE(DateTimeToMicroseconds(&f, &back) == RC_SUCCESS);
    CHECK(back == midnight + 1234567);
    uint64_t ticks = 0;
    MicrosecondsToFileTime(5, &ticks);
    CHECK(ticks == 50);
}

TEST_CASE("the clock is the system's") {
    FILETIME before, after;
    GetSystemTimeAsFileTime(&before);
    const uint64_t now = GetNowMicroseconds();
    GetSystemTimeAsFileTime(&after);
    const auto us = [](const FILETIME& t) {
        return (static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 10;
    };
    CHECK(now >= us(before));
    CHECK(now <= us(after));
    DateTimeFields utc;
    REQUIRE(GetNowUtcDateTime(&utc) == RC_SUCCESS);
    CHECK(utc.year >= 2024);
    DateTimeFields local;
    CHECK(GetNowLocalDateTime(&local) == RC_SUCCESS);
}

TEST_CASE("local conversion keeps the microseconds") {
    DateTimeFields f = Make(2024, 7, 1, 12, 0, 0, 5, 678);
    REQUIRE(DateTimeUtcToLocal(&f) == RC_SUCCESS);
    CHECK(f.microsecond == 678);
    CHECK(f.millisecond == 5);
    DateTimeFields bad = Make(2023, 2, 29);
    CHECK(DateTimeUtcToLocal(&bad) == RC_INVALID_ARG);
    uint64_t us = 1000000;
    uint64_t copy = us;
    REQUIRE(MicrosecondsUtcToLocal(&copy) == RC_SUCCESS);
    REQUIRE(MicrosecondsLocalToUtc(&copy) == RC_SUCCESS);
    CHECK(copy == us);
}

TEST_CASE("pattern formatting") {
    const DateTimeFields early = Make(2024, 3, 5, 0, 7, 9, 45, 6);
    const DateTimeFields afternoon = Make(2024, 3, 5, 13, 4, 9);
    const DateTimeFields distant = Make(12345, 1, 2);
    struct Case {
        const DateTimeFields* rec;
        const char* pattern;
        const char* expected;
    };
    const Case cases[] = {
        {&early, "YYYY-MM-DD hh:mm:ss tt", "2024-03-05 12:07:09 AM"},
        {&early, "YY/M/D", "24/3/5"},
        {&early, "Y", "Y"},
        {&early, "SS", "SS"},
        {&early, "SSSu", "045u"},
        {&early, "DDMMYYYY", "05032024"},
        {&early, "MMDD", "0305"},
        {&early, "t", "A"},
        {&afternoon, "hh t", "01 P"},
        {&afternoon, "HH:mm", "13:04"},
        {&afternoon, "YYYYY", "2024Y"},
        {&afternoon, "x%_Y", "x%_Y"},
        {&distant, "YYYY-MM-DD", "12345-01-02"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.pattern);
        CHECK(Format(*c.rec, c.pattern) == c.expected);
    }
    char out[32];
    uint32_t len = 0;
    REQUIRE(FormatDateTime(&afternoon, nullptr, nullptr, &len) == RC_SUCCESS);
    CHECK(len == 20);
    len = sizeof out;
    REQUIRE(FormatDateTime(&afternoon, "", out, &len) == RC_SUCCESS);
    CHECK(std::strcmp(out, "2024-03-05 13:04:09") == 0);
    len = 5;
    CHECK(FormatDateTime(&afternoon, "YYYY-MM", out, &len) == RC_BUFFER_TOO_SMALL);
    CHECK(len == 8);
}
