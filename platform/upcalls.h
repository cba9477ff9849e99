#pragma once
// The three things the platform library needs from the cryptography library
// above it: the cached curve groups, random bytes and the clock. This header is
// the only way up; the definitions live in crypto/ and pki/.

#include <cstddef>
#include <cstdint>

#include "platform/result_codes.h"

// Builds the nine cached curve groups; RC_NO_MEMORY at the first that cannot be
// built, the ones before it staying in their slots.
ResultCode EcCurveGroupsInit();
// Frees every cached curve group and empties the slots.
void EcCurveGroupsFree();

// Random bytes from the process-wide pool. Each gives RC_INVALID_ARG for a null
// buffer or n = 0 and RC_RANDOM_FAILED when the pool could not deliver.
ResultCode CryptoRandSeed(const void* bytes, size_t n);
ResultCode CryptoRandFill(void* out, size_t n);
ResultCode CryptoRandFillSeeded(void* out, size_t n);

// Microseconds since 1601-01-01 UTC.
uint64_t GetNowMicroseconds();
