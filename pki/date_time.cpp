#include "pki/date_time.h"

#include <cstdio>
#include <cstring>

#include "platform/byte_buffer.h"
#include "platform/bytes.h"

namespace {

constexpr uint16_t kDaysPerMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeapYear(unsigned year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

FILETIME ToFileTime(uint64_t ticks) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

uint64_t FromFileTime(const FILETIME& ft) {
    return static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}

SYSTEMTIME ToSystemTime(const DateTimeFields& rec) {
    SYSTEMTIME st = {};
    st.wYear = rec.year;
    st.wMonth = rec.month;
    st.wDay = rec.day;
    st.wDayOfWeek = rec.dayOfWeek;
    st.wHour = rec.hour;
    st.wMinute = rec.minute;
    st.wSecond = rec.second;
    st.wMilliseconds = rec.millisecond;
    return st;
}

void FromSystemTime(const SYSTEMTIME& st, uint16_t microsecond, DateTimeFields* out) {
    std::memset(out, 0, sizeof *out);
    out->year = st.wYear;
    out->month = st.wMonth;
    out->day = st.wDay;
    out->dayOfWeek = st.wDayOfWeek;
    out->hour = st.wHour;
    out->minute = st.wMinute;
    out->second = st.wSecond;
    out->millisecond = st.wMilliseconds;
    out->microsecond = microsecond;
}

ResultCode ConvertInPlace(uint64_t* us, BOOL(WINAPI* convert)(const FILETIME*, LPFILETIME)) {
    if (!us) return RC_INVALID_ARG;
    const FILETIME in = ToFileTime(*us * 10);
    FILETIME out;
    if (!convert(&in, &out)) return RC_BAD_DATA;
    *us = FromFileTime(out) / 10;
    return RC_SUCCESS;
}

// The texts a pattern's letters stand for, prepared once per record.
struct FieldTexts {
    char year[8], yearShort[4];
    char month[4], day[4], hour[4], hour12[4], minute[4], second[4];
    char millisecond[8], microsecond[8];
    const char* ampm;
};

FieldTexts PrepareFields(const DateTimeFields& rec) {
    FieldTexts f = {};
    std::snprintf(f.year, sizeof f.year, "%04d", rec.year);
    std::snprintf(f.yearShort, sizeof f.yearShort, "%02d", rec.year % 100);
    std::snprintf(f.month, sizeof f.month, "%02d", rec.month);
    std::snprintf(f.day, sizeof f.day, "%02d", rec.day);
    std::snprintf(f.hour, sizeof f.hour, "%02d", rec.hour);
    std::snprintf(f.minute, sizeof f.minute, "%02d", rec.minute);
    std::snprintf(f.second, sizeof f.second, "%02d", rec.second);
    std::snprintf(f.millisecond, sizeof f.millisecond, "%03d", rec.millisecond);
    std::snprintf(f.microsecond, sizeof f.microsecond, "%03d", rec.microsecond);
    int h12 = rec.hour;
    if (rec.hour > 12) h12 = rec.hour - 12;
    if (rec.hour == 0) h12 = 12;
    std::snprintf(f.hour12, sizeof f.hour12, "%02d", h12);
    f.ampm = rec.hour >= 12 ? "PM" : "AM";
    return f;
}

class PatternWriter {
  public:
    explicit PatternWriter(ByteBuffer* buf) : buf_(buf) {}
    void Append(const char* text, size_t n) {
        if (ok_ && AppendByteBuffer(buf_, text, static_cast<uint32_t>(n)) != RC_SUCCESS) ok_ = false;
    }
    void Append(const char* text) { Append(text, std::strlen(text)); }
    void Repeat(const char* text, size_t times) {
        for (size_t i = 0; i < times; ++i)
            Append(text);
    }
    bool ok() const { return ok_; }

  private:
    ByteBuffer* buf_;
    bool ok_ = true;
};

// A run of n letters of a two-digit field: the text n / 2 times, an odd letter
// adds the value without its leading zero.
void WriteTwoDigit(PatternWriter& w, const char* text, size_t n) {
    w.Repeat(text, n / 2);
    if (n % 2 != 0) w.Append(text[0] == '0' ? text + 1 : text);
}

void WriteRun(PatternWriter& w, const FieldTexts& f, char letter, size_t n) {
    switch (letter) {
        case 'Y':
            w.Repeat(f.year, n / 4);
            if (n % 4 >= 2) {
                w.Append(f.yearShort);
            } else if (n % 4 == 1) {
                w.Append("Y");
            }
            return;
        case 'M':
            return WriteTwoDigit(w, f.month, n);
        case 'D':
            return WriteTwoDigit(w, f.day, n);
        case 'H':
            return WriteTwoDigit(w, f.hour, n);
        case 'h':
            return WriteTwoDigit(w, f.hour12, n);
        case 'm':
            return WriteTwoDigit(w, f.minute, n);
        case 's':
            return WriteTwoDigit(w, f.second, n);
        case 'S':
        case 'u': {
            w.Repeat(letter == 'S' ? f.millisecond : f.microsecond, n / 3);
            const char rest[3] = {letter, letter, '\0'};
            w.Append(rest, n % 3);
            return;
        }
        case 't':
            w.Repeat(f.ampm, n / 2);
            if (n % 2 != 0) w.Append(f.ampm, 1);
            return;
        default:
            w.Append(&letter, 1);
    }
}

constexpr char kPatternLetters[] = "YMDHhmsSut";

}  // namespace

uint64_t GetNowMicroseconds() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return FromFileTime(ft) / 10;
}

