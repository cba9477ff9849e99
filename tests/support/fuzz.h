#pragma once
// A fixed-seed mutator and a bounded driver that feed hostile inputs to a
// parser. The mutator edits bytes (flip, overwrite, insert, delete, splice)
// and also lengths and counts: DER length fields made longer, shorter,
// non-minimal, indefinite or huge, DER elements repeated or dropped with the
// lengths around them kept right, and 1-, 2- and 4-byte fields of either byte
// order set to 0, 1, the largest values or the input's size.
//
// The driver runs the seed and a fixed number of mutations of it, each in a
// buffer that ends right before a no-access page, under a watchdog: an input
// that runs longer than the time bound or holds more memory than the memory
// bound ends the program with a line naming the parser and the input, and the
// input is left in "fuzz-failure-<parser>.bin" beside the program.
//
// CI runs the fixed count. TQ_FUZZ_INPUTS (mutations per seed) makes the same
// code run longer; CI never sets it.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/pki/guarded_buffer.h"

namespace fuzz {

using Bytes = std::vector<uint8_t>;

struct Seed {
    std::string name;
    Bytes bytes;
};

// splitmix64: the same sequence on every machine for the same seed.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A value in [0, n); 0 when n is 0.
    uint32_t Below(size_t n) { return n ? static_cast<uint32_t>(Next() % n) : 0; }
    bool OneIn(uint32_t n) { return Below(n) == 0; }

  private:
    uint64_t state_;
};

// One DER element as a lenient scan found it. Either children or raw content.
struct DerElement {
    Bytes tag;
    Bytes content;  // primitive content
    std::vector<DerElement> children;
    bool constructed = false;
};

namespace detail {

// Reads one header at bytes[at]; false when it is not a definite-length TLV
// that fits.
inline bool ReadHeader(std::span<const uint8_t> bytes, size_t at, size_t* tagLength, size_t* headerLength,
                       size_t* contentLength) {
    size_t i = at;
    if (i >= bytes.size()) return false;
    if ((bytes[i++] & 0x1F) == 0x1F) {
        while (i < bytes.size() && (bytes[i] & 0x80))
            ++i;
        if (i >= bytes.size() || i - at > 5) return false;
        ++i;
    }
    *tagLength = i - at;
    if (i >= bytes.size()) return false;
    const uint8_t first = bytes[i++];
    size_t length = first;
    if (first & 0x80) {
        const size_t count = first & 0x7F;
        if (count == 0 || count > 4 || bytes.size() - i < count) return false;
        length = 0;
        for (size_t k = 0; k < count; ++k)
            length = length << 8 | bytes[i++];
    }
    if (bytes.size() - i < length) return false;
    *headerLength = i - at;
    *contentLength = length;
    return true;
}

inline bool ScanInto(std::span<const uint8_t> bytes, int depth, std::vector<DerElement>* out) {
    if (depth > 24) return false;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t tagLength = 0, headerLength = 0, contentLength = 0;
        if (!ReadHeader(bytes, at, &tagLength, &headerLength, &contentLength)) return false;
        DerElement element;
        element.tag.assign(bytes.begin() + at, bytes.begin() + at + tagLength);
        const auto content = bytes.subspan(at + headerLength, contentLength);
        element.constructed = (bytes[at] & 0x20) != 0;
        if (element.constructed) {
            if (!ScanInto(content, depth + 1, &element.children)) return false;
        } else {
            // OCTET STRING and BIT STRING often wrap DER of their own.
            const uint8_t tag = bytes[at];
            const size_t skip = tag == 0x03 ? 1 : 0;
            std::vector<DerElement> inner;
            if ((tag == 0x04 || tag == 0x03) && content.size() > skip + 1 && (skip == 0 || content[0] == 0) &&
                ScanInto(content.subspan(skip), depth + 1, &inner) && !inner.empty() &&
                inner[0].constructed) {
                element.constructed = true;
                element.children = std::move(inner);
                if (skip) element.content.assign(1, 0);  // the unused-bits byte, kept in front
            } else {
                element.content.assign(content.begin(), content.end());
            }
        }
        out->push_back(std::move(element));
        at += headerLength + contentLength;
    }
    return true;
}

