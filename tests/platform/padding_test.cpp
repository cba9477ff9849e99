#include <doctest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/byte_transforms.h"
#include "platform/padding.h"
#include "platform/random_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(const char* text) {
    Bytes out;
    for (const char* p = text; p[0] && p[1];) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

Bytes Apply(const Bytes& data, PaddingType type, uint32_t block, ResultCode expected = RC_SUCCESS) {
    uint32_t length = 0;
    REQUIRE(ApplyPadding(data.data(), static_cast<uint32_t>(data.size()), type, block, nullptr, &length) ==
            expected);
    if (expected != RC_SUCCESS) return {};
    Bytes out(length, 0xCC);
    uint32_t written = 0;
    REQUIRE(ApplyPadding(data.data(), static_cast<uint32_t>(data.size()), type, block, out.data(),
                         &written) == RC_SUCCESS);
    CHECK(written == length);
    return out;
}

ResultCode Remove(const Bytes& padded, PaddingType type, uint32_t block, Bytes* out) {
    Bytes buffer(padded.size() + 1, 0xCC);
    uint32_t length = static_cast<uint32_t>(buffer.size());
    const ResultCode rc = RemovePadding(padded.data(), static_cast<uint32_t>(padded.size()), type, block,
                                        buffer.data(), &length);
    if (rc == RC_SUCCESS) *out = Bytes(buffer.begin(), buffer.begin() + length);
    return rc;
}

}  // namespace

TEST_CASE("paddings are laid out as their standards write them and come off again") {
    struct Case {
        PaddingType type;
        uint32_t block;
        const char* data;
        const char* padded;
    };
    const Case cases[] = {
        {PAD_PKCS5, 8, "0102030405060708", "0102030405060708 0808080808080808"},
        {PAD_PKCS5, 8, "0102030405", "0102030405 030303"},
        {PAD_PKCS5, 4, "", "04040404"},
        {PAD_BLOCK_TYPE_1, 11, "1112131415161718", "000100 1112131415161718"},
        {PAD_BLOCK_TYPE_1, 12, "1112131415161718", "0001FF00 1112131415161718"},
        {PAD_BLOCK_TYPE_9, 14, "AABBCC", "0009FFFFFFFFFFFFFFFF00 AABBCC"},
        {PAD_ONE_AND_ZEROS, 8, "", "8000000000000000"},
        {PAD_ONE_AND_ZEROS, 8, "0102030405060708", "0102030405060708"},
        {PAD_ONE_AND_ZEROS, 8, "010203", "010203 8000000000"},
        {PAD_LEFT_ZEROS, 4, "1234", "00001234"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.padded);
        const Bytes data = Hex(c.data);
        CHECK(Apply(data, c.type, c.block) == Hex(c.padded));
        Bytes back;
        REQUIRE(Remove(Hex(c.padded), c.type, c.block, &back) == RC_SUCCESS);
        if (c.type != PAD_ONE_AND_ZEROS || !data.empty()) CHECK(back == data);
    }
}

TEST_CASE("padding in place moves the data before writing the filler") {
    Bytes buffer(16, 0);
    const Bytes data = Hex("0102030405");
    std::copy(data.begin(), data.end(), buffer.begin());
    uint32_t length = 0;
    REQUIRE(ApplyPadding(buffer.data(), 5, PAD_BLOCK_TYPE_1, 16, buffer.data(), &length) == RC_SUCCESS);
    CHECK(buffer == Hex("0001FFFFFFFFFFFFFFFF00 0102030405"));
    std::copy(data.begin(), data.end(), buffer.begin());
    REQUIRE(ApplyPadding(buffer.data(), 5, PAD_PKCS5, 8, buffer.data(), &length) == RC_SUCCESS);
    CHECK(Bytes(buffer.begin(), buffer.begin() + 8) == Hex("0102030405 030303"));
}

TEST_CASE("type 2 filler is random and never zero") {
    const Bytes data = Hex("DEADBEEF");
    const Bytes a = Apply(data, PAD_BLOCK_TYPE_2, 128);
    const Bytes b = Apply(data, PAD_BLOCK_TYPE_2, 128);
    CHECK(a[0] == 0x00);
    CHECK(a[1] == 0x02);
    CHECK(std::count(a.begin() + 2, a.end() - 5, 0) == 0);
    CHECK(a[123] == 0x00);
    CHECK(a != b);
    Bytes back;
    REQUIRE(Remove(a, PAD_BLOCK_TYPE_2, 128, &back) == RC_SUCCESS);
    CHECK(back == data);
}

