/*
 * Converts text between UTF-8 and UTF-16 and offers two helpers for wide strings, a view of a
 * NUL-terminated text and a comparison that ignores ASCII case. Malformed input does not make a
 * conversion fail: each broken sequence or lone surrogate becomes U+FFFD and decoding goes on
 * behind it. The functions share no state.
 */
#include "platform/com/WideText.h"

namespace com {

std::u16string WideFromUtf8(std::string_view text)
{
    std::u16string out;
    // Enough for any input, as no sequence yields more units than it has bytes; four bytes become
    // two units.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        char32_t code = 0xFFFD;
        size_t extra = 0;
        // The smallest code that needs this many bytes. It exposes overlong forms: C0 80 decodes
        // to 0, below 0x80, and becomes U+FFFD.
        char32_t minimum = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            code = lead & 0x1F, extra = 1, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            code = lead & 0x0F, extra = 2, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            code = lead & 0x07, extra = 3, minimum = 0x10000;
        } else {
            extra = 0, code = 0xFFFD;
        }
        size_t used = 1;
        bool ok = true;
        for (size_t k = 0; k < extra; ++k) {
            // Stops at the first byte that is no continuation without consuming it, so E2 41 gives
            // U+FFFD and then the letter A.
            if (i + used >= text.size() || (static_cast<unsigned char>(text[i + used]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            code = (code << 6) | (static_cast<unsigned char>(text[i + used]) & 0x3F);
            ++used;
        }
        if (!ok || (extra && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))))
            code = 0xFFFD;
        i += used;
        if (code >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

std::string Utf8FromWide(std::u16string_view text)
{
    std::string out;
    // Only a starting size: a unit can take up to three bytes, and the string grows as needed.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        // The length test comes before the look at the next unit, so a high surrogate at the very
        // end falls through to U+FFFD.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            // U+00E9, for example, is written as C3 A9.
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

// The view borrows the caller's memory and is valid only as long as that is. Null gives an empty
// view, just like an empty text.
std::u16string_view WideView(const char16_t* text)
{
    if (!text)
        return {};
    size_t n = 0;
    while (text[n])
        ++n;
    return {text, n};
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b)
{
    // Folding below never changes the number of units, so texts of different length cannot match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z')
            x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = static_cast<char16_t>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

} // namespace com
