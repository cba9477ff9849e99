#pragma once
// Reading the version of a file's version resource, for the version test of
// the file copy.

#include <cstdint>

#include "platform/result_codes.h"

// True when both versions can be read and the source's is the lower one.
bool IsOlderFileVersion(const wchar_t* source, const wchar_t* target);