TEST_CASE("type 2 padding has at least eight filler bytes both ways and may carry an empty message") {
    // PKCS#1 v1.5 (RFC 8017 7.2): mLen <= k - 11, PS of at least 8 bytes.
    CHECK(Apply(Bytes(5, 1), PAD_BLOCK_TYPE_2, 16).size() == 16);
    Apply(Bytes(6, 1), PAD_BLOCK_TYPE_2, 16, RC_INVALID_ARG);
    Apply(Bytes(1, 1), PAD_BLOCK_TYPE_2, 11, RC_INVALID_ARG);
    struct Case {
        const char* padded;
        ResultCode expected;
        const char* message;
    } cases[] = {
        {"0002 1111111111111111 00 AABBCC", RC_SUCCESS, "AABBCC"},
        {"0002 11111111111111 00 AABBCCDD", RC_BAD_DATA, ""},
        {"0002 00 1111111111111111 AABBCC", RC_BAD_DATA, ""},
        {"0002 111111111111111111111111 00", RC_SUCCESS, ""},
        {"0002 1111111111111111111111111111", RC_BAD_DATA, ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.padded);
        const Bytes padded = Hex(c.padded);
        Bytes back = {0xEE};
        CHECK(Remove(padded, PAD_BLOCK_TYPE_2, static_cast<uint32_t>(padded.size()), &back) == c.expected);
        if (c.expected == RC_SUCCESS) CHECK(back == Hex(c.message));
    }
}

TEST_CASE("lengths that cannot describe a padding are refused") {
    const Bytes eight(8, 1);
    struct Case {
        PaddingType type;
        uint32_t n, block;
    };
    const Case cases[] = {
        {PAD_PKCS5, 8, 256},
        {PAD_PKCS5, 8, 0},
        {PAD_LEFT_ZEROS, 8, 7},
        {PAD_BLOCK_TYPE_1, 8, 10},
        {PAD_BLOCK_TYPE_1, 0, 10},
        {PAD_BLOCK_TYPE_2, 1, 3},
        {3, 8, 16},
        {PAD_ONE_AND_ZEROS, 8, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.type);
        CAPTURE(c.block);
        uint32_t length = 77;
        CHECK(ApplyPadding(eight.data(), c.n, c.type, c.block, nullptr, &length) == RC_INVALID_ARG);
        CHECK(length == 77);
    }
    CHECK(ApplyPadding(nullptr, 4, PAD_PKCS5, 8, nullptr, nullptr) == RC_INVALID_ARG);
    CHECK(Apply(Bytes(3, 1), PAD_PKCS5, 255).size() == 255);
    CHECK(Apply(Bytes(0x10, 1), PAD_PKCS5, 255).back() == 0xEF);
}

TEST_CASE("malformed paddings give bad data and write nothing") {
    struct Case {
        PaddingType type;
        uint32_t block;
        const char* padded;
        ResultCode expected;
    };
    const Case cases[] = {
        {PAD_PKCS5, 8, "0102030405060700", RC_BAD_DATA},
        {PAD_PKCS5, 8, "0102030405060709", RC_BAD_DATA},
        {PAD_PKCS5, 8, "0102030405030203", RC_BAD_DATA},
        {PAD_PKCS5, 8, "01020304050603", RC_INVALID_ARG},
        {PAD_BLOCK_TYPE_1, 8, "0002FFFF00010203", RC_BAD_DATA},
        {PAD_BLOCK_TYPE_1, 8, "0101FFFF00010203", RC_BAD_DATA},
        {PAD_BLOCK_TYPE_1, 8, "0001FFFE00010203", RC_BAD_DATA},
        {PAD_BLOCK_TYPE_1, 8, "0001FFFFFFFFFFFF", RC_BAD_DATA},
        {PAD_BLOCK_TYPE_2, 8, "0002111111111100", RC_BAD_DATA},
        {PAD_BLOCK_TYPE_2, 9, "0002111111111100", RC_INVALID_ARG},
        {PAD_ONE_AND_ZEROS, 4, "00000000", RC_BAD_DATA},
        {PAD_ONE_AND_ZEROS, 2, "01000000", RC_BAD_DATA},
        {3, 8, "0102030405060708", RC_INVALID_ARG},
    };
    for (const Case& c : cases) {
        CAPTURE(c.padded);
        Bytes out(16, 0xCC);
        uint32_t length = 16;
        const Bytes padded = Hex(c.padded);
        CHECK(RemovePadding(padded.data(), static_cast<uint32_t>(padded.size()), c.type, c.block, out.data(),
                            &length) == c.expected);
        CHECK(std::count(out.begin(), out.end(), 0xCC) == 16);
    }
}

