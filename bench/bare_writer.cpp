// The bare program the installer is measured against: it writes the files of
// a package twice (as an installer extracts them and then copies them into
// place) and the same registry values, and does nothing else.
//   bare_writer PACKAGE_FOLDER FIRST_TARGET SECOND_TARGET

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/manifest.h"

namespace {

bool MakeFolders(const std::wstring& path) {
    for (size_t i = 3; i < path.size(); ++i) {
        if (path[i] == L'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    }
    return true;
}

bool WriteWhole(const std::wstring& path, const std::vector<char>& data) {
    MakeFolders(path);
    HANDLE f =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(f);
    return ok && written == data.size();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    const std::wstring package = argv[1], first = argv[2], second = argv[3];
    const Manifest manifest = ReadManifest(package);
    for (const ManifestFile& file : manifest.files) {
        const std::vector<char> data = ReadWhole(package + L"\\PackageFiles\\" + file.path);
        if (data.size() != file.size) return 5;
        if (!WriteWhole(first + L"\\" + file.path, data) || !WriteWhole(second + L"\\" + file.path, data))
            return 3;
    }
    for (const ManifestValue& value : manifest.values) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, value.subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr) != 0) {
            return 4;
        }
        RegSetValueExW(key, value.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.data.c_str()),
                       static_cast<DWORD>((value.data.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    std::printf("%u files written twice, %u registry values\n", static_cast<unsigned>(manifest.files.size()),
                static_cast<unsigned>(manifest.values.size()));
    return 0;
}