inline void EncodeLength(size_t length, Bytes* out) {
    if (length < 0x80) {
        out->push_back(static_cast<uint8_t>(length));
        return;
    }
    uint8_t digits[sizeof(size_t)];
    size_t count = 0;
    for (size_t v = length; v; v >>= 8)
        digits[count++] = static_cast<uint8_t>(v);
    out->push_back(static_cast<uint8_t>(0x80 | count));
    while (count)
        out->push_back(digits[--count]);
}

inline void Serialize(const DerElement& element, Bytes* out) {
    Bytes content = element.content;
    for (const DerElement& child : element.children)
        Serialize(child, &content);
    out->insert(out->end(), element.tag.begin(), element.tag.end());
    EncodeLength(content.size(), out);
    out->insert(out->end(), content.begin(), content.end());
}

inline void Collect(std::vector<DerElement>& list, std::vector<std::vector<DerElement>*>* lists,
                    std::vector<DerElement*>* elements) {
    lists->push_back(&list);
    for (DerElement& element : list) {
        elements->push_back(&element);
        Collect(element.children, lists, elements);
    }
}

// Where the scan found a header: the offset of its length octets and their
// number, in the bytes as they stand.
struct LengthField {
    size_t at;
    size_t size;
    size_t content;
};

inline void FindLengths(std::span<const uint8_t> bytes, size_t base, int depth,
                        std::vector<LengthField>* out) {
    if (depth > 24) return;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t tagLength = 0, headerLength = 0, contentLength = 0;
        if (!ReadHeader(bytes, at, &tagLength, &headerLength, &contentLength)) return;
        out->push_back({base + at + tagLength, headerLength - tagLength, contentLength});
        const auto content = bytes.subspan(at + headerLength, contentLength);
        const uint8_t tag = bytes[at];
        if (tag & 0x20) {
            FindLengths(content, base + at + headerLength, depth + 1, out);
        } else if ((tag == 0x04 || tag == 0x03) && content.size() > 2) {
            const size_t skip = tag == 0x03 ? 1 : 0;
            FindLengths(content.subspan(skip), base + at + headerLength + skip, depth + 1, out);
        }
        at += headerLength + contentLength;
    }
}

}  // namespace detail

// Reads bytes as a list of DER elements, descending into constructed ones and
// into strings that wrap DER. False when the bytes are not such a list.
inline bool ScanDer(std::span<const uint8_t> bytes, std::vector<DerElement>* out) {
    out->clear();
    return detail::ScanInto(bytes, 0, out) && !out->empty();
}

inline Bytes SerializeDer(const std::vector<DerElement>& list) {
    Bytes out;
    for (const DerElement& element : list)
        detail::Serialize(element, &out);
    return out;
}

class Mutator {
  public:
    // The corpus gives the splices their material.
    Mutator(uint64_t seed, std::vector<Bytes> corpus) : random_(seed), corpus_(std::move(corpus)) {}

    Random& random() { return random_; }

    // One to four edits stacked on a copy of the input.
    Bytes Mutate(const Bytes& input) {
        Bytes bytes = input;
        const uint32_t edits = 1 + random_.Below(4);
        for (uint32_t i = 0; i < edits; ++i)
            EditOnce(bytes);
        return bytes;
    }

    void EditOnce(Bytes& bytes) {
        switch (random_.Below(12)) {
            case 0:
                FlipBit(bytes);
                break;
            case 1:
                OverwriteByte(bytes);
                break;
            case 2:
                InsertBytes(bytes);
                break;
            case 3:
                DeleteBytes(bytes);
                break;
            case 4:
                Splice(bytes);
                break;
            case 5:
            case 6:
                SetField(bytes);
                break;
            case 7:
            case 8:
                if (!EditDerLength(bytes)) SetField(bytes);
                break;
            default:
                if (!EditDerTree(bytes)) EditDerLength(bytes);
                break;
        }
    }

