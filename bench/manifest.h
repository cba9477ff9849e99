#pragma once
// The manifest that the product-size package generator writes beside the
// package: one line per file ("file <relative path> <size>") and per registry
// value ("reg <subkey> <value name> <data>"), the values under
// HKEY_LOCAL_MACHINE. Shared by the benchmark's bare program and its checker.

#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

struct ManifestFile {
    std::wstring path;  // relative, with backslashes
    unsigned long size = 0;
};

struct ManifestValue {
    std::wstring subKey;
    std::wstring name;
    std::wstring data;
};

struct Manifest {
    std::vector<ManifestFile> files;
    std::vector<ManifestValue> values;
};

inline std::wstring Wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
    return out;
}

// The whole file, or nothing when it can't be read.
inline std::vector<char> ReadWhole(const std::wstring& path) {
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

// The manifest of a package folder; empty when it can't be read.
inline Manifest ReadManifest(const std::wstring& packageFolder) {
    const std::vector<char> text = ReadWhole(packageFolder + L"\\manifest.txt");
    std::istringstream lines(std::string(text.begin(), text.end()));
    Manifest manifest;
    std::string kind;
    while (lines >> kind) {
        if (kind == "file") {
            std::string path;
            ManifestFile file;
            lines >> path >> file.size;
            file.path = Wide(path);
            manifest.files.push_back(file);
        } else if (kind == "reg") {
            std::string subKey, name, data;
            lines >> subKey >> name;
            std::getline(lines, data);
            if (!data.empty() && data[0] == ' ') data.erase(0, 1);
            manifest.values.push_back({Wide(subKey), Wide(name), Wide(data)});
        }
    }
    return manifest;
}
