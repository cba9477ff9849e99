#pragma once
// The administrator test of the start-up and of every action run.

#include <windows.h>

// TRUE when the calling thread's security context is an enabled member of
// BUILTIN\Administrators (a token filtered by User Account Control is not).
// The thread's impersonation of its own process, taken for the test, always
// ends before the function returns.
BOOL IsAdministrator();