    void FlipBit(Bytes& bytes) {
        if (bytes.empty()) return;
        bytes[random_.Below(bytes.size())] ^= static_cast<uint8_t>(1u << random_.Below(8));
    }

    void OverwriteByte(Bytes& bytes) {
        static constexpr uint8_t kSpecial[] = {0x00, 0x01, 0x02, 0x7F, 0x80, 0x81, 0x82,
                                               0x84, 0xFF, 0x30, 0x31, 0x02, 0x04, 0xA0};
        if (bytes.empty()) return;
        bytes[random_.Below(bytes.size())] = random_.OneIn(2) ? kSpecial[random_.Below(sizeof kSpecial)]
                                                              : static_cast<uint8_t>(random_.Next());
    }

    void InsertBytes(Bytes& bytes) {
        const size_t at = random_.Below(bytes.size() + 1);
        const size_t count = 1 + random_.Below(random_.OneIn(8) ? 512 : 8);
        const uint8_t fill = static_cast<uint8_t>(random_.Next());
        const bool same = random_.OneIn(2);
        Bytes insert(count);
        for (uint8_t& b : insert)
            b = same ? fill : static_cast<uint8_t>(random_.Next());
        bytes.insert(bytes.begin() + at, insert.begin(), insert.end());
    }

    void DeleteBytes(Bytes& bytes) {
        if (bytes.empty()) return;
        if (random_.OneIn(4)) {  // a cut
            bytes.resize(random_.Below(bytes.size()));
            return;
        }
        const size_t at = random_.Below(bytes.size());
        const size_t count = 1 + random_.Below(std::min<size_t>(bytes.size() - at, 16));
        bytes.erase(bytes.begin() + at, bytes.begin() + at + count);
    }

    // A piece of another corpus entry (or of this one) over or into this one.
    void Splice(Bytes& bytes) {
        const Bytes& other = corpus_.empty() ? bytes : corpus_[random_.Below(corpus_.size())];
        if (other.empty()) return;
        const size_t from = random_.Below(other.size());
        const size_t count = 1 + random_.Below(std::min<size_t>(other.size() - from, 256));
        const Bytes piece(other.begin() + from, other.begin() + from + count);
        const size_t at = random_.Below(bytes.size() + 1);
        if (random_.OneIn(2)) {
            bytes.insert(bytes.begin() + at, piece.begin(), piece.end());
        } else {
            bytes.resize(std::max(bytes.size(), at + piece.size()));
            std::copy(piece.begin(), piece.end(), bytes.begin() + at);
        }
    }

    // A 1-, 2- or 4-byte field at a random place, little- or big-endian, set
    // to a value that counts and sizes get wrong.
    void SetField(Bytes& bytes) {
        static constexpr uint32_t kWidths[] = {1, 2, 4};
        const uint32_t width = kWidths[random_.Below(3)];
        if (bytes.size() < width) return;
        const size_t at = random_.Below(bytes.size() - width + 1);
        const uint64_t max = width == 4 ? 0xFFFFFFFFull : (1ull << (8 * width)) - 1;
        const uint64_t size = bytes.size();
        const uint64_t values[] = {
            0,    1,        2,        max,      max - 1,   max / 2,       max / 2 + 1,
            size, size - 1, size + 1, size * 2, size - at, size - at + 1, random_.Next() & max,
            0x7F, 0x80};
        const uint64_t value = values[random_.Below(sizeof values / sizeof values[0])] & max;
        const bool big = random_.OneIn(2);
        for (uint32_t k = 0; k < width; ++k) {
            const uint32_t shift = 8 * (big ? width - 1 - k : k);
            bytes[at + k] = static_cast<uint8_t>(value >> shift);
        }
    }

