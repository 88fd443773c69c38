#pragma once
// Stand-in for the system's FILETIME to calendar conversion: 100-ns ticks since
// 1601-01-01 in the proleptic Gregorian calendar, no time-zone shift.
#include <cstdint>

#include "platform/com/ComTypes.h"

namespace win32 {

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek; // 0 Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// False for a null argument or a time at or beyond 2^63 ticks, as the system refuses it.
bool FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);

} // namespace win32
