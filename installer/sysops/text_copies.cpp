#include "installer/sysops/text_copies.h"

#include "platform/bytes.h"
#include "platform/code_page.h"

ResultCode LastSystemError() {
    const DWORD error = GetLastError();
    return error ? error : RC_GENERAL_FAILURE;
}

namespace {

// Sizes the copy with a first conversion, then converts into it.
template <typename From, typename To, typename Convert>
uint32_t ConvertAlloc(const From* text, To** out, Convert convert) {
    if (!out) return 0;
    *out = nullptr;
    if (!text) return 0;
    uint32_t needed = 0;
    if (Failed(convert(text, nullptr, &needed)) || needed == 0) return 0;
    To* copy = nullptr;
    if (Failed(AllocateArray(&copy, needed))) return 0;
    uint32_t written = needed;
    if (Failed(convert(text, copy, &written))) {
        FreeArray(&copy);
        return 0;
    }
    *out = copy;
    return written;
}

}  // namespace

uint32_t AnsiToWideAlloc(const char* text, wchar_t** out) {
    return ConvertAlloc(text, out, AnsiToWide);
}

uint32_t WideToAnsiAlloc(const wchar_t* text, char** out) {
    return ConvertAlloc(text, out, WideToAnsi);
}

WideCopy::WideCopy(const char* text) {
    AnsiToWideAlloc(text, &text_);
}

WideCopy::~WideCopy() {
    FreeArray(&text_);
}
