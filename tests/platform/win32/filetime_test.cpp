/*
 * Checks the conversion of 64-bit file times, counted in ticks from the start of 1601, into
 * calendar fields in UTC. A table of known moments covers leap years, the weekday and the cutting
 * of fractions, and a second test covers null pointers and the upper limit.
 */
#include <gtest/gtest.h>

#include "platform/win32/filetime.h"

namespace {

// A tick is 100 nanoseconds, so a millisecond is 10000 of them.
constexpr uint64_t kTicksPerSecond = 10000000u;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kUnixEpoch = 11644473600u;

// Splits the count into the two 32-bit halves of a FILETIME, low half first.
FILETIME fromTicks(uint64_t ticks)
{
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

struct DateRow {
    const char* what;
    uint64_t ticks;
    int year, month, day, hour, minute, second, ms, weekday;
};

// Weekdays count from Sunday as 0. The count starts on a Monday, 1, and the Unix epoch lies 134774
// days later; that leaves 3 after whole weeks, so Thursday, 4. The last row is one tick short of
// 2000 and must give 999 milliseconds, not round up to the new year.
const DateRow kDates[] = {
    {"start of the count", 0, 1601, 1, 1, 0, 0, 0, 0, 1},
    {"unix epoch", kUnixEpoch * kTicksPerSecond, 1970, 1, 1, 0, 0, 0, 0, 4},
    {"2005-03-04 05:06:07", (kUnixEpoch + 1109912767u) * kTicksPerSecond, 2005, 3, 4, 5, 6, 7, 0, 5},
    {"leap day of a 400-year leap year", (kUnixEpoch + 951782400u) * kTicksPerSecond + 234 * 10000u, 2000, 2, 29, 0,
     0, 0, 234, 2},
    {"no leap day in 1900", (kUnixEpoch - 2203891200u) * kTicksPerSecond, 1900, 3, 1, 0, 0, 0, 0, 4},
    {"last tick of 1999", (kUnixEpoch + 946684800u) * kTicksPerSecond - 1, 1999, 12, 31, 23, 59, 59, 999, 5},
};

TEST(FileTimeToSystemTime, CalendarFieldsWithoutZoneShift)
{
    for (const DateRow& row : kDates) {
        SCOPED_TRACE(row.what);
        FILETIME ft = fromTicks(row.ticks);
        win32::SYSTEMTIME st{};
        ASSERT_TRUE(win32::FileTimeToSystemTime(&ft, &st));
        EXPECT_EQ(st.wYear, row.year);
        EXPECT_EQ(st.wMonth, row.month);
        EXPECT_EQ(st.wDay, row.day);
        EXPECT_EQ(st.wHour, row.hour);
        EXPECT_EQ(st.wMinute, row.minute);
        EXPECT_EQ(st.wSecond, row.second);
        EXPECT_EQ(st.wMilliseconds, row.ms);
        EXPECT_EQ(st.wDayOfWeek, row.weekday);
    }
}

TEST(FileTimeToSystemTime, RefusesNullAndTimesBeyondTheSignedRange)
{
    win32::SYSTEMTIME st{};
    FILETIME ft = fromTicks(0);
    EXPECT_FALSE(win32::FileTimeToSystemTime(nullptr, &st));
    EXPECT_FALSE(win32::FileTimeToSystemTime(&ft, nullptr));
    // 2^63 is the first count that is negative as a signed number, and one tick less is the last
    // accepted. That is about 29227 years after 1601, hence a year above 30000.
    ft = fromTicks(uint64_t(1) << 63);
    EXPECT_FALSE(win32::FileTimeToSystemTime(&ft, &st));
    ft = fromTicks((uint64_t(1) << 63) - 1);
    EXPECT_TRUE(win32::FileTimeToSystemTime(&ft, &st));
    EXPECT_GT(st.wYear, 30000);
}

} // namespace
