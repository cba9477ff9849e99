#pragma once
// Finding the programs that hold the key's modules, so that they can be closed
// before an install.

#include <windows.h>
#include <tlhelp32.h>

#include <string_view>

#include "platform/result_codes.h"

// The most processes the search examines.
constexpr DWORD kMaxBlockingCandidates = 128;

// 0 when the record passes the name list (file names separated by "|").
using ProcessFilter = ResultCode (*)(const PROCESSENTRY32W* process, const wchar_t* nameList);
using ModuleFilter = ResultCode (*)(const MODULEENTRY32W* module, const wchar_t* nameList);

// Copies the processes that pass filter into records, in snapshot order, up to
// *count (capacity in, number found out). RC_INVALID_ARG for a null argument or
// a capacity of 0 or 0xFFFFFFFF; otherwise 0, or the system error when no
// process list can be had.
ResultCode EnumMatchingProcesses(ProcessFilter filter, const wchar_t* nameList, PROCESSENTRY32W* records,
                                 DWORD* count);

// 0 when the record's executable file name (the part after its last "\") is an
// item of the list, ignoring case; else RC_NOT_FOUND. Lists of any length.
ResultCode MatchProcessName(const PROCESSENTRY32W* process, const wchar_t* nameList);

// 0 when one of the process's modules passes filter, RC_NOT_FOUND when none
// does (or its modules cannot be listed), RC_INVALID_ARG for a null filter or list.
ResultCode FindMatchingModule(DWORD processId, ModuleFilter filter, const wchar_t* nameList);

// 0 when the module's name is an item of the list, ignoring case; else RC_NOT_FOUND.
ResultCode MatchModuleName(const MODULEENTRY32W* module, const wchar_t* nameList);

// Whether name equals an item of the "|"-separated list, ignoring case.
bool NameListContains(std::wstring_view nameList, std::wstring_view name);

// The processes of the browser list that hold a module of the module list, in
// snapshot order, at most kMaxBlockingCandidates: by their module snapshot, or
// by the Restart Manager's list of users of the module's file in the system
// folders (the only way to a 64-bit process's modules). *searchResult is the last
// module search's result (0 when no process matched the browser list), or 0
// when no process list could be had.
DWORD FindBlockingPrograms(const wchar_t* browserList, const wchar_t* moduleList, PROCESSENTRY32W* blocking,
                           ResultCode* searchResult);
