/*
 * Converts numbers to and from text independently of the process locale. The formatters print into
 * a stack buffer and wrap it in a String. The readers scan by hand to find where the number ends,
 * so trailing text such as a unit is ignored, and report failure only for a value out of range.
 */
#include "dwf/foundation/NumberText.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace DWFUtil {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

locale_t cLocale()
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

} // namespace

String FormatDouble(double value)
{
    char buffer[64];
    // The end passed is one short of the buffer, leaving room for the terminator.
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::general, 32);
    *r.ptr = 0;
    return String(buffer, true);
}

String FormatLong(int32_t value)
{
    char buffer[16];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer - 1, value);
    *r.ptr = 0;
    return String(buffer, true);
}

int64_t ReadInteger(const char* text)
{
    const char* p = text;
    while (isBlank(*p))
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    int64_t value = 0;
    // Digits past 2^40 are skipped, not added, so the value cannot overflow 64 bits yet stays far
    // outside the 32-bit range that ReadLong tests.
    for (; isDigit(*p); ++p)
        if (value < (int64_t(1) << 40))
            value = value * 10 + (*p - '0');
    return negative ? -value : value;
}

bool ReadLong(const char* text, int32_t& value)
{
    int64_t v = ReadInteger(text);
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool ReadDouble(const char* text, double& value)
{
    const char* p = text;
    while (isBlank(*p))
        ++p;
    const char* start = p;
    if (*p == '-' || *p == '+')
        ++p;
    bool digits = false;
    for (; isDigit(*p); ++p)
        digits = true;
    if (*p == '.')
        for (++p; isDigit(*p); ++p)
            digits = true;
    if (!digits) {
        value = 0.0;
        return true;
    }
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '-' || *e == '+')
            ++e;
        // An exponent counts only if a digit follows: "2e3" reads as 2000, but "2em" as 2.
        if (isDigit(*e)) {
            while (isDigit(*e))
                ++e;
            p = e;
        }
    }
    // Only the decimal form reaches strtod: no "inf", "nan" or hexadecimal text.
    std::string number(start, p);
    // strtod_l sets errno on a range error but does not clear it on success, so an older ERANGE
    // would reject a good number.
    errno = 0;
    char* end = nullptr;
    double v = strtod_l(number.c_str(), &end, cLocale());
    if (errno == ERANGE)
        return false;
    value = v;
    return true;
}

} // namespace DWFUtil
