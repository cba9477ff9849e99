#include "installer/sysops/file_version.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "installer/model/version.h"
#include "installer/sysops/file_operations.h"
#include "installer/sysops/text_copies.h"
#include "platform/system_library.h"

namespace {

constexpr WORD kEnglishUs = 0x0409;
constexpr WORD kUnicode = 0x04B0;

// The text VerQueryValue found, kept inside the block it points into.
std::wstring TextInBlock(const std::vector<BYTE>& block, const void* text, UINT length) {
    const auto* begin = static_cast<const wchar_t*>(text);
    const auto* end = reinterpret_cast<const wchar_t*>(block.data() + block.size());
    if (begin < reinterpret_cast<const wchar_t*>(block.data()) || begin >= end) return {};
    std::wstring out(begin, std::min<size_t>(length, end - begin));
    out.resize(out.find(L'\0') == std::wstring::npos ? out.size() : out.find(L'\0'));
    return out;
}

}  // namespace

ResultCode ReadFileVersion(const wchar_t* path, uint32_t version[4]) {
    return NoThrow<ResultCode>(RC_NO_MEMORY, [&]() -> ResultCode {
        if (IsEmptyText(path) || !version) return RC_INVALID_ARG;
        DWORD ignored = 0;
        const DWORD size = sys::GetFileVersionInfoSizeW(path, &ignored);
        if (size == 0) return LastSystemError();
        std::vector<BYTE> block(size);
        if (!sys::GetFileVersionInfoW(path, 0, size, block.data())) return LastSystemError();

        WORD language = kEnglishUs, codePage = kUnicode;
        void* translation = nullptr;
        UINT translationSize = 0;
        if (sys::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translation,
                                &translationSize)) {
            if (translationSize >= 4) {
                language = static_cast<const WORD*>(translation)[0];
                codePage = static_cast<const WORD*>(translation)[1];
            }
        } else {
            const DWORD error = GetLastError();
            // A block without a translation table is read as US English Unicode.
            if (error != ERROR_RESOURCE_TYPE_NOT_FOUND && error != 0) return error;
        }
        wchar_t query[256];
        wsprintfW(query, L"\\StringFileInfo\\%04x%04x\\FileVersion", language, codePage);
        void* text = nullptr;
        UINT textLength = 0;
        if (!sys::VerQueryValueW(block.data(), query, &text, &textLength) || !text || textLength == 0) {
            return LastSystemError();
        }
        const std::wstring versionText = TextInBlock(block, text, textLength);
        if (versionText.empty()) return LastSystemError();
        unsigned packed[2] = {};
        if (!ParseVersionPacked(versionText.c_str(), packed)) return RC_BAD_DATA;
        unsigned parts[4] = {};
        UnpackVersion(packed[0], packed[1], parts);
        for (int i = 0; i < 4; ++i)
            version[i] = parts[i];
        return RC_SUCCESS;
    });
}

ResultCode ReadFileVersionA(const char* path, uint32_t version[4]) {
    const WideCopy wide(path);
    return wide ? ReadFileVersion(wide.get(), version) : RC_NO_MEMORY;
}

bool IsOlderFileVersion(const wchar_t* source, const wchar_t* target) {
    uint32_t from[4], to[4];
    if (Failed(ReadFileVersion(source, from)) || Failed(ReadFileVersion(target, to))) return false;
    const unsigned a[4] = {from[0], from[1], from[2], from[3]};
    const unsigned b[4] = {to[0], to[1], to[2], to[3]};
    return CompareVersions(a, b) < 0;
}
