#include <doctest.h>

#include <windows.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/temp_state.h"
#include "tests/support/file_bytes.h"

namespace {

// The file the name "ab" is kept in: the hex of its bytes 0x61 0x62.
std::string StateFile() {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + "6162.bin";
}

}  // namespace

TEST_CASE("the two state values sit little-endian at offsets 0 and 4 of a 512-byte file") {
    DeleteFileA(StateFile().c_str());
    const uint32_t one = 0x11223344, two = 0xA0B0C0D0;
    REQUIRE(WriteTempStateValue("ab", 1, &one, 4) == RC_SUCCESS);
    REQUIRE(WriteTempStateValue("ab", 2, &two, 4) == RC_SUCCESS);

    const std::string bytes = ReadFileBytes(StateFile());
    REQUIRE(bytes.size() == 512);
    const uint8_t head[8] = {0x44, 0x33, 0x22, 0x11, 0xD0, 0xC0, 0xB0, 0xA0};
    CHECK(std::memcmp(bytes.data(), head, 8) == 0);
    CHECK(bytes.find_first_not_of('\0', 8) == std::string::npos);

    uint32_t value = 0, len = 4;
    CHECK(ReadTempStateValue("ab", 1, &value, &len) == RC_SUCCESS);
    CHECK(value == one);
    CHECK(ReadTempStateValue("ab", 2, &value, &len) == RC_SUCCESS);
    CHECK(value == two);
    len = 3;
    CHECK(ReadTempStateValue("ab", 1, &value, &len) == RC_BUFFER_TOO_SMALL);
    CHECK(len == 4);
    DeleteFileA(StateFile().c_str());
}

TEST_CASE("a value shorter than 4 bytes is refused and the file is left alone") {
    DeleteFileA(StateFile().c_str());
    const uint16_t shortValue = 7;
    CHECK(WriteTempStateValue("ab", 1, &shortValue, sizeof shortValue) == RC_INVALID_ARG);
    CHECK(GetFileAttributesA(StateFile().c_str()) == INVALID_FILE_ATTRIBUTES);
}

TEST_CASE("state names are checked and a missing file reads as not opened") {
    const uint32_t v = 1;
    uint32_t out = 0, len = 4;
    CHECK(WriteTempStateValue(nullptr, 1, &v, 4) == RC_INVALID_ARG);
    CHECK(WriteTempStateValue("", 1, &v, 4) == RC_INVALID_ARG);
    CHECK(WriteTempStateValue(std::string(130, 'n').c_str(), 1, &v, 4) == RC_INVALID_ARG);
    CHECK(ReadTempStateValue("ab", 1, nullptr, &len) == RC_INVALID_ARG);
    CHECK(ReadTempStateValue("ab", 1, &out, nullptr) == RC_INVALID_ARG);

    // A name whose file path would not fit 260 bytes is refused rather than
    // cut into the name of some other file.
    char folder[MAX_PATH] = {};
    const size_t room = (259 - GetTempPathA(MAX_PATH, folder) - 4) / 2;  // bytes of name that fit
    REQUIRE(room < 129);
    CHECK(ReadTempStateValue(std::string(room, 'n').c_str(), 1, &out, &len) == RC_OPEN_FAILED);
    CHECK(ReadTempStateValue(std::string(room + 1, 'n').c_str(), 1, &out, &len) == RC_INVALID_ARG);
    CHECK(WriteTempStateValue(std::string(room + 1, 'n').c_str(), 1, &v, 4) == RC_INVALID_ARG);
}

TEST_CASE("an unknown value number leaves the block as it was") {
    DeleteFileA(StateFile().c_str());
    const uint32_t one = 5, other = 9;
    REQUIRE(WriteTempStateValue("ab", 1, &one, 4) == RC_SUCCESS);
    CHECK(WriteTempStateValue("ab", 3, &other, 4) == RC_SUCCESS);
    uint32_t out = 77, len = 4;
    CHECK(ReadTempStateValue("ab", 3, &out, &len) == RC_SUCCESS);
    CHECK(out == 77);
    CHECK(ReadTempStateValue("ab", 1, &out, &len) == RC_SUCCESS);
    CHECK(out == 5);
    DeleteFileA(StateFile().c_str());
}
