#include "platform/temp_state.h"

#include <windows.h>

#include <array>
#include <cstring>

#include "platform/bounded_text.h"
#include "platform/bytes.h"
#include "platform/file_stream.h"
#include "platform/hex_text.h"

namespace {

constexpr size_t kBlockSize = 512;
constexpr size_t kMaxNameBytes = 129;  // its hex text and NUL fill 259 bytes
constexpr size_t kPathBytes = 260;

using StateBlock = std::array<uint8_t, kBlockSize>;

// The value's offset in the block, or -1 for a which that names none.
int ValueOffset(uint32_t which) {
    if (which == 1) return 0;
    if (which == 2) return 4;
    return -1;
}

ResultCode StateFilePath(const char* name, char (&path)[kPathBytes]) {
    if (!name || name[0] == '\0') return RC_INVALID_ARG;
    const size_t n = GetTextLengthA(name);
    if (n > kMaxNameBytes) return RC_INVALID_ARG;
    char hex[2 * kMaxNameBytes + 1] = {};
    EncodeHexRaw(name, n, hex);
    char folder[kPathBytes] = {};
    const DWORD folderLen = GetTempPathA(sizeof folder, folder);
    if (folderLen == 0 || folderLen >= sizeof folder) return RC_INVALID_ARG;
    path[0] = '\0';
    // A cut path would name some other file.
    if (!SafeConcatA(path, kPathBytes, folder) || !SafeConcatA(path, kPathBytes, hex) ||
        !SafeConcatA(path, kPathBytes, ".bin")) {
        return RC_INVALID_ARG;
    }
    return RC_SUCCESS;
}

// The file's first 512 bytes, zeros where it is missing or shorter.
ResultCode ReadBlock(const char* path, StateBlock& block) {
    block.fill(0);
    FILE* raw = nullptr;
    RETURN_IF_FAILED(OpenFileStream(&raw, path, "rb"));
    UniqueFileStream stream(raw);
    std::fread(block.data(), 1, block.size(), stream.get());
    return RC_SUCCESS;
}

}  // namespace

ResultCode ReadTempStateValue(const char* name, uint32_t which, void* out, uint32_t* len) {
    if (!out || !len) return RC_INVALID_ARG;
    char path[kPathBytes];
    RETURN_IF_FAILED(StateFilePath(name, path));
    StateBlock block;
    RETURN_IF_FAILED(ReadBlock(path, block));
    const int offset = ValueOffset(which);
    if (offset < 0) return RC_SUCCESS;
    return CopyBytesOut(block.data() + offset, 4, out, len);
}

ResultCode WriteTempStateValue(const char* name, uint32_t which, const void* value, uint32_t size) {
    if (!value || size < 4) return RC_INVALID_ARG;
    char path[kPathBytes];
    RETURN_IF_FAILED(StateFilePath(name, path));
    StateBlock block;
    ReadBlock(path, block);
    const int offset = ValueOffset(which);
    if (offset >= 0) std::memcpy(block.data() + offset, value, 4);
    return WriteFileDataA(path, block.data(), static_cast<uint32_t>(block.size()), 0);
}
