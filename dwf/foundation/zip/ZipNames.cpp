/*
 * Turns a name as stored in a zip directory into terminated UTF-8 in the caller's buffer. A name
 * flagged as UTF-8, or whose bytes are well formed as such, is copied; any other is decoded byte
 * by byte from code page 437. The result is cut to the buffer, and the returned length leaves out
 * the terminator.
 */
#include "dwf/foundation/zip/ZipReader.h"

#include <cstring>

namespace {

constexpr uint32_t kUtf8Flag = 0x800;

// Code page 437, bytes 0x80 to 0xFF.
const uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC,
    0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310,
    0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF,
    0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
    0x25A0, 0x00A0,
};

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isUtf8(const unsigned char* s, size_t length)
{
    for (size_t i = 0; i < length;) {
        const unsigned char c = s[i];
        // The lead byte sets how many continuation bytes follow and the smallest code point that
        // needs this many.
        size_t extra;
        uint32_t min;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and all its continuation bytes must be there: with two bytes left, a
        // three-byte form fails, as 2 <= 2.
        if (length - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // The bytes 0xC0 0x80 decode to 0, below the minimum of 0x80, and are refused as overlong.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

size_t ZipReaderNameToUtf8(uint32_t flag, const char* stored, size_t length, char* out, size_t outSize)
{
    // Nothing is written in this case, not even a terminator, though the result is 0 as for an
    // empty name.
    if (!out || outSize == 0)
        return 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(stored);
    size_t n = 0;
    if (!stored) {
        length = 0;
    } else if ((flag & kUtf8Flag) || isUtf8(s, length)) {
        // Earlier writers stored UTF-8 without the flag; such names read as they did.
        n = length < outSize - 1 ? length : outSize - 1;
        std::memcpy(out, stored, n);
        // The name is done, so the decoding loop below must not run.
        length = 0;
    }
    for (size_t i = 0; i < length; ++i) {
        const uint32_t cp = s[i] < 0x80 ? s[i] : kCp437High[s[i] - 0x80];
        const size_t width = cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
        // Stops before a character that does not fit whole, with one byte held back for the
        // terminator.
        if (n + width > outSize - 1)
            break;
        if (width == 1) {
            out[n++] = static_cast<char>(cp);
        } else if (width == 2) {
            // For 0x00E9 the two bytes are 0xC3 0xA9.
            out[n++] = static_cast<char>(0xC0 | (cp >> 6));
            out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // For 0x2591 the three bytes are 0xE2 0x96 0x91.
            out[n++] = static_cast<char>(0xE0 | (cp >> 12));
            out[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    out[n] = 0;
    return n;
}
