#include <doctest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/system_info.h"

TEST_CASE("a GUID text is 36 lower-case characters in 8-4-4-4-12 groups and new each time") {
    char a[40], b[40];
    std::memset(a, 'x', sizeof a);
    CreateGuidString(a, sizeof a);
    CreateGuidString(b, sizeof b);
    REQUIRE(std::strlen(a) == 36);
    for (size_t i = 0; i < 36; ++i) {
        CAPTURE(i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            CHECK(a[i] == '-');
        } else {
            CHECK(std::strchr("0123456789abcdef", a[i]) != nullptr);
        }
    }
    CHECK(std::all_of(a + 37, a + 40, [](char c) { return c == 0; }));
    CHECK(std::strcmp(a, b) != 0);
}

TEST_CASE("a GUID buffer too small for the text and its NUL is left all zeros") {
    char buf[36];
    std::memset(buf, 'x', sizeof buf);
    CreateGuidString(buf, sizeof buf);
    CHECK(std::all_of(buf, buf + sizeof buf, [](char c) { return c == 0; }));
}

TEST_CASE("a file's version text follows the size protocol") {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring wide = std::wstring(system) + L"\\kernel32.dll";
    const std::string path(wide.begin(), wide.end());

    uint32_t len = 0;
    REQUIRE(GetFileVersionText(path.c_str(), nullptr, &len) == RC_SUCCESS);
    std::string text(len, 'x');
    uint32_t shortLen = len - 1;
    CHECK(GetFileVersionText(path.c_str(), text.data(), &shortLen) == RC_BUFFER_TOO_SMALL);
    CHECK(shortLen == len);
    REQUIRE(GetFileVersionText(path.c_str(), text.data(), &len) == RC_SUCCESS);
    CHECK(text.back() == '\0');
    CHECK(std::count(text.begin(), text.end(), '.') == 3);

    // The system's own reading of the same block.
    DWORD ignored = 0;
    std::string block(GetFileVersionInfoSizeW(wide.c_str(), &ignored), '\0');
    REQUIRE(GetFileVersionInfoW(wide.c_str(), 0, block.size(), block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    REQUIRE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
    const std::string expected = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                 std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                 std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                                 std::to_string(LOWORD(fixed->dwFileVersionLS));
    CHECK(std::strcmp(text.c_str(), expected.c_str()) == 0);
}

TEST_CASE("a file without a version block gives the system's error") {
    uint32_t len = 0;
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring wide = std::wstring(system) + L"\\tq_no_such_file.dll";
    CHECK(GetFileVersionText(std::string(wide.begin(), wide.end()).c_str(), nullptr, &len) ==
          ERROR_FILE_NOT_FOUND);
    CHECK(GetFileVersionText(nullptr, nullptr, &len) == RC_INVALID_ARG);
}

TEST_CASE("the millisecond clock runs with the system's tick count") {
    const uint64_t before = GetTickCount();
    const uint64_t ours = GetTickMilliseconds();
    const uint64_t after = GetTickCount();
    CHECK(ours + 50 >= before);
    CHECK(ours <= after + 50);
}

TEST_CASE("a performance-counter reading converts to milliseconds without overflow") {
    const struct {
        uint64_t count, frequency, ms;
    } cases[] = {
        {0, 10'000'000, 0},
        {9'999, 10'000'000, 0},
        {10'000, 10'000'000, 1},
        {25'000'000, 10'000'000, 2'500},
        {3'579'545ull * 86'400 * 365, 3'579'545, 31'536'000'000ull},    // a year at the ACPI timer's rate
        {0xFFFFFFFFFFFFFFFFull, 1'000'000'000, 18'446'744'073'709ull},  // count * 1000 alone would overflow
    };
    for (const auto& c : cases) {
        CAPTURE(c.count);
        CHECK(CounterToMilliseconds(c.count, c.frequency) == c.ms);
    }
}

TEST_CASE("the thread id is the system's") {
    CHECK(QueryCurrentThreadId() == GetCurrentThreadId());
}
