#include "platform/paths.h"

#include <windows.h>
#include <io.h>

#include <string>

namespace {

constexpr size_t kMaxChainChars = 260;

template <typename Char>
struct PathOps;
template <>
struct PathOps<char> {
    static int Exists(const char* path) { return FileExistsA(path); }
    static ResultCode MakeFolder(const char* path) { return CreateSingleFolderA(path); }
    static ResultCode MakeFile(const char* path) { return CreateEmptyFileA(path); }
    static DWORD Attributes(const char* path) { return GetFileAttributesA(path); }
};
template <>
struct PathOps<wchar_t> {
    static int Exists(const wchar_t* path) { return FileExistsW(path); }
    static ResultCode MakeFolder(const wchar_t* path) {
        return CreateDirectoryW(path, nullptr) ? RC_SUCCESS : GetLastError();
    }
    static ResultCode MakeFile(const wchar_t* path) { return CreateEmptyFileW(path); }
    static DWORD Attributes(const wchar_t* path) { return GetFileAttributesW(path); }
};

// How the two forms of the chain differ.
struct ChainRules {
    bool slashIsSeparator;
    bool skipLeadingSeparator;
    bool folderOnlyForOne;  // the last part is a folder only when asFolder is exactly 1
};
constexpr ChainRules kNarrowChain{true, true, false};
constexpr ChainRules kWideChain{false, false, true};

template <typename Char>
ResultCode CreateChain(const Char* path, int asFolder, const ChainRules& rules) {
    if (!path) return RC_INVALID_ARG;
    std::basic_string<Char> text(path);
    if (text.size() > kMaxChainChars) return RC_INVALID_ARG;
    if (rules.slashIsSeparator) {
        for (Char& c : text) {
            if (c == Char('/')) c = Char('\\');
        }
    }
    const size_t start = rules.skipLeadingSeparator && !text.empty() && text[0] == Char('\\') ? 1 : 0;
    for (size_t i = text.find(Char('\\'), start); i != text.npos; i = text.find(Char('\\'), i + 1)) {
        const std::basic_string<Char> folder = text.substr(0, i);
        if (PathOps<Char>::Exists(folder.c_str())) continue;
        RETURN_IF_FAILED(PathOps<Char>::MakeFolder(folder.c_str()));
    }
    if (PathOps<Char>::Exists(text.c_str())) return RC_SUCCESS;
    const bool folder = rules.folderOnlyForOne ? asFolder == 1 : asFolder != 0;
    return folder ? PathOps<Char>::MakeFolder(text.c_str()) : PathOps<Char>::MakeFile(text.c_str());
}

ResultCode CloseNewFile(HANDLE file) {
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(file);
    return RC_SUCCESS;
}

constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;

}  // namespace

ResultCode CreatePathChainA(const char* path, int asFolder) {
    return CreateChain(path, asFolder, kNarrowChain);
}

ResultCode CreatePathChainW(const wchar_t* path, int asFolder) {
    return CreateChain(path, asFolder, kWideChain);
}

ResultCode CreateSingleFolderA(const char* path) {
    return CreateDirectoryA(path, nullptr) ? RC_SUCCESS : GetLastError();
}

ResultCode CreateEmptyFileA(const char* path) {
    return CloseNewFile(CreateFileA(path, kReadWrite, kShareReadWrite, nullptr, CREATE_NEW, 0, nullptr));
}

ResultCode CreateEmptyFileW(const wchar_t* path) {
    return CloseNewFile(CreateFileW(path, kReadWrite, kShareReadWrite, nullptr, CREATE_NEW, 0, nullptr));
}

int FileExistsA(const char* path) {
    return path && _access(path, 0) == 0 ? 1 : 0;
}

int FileExistsW(const wchar_t* path) {
    return path && _waccess(path, 0) == 0 ? 1 : 0;
}

ResultCode QueryIsFolderA(const char* path, uint32_t* out) {
    if (!out) return RC_INVALID_ARG;
    if (!path || path[0] == '\0' || !FileExistsA(path)) {
        *out = 0;
        return RC_INVALID_ARG;
    }
    const DWORD attributes = PathOps<char>::Attributes(path);
    *out = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
    return RC_SUCCESS;
}

ResultCode QueryIsFolderW(const wchar_t* path, uint32_t* out) {
    if (!out) return RC_INVALID_ARG;
    const DWORD attributes = PathOps<wchar_t>::Attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
    *out = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
    return RC_SUCCESS;
}
