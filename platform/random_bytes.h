#pragma once
// Random fills from the cryptography library's process-wide pool. A pool that
// cannot deliver (not seeded by the system or a caller) gives
// RC_RANDOM_FAILED; whatever was written then is no secret.

#include <cstdint>

#include "platform/result_codes.h"

// Mixes a fresh seed into the pool, then fills. n = 0 does nothing.
ResultCode FillRandomBytes(void* buf, uint32_t n);
// As FillRandomBytes, then every zero byte is redrawn until it is not zero.
ResultCode FillRandomNonZeroBytes(void* buf, uint32_t n);
// A random permutation of the values 1 to n in buf[0..n-1]; nothing for a
// null buffer or n = 0.
ResultCode FillRandomPermutation(uint8_t* buf, uint8_t n);
