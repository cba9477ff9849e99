#include <windows.h>

#include "installer/app/firefox_root_cert.h"
#include "platform/bounded_text.h"
#include "platform/bytes.h"
#include "platform/win_handles.h"

namespace {

constexpr wchar_t kFirefoxKey[] = L"SOFTWARE\\Mozilla\\Mozilla Firefox";
constexpr wchar_t kFirefoxWowKey[] = L"SOFTWARE\\Wow6432Node\\Mozilla\\Mozilla Firefox";
constexpr wchar_t kAppPathKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\firefox.exe";
constexpr DWORD kSubkeyNameCapacity = 260;
constexpr DWORD kValueBytes = 260;

// A text value into out (size in bytes), terminated; false when it is missing
// or does not fit.
bool CopyTextValue(HKEY key, const wchar_t* name, wchar_t* out, DWORD size) {
    wchar_t value[kValueBytes / sizeof(wchar_t)] = {};
    DWORD bytes = sizeof(value) - sizeof(wchar_t);
    if (::RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &bytes) !=
        ERROR_SUCCESS) {
        return false;
    }
    const size_t length = GetBoundedLengthW(value, bytes / sizeof(wchar_t));
    return SafeCopyBytes(out, size, value, (length + 1) * sizeof(wchar_t)) == 1;
}

// Each installed version's "Main" "Install Directory"; the last one found wins.
bool CopyInstallDirectories(HKEY firefox, REGSAM view, wchar_t* out, DWORD size) {
    bool found = false;
    wchar_t version[kSubkeyNameCapacity] = {};
    for (DWORD index = 0;; ++index) {
        DWORD length = kSubkeyNameCapacity;
        const LONG rc = ::RegEnumKeyExW(firefox, index, version, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) continue;
        const std::wstring mainKey = std::wstring(version) + L"\\Main";
        UniqueRegKey main;
        if (::RegOpenKeyExW(firefox, mainKey.c_str(), 0, KEY_QUERY_VALUE | view, main.put()) !=
            ERROR_SUCCESS) {
            continue;
        }
        found = CopyTextValue(main.get(), L"Install Directory", out, size) || found;
    }
    return found;
}

}  // namespace

BOOL FindFirefoxInstallDir(wchar_t* out, DWORD size, BOOL on64, BOOL wow) {
    if (!out || size == 0) return FALSE;
    const bool wowKey = on64 == 1 && wow == 1;
    const REGSAM view = on64 == 1 && !wowKey ? KEY_WOW64_64KEY : 0;
    UniqueRegKey firefox;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, wowKey ? kFirefoxWowKey : kFirefoxKey, 0,
                        KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | view, firefox.put()) != ERROR_SUCCESS) {
        return FALSE;
    }
    return CopyInstallDirectories(firefox.get(), view, out, size) ? TRUE : FALSE;
}

BOOL FindFirefoxPath(wchar_t* out, DWORD size) {
    if (!out || size == 0) return FALSE;
    UniqueRegKey firefox;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFirefoxKey, 0, KEY_READ, firefox.put()) != ERROR_SUCCESS) {
        UniqueRegKey appPath;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAppPathKey, 0, KEY_READ, appPath.put()) != ERROR_SUCCESS) {
            return FALSE;
        }
        CopyTextValue(appPath.get(), L"Path", out, size);
        return TRUE;
    }
    CopyInstallDirectories(firefox.get(), 0, out, size);
    return TRUE;
}
