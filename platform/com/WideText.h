#pragma once
// UTF-8 and UTF-16 conversion for the stand-in's own bookkeeping (registry file, module
// paths, ProgIDs). Ill-formed input becomes U+FFFD; nothing throws but std::bad_alloc.
#include <string>
#include <string_view>

namespace com {

std::u16string WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::u16string_view text);
// A NUL-terminated UTF-16 text; a null pointer reads as empty.
std::u16string_view WideView(const char16_t* text);

// The value of a hexadecimal digit of either case, -1 for any other character.
inline int HexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// ASCII case folding only, which is what key, value and ProgID names compare with.
bool EqualNoCase(std::u16string_view a, std::u16string_view b);

} // namespace com
