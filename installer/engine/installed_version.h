#pragma once
// The product's entry under the machine's Uninstall key.

#include <windows.h>

#include "platform/result_codes.h"

constexpr wchar_t kUninstallKeyPrefix[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

struct UninstallEntry {
    wchar_t szProductCode[260];
    wchar_t szUninstallString[520];
    unsigned dwVersion[4];
    unsigned dwLanguage;
};

struct UninstallEntryA {
    char szProductCode[260];
    char szUninstallString[520];
};

// "DisplayVersion" of the product's key, parsed; 0.0.0.0 when it doesn't
// parse. RC_INVALID_ARG for a missing code or output; the registry's error
// (2 when the key or value is absent) otherwise.
ResultCode ReadInstalledVersion(const wchar_t* productCode, unsigned parts[4]);
ResultCode ReadInstalledVersionA(const char* productCode, unsigned parts[4]);

// "UninstallString", the version and "Language" (0 when absent).
ResultCode ReadUninstallEntry(const wchar_t* productCode, UninstallEntry* entry);
ResultCode ReadUninstallEntryA(const char* productCode, UninstallEntryA* entry);
