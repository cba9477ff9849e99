#include <doctest.h>

#include <windows.h>

#include <cwchar>
#include <string>

#include "platform/os_version.h"

TEST_CASE("each Windows version maps to its code") {
    struct Case {
        uint32_t major, minor, build, platform, product;
        OsVersionCode code;
    };
    constexpr uint32_t nt = VER_PLATFORM_WIN32_NT, w9x = VER_PLATFORM_WIN32_WINDOWS;
    constexpr uint32_t ws = VER_NT_WORKSTATION, srv = VER_NT_SERVER, dc = VER_NT_DOMAIN_CONTROLLER;
    const Case cases[] = {
        {4, 0, 1381, nt, ws, 0x104},
        {4, 0, 950, w9x, 0, 0x95},
        {4, 0, 0, 0, 0, kOsVersionUnknown},
        {4, 10, 1998, w9x, 0, 0x98},
        {4, 90, 3000, w9x, 0, kOsVersionUnknown},
        {5, 0, 2195, nt, ws, 0x120},
        {5, 1, 2600, nt, ws, 0x121},
        {5, 2, 3790, nt, ws, 0x121},
        {5, 2, 3790, nt, srv, 0x123},
        {6, 0, 6002, nt, ws, 0x225},
        {6, 0, 6002, nt, srv, 0x228},
        {6, 1, 7601, nt, ws, 0x229},
        {6, 1, 7601, nt, dc, 0x230},
        {6, 2, 9200, nt, ws, 0x408},
        {6, 2, 9200, nt, srv, 0x409},
        {6, 3, 9600, nt, ws, 0x603},
        {6, 3, 9600, nt, srv, 0x604},
        {10, 0, 19045, nt, ws, 0x1000},
        {10, 0, 21995, nt, ws, 0x1000},
        {10, 0, 21996, nt, ws, 0x1100},
        {10, 0, 22631, nt, ws, 0x1100},
        {10, 0, 14393, nt, srv, 0x1002},
        {10, 0, 17763, nt, srv, 0x1004},
        {10, 0, 20348, nt, srv, 0x1001},
        {6, 4, 9841, nt, ws, kOsVersionUnknown},
        {11, 0, 0, nt, ws, kOsVersionUnknown},
    };
    for (const Case& c : cases) {
        CAPTURE(c.major);
        CAPTURE(c.minor);
        CAPTURE(c.build);
        CAPTURE(c.product);
        CHECK(ClassifyOsVersion(c.major, c.minor, c.build, c.platform, c.product) == c.code);
    }
}

TEST_CASE("an unknown version sorts above every known one") {
    CHECK(kOsVersionUnknown > 0x1100u);
    CHECK(ClassifyOsVersion(6, 4, 0, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION) >= kOsVersionVista);
}

namespace {

constexpr wchar_t kCurrentVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::wstring ReadCurrentVersionText(const wchar_t* name) {
    wchar_t text[64] = {};
    DWORD size = sizeof text;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kCurrentVersionKey, name, RRF_RT_REG_SZ, nullptr, text, &size))
        return L"";
    return text;
}

bool ReadCurrentVersionDword(const wchar_t* name, DWORD* value) {
    DWORD size = sizeof *value;
    return RegGetValueW(HKEY_LOCAL_MACHINE, kCurrentVersionKey, name, RRF_RT_REG_DWORD, nullptr, value,
                        &size) == ERROR_SUCCESS;
}

}  // namespace

TEST_CASE("the version numbers are the ones the system's registry records") {
    // Windows 10 and later keep the true numbers in two values of their own;
    // older systems only in the text "major.minor".
    DWORD major = 0, minor = 0;
    if (!ReadCurrentVersionDword(L"CurrentMajorVersionNumber", &major) ||
        !ReadCurrentVersionDword(L"CurrentMinorVersionNumber", &minor)) {
        const std::wstring text = ReadCurrentVersionText(L"CurrentVersion");
        REQUIRE(swscanf(text.c_str(), L"%lu.%lu", &major, &minor) == 2);
    }
    const DWORD build = wcstoul(ReadCurrentVersionText(L"CurrentBuildNumber").c_str(), nullptr, 10);
    uint32_t ourMajor = 0, ourMinor = 0, ourBuild = 0;
    GetOsVersionNumbers(&ourMajor, &ourMinor, &ourBuild);
    CHECK(ourMajor == major);
    CHECK(ourMinor == minor);
    CHECK(ourBuild == build);
    CHECK(GetOsVersionCode() ==
          ClassifyOsVersion(major, minor, build, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION));
}

TEST_CASE("each system language maps to its code") {
    const struct {
        LANGID id;
        LanguageCode code;
    } cases[] = {
        {0x0804, kLangSimplifiedChinese},
        {0x0404, kLangTraditionalChinese},
        {0x0C04, kLangTraditionalChinese},
        {0x1004, kLangTraditionalChinese},
        {0x1404, kLangTraditionalChinese},
        {0x7C04, kLangEnglish},
        {0x0409, kLangEnglish},
        {0x0809, kLangEnglish},
        {0x040C, kLangFrench},
        {0x0419, kLangRussian},
        {0x0411, kLangJapanese},
        {0x0421, kLangIndonesian},
        {0x0407, kLangGerman},
        {0x0C07, kLangGerman},
        {0x0401, kLangArabic},
        {0x0412, kLangKorean},
        {0x043F, kLangKazakh},
        {0x0416, kLangEnglish},
    };
    for (const auto& c : cases) {
        CAPTURE(c.id);
        CHECK(ClassifyLanguage(c.id) == c.code);
    }
}

TEST_CASE("the language query refuses a null out") {
    CHECK(GetSystemLanguageCode(nullptr) == RC_INVALID_ARG);
    LanguageCode code = 99;
    CHECK(GetSystemLanguageCode(&code) == RC_SUCCESS);
    CHECK(code == ClassifyLanguage(GetSystemDefaultLangID()));
}
