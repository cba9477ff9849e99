#pragma once
// The installer's operations on files and folders. Each returns 0, a Windows
// error value passed through unchanged (2 for a missing source), or
// RC_INVALID_ARG, RC_NO_MEMORY, RC_BAD_DATA, RC_GENERAL_FAILURE. A path that
// would not fit the 260-character buffers it is composed in is refused with
// RC_INVALID_ARG, never cut and used.
//
// The forms ending in A take texts in the system code page, convert them and
// call the wide form; a required text that does not convert gives RC_NO_MEMORY.
//
// Reboot flag: an optional out-parameter (may be null), 1 when something was
// left to be removed at the next restart, else 0.

#include <windows.h>

#include <cstdint>

#include "platform/result_codes.h"

class CMultiEncodingString;

// 1 when the path exists and is a folder, else 0.
int IsDirectory(const wchar_t* path);
int IsDirectoryA(const char* path);

// The version resource's FileVersion text, parsed into major, minor, build and
// revision (16 bits each). RC_BAD_DATA when the text is not four numbers.
ResultCode ReadFileVersion(const wchar_t* path, uint32_t version[4]);
ResultCode ReadFileVersionA(const char* path, uint32_t version[4]);

// Creates every missing folder of the path. A path holding a "." is taken to
// end in a file name, which is dropped; a path ending in a backslash is
// created whole. RC_INVALID_ARG for a path shorter than 4 characters.
ResultCode CreateFolderChain(const wchar_t* path);
ResultCode CreateFolderChainA(const char* path);

// TRUE for the errors that tell a file could not be made new because its
// name is taken (ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS).
bool IsNameTakenError(DWORD error);

// Copies source over target. With compareVersions 1 a target whose version is
// higher is kept (result 0). A running target program (.exe) is ended first. A
// target in use is moved aside and removed at restart; when it can't even be
// moved, the new file waits under "<target>_Discard_<n>" and takes the
// target's name at the next restart. A failing copy leaves the old target in
// place. Copying a file onto itself does nothing and gives 0. A deletion or
// move of the target's name left for the restart by an earlier call is
// dropped first, so that the restart keeps the file this call leaves there.
ResultCode CopyFileReplacing(const wchar_t* source, const wchar_t* target, int compareVersions,
                             int* needsReboot);
ResultCode CopyFileReplacingA(const char* source, const char* target, int compareVersions, int* needsReboot);

// Copies the tree under source into target, which must exist. Stops at the
// first failing item, leaving what was copied before it.
ResultCode CopyFolder(const wchar_t* source, const wchar_t* target);
ResultCode CopyFolderA(const char* source, const char* target);

// The text (null as empty) with one trailing backslash, doubled backslashes
// merged (a network path keeps its two leading ones) and "/" turned into "\".
// The result's third form is UTF-8.
CMultiEncodingString NormalizeFolderPath(const wchar_t* text);

// Deletes a file; a missing file gives 0. A locked file is moved to a "_@"
// temporary name at once and removed at restart, or, when it can't be moved,
// scheduled for the restart. RC_INVALID_ARG for a folder. A move onto the
// name left for the restart by an earlier copy is turned into a deletion.
ResultCode ForceDeleteFile(const wchar_t* path, int* needsReboot);
ResultCode ForceDeleteFileA(const char* path, int* needsReboot);

// Removes the folder and all in it. A junction or link is removed itself,
// never followed. What is in use goes at the next restart. Items that fail are
// passed over; the result is that of the folder's own removal.
ResultCode ForceDeleteFolder(const wchar_t* path, int* needsReboot);
ResultCode ForceDeleteFolderA(const char* path, int* needsReboot);

// Puts a stand-in in the place of MoveFileExW for the renames that replace a
// file (null puts the system's back). Tests only.
void SetFileMoveForTesting(BOOL(WINAPI* move)(const wchar_t*, const wchar_t*, DWORD));

// Does nothing; always RC_GENERAL_FAILURE.
ResultCode FileOperationStub(const wchar_t* first, const wchar_t* second);
ResultCode FileOperationStubA(const char* first, const char* second);
