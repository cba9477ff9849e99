/*
 * Checks the basic byte helpers: checked copies, output with a size query, and heap blocks. The
 * copies differ in what a refusal leaves behind: the checked copy clears the destination, while
 * the try-copy leaves it untouched. IsFilledWith, used for many of the checks, returns 0 when the
 * bytes all match.
 */
#include <doctest.h>

#include <cstring>

#include "platform/bytes.h"

TEST_CASE("a refused checked copy wipes the destination so no stale bytes pass for a result") {
    unsigned char dst[3] = {7, 7, 7};
    // With nothing to copy, a null destination is accepted; further down, the same null with 2
    // bytes is an invalid argument.
    CHECK(CopyBytesChecked(nullptr, 0, "abc", 0) == RC_SUCCESS);
    CHECK(CopyBytesChecked(dst, 3, nullptr, 4) == RC_BAD_DATA);
    CHECK(IsFilledWith(dst, 0, 3) == 0);
    std::memset(dst, 7, 3);
    CHECK(CopyBytesChecked(dst, 3, "abcd", 4) == RC_DOES_NOT_FIT);
    CHECK(IsFilledWith(dst, 0, 3) == 0);
    CHECK(CopyBytesChecked(nullptr, 3, "ab", 2) == RC_INVALID_ARG);
    // This form returns 1 for success, where the one above returns a result code.
    CHECK(SafeCopyBytes(dst, 3, "xy", 2) == 1);
    CHECK(std::memcmp(dst, "xy", 2) == 0);
}

TEST_CASE("a short try-copy writes nothing and wipes nothing") {
    char dst[3] = {'q', 'q', 'q'};
    CHECK(TryCopyBytes(dst, 3, "abcd", 4) == 0);
    CHECK(std::memcmp(dst, "qqq", 3) == 0);
    CHECK(TryCopyBytes(nullptr, 0, nullptr, 0) == 1);
    wchar_t wdst[2] = {L'q', L'q'};
    // The sizes are counted in characters, not bytes: two fit into the array and three don't.
    CHECK(TryCopyWideChars(wdst, 2, L"abc", 3) == 0);
    CHECK(TryCopyWideChars(wdst, 2, L"ab", 2) == 1);
    CHECK(wdst[1] == L'b');
}

TEST_CASE("text output follows the size protocol") {
    char out[8] = {};
    uint32_t len = 0;
    // A null buffer asks for the size, which includes the NUL.
    CHECK(CopyTextOut("abc", 3, nullptr, &len) == RC_SUCCESS);
    CHECK(len == 4);
    len = 3;
    CHECK(CopyTextOut("abc", 3, out, &len) == RC_BUFFER_TOO_SMALL);
    // The refused call reports the size needed and writes no part of the text.
    CHECK(len == 4);
    CHECK(out[0] == '\0');
    len = 4;
    CHECK(CopyTextOut("abc", 3, out, &len) == RC_SUCCESS);
    CHECK(std::strcmp(out, "abc") == 0);
    CHECK(CopyTextOut("abc", 3, out, nullptr) == RC_INVALID_ARG);
}

TEST_CASE("element output counts elements and refuses a byte size beyond 32 bits") {
    const uint16_t src[5] = {1, 2, 3, 4, 5};
    uint16_t out[5] = {};
    uint32_t len = 5;
    CHECK(CopyElementsOut(src, 5, out, &len, 2) == RC_SUCCESS);
    CHECK(len == 5);
    CHECK(out[4] == 5);
    len = 4;
    CHECK(CopyElementsOut(src, 5, out, &len, 2) == RC_BUFFER_TOO_SMALL);
    CHECK(len == 5);
    len = 0;
    // Two bytes each make 0x100000000, which would wrap to 0 in 32 bits, so even a size query is
    // refused.
    CHECK(CopyElementsOut(src, 0x80000000u, nullptr, &len, 2) == RC_INVALID_ARG);
}

TEST_CASE("heap blocks: zeroed without a source, freed once, grown zeroed") {
    void* p = nullptr;
    REQUIRE(AllocateBytes(&p, nullptr, 16) == RC_SUCCESS);
    CHECK(IsFilledWith(p, 0, 16) == 0);
    FreeBytes(&p);
    CHECK(p == nullptr);
    // FreeBytes sets the caller's pointer to null, and freeing null has no effect.
    FreeBytes(&p);  // a second free of the same pointer does nothing
    CHECK(AllocateBytes(nullptr, nullptr, 1) == RC_INVALID_ARG);

    void* buf = nullptr;
    uint32_t capacity = 0;
    REQUIRE(GrowZeroedBuffer(&buf, &capacity, 8) == RC_SUCCESS);
    CHECK(capacity == 8);
    std::memset(buf, 0x5A, 8);
    REQUIRE(GrowZeroedBuffer(&buf, &capacity, 4) == RC_SUCCESS);
    CHECK(IsFilledWith(buf, 0x5A, 8) == 0);  // enough room: kept as it is
    // Growing doesn't carry the old contents over: the 0x5A bytes are gone and the whole block is
    // zero. A caller that still needs them must save them first.
    REQUIRE(GrowZeroedBuffer(&buf, &capacity, 64) == RC_SUCCESS);
    CHECK(capacity == 64);
    CHECK(IsFilledWith(buf, 0, 64) == 0);
    CHECK(GrowZeroedBuffer(&buf, &capacity, 0) == RC_INVALID_ARG);
    FreeBytes(&buf);
}

TEST_CASE("slashes become the letter A") {
    char out[16];
    CopyTextWithoutSlashes("a/b\\c", out);
    CHECK(std::strcmp(out, "aAbAc") == 0);
    // A null pointer gives -1 even for a length of 0, so it never counts as filled.
    CHECK(IsFilledWith(nullptr, 0, 0) == -1);
}
