#include "platform/system_info.h"

#include <windows.h>
#include <rpc.h>

#include <vector>

#include "platform/bounded_text.h"
#include "platform/bytes.h"
#include "platform/library_core.h"
#include "platform/system_library.h"

namespace {
constexpr size_t kGuidTextChars = 36;
}  // namespace

void CreateGuidString(char* buf, size_t size) {
    if (!buf) return;
    FillBytes(buf, 0, size);
    if (size < kGuidTextChars + 1) return;
    UUID uuid{};
    if (UuidCreate(&uuid) != RPC_S_OK) return;
    RPC_CSTR text = nullptr;
    if (UuidToStringA(&uuid, &text) != RPC_S_OK || !text) return;
    uint32_t len = static_cast<uint32_t>(size > UINT32_MAX ? UINT32_MAX : size);
    CopyTextOut(reinterpret_cast<const char*>(text), kGuidTextChars, buf, &len);
    RpcStringFreeA(&text);
}

ResultCode GetFileVersionText(const char* path, char* out, uint32_t* len) {
    if (!path || !len) return RC_INVALID_ARG;
    DWORD ignored = 0;
    const DWORD size = sys::GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return GetLastError();
    std::vector<uint8_t> block;
    try {
        block.resize(size);
    } catch (...) {
        return RC_NO_MEMORY;
    }
    if (!sys::GetFileVersionInfoA(path, 0, size, block.data())) return GetLastError();
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!sys::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed ||
        fixedSize < sizeof(VS_FIXEDFILEINFO)) {
        return RC_INVALID_ARG;
    }
    char text[64] = {};
    SafeFormatA(text, sizeof text, "%d.%d.%d.%d", HIWORD(fixed->dwFileVersionMS),
                LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                LOWORD(fixed->dwFileVersionLS));
    return CopyTextOut(text, static_cast<uint32_t>(GetTextLengthA(text)), out, len);
}

uint64_t GetTickMilliseconds() {
    if (TickCount64Fn tick64 = ResolveTickCount64()) return tick64();
    static uint64_t frequency = 0;
    if (frequency == 0) {
        LARGE_INTEGER f{};
        if (QueryPerformanceFrequency(&f)) frequency = static_cast<uint64_t>(f.QuadPart);
    }
    if (frequency == 0) return GetTickCount();
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    return CounterToMilliseconds(static_cast<uint64_t>(c.QuadPart), frequency);
}

uint64_t CounterToMilliseconds(uint64_t count, uint64_t frequency) {
    // Split so that count * 1000 cannot overflow.
    return count / frequency * 1000 + count % frequency * 1000 / frequency;
}

uint64_t QueryCurrentThreadId() {
    return GetCurrentThreadId();
}
