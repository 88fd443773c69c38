/*
 * Converts text between UTF-16 and Windows-1252 in both directions. Only the bytes 0x80 to 0x9F
 * need a table, which is searched in one direction and indexed in the other; other bytes equal
 * their code points. Both conversions check their arguments, settle the source length and then
 * write, or merely count when out_size is 0.
 */
#include "platform/win32/codepage.h"

namespace win32 {
namespace {

// Code points of the bytes 0x80 to 0x9F in Windows-1252. The five unassigned bytes map to
// the C1 controls of the same value, as the system's table does.
constexpr char16_t k_1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The byte of unit u in Windows-1252, or -1 when the code page has none.
int to_1252(char16_t u)
{
    // These units are their own byte. The rest must be in the table: 0x20AC is at index 0 and
    // gives 0x80, while the unit 0x0080 is not there and gives -1.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < 32; ++i)
        if (k_1252_high[i] == u)
            return 0x80 + i;
    return -1;
}

bool known_code_page(std::uint32_t code_page)
{
    return code_page == CP_ACP || code_page == CP_THREAD_ACP || code_page == CP_1252;
}

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

} // namespace

int WideCharToMultiByte(std::uint32_t code_page, std::uint32_t flags, const char16_t* wide, int wide_count,
                        char* out, int out_size, const char* default_char, bool* used_default)
{
    if (used_default)
        *used_default = false;
    if (!known_code_page(code_page))
        return 0;
    if (flags != 0 || !wide || wide_count == 0 || wide_count < -1 || out_size < 0 || (out_size > 0 && !out))
        return 0;

    int count = wide_count;
    if (count == -1) {
        count = 0;
        while (wide[count] != 0)
            ++count;
        ++count; // the terminating 0 is converted too
    }
    // Only the first character of default_char is used.
    const char fallback = default_char ? *default_char : '?';

    int written = 0;
    for (int i = 0; i < count; ++i) {
        int byte = to_1252(wide[i]);
        if (byte < 0) {
            // Skips the second half of a pair so that it yields one fallback. A lone surrogate is
            // replaced on its own.
            if (is_high_surrogate(wide[i]) && i + 1 < count && is_low_surrogate(wide[i + 1]))
                ++i;
            byte = static_cast<unsigned char>(fallback);
            if (used_default)
                *used_default = true;
        }
        if (out_size > 0) {
            // The size is checked as the bytes are written, so a failed call may already have
            // filled the buffer.
            if (written >= out_size)
                return 0;
            out[written] = static_cast<char>(byte);
        }
        ++written;
    }
    return written;
}

int MultiByteToWideChar(std::uint32_t code_page, std::uint32_t flags, const char* bytes, int byte_count,
                        char16_t* out, int out_size)
{
    if (!known_code_page(code_page))
        return 0;
    if (flags != 0 || !bytes || byte_count == 0 || byte_count < -1 || out_size < 0 || (out_size > 0 && !out))
        return 0;
    int count = byte_count;
    if (count == -1) {
        count = 0;
        while (bytes[count] != 0)
            ++count;
        ++count; // the terminating 0 is converted too
    }
    // One byte always makes one unit, so a short buffer is refused before anything is written.
    if (out_size > 0 && out_size < count)
        return 0;
    for (int i = 0; out_size > 0 && i < count; ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        out[i] = byte >= 0x80 && byte <= 0x9F ? k_1252_high[byte - 0x80] : byte;
    }
    return count;
}

} // namespace win32
