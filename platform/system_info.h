#pragma once
// Small questions about the machine: a new GUID text, a file's version, the
// uptime clock and the thread id.

#include <cstddef>
#include <cstdint>

#include "platform/result_codes.h"

// Writes a new random GUID as 36 lower-case characters (8-4-4-4-12) and a
// NUL. The buffer is zeroed first; it stays zeroed when size is below 37 or
// no GUID can be made.
void CreateGuidString(char* buf, size_t size);

// The file's version as "a.b.c.d" under the size protocol (the length counts
// bytes and the NUL). The system's error when the file has no version block.
ResultCode GetFileVersionText(const char* path, char* out, uint32_t* len);

// Milliseconds since the system started, without wrapping.
uint64_t GetTickMilliseconds();
// A performance-counter reading in milliseconds, exact for any count (no
// intermediate product overflows). frequency must not be 0.
uint64_t CounterToMilliseconds(uint64_t count, uint64_t frequency);

uint64_t QueryCurrentThreadId();
