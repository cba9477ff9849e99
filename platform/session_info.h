#pragma once
// Who this process runs as, and in which session.

// 1 when the process runs as a service account (session 0 from Vista on, or
// the user SYSTEM, LOCAL SERVICE or NETWORK SERVICE), 0 when not, 2 when it
// cannot be told. name is the account to test; null takes the process's own.
int IsServiceAccountProcess(const char* name);
// 1 in a remote desktop session of a user that is not a service account.
int IsRemoteDesktopSession();
// 1 when the process belongs to the user at the console, or when that cannot
// be told; 0 when another user sits at the console.
int IsConsoleUserProcess();
// The process's user name, cached after the first success; null when it
// cannot be read.
const char* GetProcessUserName();