    // Rewrites one DER length field in place: the content stays as it was, so
    // the new length lies about it (or is encoded in a form DER forbids).
    bool EditDerLength(Bytes& bytes) {
        std::vector<detail::LengthField> fields;
        detail::FindLengths(bytes, 0, 0, &fields);
        if (fields.empty()) return false;
        const detail::LengthField field = fields[random_.Below(fields.size())];
        const uint64_t n = field.content;
        const uint64_t lengths[] = {0,
                                    1,
                                    n + 1,
                                    n - 1,
                                    n + 1 + random_.Below(64),
                                    n / 2,
                                    0x7F,
                                    0x80,
                                    0xFF,
                                    0x100,
                                    0xFFFF,
                                    0x10000,
                                    0x7FFFFFFF,
                                    0xFFFFFFFF,
                                    bytes.size(),
                                    bytes.size() - field.at};
        Bytes encoded;
        switch (random_.Below(5)) {
            case 0:  // indefinite
                encoded = {0x80};
                break;
            case 1: {  // the same length with a leading zero octet or the long form
                detail::EncodeLength(n, &encoded);
                if (encoded[0] & 0x80) {
                    encoded.insert(encoded.begin() + 1, 0);
                    ++encoded[0];
                } else {
                    encoded = {0x81, static_cast<uint8_t>(n)};
                }
                break;
            }
            case 2: {  // more length octets than any length needs
                encoded = {0x85, 0, 0, 0, 0, 0};
                for (size_t k = 0; k < 4; ++k)
                    encoded[5 - k] = static_cast<uint8_t>(n >> (8 * k));
                if (random_.OneIn(2)) encoded[1] = 0x01;
                break;
            }
            default: {
                const uint64_t length =
                    lengths[random_.Below(sizeof lengths / sizeof lengths[0])] & 0xFFFFFFFF;
                detail::EncodeLength(static_cast<size_t>(length), &encoded);
                break;
            }
        }
        bytes.erase(bytes.begin() + field.at, bytes.begin() + field.at + field.size);
        bytes.insert(bytes.begin() + field.at, encoded.begin(), encoded.end());
        return true;
    }

    // Edits the DER tree and writes it again with every length right: an
    // element repeated (a count grown), dropped, swapped with a sibling,
    // retagged, or its content grown or emptied.
    bool EditDerTree(Bytes& bytes) {
        std::vector<DerElement> tree;
        if (!ScanDer(bytes, &tree)) return false;
        std::vector<std::vector<DerElement>*> lists;
        std::vector<DerElement*> elements;
        detail::Collect(tree, &lists, &elements);
        switch (random_.Below(6)) {
            case 0: {  // repeat: counts grow
                auto& list = *lists[random_.Below(lists.size())];
                if (list.empty()) return false;
                const size_t at = random_.Below(list.size());
                const DerElement copy = list[at];
                const size_t times = random_.OneIn(4) ? 1 + random_.Below(300) : 1 + random_.Below(3);
                list.insert(list.begin() + at, times, copy);
                break;
            }
            case 1: {  // drop
                auto& list = *lists[random_.Below(lists.size())];
                if (list.empty()) return false;
                list.erase(list.begin() + random_.Below(list.size()));
                break;
            }
            case 2: {  // swap two siblings
                auto& list = *lists[random_.Below(lists.size())];
                if (list.size() < 2) return false;
                std::swap(list[random_.Below(list.size())], list[random_.Below(list.size())]);
                break;
            }
            case 3: {  // retag
                static constexpr uint8_t kTags[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0C, 0x13, 0x17,
                                                    0x18, 0x1E, 0x30, 0x31, 0xA0, 0xA1, 0xA3, 0x80, 0x1F};
                DerElement& element = *elements[random_.Below(elements.size())];
                const uint8_t tag = kTags[random_.Below(sizeof kTags)];
                element.tag = tag == 0x1F ? Bytes{0x1F, 0x81, 0x00} : Bytes{tag};
                if (element.constructed) {
                    // Children go only under a constructed tag, without the
                    // unused-bits octet of a wrapping BIT STRING.
                    element.tag[0] |= 0x20;
                    element.content.clear();
                }
                break;
            }
            case 4: {  // grow a primitive's content
                DerElement& element = *elements[random_.Below(elements.size())];
                if (element.constructed) return false;
                const size_t count = random_.OneIn(4) ? 1 + random_.Below(4096) : 1 + random_.Below(16);
                const uint8_t fill = random_.OneIn(2) ? 0 : static_cast<uint8_t>(random_.Next());
                element.content.insert(element.content.begin() + random_.Below(element.content.size() + 1),
                                       count, fill);
                break;
            }
            default: {  // empty an element
                DerElement& element = *elements[random_.Below(elements.size())];
                element.content.clear();
                element.children.clear();
                break;
            }
        }
        bytes = SerializeDer(tree);
        return true;
    }

