#pragma once
// The root of the platform library: start-up and shut-down, the library's
// version, the spin lock and the atomic helpers. The byte and memory helpers
// are in platform/bytes.h, included here because every user needs both.

#include <cstdint>

#include "platform/bytes.h"
#include "platform/result_codes.h"

constexpr uint32_t kCommonLibVersionNumber = 0x06040006u;

// Starts the library, counted: only the first call does the work (building the
// cached curve groups, resolving the tick counter, opening the private object
// namespace, creating the channel manager). RC_NO_MEMORY when the curve groups
// could not be built; the library then counts as not started.
ResultCode InitCommonLibrary();
// Stops the library, counted: the last call undoes the first start. Returns 0,
// or (ResultCode)-1 when the library is not started.
ResultCode UninitCommonLibrary();

uint32_t GetCommonLibVersionNumber();
const char* GetCommonLibVersionText();

// The first-start and last-stop steps; called only by the two functions above.
ResultCode StartLibraryServices();
ResultCode StopLibraryServices();

// kernel32's GetTickCount64, or null where the system lacks it. Resolved once,
// safe from any thread.
using TickCount64Fn = unsigned long long(__stdcall*)();
TickCount64Fn ResolveTickCount64();

// A lock word: 0 free, 1 held. Not re-entrant; sleeps 10 ms between attempts.
// Acquire returns 1 when acquired, 0 for a null lock.
int SpinLockAcquire(volatile uint32_t* lock);
void SpinLockRelease(volatile uint32_t* lock);
// The library's start-up lock; it also guards the user-name cache and the
// console-session test.
void LockCommonLibrary();
void UnlockCommonLibrary();

ResultCode SleepMilliseconds(uint32_t ms);

// Interlocked operations on a 32-bit value; a null target does nothing.
// AtomicCompareSet returns 1 when *target equalled expected and was replaced.
int AtomicCompareSet(volatile uint32_t* target, uint32_t expected, uint32_t replacement);
void AtomicCompareSetQuiet(volatile uint32_t* target, uint32_t expected, uint32_t replacement);
void AtomicAdd(volatile uint32_t* target, uint32_t n);
void AtomicSubtract(volatile uint32_t* target, uint32_t n);
