#pragma once
// Starting a downloaded program only when its code signature is trusted.

#include <windows.h>

// Whether the file behind the handle carries a code signature that the
// system trusts (path names it for the check).
bool IsTrustedlySigned(const wchar_t* path, HANDLE file);

// Opens the file without write or delete sharing, checks its signature and
// starts it with its quoted full path as the command line while it is still
// held, so that the file that runs is the file that was checked; waits for it
// to end. ERROR_SUCCESS, TRUST_E_* / the system's error of the check, or the
// error of the open or the start. Nothing runs unless the check passed.
DWORD RunSignedProgram(const wchar_t* path);
