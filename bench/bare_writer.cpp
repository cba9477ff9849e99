// The bare program the installer is measured against: it writes the files of
// a package twice (as an installer extracts them and then copies them into
// place) and the same registry values, and does nothing else.
//   bare_writer PACKAGE_FOLDER FIRST_TARGET SECOND_TARGET

#include <windows.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
    return out;
}

bool MakeFolders(const std::wstring& path) {
    for (size_t i = 3; i < path.size(); ++i) {
        if (path[i] == L'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    }
    return true;
}

std::vector<char> ReadWhole(const std::wstring& path) {
    std::vector<char> data;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return data;
    data.resize(GetFileSize(f, nullptr));
    DWORD read = 0;
    if (!data.empty()) ReadFile(f, data.data(), static_cast<DWORD>(data.size()), &read, nullptr);
    CloseHandle(f);
    data.resize(read);
    return data;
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
    const std::vector<char> text = ReadWhole(package + L"\\manifest.txt");
    std::istringstream manifest(std::string(text.begin(), text.end()));
    std::string kind;
    int files = 0, values = 0;
    while (manifest >> kind) {
        if (kind == "file") {
            std::string rel;
            unsigned long size = 0;
            manifest >> rel >> size;
            const std::vector<char> data = ReadWhole(package + L"\\PackageFiles\\" + Wide(rel));
            if (data.size() != size) return 5;
            if (!WriteWhole(first + L"\\" + Wide(rel), data) || !WriteWhole(second + L"\\" + Wide(rel), data))
                return 3;
            ++files;
        } else if (kind == "reg") {
            std::string subkey, name, data;
            manifest >> subkey >> name;
            std::getline(manifest, data);
            if (!data.empty() && data[0] == ' ') data.erase(0, 1);
            HKEY key = nullptr;
            if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, Wide(subkey).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                &key, nullptr) != 0) {
                return 4;
            }
            const std::wstring value = Wide(data);
            RegSetValueExW(key, Wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
            ++values;
        }
    }
    std::printf("%d files written twice, %d registry values\n", files, values);
    return 0;
}
