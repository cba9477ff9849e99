#include "platform/os_version.h"

#include <array>

namespace {

constexpr uint32_t kWorkstation = VER_NT_WORKSTATION;

// Versions whose code depends only on the product type.
struct VersionRow {
    uint32_t major;
    uint32_t minor;
    uint32_t workstationCode;
    uint32_t serverCode;
};

constexpr std::array<VersionRow, 7> kVersionRows{{
    {5, 0, 0x120, 0x120},
    {5, 1, 0x121, 0x121},
    {5, 2, 0x121, 0x123},
    {6, 0, 0x225, 0x228},
    {6, 1, 0x229, 0x230},
    {6, 2, 0x408, 0x409},
    {6, 3, 0x603, 0x604},
}};

OsVersionCode ClassifyWindows4(uint32_t minor, uint32_t platformId) {
    if (minor == 10) return 0x98;
    if (minor != 0) return kOsVersionUnknown;
    if (platformId == VER_PLATFORM_WIN32_NT) return 0x104;
    if (platformId == VER_PLATFORM_WIN32_WINDOWS) return 0x95;
    return kOsVersionUnknown;
}

OsVersionCode ClassifyWindows10(uint32_t build, bool workstation) {
    if (workstation) return build >= 21996 ? 0x1100 : 0x1000;
    if (build == 14393) return 0x1002;
    if (build == 17763) return 0x1004;
    return 0x1001;
}

struct OsVersionNumbers {
    uint32_t major, minor, build;
};

using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
using RtlGetNtVersionNumbersFn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);

// Looked up once; a race only looks up the same address twice.
template <typename Fn>
Fn NtdllFunction(const char* name) {
    static Fn fn = nullptr;
    static bool resolved = false;
    if (!resolved) {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        fn = ntdll ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(ntdll, name))) : nullptr;
        resolved = true;
    }
    return fn;
}

}  // namespace

OsVersionCode ClassifyOsVersion(uint32_t major, uint32_t minor, uint32_t build, uint32_t platformId,
                                uint32_t productType) {
    const bool workstation = productType == kWorkstation;
    if (major == 4) return ClassifyWindows4(minor, platformId);
    if (major == 10 && minor == 0) return ClassifyWindows10(build, workstation);
    for (const VersionRow& row : kVersionRows) {
        if (row.major == major && row.minor == minor)
            return workstation ? row.workstationCode : row.serverCode;
    }
    return kOsVersionUnknown;
}

int QueryRtlVersion(OSVERSIONINFOEXW* info) {
    if (!info) return 0;
    auto rtlGetVersion = NtdllFunction<RtlGetVersionFn>("RtlGetVersion");
    if (!rtlGetVersion) return 0;
    info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
    if (rtlGetVersion(info) >= 0) return 1;
    info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    return rtlGetVersion(info) >= 0 ? 1 : 0;
}

ResultCode QueryNtVersionNumbers(uint32_t* major, uint32_t* minor, uint32_t* build) {
    auto getNumbers = NtdllFunction<RtlGetNtVersionNumbersFn>("RtlGetNtVersionNumbers");
    if (!getNumbers) return ERROR_PROC_NOT_FOUND;
    DWORD ma = 0, mi = 0, bu = 0;
    getNumbers(&ma, &mi, &bu);
    if (major) *major = ma;
    if (minor) *minor = mi;
    // The high bits of the build number flag checked and free builds.
    if (build) *build = bu & 0xFFFF;
    return RC_SUCCESS;
}

int QueryOsVersionInfo(OSVERSIONINFOEXW* info) {
    if (!info) return 0;
    if (QueryRtlVersion(info)) return 1;

    info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
    bool answered = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(info)) != FALSE;
    if (!answered) {
        info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
        answered = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(info)) != FALSE;
    }

    // GetVersionExW may report a compatibility version; ntdll's numbers are the real ones.
    uint32_t major = 0, minor = 0, build = 0;
    if (QueryNtVersionNumbers(&major, &minor, &build) != RC_SUCCESS) return answered ? 1 : 0;
    info->dwMajorVersion = major;
    info->dwMinorVersion = minor;
    info->dwBuildNumber = build;
    if (!answered) info->wProductType = VER_NT_WORKSTATION;
    return 1;
}

OsVersionCode GetOsVersionCode() {
    OSVERSIONINFOEXW info{};
    QueryOsVersionInfo(&info);
    return ClassifyOsVersion(info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber, info.dwPlatformId,
                             info.wProductType);
}

void GetOsVersionNumbers(uint32_t* major, uint32_t* minor, uint32_t* build) {
    OSVERSIONINFOEXW info{};
    QueryOsVersionInfo(&info);
    if (major) *major = info.dwMajorVersion;
    if (minor) *minor = info.dwMinorVersion;
    if (build) *build = info.dwBuildNumber;
}

namespace {

constexpr uint32_t kLangChinese = LANG_CHINESE;  // 0x04

struct LanguageRow {
    uint32_t primary;
    LanguageCode code;
};

constexpr std::array<LanguageRow, 8> kLanguageRows{{
    {LANG_FRENCH, kLangFrench},
    {LANG_RUSSIAN, kLangRussian},
    {LANG_JAPANESE, kLangJapanese},
    {LANG_INDONESIAN, kLangIndonesian},
    {LANG_GERMAN, kLangGerman},
    {LANG_ARABIC, kLangArabic},
    {LANG_KOREAN, kLangKorean},
    {LANG_KAZAK, kLangKazakh},
}};

// Taiwan, Hong Kong, Macao and, in this fixed table, Singapore count as the
// traditional group.
LanguageCode ClassifyChinese(uint32_t sublanguage) {
    if (sublanguage == SUBLANG_CHINESE_SIMPLIFIED) return kLangSimplifiedChinese;
    if (sublanguage == 0x01 || (sublanguage >= 0x03 && sublanguage <= 0x05)) return kLangTraditionalChinese;
    return kLangEnglish;
}

}  // namespace

LanguageCode ClassifyLanguage(LANGID id) {
    const uint32_t primary = id & 0x3FF;
    const uint32_t sublanguage = id >> 10;
    if (primary == kLangChinese) return ClassifyChinese(sublanguage);
    for (const LanguageRow& row : kLanguageRows) {
        if (row.primary == primary) return row.code;
    }
    return kLangEnglish;
}

ResultCode GetSystemLanguageCode(LanguageCode* out) {
    if (!out) return RC_INVALID_ARG;
    *out = ClassifyLanguage(GetSystemDefaultLangID());
    return RC_SUCCESS;
}
