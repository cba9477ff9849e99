#pragma once
// What the system operations share: the system error of a failed call, the
// path limit, and the wide copy that every ANSI form makes of its texts.

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result_codes.h"

// Paths are composed in buffers of this many characters, terminator included.
constexpr size_t kPathCapacity = MAX_PATH;

// Runs an operation's body; an exception (running out of memory) gives
// failure instead of leaving the operation.
template <typename Result, typename Body>
Result NoThrow(Result failure, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// The thread's last error; RC_GENERAL_FAILURE when a failing call left none,
// so that a failure is never read as success.
ResultCode LastSystemError();

inline bool IsEmptyText(const wchar_t* text) {
    return !text || !*text;
}
inline bool IsEmptyText(const char* text) {
    return !text || !*text;
}

// True when the path and its terminator fit the path buffers.
inline bool FitsPath(std::wstring_view path) {
    return path.size() < kPathCapacity;
}

// New copies of a text converted between the system code page and UTF-16,
// released with FreeBytes. Each returns the copy's length with its terminator
// (wide characters, or bytes); 0 and a null copy for a null text or a failed
// conversion. An empty text gives an empty copy.
uint32_t AnsiToWideAlloc(const char* text, wchar_t** out);
uint32_t WideToAnsiAlloc(const wchar_t* text, char** out);

// The wide form of a system-code-page text, owned for one call of a wide
// operation. A null text, or one that doesn't convert, gives no copy.
class WideCopy {
  public:
    explicit WideCopy(const char* text);
    ~WideCopy();
    WideCopy(const WideCopy&) = delete;
    WideCopy& operator=(const WideCopy&) = delete;

    // True when the text converted.
    explicit operator bool() const { return text_ != nullptr; }
    // The copy, or null.
    const wchar_t* get() const { return text_; }

  private:
    wchar_t* text_ = nullptr;
};
