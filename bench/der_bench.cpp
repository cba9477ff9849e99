// The DER parser's time and heap use per input byte as its input grows wide
// (many children) and deep (many nested levels): both stay flat when parsing
// is linear in its input.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "pki/der.h"
#include "tests/support/pki/bytes_util.h"
#include "bench/timing.h"
#include "tests/support/pki/alloc_counter.h"

namespace {

constexpr int kRounds = 5;
int g_failures = 0;

double Best(const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < kRounds; ++i)
        best = std::min(best, Seconds(work));
    return best;
}

void Report(const char* name, double value, double needed, bool higherIsBetter) {
    const bool ok = higherIsBetter ? value >= needed : value <= needed;
    if (!ok) ++g_failures;
    std::printf("%-44s %7.2f  (%s %.1f)%s\n", name, value, higherIsBetter ? "at least" : "at most", needed,
                ok ? "" : "  OUT OF BOUNDS");
}

// n empty SEQUENCEs inside one, or 63 levels of nesting repeated side by side.
Bytes Wide(uint32_t n) {
    Bytes der = {0x30, 0x84, 0, 0, 0, 0};
    for (uint32_t i = 0; i < n; ++i)
        der.insert(der.end(), {0x04, 0x01, 0x41});
    const uint32_t length = 3 * n;
    for (int i = 0; i < 4; ++i)
        der[2 + i] = static_cast<uint8_t>(length >> (8 * (3 - i)));
    return der;
}

Bytes Deep(uint32_t copies) {
    // 62 SEQUENCEs around a NULL, each with a four-byte length field.
    Bytes chain = {0x05, 0x00};
    for (int i = 0; i < 62; ++i) {
        Bytes outer = {0x30, 0x82, static_cast<uint8_t>(chain.size() >> 8),
                       static_cast<uint8_t>(chain.size())};
        chain.insert(chain.begin(), outer.begin(), outer.end());
    }
    Bytes content;
    for (uint32_t i = 0; i < copies; ++i)
        content.insert(content.end(), chain.begin(), chain.end());
    Bytes der = {0x30, 0x84};
    for (int i = 0; i < 4; ++i)
        der.push_back(static_cast<uint8_t>(content.size() >> (8 * (3 - i))));
    der.insert(der.end(), content.begin(), content.end());
    return der;
}

// Time and heap bytes per input byte at the smallest and largest input; the
// ratio of the two stays near 1 when the parser is linear.
void Scaling(const char* shape, const std::function<Bytes(uint32_t)>& make, uint32_t small, uint32_t large) {
    double perByte[2] = {};
    double heapPerByte[2] = {};
    const uint32_t sizes[2] = {small, large};
    for (int k = 0; k < 2; ++k) {
        const Bytes der = make(sizes[k]);
        const long long before = AllocatedBytesSoFar();
        UniqueDerNode probe;
        if (DerParse(der.data(), static_cast<uint32_t>(der.size()), probe.put()) != RC_SUCCESS) {
            std::printf("%s input of %u bytes did not parse\n", shape, static_cast<unsigned>(der.size()));
            ++g_failures;
            return;
        }
        heapPerByte[k] =
            static_cast<double>(AllocatedBytesSoFar() - before) / static_cast<double>(der.size());
        probe.reset();
        const int repeat = static_cast<int>(std::max<uint32_t>(1, 4'000'000 / der.size()));
        const double seconds = Best([&] {
            for (int i = 0; i < repeat; ++i) {
                UniqueDerNode node;
                DerParse(der.data(), static_cast<uint32_t>(der.size()), node.put());
            }
        });
        perByte[k] = seconds / repeat / static_cast<double>(der.size());
    }
    char name[64];
    std::snprintf(name, sizeof(name), "DerParse %s: time per byte, large / small", shape);
    Report(name, perByte[1] / perByte[0], 2.0, false);
    std::snprintf(name, sizeof(name), "DerParse %s: heap bytes per input byte", shape);
    Report(name, heapPerByte[1], 24.0, false);
}

}  // namespace

int main() {
    std::printf("DER parsing as its input grows:\n");
    Scaling("wide", Wide, 4000, 256000);
    Scaling("deep", Deep, 16, 1024);
    return g_failures == 0 ? 0 : 1;
}
