#include "platform/file_stream.h"

#include <share.h>

#include <cstring>

#include "platform/bytes.h"

namespace {

// The narrow and wide forms differ only in how a path is opened.
template <typename Char>
struct Modes;
template <>
struct Modes<char> {
    static constexpr const char* kRead = "rb";
    static constexpr const char* kWrite = "wb";
    static constexpr const char* kAppend = "a+b";
    static FILE* Open(const char* path, const char* mode) { return std::fopen(path, mode); }
};
template <>
struct Modes<wchar_t> {
    static constexpr const wchar_t* kRead = L"rb";
    static constexpr const wchar_t* kWrite = L"wb";
    static constexpr const wchar_t* kAppend = L"a+b";
    static FILE* Open(const wchar_t* path, const wchar_t* mode) { return _wfopen(path, mode); }
};

template <typename Char>
ResultCode OpenStream(FILE** out, const Char* path, const Char* mode) {
    if (!out) return RC_INVALID_ARG;
    *out = (path && mode) ? Modes<Char>::Open(path, mode) : nullptr;
    return *out ? RC_SUCCESS : RC_OPEN_FAILED;
}

template <typename Char>
ResultCode OpenOwned(UniqueFileStream& stream, const Char* path, const Char* mode) {
    FILE* raw = nullptr;
    RETURN_IF_FAILED(OpenStream(&raw, path, mode));
    stream.reset(raw);
    return RC_SUCCESS;
}

// Closes a stream that was written to; data refused while the buffer is
// written out at the close is a failed write.
ResultCode CloseWritten(UniqueFileStream& stream) {
    return std::fclose(stream.release()) == 0 ? RC_SUCCESS : RC_WRITE_FAILED;
}

// Positions a stream at any 32-bit offset, beyond what fseek's long reaches.
bool SeekTo(FILE* stream, uint32_t offset) {
    fpos_t pos = static_cast<fpos_t>(offset);
    return std::fsetpos(stream, &pos) == 0;
}

// The stream's size; false when it cannot be told (a stream beyond 2 GiB included).
bool StreamSize(FILE* stream, uint32_t* size) {
    if (std::fseek(stream, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(stream);
    if (end < 0) return false;
    *size = static_cast<uint32_t>(end);
    return true;
}

template <typename Char>
ResultCode ReadWhole(const Char* path, uint8_t** out, uint32_t* len) {
    if (!path || !out || !len) return RC_INVALID_ARG;
    *out = nullptr;
    UniqueFileStream stream;
    RETURN_IF_FAILED(OpenOwned(stream, path, Modes<Char>::kRead));
    return ReadStreamAll(stream.get(), out, len);
}

template <typename Char>
ResultCode WriteData(const Char* path, const void* data, uint32_t n, int append) {
    if (!data || n == 0) return RC_INVALID_ARG;
    UniqueFileStream stream;
    RETURN_IF_FAILED(OpenOwned(stream, path, append == 1 ? Modes<Char>::kAppend : Modes<Char>::kWrite));
    const ResultCode rc = WriteStreamData(stream.get(), data, n, append);
    const ResultCode closed = CloseWritten(stream);
    return rc != RC_SUCCESS ? rc : closed;
}

template <typename Char>
ResultCode ReadAt(const Char* path, uint32_t offset, void* buf, uint32_t n) {
    if (!buf || n == 0) return RC_INVALID_ARG;
    UniqueFileStream stream;
    RETURN_IF_FAILED(OpenOwned(stream, path, Modes<Char>::kRead));
    return ReadStreamAt(stream.get(), offset, buf, n);
}

template <typename Char>
ResultCode Patch(const Char* path, uint32_t offset, const void* data, uint32_t n) {
    if (!data || n == 0) return RC_INVALID_ARG;
    uint8_t* block = nullptr;
    uint32_t blockSize = 0;
    {
        UniqueFileStream stream;
        RETURN_IF_FAILED(OpenOwned(stream, path, Modes<Char>::kRead));
        RETURN_IF_FAILED(PatchStreamBlock(stream.get(), offset, data, n, &block, &blockSize));
    }
    ScopeExit freeBlock([&] { FreeArray(&block); });
    UniqueFileStream stream;
    RETURN_IF_FAILED(OpenOwned(stream, path, Modes<Char>::kWrite));
    const ResultCode rc = WriteStreamData(stream.get(), block, blockSize, 0);
    const ResultCode closed = CloseWritten(stream);
    return rc != RC_SUCCESS ? rc : closed;
}

}  // namespace

ResultCode OpenFileStream(FILE** out, const char* path, const char* mode) {
    return OpenStream(out, path, mode);
}

ResultCode OpenFileStreamW(FILE** out, const wchar_t* path, const wchar_t* mode) {
    return OpenStream(out, path, mode);
}

ResultCode CloseFileStream(FILE** p) {
    if (p && *p) {
        std::fclose(*p);
        *p = nullptr;
    }
    return RC_SUCCESS;
}

ResultCode ReadStreamAll(FILE* stream, uint8_t** out, uint32_t* len) {
    if (!stream || !out || !len) return RC_INVALID_ARG;
    *out = nullptr;
    uint32_t size = 0;
    if (!StreamSize(stream, &size)) return RC_BAD_DATA;
    // The block holds one zero byte more than the stream, so that a text is terminated.
    uint8_t* block = nullptr;
    RETURN_IF_FAILED(AllocateArray(&block, static_cast<size_t>(size) + 1));
    std::rewind(stream);
    if (std::fread(block, 1, size, stream) != size) {
        FreeArray(&block);
        return kShortStreamRead;
    }
    *out = block;
    *len = size;
    return RC_SUCCESS;
}

ResultCode WriteStreamData(FILE* stream, const void* data, uint32_t n, int append) {
    if (!stream || (!data && n != 0)) return RC_INVALID_ARG;
    std::fseek(stream, 0, append == 1 ? SEEK_END : SEEK_SET);
    if (std::fwrite(data, 1, n, stream) != n) return RC_WRITE_FAILED;
    // The bytes may sit in the stream's buffer; only the flush tells whether the system took them.
    return std::fflush(stream) == 0 ? RC_SUCCESS : RC_WRITE_FAILED;
}

ResultCode ReadStreamAt(FILE* stream, uint32_t offset, void* buf, uint32_t n) {
    if (!buf) return RC_INVALID_ARG;
    if (!stream) return RC_INVALID_ARG;
    if (!SeekTo(stream, offset)) return RC_BAD_DATA;
    return std::fread(buf, 1, n, stream) == n ? RC_SUCCESS : RC_BAD_DATA;
}

ResultCode PatchStreamBlock(FILE* stream, uint32_t offset, const void* data, uint32_t n, uint8_t** out,
                            uint32_t* outSize) {
    if (!stream || !data || !out || !outSize) return RC_INVALID_ARG;
    if (n > UINT32_MAX - offset) return RC_INVALID_ARG;
    uint32_t streamSize = 0;
    if (!StreamSize(stream, &streamSize)) return RC_BAD_DATA;
    const uint32_t end = offset + n;
    const uint32_t blockSize = streamSize > end ? streamSize : end;
    uint8_t* block = nullptr;
    RETURN_IF_FAILED(AllocateArray(&block, blockSize));
    std::rewind(stream);
    if (std::fread(block, 1, streamSize, stream) != streamSize) {
        FreeArray(&block);
        return RC_BAD_DATA;
    }
    std::memcpy(block + offset, data, n);
    *out = block;
    *outSize = blockSize;
    return RC_SUCCESS;
}

ResultCode ReadWholeFile(const char* path, uint8_t** out, uint32_t* len) {
    if (!path || !out || !len) return RC_INVALID_ARG;
    *out = nullptr;
    UniqueFileStream stream;
    if (OpenOwned(stream, path, "rb") != RC_SUCCESS) {
        // Another program may hold the file without sharing it the way fopen asks.
        stream.reset(_fsopen(path, "rb", _SH_DENYNO));
        if (!stream) return RC_OPEN_FAILED;
    }
    return ReadStreamAll(stream.get(), out, len);
}

ResultCode ReadWholeFileW(const wchar_t* path, uint8_t** out, uint32_t* len) {
    return ReadWhole(path, out, len);
}

ResultCode WriteFileDataA(const char* path, const void* data, uint32_t n, int append) {
    return WriteData(path, data, n, append);
}

ResultCode WriteFileDataW(const wchar_t* path, const void* data, uint32_t n, int append) {
    return WriteData(path, data, n, append);
}

ResultCode ReadFileAtA(const char* path, uint32_t offset, void* buf, uint32_t n) {
    return ReadAt(path, offset, buf, n);
}

ResultCode ReadFileAtW(const wchar_t* path, uint32_t offset, void* buf, uint32_t n) {
    return ReadAt(path, offset, buf, n);
}

ResultCode PatchFileA(const char* path, uint32_t offset, const void* data, uint32_t n) {
    return Patch(path, offset, data, n);
}

ResultCode PatchFileW(const wchar_t* path, uint32_t offset, const void* data, uint32_t n) {
    return Patch(path, offset, data, n);
}
