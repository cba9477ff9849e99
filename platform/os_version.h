#pragma once
// Which Windows this is and which language it speaks, each as one number.

#include <windows.h>

#include <cstdint>

#include "platform/result_codes.h"

// The running Windows as one code (0x121 XP, 0x225 Vista, 0x1000 Windows 10,
// ...). Callers compare codes as unsigned numbers; kOsVersionUnknown sorts
// above every known version.
using OsVersionCode = uint32_t;

constexpr OsVersionCode kOsVersionUnknown = 0xFFFFFFFFu;
constexpr OsVersionCode kOsVersionXp = 0x121;
// Codes at or above this one are Windows Vista or later.
constexpr OsVersionCode kOsVersionVista = 0x225;

// The code of a version, from the numbers the system reports. productType is
// VER_NT_WORKSTATION (1) for a workstation; any other value counts as a server.
OsVersionCode ClassifyOsVersion(uint32_t major, uint32_t minor, uint32_t build, uint32_t platformId,
                                uint32_t productType);

// The code of the running Windows; kOsVersionUnknown when it is not in the table.
OsVersionCode GetOsVersionCode();
// The major and minor version and the build number of the same query; each
// out-parameter may be null.
void GetOsVersionNumbers(uint32_t* major, uint32_t* minor, uint32_t* build);

// The steps of the version query. The record is zeroed by the caller.
// QueryOsVersionInfo fills it from the best source the system offers and
// returns 1 when any of them answered; QueryRtlVersion asks ntdll's
// RtlGetVersion alone and returns 1 on success.
int QueryOsVersionInfo(OSVERSIONINFOEXW* info);
int QueryRtlVersion(OSVERSIONINFOEXW* info);
// ntdll's RtlGetNtVersionNumbers; the build without its flag bits. Each
// out-parameter may be null. ERROR_PROC_NOT_FOUND where the system lacks it.
ResultCode QueryNtVersionNumbers(uint32_t* major, uint32_t* minor, uint32_t* build);

// The system language as one code. The installer knows the first three.
using LanguageCode = uint32_t;

constexpr LanguageCode kLangSimplifiedChinese = 0;
constexpr LanguageCode kLangEnglish = 1;  // also every language not below
constexpr LanguageCode kLangTraditionalChinese = 2;
constexpr LanguageCode kLangFrench = 3;
constexpr LanguageCode kLangRussian = 4;
constexpr LanguageCode kLangJapanese = 5;
constexpr LanguageCode kLangIndonesian = 6;
constexpr LanguageCode kLangGerman = 7;
constexpr LanguageCode kLangArabic = 8;
constexpr LanguageCode kLangKorean = 9;
constexpr LanguageCode kLangKazakh = 10;

// The code of a Windows language id (primary language in the low 10 bits).
LanguageCode ClassifyLanguage(LANGID id);

// The code of the system default language. RC_INVALID_ARG for a null out.
ResultCode GetSystemLanguageCode(LanguageCode* out);
