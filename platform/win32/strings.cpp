/*
 * Finds one UTF-16 string inside another by trying each start position in turn, ignoring case.
 */
#include "platform/win32/strings.h"

namespace win32 {

namespace {

WCHAR fold(WCHAR c)
{
    // 0xD7, the multiplication sign, has no lowercase form; 0xC0 folds to 0xE0.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<WCHAR>(c + 32);
    return c;
}

} // namespace

const WCHAR* StrStrIW(const WCHAR* text, const WCHAR* find)
{
    if (!text || !find)
        return nullptr;
    for (const WCHAR* start = text;; ++start) {
        const WCHAR* a = start;
        const WCHAR* b = find;
        while (*b && fold(*a) == fold(*b))
            ++a, ++b;
        if (!*b)
            return start;
        if (!*start)
            return nullptr;
    }
}

} // namespace win32