TEST_CASE("removing zeros and the 0x80 method keep what is not padding") {
    Bytes back;
    REQUIRE(Remove(Hex("00001234"), PAD_LEFT_ZEROS, 4, &back) == RC_SUCCESS);
    CHECK(back == Hex("1234"));
    REQUIRE(Remove(Hex("00000000"), PAD_LEFT_ZEROS, 4, &back) == RC_SUCCESS);
    CHECK(back.empty());
    REQUIRE(Remove(Hex("0102030405060707"), PAD_ONE_AND_ZEROS, 8, &back) == RC_SUCCESS);
    CHECK(back == Hex("0102030405060707"));
}

TEST_CASE("the 0x80 method reports a failed hand-over") {
    const Bytes padded = Hex("0102038000000000");
    uint8_t out[8];
    CHECK(RemovePadding(padded.data(), 8, PAD_ONE_AND_ZEROS, 8, out, nullptr) == RC_INVALID_ARG);
    uint32_t length = 2;
    CHECK(RemovePadding(padded.data(), 8, PAD_ONE_AND_ZEROS, 8, out, &length) == RC_BUFFER_TOO_SMALL);
    CHECK(length == 3);
    length = 0;
    CHECK(RemovePadding(padded.data(), 8, PAD_ONE_AND_ZEROS, 8, nullptr, &length) == RC_SUCCESS);
    CHECK(length == 3);
}

TEST_CASE("a random permutation holds each value once") {
    uint8_t values[5];
    REQUIRE(FillRandomPermutation(values, 5) == RC_SUCCESS);
    std::sort(values, values + 5);
    const uint8_t expected[5] = {1, 2, 3, 4, 5};
    CHECK(std::memcmp(values, expected, 5) == 0);
    uint8_t big[200];
    REQUIRE(FillRandomPermutation(big, 200) == RC_SUCCESS);
    uint8_t again[200];
    REQUIRE(FillRandomPermutation(again, 200) == RC_SUCCESS);
    CHECK(std::memcmp(big, again, 200) != 0);
    CHECK(FillRandomPermutation(nullptr, 5) == RC_SUCCESS);
}

TEST_CASE("random fills write fresh bytes and non-zero fills no zeros") {
    uint8_t a[256] = {}, b[256] = {};
    CHECK(FillRandomBytes(a, sizeof a) == RC_SUCCESS);
    CHECK(FillRandomBytes(b, sizeof b) == RC_SUCCESS);
    CHECK(std::memcmp(a, b, sizeof a) != 0);
    CHECK(FillRandomNonZeroBytes(a, sizeof a) == RC_SUCCESS);
    CHECK(std::count(a, a + sizeof a, 0) == 0);
    CHECK(FillRandomBytes(nullptr, 4) == RC_INVALID_ARG);
    CHECK(FillRandomBytes(nullptr, 0) == RC_SUCCESS);
}

TEST_CASE("byte transforms") {
    Bytes data = Hex("010203040506");
    ReverseBytes(data.data(), 6);
    CHECK(data == Hex("060504030201"));
    CHECK(ReverseEachBlock(data.data(), 4, 6) == nullptr);
    CHECK(data == Hex("060504030201"));
    CHECK(ReverseEachBlock(data.data(), 3, 6) == data.data() + 6);
    CHECK(data == Hex("040506010203"));
    CHECK(ReverseEachBlock(data.data(), 1, 6) == data.data());
    Bytes copy(6);
    CHECK(CopyBytesReversed(data.data(), copy.data(), 6) == 6);
    CHECK(copy == Hex("030201060504"));
    CHECK(CopyBytesReversed(nullptr, copy.data(), 6) == 0);
    XorBytes(Hex("FF00FF00FF00").data(), copy.data(), 6);
    CHECK(copy == Hex("FC02FE06FA04"));
    InvertBytes(copy.data(), 6);
    CHECK(copy == Hex("03FD01F905FB"));
}
