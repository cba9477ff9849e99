#pragma once
// Picks the first of several download mirrors that answers within a time limit.

#include <windows.h>

#include <cstdint>

// Probes every URL at once; TRUE with the position of the first that
// answered, FALSE with -1 when none did within limitMs. Probes still running
// at the limit end by themselves and use nothing of the caller's.
BOOL SelectReachableMirror(const wchar_t* const* urls, int count, uint32_t limitMs, int* index);

// The probe of one URL, on a thread of its own: 0 when the host answered,
// else the system's error. The parameter is a heap copy of the URL
// (FreeBytes), which the thread frees.
DWORD WINAPI ProbeMirrorThread(void* parameter);
