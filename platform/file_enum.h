#pragma once
// Walks the entries of one folder that match a mask, files and folders alike,
// in the order the system gives them; "." and ".." are never returned.

#include <windows.h>

#include <cstddef>

#include "platform/result_codes.h"

constexpr size_t kFileEnumPathChars = 520;

// A heap record; the returned path lives in it until the next find or the close.
template <typename Char>
struct FileEnumRecord {
    HANDLE find;
    Char folder[kFileEnumPathChars];   // ends in a backslash
    Char pattern[kFileEnumPathChars];  // the folder and the mask
    Char current[kFileEnumPathChars];  // the folder and the entry found last
};
using FileEnumRecordW = FileEnumRecord<wchar_t>;
using FileEnumRecordA = FileEnumRecord<char>;

// A null or empty mask means "*". RC_INVALID_ARG for a null or empty folder, a
// null out or a pattern that does not fit; RC_BUFFER_TOO_SMALL when the folder
// does not fit; RC_NO_MEMORY.
ResultCode OpenFileEnumW(const wchar_t* folder, const wchar_t* mask, FileEnumRecordW** out);
ResultCode OpenFileEnumA(const char* folder, const char* mask, FileEnumRecordA** out);

// The full path of the first or next entry, or null when there is none.
const wchar_t* FirstFileInEnumW(FileEnumRecordW* record);
const wchar_t* NextFileInEnumW(FileEnumRecordW* record);
const char* FirstFileInEnumA(FileEnumRecordA* record);
const char* NextFileInEnumA(FileEnumRecordA* record);

// Ends the search, frees the record and nulls the pointer. Always 0.
ResultCode CloseFileEnumW(FileEnumRecordW** p);
ResultCode CloseFileEnumA(FileEnumRecordA** p);

// Copies a folder with "/" turned into "\" and one "\" at the end.
// RC_BUFFER_TOO_SMALL when the result and its NUL do not fit capacity characters.
ResultCode NormalizeSearchFolderW(const wchar_t* src, wchar_t* dst, size_t capacity);
ResultCode NormalizeSearchFolderA(const char* src, char* dst, size_t capacity);
