/*
 * Checks reading and writing of numbers as text through tables of accepted and refused input.
 * Reading takes the longest numeric start and ignores what follows, so text without a number is
 * accepted as 0, while a value out of range is refused.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "dwf/foundation/NumberText.h"

namespace {

// value is compared only when accepted is true.
struct LongRow {
    const char* text;
    bool accepted;
    int32_t value;
};

TEST(NumberText, ReadLongLikeTheDecimalReader)
{
    // 4294967296 is 2^32 and would become 0 if cut to 32 bits, so it must be refused rather than
    // shortened.
    const LongRow rows[] = {
        {" 12", true, 12},           {"12abc", true, 12},        {"abc", true, 0},
        {"-2147483648", true, INT32_MIN}, {"2147483647", true, INT32_MAX}, {"4294967296", false, 0},
        {"-2147483649", false, 0},   {"+7", true, 7},            {"99999999999999999999999", false, 0},
    };
    for (const LongRow& row : rows) {
        // Starts at -1 so that an accepted 0 is known to have been written.
        int32_t v = -1;
        EXPECT_EQ(DWFUtil::ReadLong(row.text, v), row.accepted) << row.text;
        if (row.accepted) {
            EXPECT_EQ(v, row.value) << row.text;
        }
    }
}

struct DoubleRow {
    const char* text;
    bool accepted;
    double value;
};

TEST(NumberText, ReadDoubleOnlyInDecimalForm)
{
    // "0x10" stops at the x and gives 0, "inf" has no digits, and "1e" drops the unfinished
    // exponent. Both overflow and underflow are refused.
    const DoubleRow rows[] = {
        {"0.5", true, 0.5}, {" -1.25e2x", true, -125.0}, {"abc", true, 0.0}, {"inf", true, 0.0},
        {"0x10", true, 0.0}, {"1e", true, 1.0},           {".5", true, 0.5}, {"1e999", false, 0},
        {"1e-999", false, 0},
    };
    for (const DoubleRow& row : rows) {
        double v = -1;
        EXPECT_EQ(DWFUtil::ReadDouble(row.text, v), row.accepted) << row.text;
        if (row.accepted) {
            EXPECT_EQ(v, row.value) << row.text;
        }
    }
}

// Exact values such as 0.5 come out short; 0.1 shows 32 digits of the binary value nearest to it.
TEST(NumberText, FormatWithUpToThirtyTwoDigits)
{
    EXPECT_STREQ(DWFUtil::FormatDouble(0.5).toUtf8(), "0.5");
    EXPECT_STREQ(DWFUtil::FormatDouble(0.1).toUtf8(), "0.10000000000000000555111512312578");
    EXPECT_STREQ(DWFUtil::FormatDouble(1e-5).toUtf8(), "1.0000000000000000818030539140313e-05");
    EXPECT_STREQ(DWFUtil::FormatDouble(-3).toUtf8(), "-3");
    EXPECT_STREQ(DWFUtil::FormatLong(-42).toUtf8(), "-42");
}

// A process locale with a decimal comma must change neither reading nor writing.
TEST(NumberText, IndependentOfTheProcessLocale)
{
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
    // Copied because a later setlocale call may overwrite the returned text.
    std::string old = std::setlocale(LC_ALL, nullptr);
    bool switched = false;
    for (const char* name : names)
        if (std::setlocale(LC_ALL, name)) {
            switched = true;
            break;
        }
    double v = 0;
    EXPECT_TRUE(DWFUtil::ReadDouble("2.75", v));
    EXPECT_EQ(v, 2.75);
    EXPECT_STREQ(DWFUtil::FormatDouble(2.75).toUtf8(), "2.75");
    // Restored before the skip below, so the tests that follow run in the locale they expect. The
    // checks above have run either way.
    std::setlocale(LC_ALL, old.c_str());
    if (!switched)
        GTEST_SKIP() << "no other locale installed";
}

} // namespace
