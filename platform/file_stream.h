#pragma once
// Binary file streams of the run-time library and whole-file helpers over
// them. Blocks handed out come from AllocateBytes; the caller frees them with
// FreeBytes.

#include <cstdint>
#include <cstdio>

#include "platform/owned.h"
#include "platform/result_codes.h"

namespace detail {
inline void CloseStream(FILE* f) {
    std::fclose(f);
}
}  // namespace detail
using UniqueFileStream = Owned<PointerTraits<FILE*, detail::CloseStream>>;

// *out receives the stream opened in mode ("rb", "wb", "a+b"), or null and
// RC_OPEN_FAILED. RC_INVALID_ARG for a null out.
ResultCode OpenFileStream(FILE** out, const char* path, const char* mode);
ResultCode OpenFileStreamW(FILE** out, const wchar_t* path, const wchar_t* mode);
// Closes *p when set and nulls it. Always 0.
ResultCode CloseFileStream(FILE** p);

// Reads the whole stream into a new block followed by one zero byte; *len
// receives the size without it. *out is null on failure: RC_BAD_DATA when the
// size cannot be told (a stream of 2 GiB or more), RC_NO_MEMORY, or
// kShortStreamRead when fewer bytes arrive than the size promised.
ResultCode ReadStreamAll(FILE* stream, uint8_t** out, uint32_t* len);
constexpr ResultCode kShortStreamRead = static_cast<ResultCode>(-2);

// Writes n bytes at the stream's end (append 1) or start (append 0) and
// flushes them. RC_WRITE_FAILED when the system took fewer than n bytes.
ResultCode WriteStreamData(FILE* stream, const void* data, uint32_t n, int append);
// Reads n bytes at offset. RC_BAD_DATA when fewer arrive, RC_INVALID_ARG for a
// null buf.
ResultCode ReadStreamAt(FILE* stream, uint32_t offset, void* buf, uint32_t n);
// The whole stream in a zeroed block of max(stream size, offset + n) bytes with
// the n bytes of data copied in at offset; *outSize receives its size.
// RC_INVALID_ARG when offset + n overflows 32 bits, RC_BAD_DATA for a short read.
ResultCode PatchStreamBlock(FILE* stream, uint32_t offset, const void* data, uint32_t n, uint8_t** out,
                            uint32_t* outSize);

// Reads a whole file (also one that another program holds open) as
// ReadStreamAll does. RC_OPEN_FAILED when it cannot be opened.
ResultCode ReadWholeFile(const char* path, uint8_t** out, uint32_t* len);
ResultCode ReadWholeFileW(const wchar_t* path, uint8_t** out, uint32_t* len);

// Writes n bytes to a new or truncated file (append 0) or at its end
// (append 1). RC_INVALID_ARG for null data or n = 0, RC_OPEN_FAILED,
// RC_WRITE_FAILED also when the data is refused while the file is closed.
ResultCode WriteFileDataA(const char* path, const void* data, uint32_t n, int append);
ResultCode WriteFileDataW(const wchar_t* path, const void* data, uint32_t n, int append);

// Reads n bytes at offset of a file. RC_INVALID_ARG for a null buf or n = 0.
ResultCode ReadFileAtA(const char* path, uint32_t offset, void* buf, uint32_t n);
ResultCode ReadFileAtW(const wchar_t* path, uint32_t offset, void* buf, uint32_t n);

// Overwrites n bytes at offset of an existing file; a file shorter than offset
// grows with zero bytes up to it. RC_INVALID_ARG for null data, n = 0 or an
// offset + n beyond 32 bits; RC_OPEN_FAILED when the file does not exist.
ResultCode PatchFileA(const char* path, uint32_t offset, const void* data, uint32_t n);
ResultCode PatchFileW(const wchar_t* path, uint32_t offset, const void* data, uint32_t n);
