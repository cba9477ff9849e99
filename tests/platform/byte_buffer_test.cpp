/*
 * Checks a growable byte buffer through its life: creation, appending, removal at the front, in
 * the middle and at the end, clearing and freeing. The buffer tracks its length, its capacity and
 * the number of appended pieces, and keeps zero bytes after the contents so that they can be read
 * as text. Refused removals must leave the contents unchanged.
 */
#include <doctest.h>

#include <cstring>

#include "platform/byte_buffer.h"

namespace {

struct BufferFixture {
    ByteBuffer* buf = nullptr;
    // A failed creation stops the test here, before its body could use a null buffer.
    BufferFixture() { REQUIRE(CreateByteBuffer(&buf) == RC_SUCCESS); }
    ~BufferFixture() { FreeByteBuffer(&buf); }
    const char* text() const { return reinterpret_cast<const char*>(GetByteBufferData(buf)); }
};

}  // namespace

TEST_CASE_FIXTURE(BufferFixture, "growth reserves ten times a small piece and the contents stay terminated") {
    REQUIRE(AppendByteBuffer(buf, "hello", 5) == RC_SUCCESS);
    // Ten times the 5 bytes asked for; the next 40 bring the length to 45, still below 50, so the
    // block must not move.
    CHECK(buf->capacity == 50);
    const uint8_t* block = GetByteBufferData(buf);
    char forty[40];
    std::memset(forty, 'x', sizeof forty);
    REQUIRE(AppendByteBuffer(buf, forty, 40) == RC_SUCCESS);
    CHECK(GetByteBufferData(buf) == block);  // no growth needed
    CHECK(GetByteBufferLength(buf) == 45);
    // Two zero bytes follow the contents, enough to end a text of 16-bit characters as well.
    CHECK(block[45] == 0);
    CHECK(block[46] == 0);
    // The count is of appended pieces, not of bytes.
    CHECK(GetByteBufferCount(buf) == 2);
}

TEST_CASE("a large piece reserves exactly itself, an empty one two zero bytes") {
    ByteBuffer* big = nullptr;
    REQUIRE(CreateByteBuffer(&big) == RC_SUCCESS);
    static char data[5000];
    REQUIRE(AppendByteBuffer(big, data, 5000) == RC_SUCCESS);
    CHECK(big->capacity == 5000);
    FreeByteBuffer(&big);
    CHECK(big == nullptr);

    ByteBuffer* empty = nullptr;
    REQUIRE(CreateByteBuffer(&empty) == RC_SUCCESS);
    REQUIRE(AppendByteBuffer(empty, nullptr, 0) == RC_SUCCESS);
    // The closing zeros aren't part of the capacity: it is 0 here, yet the first byte can be read.
    CHECK(empty->capacity == 0);
    CHECK(GetByteBufferData(empty)[0] == 0);
    CHECK(GetByteBufferCount(empty) == 1);
    CHECK(AppendByteBuffer(empty, nullptr, 1) == RC_INVALID_ARG);
    FreeByteBuffer(&empty);
}

TEST_CASE_FIXTURE(BufferFixture, "erase, pop and remove keep the rest terminated and check their range") {
    // Three pieces, so that each removal below still finds one.
    REQUIRE(AppendByteBuffer(buf, "01234", 5) == RC_SUCCESS);
    REQUIRE(AppendByteBuffer(buf, "56789", 5) == RC_SUCCESS);
    REQUIRE(AppendByteBuffer(buf, "", 0) == RC_SUCCESS);
    // An offset equal to the length is out of range. Below, 8 + 3 = 11 exceeds the 10 bytes, while
    // 7 + 3 ends exactly at them.
    CHECK(EraseByteBuffer(buf, 10, 1) == RC_INVALID_ARG);
    CHECK(EraseByteBuffer(buf, 8, 3) == RC_INVALID_ARG);
    REQUIRE(EraseByteBuffer(buf, 7, 3) == RC_SUCCESS);
    CHECK(std::strcmp(text(), "0123456") == 0);

    REQUIRE(AppendByteBuffer(buf, "ab", 2) == RC_SUCCESS);
    REQUIRE(AppendByteBuffer(buf, "", 0) == RC_SUCCESS);
    char two[2];
    // "0123456ab" loses its first two bytes, and the other seven move to the front.
    REQUIRE(PopByteBufferFront(buf, two, 2) == RC_SUCCESS);
    CHECK(std::memcmp(two, "01", 2) == 0);
    CHECK(std::strcmp(text(), "23456ab") == 0);
    char tooMany[16];
    CHECK(PopByteBufferFront(buf, tooMany, 8) == RC_INVALID_ARG);
    CHECK(std::strcmp(text(), "23456ab") == 0);

    // Positions are given here as pointers into the block, so the address is read after the
    // changes above. Of the 7 bytes, offset 7 is already the end, and 5 + 3 runs past it.
    const uint8_t* data = GetByteBufferData(buf);
    CHECK(RemoveByteBufferAt(buf, data + 7, 1) == RC_INVALID_ARG);
    CHECK(RemoveByteBufferAt(buf, data + 5, 3) == RC_INVALID_ARG);
    REQUIRE(RemoveByteBufferAt(buf, data + 5, 2) == RC_SUCCESS);
    CHECK(std::strcmp(text(), "23456") == 0);

    REQUIRE(ClearByteBuffer(buf) == RC_SUCCESS);
    // An emptied buffer and a missing one give different codes.
    CHECK(PopByteBufferFront(buf, two, 1) == RC_NOT_FOUND);
    CHECK(PopByteBufferFront(nullptr, two, 1) == RC_NULL_OBJECT);
    CHECK(RemoveByteBufferAt(nullptr, data, 1) == RC_NULL_OBJECT);
}

TEST_CASE("ensure creates once") {
    ByteBuffer* buf = nullptr;
    REQUIRE(EnsureByteBuffer(&buf) == RC_SUCCESS);
    ByteBuffer* first = buf;
    // The second call finds a buffer and must keep it; a new one would lose the first and its
    // contents.
    REQUIRE(EnsureByteBuffer(&buf) == RC_SUCCESS);
    CHECK(buf == first);
    CHECK(EnsureByteBuffer(nullptr) == RC_INVALID_ARG);
    FreeByteBuffer(&buf);
}
