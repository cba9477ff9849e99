// The benchmark's check of the registry after a run, in the 32-bit view that
// the installers write (this program's own view):
//   registry_check present PACKAGE_FOLDER UNINSTALLER   every value of the
//       manifest holds its text; UninstallString names UNINSTALLER, which
//       exists, unless UNINSTALLER is "-" (then it holds the manifest's text)
//   registry_check absent PACKAGE_FOLDER                no key of the manifest
//       is left
//   registry_check delete SUBKEY...                     deletes the key trees
// Exits 0 when the check holds; otherwise prints what differs and exits 1.

#include <windows.h>
#include <shlwapi.h>

#include <cstdio>
#include <string>

#include "bench/manifest.h"

namespace {

bool KeyExists(const std::wstring& subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The text of a REG_SZ value, or nothing with *found false.
std::wstring ReadText(const ManifestValue& value, bool* found) {
    wchar_t data[2048] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    HKEY key = nullptr;
    *found = false;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, value.subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    *found = RegQueryValueExW(key, value.name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data),
                              &size) == ERROR_SUCCESS &&
             type == REG_SZ;
    RegCloseKey(key);
    return data;
}

int CheckPresent(const Manifest& manifest, const std::wstring& uninstaller) {
    int faults = 0;
    for (const ManifestValue& value : manifest.values) {
        std::wstring expected = value.data;
        if (value.name == L"UninstallString" && uninstaller != L"-") expected = uninstaller;
        bool found = false;
        const std::wstring text = ReadText(value, &found);
        if (!found || text != expected) {
            std::printf("value %ls\\%ls is \"%ls\", not \"%ls\"\n", value.subKey.c_str(), value.name.c_str(),
                        found ? text.c_str() : L"(missing)", expected.c_str());
            ++faults;
        }
    }
    if (uninstaller != L"-" && GetFileAttributesW(uninstaller.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::printf("no uninstaller %ls\n", uninstaller.c_str());
        ++faults;
    }
    if (manifest.values.empty()) {
        std::printf("the manifest names no value\n");
        ++faults;
    }
    return faults ? 1 : 0;
}

int CheckAbsent(const Manifest& manifest) {
    int faults = 0;
    for (const ManifestValue& value : manifest.values) {
        if (!KeyExists(value.subKey)) continue;
        std::printf("key %ls is left\n", value.subKey.c_str());
        ++faults;
    }
    return faults || manifest.values.empty() ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const std::wstring mode = argv[1];
    if (mode == L"present" && argc == 4) return CheckPresent(ReadManifest(argv[2]), argv[3]);
    if (mode == L"absent" && argc == 3) return CheckAbsent(ReadManifest(argv[2]));
    if (mode == L"delete") {
        for (int i = 2; i < argc; ++i)
            SHDeleteKeyW(HKEY_LOCAL_MACHINE, argv[i]);
        return 0;
    }
    return 2;
}
