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

// ASCII case folding only, which is what key, value and ProgID names compare with.
bool EqualNoCase(std::u16string_view a, std::u16string_view b);

} // namespace com
