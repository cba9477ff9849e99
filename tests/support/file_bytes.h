#pragma once
// Reads and writes a whole file through the run-time library, beside the code under test.

#include <windows.h>

#include <cstdio>
#include <string>

inline std::string ReadFileBytes(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(static_cast<char>(c));
        std::fclose(f);
    }
    return bytes;
}

inline bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A file beside the running test program, named relative to its folder, so
// that a test that changed the current folder before does not matter.
inline std::string ReadProgramFileBytes(const std::string& relative) {
    char path[260] = {};
    const unsigned long n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, n < sizeof path ? n : 0);
    folder.resize(folder.rfind('\\') == std::string::npos ? 0 : folder.rfind('\\') + 1);
    return ReadFileBytes(folder + relative);
}
