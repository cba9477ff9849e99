#pragma once
// The library's clock and calendar. Time values are microseconds since
// 1601-01-01 00:00 UTC (a Windows file time divided by 10); local values use
// the same scale.

#include <windows.h>

#include <cstdint>

#include "platform/result_codes.h"
#include "platform/upcalls.h"  // GetNowMicroseconds

struct DateTimeFields {
    uint16_t year;
    uint16_t month;      // 1-12
    uint16_t day;        // 1-31
    uint16_t dayOfWeek;  // 0 = Sunday
    uint16_t hour;
    uint16_t minute;
    uint16_t second;  // 0-60
    uint16_t millisecond;
    uint16_t microsecond;
    uint16_t reserved[4];  // always written as zero
};
static_assert(sizeof(DateTimeFields) == 26);

uint64_t FileTimeToMicroseconds(uint64_t fileTime);
void MicrosecondsToFileTime(uint64_t us, uint64_t* out);
// In place; RC_INVALID_ARG for null, RC_BAD_DATA when the system refuses.
ResultCode MicrosecondsUtcToLocal(uint64_t* us);
ResultCode MicrosecondsLocalToUtc(uint64_t* us);
ResultCode MicrosecondsToDateTime(uint64_t us, DateTimeFields* out);
ResultCode DateTimeToMicroseconds(const DateTimeFields* rec, uint64_t* out);
ResultCode GetNowUtcDateTime(DateTimeFields* out);
ResultCode GetNowLocalDateTime(DateTimeFields* out);
// Rewrites a valid record in local time, keeping its microsecond field; a
// refusal leaves it as it was.
ResultCode DateTimeUtcToLocal(DateTimeFields* rec);
// rec when valid (year >= 1900, real calendar day, second up to 60), else null.
const DateTimeFields* ValidateDateTime(const DateTimeFields* rec);
// The record as text under the size protocol. Pattern letters, each a run:
// YYYY/YY year, MM month, DD day, HH hour, hh 12-hour hour, mm minute, ss
// second, SSS millisecond, uuu microsecond, tt AM/PM; a single letter of the
// two-digit fields drops the leading zero. Anything else is copied. A null or
// empty pattern gives "YYYY-MM-DD HH:mm:ss".
ResultCode FormatDateTime(const DateTimeFields* rec, const char* pattern, char* out, uint32_t* len);
