#pragma once
// Worker threads of the window layer.

#include <windows.h>

#include "platform/win_handles.h"

using AFX_THREADPROC = UINT (*)(LPVOID parameter);

// Starts proc(parameter) on a new thread with the run-time library set up for
// it. The handle belongs to the caller (letting it go does not stop the
// thread); empty when no thread could be started, and then proc never runs.
UniqueHandle AfxBeginThread(AFX_THREADPROC proc, LPVOID parameter, int priority = THREAD_PRIORITY_NORMAL,
                            UINT stackSize = 0);
