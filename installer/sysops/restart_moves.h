#pragma once
// The moves and deletions that Windows carries out at the next restart, as
// MoveFileExW with MOVEFILE_DELAY_UNTIL_REBOOT leaves them: pairs of names in
// the Session Manager's list, the second empty for a deletion and marked with
// a leading "!" when it may replace a file.

#include <string>
#include <string_view>
#include <vector>

#include "platform/result_codes.h"

// The list without what would carry off or cover a file standing at path
// after the restart: a deletion of the path or a move away from it is dropped,
// and a move onto it becomes a deletion of its source. Names are compared
// without case and without their "\??\" prefix; path is a full path.
// The list is the flat sequence of names, two per entry.
std::vector<std::wstring> WithoutRestartMovesOf(const std::vector<std::wstring>& entries,
                                                std::wstring_view path);

// Applies WithoutRestartMovesOf to the system's lists, so that the file
// placed now, or the deletion made now, at path is what the restart keeps.
// A list that is absent is nothing to do; one that can't be read or written
// gives the system's error.
ResultCode ForgetRestartMovesOf(const wchar_t* path);
