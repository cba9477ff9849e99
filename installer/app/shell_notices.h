#pragma once
// The shell's news that file associations changed. None of the calls that
// tell it waits for the shell to take it, and some shells take a while even to
// start, so each is told on a thread of its own while the run goes on. Every
// notice says the same, so they are told side by side.

#include <windows.h>

// Tells the shell SHCNE_ASSOCCHANGED with the flags (no items) on a thread of
// its own; on this thread when no thread can be started.
void PostAssocChanged(UINT flags);

// Returns once every notice posted so far has been told.
void WaitForShellNotices();

// The call that tells the shell, for tests; null puts SHChangeNotify back.
void SetShellNoticeForTesting(void(WINAPI* notify)(LONG event, UINT flags, LPCVOID first, LPCVOID second));
