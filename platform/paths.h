#pragma once
// Creating folders and empty files, and testing what a path is.

#include <cstdint>

#include "platform/result_codes.h"

// Creates every missing folder on the path, then its last part as a folder
// (asFolder non-zero) or an empty file. "/" counts as "\"; a leading
// separator is part of the first name. 0 when the whole path already exists;
// RC_INVALID_ARG for a null path or one longer than 260 characters; else the
// system's error of the step that failed.
ResultCode CreatePathChainA(const char* path, int asFolder);
// The same by wide path, except that "/" is no separator, a leading "\" fails
// at once (the first name is empty) and the last part is a folder only when
// asFolder is exactly 1. The caller's text is not changed.
ResultCode CreatePathChainW(const wchar_t* path, int asFolder);

// CreateDirectoryA with default security: 0 or the system's error.
ResultCode CreateSingleFolderA(const char* path);
// Creates a new empty file; an existing one is the system's error.
ResultCode CreateEmptyFileA(const char* path);
ResultCode CreateEmptyFileW(const wchar_t* path);

// 1 when the path exists, 0 otherwise and for null.
int FileExistsA(const char* path);
int FileExistsW(const wchar_t* path);

// *out is 1 for a folder, 0 for anything else. RC_INVALID_ARG for a null or
// empty path, a null out, or a path that does not exist (*out is 0 then).
ResultCode QueryIsFolderA(const char* path, uint32_t* out);
// The same without the argument checks; a path that does not exist gives its
// system error and leaves *out untouched.
ResultCode QueryIsFolderW(const wchar_t* path, uint32_t* out);
