#pragma once
// Two numbers kept in a small file in the temporary folder, named by the
// upper-case hex of a name's bytes plus ".bin": 512 bytes whose first u32
// (little-endian) is value 1 and whose second is value 2.

#include <cstdint>

#include "platform/result_codes.h"

// Copies value which (1 or 2) out as 4 bytes under the size protocol; any
// other which gives 0 and writes nothing. RC_INVALID_ARG for a null or empty
// name, a name over 129 bytes, a null out or len; RC_OPEN_FAILED when the
// file is missing.
ResultCode ReadTempStateValue(const char* name, uint32_t which, void* out, uint32_t* len);

// Replaces value which (1 or 2) with the first 4 bytes of value and writes the
// block back, creating the file when needed. RC_INVALID_ARG for a null or
// empty name, a name over 129 bytes, a null value or a size below 4;
// RC_OPEN_FAILED when the file cannot be written.
ResultCode WriteTempStateValue(const char* name, uint32_t which, const void* value, uint32_t size);