  private:
    Random random_;
    std::vector<Bytes> corpus_;
};

// The process's private bytes; a memory probe that needs no allocation counter.
inline long long PrivateBytes() {
    struct Counters {
        DWORD cb;
        DWORD PageFaultCount;
        SIZE_T PeakWorkingSetSize, WorkingSetSize, QuotaPeakPagedPoolUsage, QuotaPagedPoolUsage,
            QuotaPeakNonPagedPoolUsage, QuotaNonPagedPoolUsage, PagefileUsage, PeakPagefileUsage;
    };
    using Query = BOOL(WINAPI*)(HANDLE, Counters*, DWORD);
    static Query query = [] {
        HMODULE psapi = LoadLibraryA("psapi.dll");
        return psapi ? reinterpret_cast<Query>(
                           reinterpret_cast<void*>(GetProcAddress(psapi, "GetProcessMemoryInfo")))
                     : nullptr;
    }();
    Counters counters = {};
    counters.cb = sizeof counters;
    if (!query || !query(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<long long>(counters.PagefileUsage);
}

struct Limits {
    DWORD millisecondsPerInput = 10000;
    long long bytesPerInput = 256ll << 20;
    // Bytes in use now; called from the watchdog too, so it must be safe
    // from another thread.
    long long (*memoryInUse)() = PrivateBytes;
    // The most bytes in use during the input just run, if the probe can tell
    // (else memoryInUse after it is taken).
    long long (*memoryPeak)() = nullptr;
};

struct Figures {
    uint64_t inputs = 0;
    DWORD slowestMilliseconds = 0;
    long long mostBytes = 0;
};

// Mutations per seed: the count CI runs, or TQ_FUZZ_INPUTS when it is set.
inline uint32_t InputsPerSeed(uint32_t ciCount) {
    char text[32];
    const DWORD n = GetEnvironmentVariableA("TQ_FUZZ_INPUTS", text, sizeof text);
    if (n == 0 || n >= sizeof text) return ciCount;
    const unsigned long value = std::strtoul(text, nullptr, 10);
    return value ? static_cast<uint32_t>(value) : ciCount;
}

namespace detail {

struct Watch {
    const char* parser = "";
    char input[160] = {};
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    volatile LONG running = 0;
    volatile LONG started = 0;  // GetTickCount at the start of the input
    volatile LONG stop = 0;
    long long base = 0;
    Limits limits;
    HANDLE wake = nullptr;
};

inline void SaveInput(const Watch& watch) {
    char path[128];
    std::snprintf(path, sizeof path, "fuzz-failure-%s.bin", watch.parser);
    for (char* c = path; *c; ++c)
        if (*c == ' ' || *c == '/' || *c == '\\' || *c == ':') *c = '_';
    if (FILE* file = std::fopen(path, "wb")) {
        if (watch.size) std::fwrite(watch.data, 1, watch.size, file);
        std::fclose(file);
    }
}

[[noreturn]] inline void Fail(const Watch& watch, const char* what) {
    std::fprintf(stderr, "fuzz: %s: input %s (%u bytes) %s\n", watch.parser, watch.input, watch.size, what);
    std::fflush(stderr);
    SaveInput(watch);
    TerminateProcess(GetCurrentProcess(), 70);
    for (;;)
        Sleep(INFINITE);
}

inline DWORD WINAPI WatchdogMain(void* parameter) {
    Watch& watch = *static_cast<Watch*>(parameter);
    while (!watch.stop) {
        WaitForSingleObject(watch.wake, 20);
        if (watch.stop || !watch.running) continue;
        const DWORD elapsed = GetTickCount() - static_cast<DWORD>(watch.started);
        if (elapsed > watch.limits.millisecondsPerInput) {
            char what[96];
            std::snprintf(what, sizeof what, "ran longer than %lu ms",
                          static_cast<unsigned long>(watch.limits.millisecondsPerInput));
            Fail(watch, what);
        }
        if (watch.limits.memoryInUse() - watch.base > watch.limits.bytesPerInput) {
            Fail(watch, "held more memory than its bound");
        }
    }
    return 0;
}

inline Watch* g_current = nullptr;

inline LONG WINAPI ReportFault(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if (g_current && g_current->running &&
        (code == EXCEPTION_ACCESS_VIOLATION || code == EXCEPTION_STACK_OVERFLOW ||
         code == EXCEPTION_ILLEGAL_INSTRUCTION || code == EXCEPTION_INT_DIVIDE_BY_ZERO ||
         code == EXCEPTION_ARRAY_BOUNDS_EXCEEDED)) {
        std::fprintf(stderr, "fuzz: %s: input %s (%u bytes) raised exception 0x%08lx\n", g_current->parser,
                     g_current->input, g_current->size, static_cast<unsigned long>(code));
        std::fflush(stderr);
        SaveInput(*g_current);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace detail

// Runs parse(data, size) on each seed and on `perSeed` mutations of it, the
// mutator seeded with `seed`. parse must return normally for every input.
template <class Parse>
Figures Run(const char* parser, const std::vector<Seed>& seeds, uint32_t perSeed, uint64_t seed, Parse parse,
            const Limits& limits = Limits()) {
    std::vector<Bytes> corpus;
    for (const Seed& s : seeds)
        corpus.push_back(s.bytes);
    Mutator mutator(seed, corpus);
    detail::Watch watch;
    watch.parser = parser;
    watch.limits = limits;
    watch.wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, detail::WatchdogMain, &watch, 0, nullptr);
    detail::g_current = &watch;
    void* handler = AddVectoredExceptionHandler(1, detail::ReportFault);
    Figures figures;
    for (const Seed& s : seeds) {
        for (uint32_t i = 0; i <= perSeed; ++i) {
            const Bytes input = i == 0 ? s.bytes : mutator.Mutate(s.bytes);
            GuardedBuffer buffer(input);
            if (!buffer.valid()) continue;
            std::snprintf(watch.input, sizeof watch.input, "%s#%u", s.name.c_str(), i);
            watch.data = buffer.data();
            watch.size = buffer.size();
            watch.base = limits.memoryInUse();
            if (limits.memoryPeak) limits.memoryPeak();  // starts a new peak
            InterlockedExchange(&watch.started, static_cast<LONG>(GetTickCount()));
            InterlockedExchange(&watch.running, 1);
            parse(buffer.data(), buffer.size());
            InterlockedExchange(&watch.running, 0);
            const DWORD elapsed = GetTickCount() - static_cast<DWORD>(watch.started);
            const long long used =
                (limits.memoryPeak ? limits.memoryPeak() : limits.memoryInUse()) - watch.base;
            if (elapsed > limits.millisecondsPerInput) {
                detail::Fail(watch, "ran longer than its time bound");
            }
            if (used > limits.bytesPerInput) detail::Fail(watch, "held more memory than its bound");
            ++figures.inputs;
            figures.slowestMilliseconds = std::max(figures.slowestMilliseconds, elapsed);
            figures.mostBytes = std::max(figures.mostBytes, used);
        }
    }
    RemoveVectoredExceptionHandler(handler);
    detail::g_current = nullptr;
    InterlockedExchange(&watch.stop, 1);
    SetEvent(watch.wake);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(watch.wake);
    std::printf("fuzz: %s: %llu inputs, slowest %lu ms, most memory %lld bytes\n", parser,
                static_cast<unsigned long long>(figures.inputs),
                static_cast<unsigned long>(figures.slowestMilliseconds), figures.mostBytes);
    return figures;
}

}  // namespace fuzz
