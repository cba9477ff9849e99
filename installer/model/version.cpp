#include "installer/model/version.h"

#include <string>

#include "installer/model/multi_encoding_string.h"

namespace {

constexpr unsigned kPartModulus = 65536;

}  // namespace

int ParseVersionPacked(const wchar_t* text, unsigned* packed) {
    if (!packed) return 0;
    std::wstring version(text ? text : L"");
    ReplaceAllInWString(version, L" ", L"");
    ReplaceAllInWString(version, L",", L".");
    if (version.empty()) return 0;

    unsigned parts[4] = {};
    unsigned ended = 0;
    unsigned current = 0;
    const size_t last = version.size() - 1;
    for (size_t i = 0; i < version.size(); ++i) {
        const wchar_t c = version[i];
        if (c >= L'0' && c <= L'9') {
            // Kept modulo 65,536 as it grows, which is the number modulo 65,536.
            current = (current * 10 + static_cast<unsigned>(c - L'0')) % kPartModulus;
            continue;
        }
        if (c != L'.' || i == 0 || i == last || version[i - 1] == L'.' || ended == 3) return 0;
        parts[ended++] = current;
        current = 0;
    }
    if (ended != 3) return 0;
    parts[3] = current;
    packed[0] = parts[2] << 16 | parts[3];
    packed[1] = parts[0] << 16 | parts[1];
    return 1;
}

void UnpackVersion(unsigned low, unsigned high, unsigned parts[4]) {
    if (!parts) return;
    parts[0] = high >> 16;
    parts[1] = high & 0xFFFF;
    parts[2] = low >> 16;
    parts[3] = low & 0xFFFF;
}

int ParseVersion(const wchar_t* text, unsigned parts[4]) {
    unsigned packed[2] = {};
    if (!ParseVersionPacked(text, packed)) {
        if (parts) parts[0] = parts[1] = parts[2] = parts[3] = 0;
        return -1;
    }
    UnpackVersion(packed[0], packed[1], parts);
    return 0;
}

uint64_t PackVersion(unsigned part0, unsigned part1, unsigned part2, unsigned part3) {
    return ((uint64_t{part0} * kPartModulus + part1) * kPartModulus + part2) * kPartModulus + part3;
}

int CompareVersions(const unsigned a[4], const unsigned b[4]) {
    static constexpr unsigned kNone[4] = {0, 0, 0, 0};
    if (!a) a = kNone;
    if (!b) b = kNone;
    const uint64_t left = PackVersion(a[0], a[1], a[2], a[3]);
    const uint64_t right = PackVersion(b[0], b[1], b[2], b[3]);
    return left < right ? -1 : (left > right ? 1 : 0);
}
