#pragma once
// Pieces that action descriptions are built from.

#include <windows.h>

#include "installer/model/multi_encoding_string.h"

// "true" or "false".
inline const wchar_t* FlagText(BOOL flag) {
    return flag ? L"true" : L"false";
}

// The parts joined with a backslash between each two, as a description shows
// a path (empty parts stay, so their backslashes show).
inline CMultiEncodingString JoinedPath(const CMultiEncodingString& first, const CMultiEncodingString& second,
                                       const CMultiEncodingString& third) {
    CMultiEncodingString path(first);
    path.AppendW(L"\\");
    path.AppendW(second.GetWide());
    path.AppendW(L"\\");
    path.AppendW(third.GetWide());
    return path;
}
