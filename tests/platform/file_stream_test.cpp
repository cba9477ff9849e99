#include <doctest.h>

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/file_stream.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_folder.h"

namespace {

void Put(const std::string& path, const std::string& bytes) {
    REQUIRE(WriteFileBytes(path, bytes));
}

std::string Get(const std::string& path) {
    return ReadFileBytes(path);
}

}  // namespace

TEST_CASE("a whole file is read into a block followed by a zero byte") {
    TempFolder dir;
    const std::string path = dir.narrow(L"data.bin");
    Put(path, std::string("ab\0c", 4));
    uint8_t* block = nullptr;
    uint32_t len = 0;
    REQUIRE(ReadWholeFile(path.c_str(), &block, &len) == RC_SUCCESS);
    CHECK(len == 4);
    CHECK(std::memcmp(block, "ab\0c\0", 5) == 0);
    FreeArray(&block);

    std::wstring wide = dir / L"data.bin";
    REQUIRE(ReadWholeFileW(wide.c_str(), &block, &len) == RC_SUCCESS);
    CHECK(len == 4);
    FreeArray(&block);
}

TEST_CASE("an empty file reads as one zero byte of length 0, a missing one as not opened") {
    TempFolder dir;
    const std::string path = dir.narrow(L"empty.bin");
    Put(path, "");
    uint8_t* block = nullptr;
    uint32_t len = 9;
    REQUIRE(ReadWholeFile(path.c_str(), &block, &len) == RC_SUCCESS);
    CHECK(len == 0);
    REQUIRE(block != nullptr);
    CHECK(block[0] == 0);
    FreeArray(&block);

    block = reinterpret_cast<uint8_t*>(1);
    CHECK(ReadWholeFile(dir.narrow(L"missing.bin").c_str(), &block, &len) == RC_OPEN_FAILED);
    CHECK(block == nullptr);
}

TEST_CASE("writing truncates the file, appending adds to its end") {
    TempFolder dir;
    const std::string path = dir.narrow(L"w.bin");
    Put(path, "old contents");
    REQUIRE(WriteFileDataA(path.c_str(), "new", 3, 0) == RC_SUCCESS);
    CHECK(Get(path) == "new");
    REQUIRE(WriteFileDataA(path.c_str(), "+more", 5, 1) == RC_SUCCESS);
    CHECK(Get(path) == "new+more");
    const std::wstring wide = dir / L"w.bin";
    REQUIRE(WriteFileDataW(wide.c_str(), "!", 1, 1) == RC_SUCCESS);
    CHECK(Get(path) == "new+more!");
    CHECK(WriteFileDataA(path.c_str(), "x", 0, 0) == RC_INVALID_ARG);
    CHECK(WriteFileDataA(path.c_str(), nullptr, 1, 0) == RC_INVALID_ARG);
    CHECK(WriteFileDataA(dir.narrow(L"no\\such\\w.bin").c_str(), "x", 1, 0) == RC_OPEN_FAILED);
}

TEST_CASE("a write the system refuses only when the buffer is flushed is a failed write") {
    // A pipe whose reading end is gone takes bytes into the stream's buffer
    // and refuses them when they are written out.
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    REQUIRE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    CloseHandle(readEnd);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_WRONLY | _O_BINARY);
    REQUIRE(fd >= 0);
    FILE* stream = _fdopen(fd, "wb");
    REQUIRE(stream);
    CHECK(WriteStreamData(stream, "abc", 3, 0) == RC_WRITE_FAILED);
    std::fclose(stream);
}

TEST_CASE("reading at an offset needs all the bytes asked for") {
    TempFolder dir;
    const std::string path = dir.narrow(L"r.bin");
    Put(path, "0123456789");
    char buf[4] = {};
    CHECK(ReadFileAtA(path.c_str(), 6, buf, 4) == RC_SUCCESS);
    CHECK(std::memcmp(buf, "6789", 4) == 0);
    CHECK(ReadFileAtA(path.c_str(), 7, buf, 4) == RC_BAD_DATA);
    CHECK(ReadFileAtA(path.c_str(), 0xFFFFFFF0u, buf, 4) == RC_BAD_DATA);
    const std::wstring wide = dir / L"r.bin";
    CHECK(ReadFileAtW(wide.c_str(), 0, buf, 2) == RC_SUCCESS);
    CHECK(std::memcmp(buf, "01", 2) == 0);
    CHECK(ReadFileAtA(path.c_str(), 0, nullptr, 4) == RC_INVALID_ARG);
    CHECK(ReadFileAtA(path.c_str(), 0, buf, 0) == RC_INVALID_ARG);
    CHECK(ReadFileAtA(dir.narrow(L"missing").c_str(), 0, buf, 1) == RC_OPEN_FAILED);
}

TEST_CASE("patching past the end fills the gap with zeros") {
    TempFolder dir;
    const std::string path = dir.narrow(L"p.bin");
    Put(path, "abcdef");
    REQUIRE(PatchFileA(path.c_str(), 10, "WXYZ", 4) == RC_SUCCESS);
    CHECK(Get(path) == std::string("abcdef\0\0\0\0WXYZ", 14));
    REQUIRE(PatchFileA(path.c_str(), 1, "--", 2) == RC_SUCCESS);
    CHECK(Get(path) == std::string("a--def\0\0\0\0WXYZ", 14));
    const std::wstring wide = dir / L"p.bin";
    REQUIRE(PatchFileW(wide.c_str(), 0, "A", 1) == RC_SUCCESS);
    CHECK(Get(path).substr(0, 3) == "A--");
    CHECK(PatchFileA(dir.narrow(L"missing").c_str(), 0, "x", 1) == RC_OPEN_FAILED);
    CHECK(GetFileAttributesW((dir / L"missing").c_str()) == INVALID_FILE_ATTRIBUTES);
}

TEST_CASE("a patch whose end lies beyond 32 bits is refused and the file kept") {
    TempFolder dir;
    const std::string path = dir.narrow(L"p.bin");
    Put(path, "abcdef");
    CHECK(PatchFileA(path.c_str(), 0xFFFFFFFEu, "WXYZ", 4) == RC_INVALID_ARG);
    CHECK(Get(path) == "abcdef");
}

TEST_CASE("stream opening and closing report through their out-parameter") {
    TempFolder dir;
    FILE* f = reinterpret_cast<FILE*>(1);
    CHECK(OpenFileStream(&f, dir.narrow(L"none").c_str(), "rb") == RC_OPEN_FAILED);
    CHECK(f == nullptr);
    CHECK(OpenFileStream(nullptr, "x", "rb") == RC_INVALID_ARG);
    REQUIRE(OpenFileStreamW(&f, (dir / L"new").c_str(), L"wb") == RC_SUCCESS);
    CHECK(CloseFileStream(&f) == RC_SUCCESS);
    CHECK(f == nullptr);
    CHECK(CloseFileStream(&f) == RC_SUCCESS);
}
