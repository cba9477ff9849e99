#pragma once
// The fixed host steps around an action run, as plain functions of their
// inputs; the main window's members read the script's values and call them.

#include <windows.h>

#include <string>

#include "platform/result_codes.h"

// The product's Uninstall key below HKEY_LOCAL_MACHINE, or an empty text for
// an empty product code.
std::wstring UninstallKeyPath(const wchar_t* productCode);

// Deletes from the current user's stores "MY" and "CorvelSM2" every
// certificate whose key-provider-info names the provider (ignoring case). An
// empty provider name deletes nothing. 0, the system error of a store that
// cannot be opened (the later store is then not visited), or the first
// deletion error after the others went.
ResultCode RemoveProviderCertificates(const wchar_t* provider);

// Writes "InstallCode" (REG_SZ; "0" for an empty code, and only codes shorter
// than 260 characters) under the product's Uninstall key. RC_INVALID_ARG for
// an empty key path; else the error of opening the key or of the write.
ResultCode WriteInstallCodeValue(const std::wstring& keyPath, const wchar_t* installCode);

// The manager tool's command line: the tool's full path, in quotes, in the
// folder of the registered uninstaller, followed by " /RunMode AutoRun" when
// autoRun is set. The uninstaller is the quoted program of a quoted uninstall
// text, else the whole text. Empty when no folder can be placed (no backslash),
// the tool's name is empty or holds a quote, or the line would not fit
// 520 characters.
std::wstring ManagerToolCommandLine(const wchar_t* uninstallString, const wchar_t* toolName, bool autoRun);

// Starts the manager tool found beside the uninstaller registered under the
// key. TRUE when it was started.
BOOL StartManagerToolFrom(const std::wstring& keyPath, const wchar_t* toolName, bool autoRun);
