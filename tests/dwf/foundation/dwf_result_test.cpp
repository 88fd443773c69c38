#include <gtest/gtest.h>

#include "dwf/foundation/DwfResult.h"

// Failure codes travel as plain numbers across the COM boundary; their values are fixed.
TEST(DwfResultCodes, ValuesAreTheFixedNumbers)
{
    EXPECT_EQ(DWF::DwfResult::WrongPassword, -18);
    EXPECT_EQ(DWF::DwfResult::MissingPart, -2);
    EXPECT_EQ(DWF::DwfResult::OutOfMemory, -13);
    EXPECT_EQ(DWF::DwfResult::NotSet, -27);
    DWF::DwfResult wrapped(DWF::DwfResult::ZipFailed);
    EXPECT_EQ(wrapped.code(), -17);
    EXPECT_EQ(DWF::DwfResult().code(), 0);
}
