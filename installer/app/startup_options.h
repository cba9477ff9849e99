#pragma once
// What the start-up decides from its inputs alone: the two options only the
// application reads, and the built-in texts it shows before the setup script
// is read.

#include <windows.h>

#include <span>

#include "installer/app/setup_app.h"

// The scene from the command line after the program's name: the first token
// (separators blank, tab, line feed) of at most 259 characters after the first
// "/Scene" anywhere in it, compared case-sensitively.
SceneValue SceneFromCommandLine(const wchar_t* commandTail);

// The value after the first argument (after the program's name) equal to
// "/InstallCode" ignoring case, cut to capacity - 1 characters; "0" when there
// is none. out always ends terminated.
void InstallCodeFromArguments(std::span<const wchar_t* const> arguments, wchar_t* out, size_t capacity);

// The administrator refusal for a system language code: 0 Simplified Chinese,
// 2 Traditional Chinese, every other code English.
const wchar_t* AdminRefusalText(unsigned languageCode);

struct RefusalText {
    const wchar_t* text;
    const wchar_t* caption;
};
// The refusal while Firefox or Chrome runs: Simplified Chinese for 0,
// Traditional Chinese for 2, English for every other code.
RefusalText BrowserRefusalText(unsigned languageCode);

// The built-in text when the engine could not read the command line.
constexpr wchar_t kHandleCmdLineFailText[] = L"HandleCmdLine Fail";
