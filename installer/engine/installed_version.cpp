#include "installer/engine/installed_version.h"

#include <string>

#include "installer/model/multi_encoding_string.h"
#include "installer/model/version.h"
#include "installer/sysops/registry_operations.h"
#include "platform/bounded_text.h"

namespace {

// The key of the product under the machine's Uninstall key, in the 32-bit
// view where the script's own registry actions write it.
std::wstring ProductKey(const wchar_t* productCode) {
    return std::wstring(kUninstallKeyPrefix) + productCode;
}

// The narrow code converted and handed to the wide form.
template <typename Call>
ResultCode WithWideCode(const char* productCode, Call call) {
    if (!productCode || !*productCode) return RC_INVALID_ARG;
    return CallWithWide(productCode, RC_NO_MEMORY, call);
}

}  // namespace

ResultCode ReadInstalledVersion(const wchar_t* productCode, unsigned parts[4]) {
    if (!productCode || !*productCode || !parts) return RC_INVALID_ARG;
    try {
        const std::wstring key = ProductKey(productCode);
        const RegValueLocation location = {HKEY_LOCAL_MACHINE, key.c_str(), L"DisplayVersion", 0};
        // A buffer of 128 bytes.
        wchar_t text[64] = {};
        uint32_t length = 64;
        RETURN_IF_FAILED(ReadRegString(&location, text, &length));
        if (ParseVersion(text, parts) != 0) parts[0] = parts[1] = parts[2] = parts[3] = 0;
        return RC_SUCCESS;
    } catch (const std::bad_alloc&) {
        return RC_NO_MEMORY;
    }
}

ResultCode ReadInstalledVersionA(const char* productCode, unsigned parts[4]) {
    return WithWideCode(productCode,
                        [parts](const wchar_t* code) { return ReadInstalledVersion(code, parts); });
}

ResultCode ReadUninstallEntry(const wchar_t* productCode, UninstallEntry* entry) {
    if (!productCode || !*productCode || !entry) return RC_INVALID_ARG;
    try {
        SafeCopyTextW(entry->szProductCode, 260, productCode);
        const std::wstring key = ProductKey(productCode);
        const RegValueLocation uninstall = {HKEY_LOCAL_MACHINE, key.c_str(), L"UninstallString", 0};
        uint32_t length = 520;
        RETURN_IF_FAILED(ReadRegString(&uninstall, entry->szUninstallString, &length));
        RETURN_IF_FAILED(ReadInstalledVersion(productCode, entry->dwVersion));
        const RegValueLocation language = {HKEY_LOCAL_MACHINE, key.c_str(), L"Language", 0};
        uint32_t value = 0;
        entry->dwLanguage = ReadRegDword(&language, &value) == RC_SUCCESS ? value : 0;
        return RC_SUCCESS;
    } catch (const std::bad_alloc&) {
        return RC_NO_MEMORY;
    }
}

ResultCode ReadUninstallEntryA(const char* productCode, UninstallEntryA* entry) {
    if (!entry) return RC_INVALID_ARG;
    return WithWideCode(productCode, [&](const wchar_t* code) {
        UninstallEntry wide = {};
        RETURN_IF_FAILED(ReadUninstallEntry(code, &wide));
        SafeCopyTextA(entry->szProductCode, 260, productCode);
        char* uninstall = nullptr;
        entry->szUninstallString[0] = 0;
        if (WideToMultiByteAlloc(wide.szUninstallString, CP_ACP, &uninstall)) {
            SafeCopyTextA(entry->szUninstallString, 520, uninstall);
        }
        delete[] uninstall;
        return RC_SUCCESS;
    });
}
