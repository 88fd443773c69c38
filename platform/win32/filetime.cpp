/*
 * Splits a tick count into whole days and the time within the day, then derives the calendar date
 * by integer arithmetic alone.
 */
#include "platform/win32/filetime.h"

namespace win32 {

bool FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* out)
{
    if (!fileTime || !out)
        return false;
    std::uint64_t ticks = static_cast<std::uint64_t>(fileTime->dwHighDateTime) << 32 | fileTime->dwLowDateTime;
    if (ticks >> 63)
        return false;
    std::uint64_t ms = ticks / 10000u;
    std::uint64_t days = ms / 86400000u;
    std::uint64_t inDay = ms % 86400000u;
    // 1601-01-01 was a Monday.
    out->wDayOfWeek = static_cast<WORD>((days + 1) % 7);
    // Days since 0000-03-01 of the proleptic calendar, then the civil date from eras of
    // 400 years (146097 days).
    std::uint64_t z = days + 584694u; // 1601-01-01 counted from 0000-03-01
    // Years start in March here, so a leap day comes last. Day 0 gives z 584694, era 4, doe 306,
    // yoe 0, doy 306 and mp 10, hence day 1, month 1 and year 0 + 1600 + 1 = 1601.
    std::uint64_t era = z / 146097u;
    std::uint64_t doe = z % 146097u;
    std::uint64_t yoe = (doe - doe / 1460u + doe / 36524u - doe / 146096u) / 365u;
    std::uint64_t doy = doe - (365u * yoe + yoe / 4u - yoe / 100u);
    std::uint64_t mp = (5u * doy + 2u) / 153u;
    std::uint64_t day = doy - (153u * mp + 2u) / 5u + 1u;
    std::uint64_t month = mp < 10u ? mp + 3u : mp - 9u;
    // January and February belong to the year that began the March before, hence the added 1.
    std::uint64_t year = yoe + era * 400u + (month <= 2u ? 1u : 0u);
    out->wYear = static_cast<WORD>(year);
    out->wMonth = static_cast<WORD>(month);
    out->wDay = static_cast<WORD>(day);
    out->wHour = static_cast<WORD>(inDay / 3600000u);
    out->wMinute = static_cast<WORD>(inDay / 60000u % 60u);
    out->wSecond = static_cast<WORD>(inDay / 1000u % 60u);
    out->wMilliseconds = static_cast<WORD>(inDay % 1000u);
    return true;
}

} // namespace win32