uint64_t FileTimeToMicroseconds(uint64_t fileTime) {
    return fileTime / 10;
}

void MicrosecondsToFileTime(uint64_t us, uint64_t* out) {
    if (out) *out = us * 10;
}

ResultCode MicrosecondsUtcToLocal(uint64_t* us) {
    return ConvertInPlace(us, FileTimeToLocalFileTime);
}
ResultCode MicrosecondsLocalToUtc(uint64_t* us) {
    return ConvertInPlace(us, LocalFileTimeToFileTime);
}

ResultCode MicrosecondsToDateTime(uint64_t us, DateTimeFields* out) {
    if (!out) return RC_INVALID_ARG;
    const FILETIME ft = ToFileTime(us * 10);
    SYSTEMTIME st;
    if (!FileTimeToSystemTime(&ft, &st)) return RC_BAD_DATA;
    FromSystemTime(st, static_cast<uint16_t>(us % 1000), out);
    return RC_SUCCESS;
}

ResultCode DateTimeToMicroseconds(const DateTimeFields* rec, uint64_t* out) {
    if (!ValidateDateTime(rec) || !out) return RC_INVALID_ARG;
    const SYSTEMTIME st = ToSystemTime(*rec);
    FILETIME ft;
    if (!SystemTimeToFileTime(&st, &ft)) return RC_BAD_DATA;
    *out = (FromFileTime(ft) + rec->microsecond * 10ull) / 10;
    return RC_SUCCESS;
}

ResultCode GetNowUtcDateTime(DateTimeFields* out) {
    if (!out) return RC_INVALID_ARG;
    return MicrosecondsToDateTime(GetNowMicroseconds(), out);
}

ResultCode GetNowLocalDateTime(DateTimeFields* out) {
    if (!out) return RC_INVALID_ARG;
    uint64_t us = GetNowMicroseconds();
    RETURN_IF_FAILED(MicrosecondsUtcToLocal(&us));
    return MicrosecondsToDateTime(us, out);
}

ResultCode DateTimeUtcToLocal(DateTimeFields* rec) {
    if (!ValidateDateTime(rec)) return RC_INVALID_ARG;
    const SYSTEMTIME st = ToSystemTime(*rec);
    FILETIME utc, local;
    SYSTEMTIME out;
    if (!SystemTimeToFileTime(&st, &utc) || !FileTimeToLocalFileTime(&utc, &local) ||
        !FileTimeToSystemTime(&local, &out)) {
        return RC_BAD_DATA;
    }
    FromSystemTime(out, rec->microsecond, rec);
    return RC_SUCCESS;
}

const DateTimeFields* ValidateDateTime(const DateTimeFields* rec) {
    if (!rec) return nullptr;
    if (rec->year < 1900 || rec->month < 1 || rec->month > 12 || rec->dayOfWeek > 6) return nullptr;
    unsigned days = kDaysPerMonth[rec->month - 1];
    if (rec->month == 2 && IsLeapYear(rec->year)) days = 29;
    if (rec->day < 1 || rec->day > days) return nullptr;
    if (rec->hour >= 24 || rec->minute >= 60 || rec->second > 60) return nullptr;
    if (rec->millisecond >= 1000 || rec->microsecond >= 1000) return nullptr;
    return rec;
}

ResultCode FormatDateTime(const DateTimeFields* rec, const char* pattern, char* out, uint32_t* len) {
    if (!ValidateDateTime(rec) || !len) return RC_INVALID_ARG;
    if (!pattern || pattern[0] == '\0') {
        char text[256];
        const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", rec->year, rec->month,
                                    rec->day, rec->hour, rec->minute, rec->second);
        return CopyTextOut(text, static_cast<uint32_t>(n), out, len);
    }
    const FieldTexts fields = PrepareFields(*rec);
    ByteBuffer* buf = nullptr;
    RETURN_IF_FAILED(CreateByteBuffer(&buf));
    PatternWriter writer(buf);
    // Each run of one letter is one field, whatever comes before or after it.
    for (const char* p = pattern; *p != '\0';) {
        const char letter = *p;
        size_t n = 1;
        if (std::strchr(kPatternLetters, letter)) {
            while (p[n] == letter)
                ++n;
        }
        WriteRun(writer, fields, letter, n);
        p += n;
    }
    ResultCode rc = writer.ok() ? RC_SUCCESS : RC_NO_MEMORY;
    if (rc == RC_SUCCESS) {
        const char* text = reinterpret_cast<const char*>(GetByteBufferData(buf));
        rc = CopyTextOut(text ? text : "", GetByteBufferLength(buf), out, len);
    }
    FreeByteBuffer(&buf);
    return rc;
}
