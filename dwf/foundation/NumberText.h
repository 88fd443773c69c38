#pragma once
// Numbers in and out of XML text, always in the C locale whatever the process locale is.
#include <cstdint>

#include "dwf/foundation/String.h"

namespace DWFUtil {

// "%.32g": up to 32 significant digits, trailing zeros dropped.
String FormatDouble(double value);
String FormatLong(int32_t value);

// Leading white space, an optional sign, then digits up to the first other character;
// no digits reads as 0. False when the number lies outside the signed 32-bit range.
bool ReadLong(const char* text, int32_t& value);

// As ReadLong without the range test (the value saturates).
int64_t ReadInteger(const char* text);

// Leading white space, an optional sign, digits with an optional decimal point and
// exponent; the reading stops at the first other character and no digits reads as 0.
// False when the value overflows or underflows the double range.
bool ReadDouble(const char* text, double& value);

} // namespace DWFUtil
