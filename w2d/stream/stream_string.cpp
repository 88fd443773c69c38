/*
 * Stores text in one of two owned buffers and moves it to and from a stream. The form says what
 * the text is, not where it lies: Ascii text sits in either the 8-bit or the UTF-16 buffer and
 * changes over when an accessor asks for the other width, while Unicode text stays in the UTF-16
 * one. The setters drop the old text first and set form and length after the allocation, so a
 * failed allocation leaves an empty string. Reading is a resumable state machine whose position is
 * kept in m_stage between calls.
 */
#include "w2d/stream/stream_string.h"

#include <cstring>
#include <new>
#include <string>

#include "w2d/stream/file.h"

const WT_String WT_String::kNull;

namespace {

template <class T>
T* allocate(WT_Integer32 count)
{
    // The extra element is for the terminating zero, which the caller has to write. A failed
    // allocation is reported as a thrown WT_Result::No_Memory instead of std::bad_alloc.
    T* p = new (std::nothrow) T[static_cast<std::size_t>(count) + 1];
    if (!p)
        throw WT_Result::No_Memory;
    return p;
}

WT_Integer32 unit_count(char16_t const* text)
{
    WT_Integer32 n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

} // namespace

// The other constructors delegate here because the setters begin with clear(), which would
// otherwise delete uninitialized pointers.
WT_String::WT_String() : m_stage(0), m_form(Empty), m_length(0), m_unicode(nullptr), m_ascii(nullptr), m_last_byte(0) {}

WT_String::WT_String(WT_String const& other) : WT_String()
{
    set(other);
}

WT_String::WT_String(WT_Integer32 length, char16_t const* text) : WT_String()
{
    set_unicode(length, text);
}

WT_String::WT_String(char16_t const* text) : WT_String()
{
    *this = text;
}

WT_String::WT_String(WT_Integer32 length, char const* text) : WT_String()
{
    set(length, text);
}

WT_String::WT_String(WT_Integer32 length, WT_Byte const* text) : WT_String()
{
    set(length, text);
}

WT_String::WT_String(char const* text) : WT_String()
{
    *this = text;
}

WT_String::WT_String(WT_Byte const* text) : WT_String()
{
    *this = text;
}

WT_String::~WT_String()
{
    clear();
}

// Leaves m_stage, m_last_byte and m_pending alone, since materialize calls this in the middle of a
// read.
void WT_String::clear()
{
    delete[] m_unicode;
    delete[] m_ascii;
    m_unicode = nullptr;
    m_ascii = nullptr;
    m_form = Empty;
    m_length = 0;
}

WT_String& WT_String::operator=(char16_t const* text)
{
    set_unicode(unit_count(text), text);
    return *this;
}

WT_String& WT_String::operator=(char const* text)
{
    set(text ? static_cast<WT_Integer32>(std::strlen(text)) : 0, text);
    return *this;
}

WT_String& WT_String::operator=(WT_Byte const* text)
{
    return *this = reinterpret_cast<char const*>(text);
}

WT_String& WT_String::assign(WT_String const& other)
{
    set(other);
    return *this;
}

void WT_String::set(WT_String const& other)
{
    // Without this test, clear() would free the very text that is to be copied.
    if (&other == this)
        return;
    clear();
    if (other.m_length <= 0 || other.m_form == Empty)
        return;
    if (other.m_form == Ascii) {
        // Fetched through the accessor, not from m_ascii, because the source may hold its text in
        // the UTF-16 buffer. The call can therefore change the source's storage and end the life
        // of a pointer it gave out through unicode().
        char const* text = other.ascii();
        m_ascii = allocate<char>(other.m_length);
        std::memcpy(m_ascii, text, other.m_length);
        m_ascii[other.m_length] = 0;
    } else {
        char16_t const* text = other.unicode();
        m_unicode = allocate<char16_t>(other.m_length);
        std::memcpy(m_unicode, text, sizeof(char16_t) * other.m_length);
        m_unicode[other.m_length] = 0;
    }
    m_form = other.m_form;
    m_length = other.m_length;
}

// Text whose units are all below 128 is stored in 8 bits as Ascii; a single higher unit keeps the
// whole text in UTF-16. The text must not point into this string's own buffer, which clear()
// releases first.
void WT_String::set_unicode(WT_Integer32 length, char16_t const* text)
{
    clear();
    if (!text || length <= 0)
        return;
    if (is_ascii(length, text)) {
        m_ascii = narrow(length, text);
        m_form = Ascii;
    } else {
        m_unicode = allocate<char16_t>(length);
        std::memcpy(m_unicode, text, sizeof(char16_t) * length);
        m_unicode[length] = 0;
        m_form = Unicode;
    }
    m_length = length;
}

// The bytes are taken as they are, so values of 128 and above also end up in the Ascii form. The
// length is trusted to match the text, and zero bytes inside it are kept.
void WT_String::set(WT_Integer32 length, char const* text)
{
    clear();
    if (!text || length <= 0)
        return;
    m_ascii = allocate<char>(length);
    std::memcpy(m_ascii, text, length);
    m_ascii[length] = 0;
    m_form = Ascii;
    m_length = length;
}

void WT_String::set(WT_Integer32 length, WT_Byte const* text)
{
    set(length, reinterpret_cast<char const*>(text));
}

// The pointer belongs to the string and lasts until the text is changed or unicode() moves it to
// the other buffer.
char const* WT_String::ascii() const
{
    move_to_ascii();
    return m_form == Ascii ? m_ascii : nullptr;
}

char16_t const* WT_String::unicode() const
{
    move_to_unicode();
    return m_unicode;
}

// Returns true only when a conversion took place. The new buffer is made before the old one is
// deleted, so an allocation failure leaves the text intact.
WT_Boolean WT_String::move_to_ascii() const
{
    if (m_form != Ascii || m_ascii || !m_unicode)
        return false;
    m_ascii = narrow(m_length, m_unicode);
    delete[] m_unicode;
    m_unicode = nullptr;
    return true;
}

WT_Boolean WT_String::move_to_unicode() const
{
    if (m_form != Ascii || m_unicode || !m_ascii)
        return false;
    m_unicode = widen(m_length, m_ascii);
    delete[] m_ascii;
    m_ascii = nullptr;
    return true;
}

WT_Boolean WT_String::is_ascii(WT_Integer32 length, char16_t const* text)
{
    for (WT_Integer32 i = 0; i < length; ++i)
        if (text[i] >= 128)
            return false;
    return true;
}

char* WT_String::narrow(WT_Integer32 length, char16_t const* text)
{
    if (!text || length <= 0)
        return nullptr;
    char* out = allocate<char>(length);
    // Keeps the low 8 bits of each unit. This exactly undoes widen, whose units are at most 255,
    // but a unit such as 0x0141 would shrink to 0x41.
    for (WT_Integer32 i = 0; i < length; ++i)
        out[i] = static_cast<char>(text[i] & 0xFF);
    out[length] = 0;
    return out;
}

char16_t* WT_String::widen(WT_Integer32 length, char const* text)
{
    if (!text || length <= 0)
        return nullptr;
    char16_t* out = allocate<char16_t>(length);
    for (WT_Integer32 i = 0; i < length; ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    // The inner cast to unsigned char prevents sign extension: where char is signed, byte 0xE9
    // would otherwise widen to 0xFFE9 instead of 0x00E9.
    out[length] = 0;
    return out;
}

// A character that is no hex digit counts as 0.
int WT_String::hex_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

WT_Boolean WT_String::compare(WT_String const& other, WT_Boolean match_case) const
{
    // Brings Ascii text on both sides into the 8-bit buffer, so the loop below can read m_ascii
    // directly. Unicode and empty strings are unaffected.
    move_to_ascii();
    other.move_to_ascii();
    if (m_form != other.m_form || m_length != other.m_length)
        return false;
    if (m_length <= 0)
        return true;
    // Only A to Z are folded, by adding 32: 'Q' (81) becomes 'q' (113). Accented and other letters
    // must match exactly.
    auto fold = [match_case](unsigned v) { return (!match_case && v >= 65 && v <= 90) ? v + 32 : v; };
    if (m_form == Ascii) {
        for (WT_Integer32 i = 0; i < m_length; ++i)
            if (fold(static_cast<unsigned char>(m_ascii[i])) != fold(static_cast<unsigned char>(other.m_ascii[i])))
                return false;
    } else {
        for (WT_Integer32 i = 0; i < m_length; ++i)
            if (fold(m_unicode[i]) != fold(other.m_unicode[i]))
                return false;
    }
    return true;
}

WT_Boolean WT_String::equals(char const* text, WT_Boolean match_case) const
{
    // Null text makes an empty string, so it equals an empty one. The temporary copy means a
    // comparison can throw No_Memory.
    WT_String other(text);
    return compare(other, match_case);
}

WT_Result WT_String::serialize(WT_File& file, WT_Boolean force_quotes) const
{
    if (m_form == Ascii)
        return file.write_quoted_string(ascii(), force_quotes);
    // Only the pointer is handed over, so the terminating zero marks the end of the text.
    // force_quotes has no effect on this form.
    if (m_form == Unicode)
        return file.write_quoted_unicode(unicode());
    return file.write_quoted_string("", false);
}

WT_Result WT_String::materialize(WT_File& file)
{
    WT_Result result;
    for (;;) {
        switch (m_stage) {
        case 0:
            if ((result = file.skip_whitespace()) != WT_Result::Ok)
                return result;
            m_stage = 1;
            break;
        case 1:
            if ((result = file.read_byte(m_last_byte)) != WT_Result::Ok)
                return result;
            // The byte is only peeked at: it picks the form in stage 2, but the text reader must
            // still find it in the stream.
            if ((result = file.put_back_byte(m_last_byte)) != WT_Result::Ok)
                return result;
            m_stage = 2;
            break;
        case 2:
            if (m_last_byte != '{') {
                std::string text;
                if ((result = file.read_ascii_string(text, kMaxReadLength)) != WT_Result::Ok)
                    return result;
                WT_Integer32 length = static_cast<WT_Integer32>(text.size());
                if (length == 0) {
                    clear();
                    m_stage = 0;
                    return WT_Result::Ok;
                }
                // An opening double quote means the characters are hex digits; text opened by
                // anything else is stored as it was read.
                if (m_last_byte != '"') {
                    set(length, text.data());
                    m_stage = 0;
                    return WT_Result::Ok;
                }
                if (length % 4 != 0)
                    return WT_Result::Corrupt_Data;
                // Four digits make one unit, highest digit first: "00410042" has length 8 and
                // gives two units, 0x0041 and 0x0042.
                WT_Integer32 units = length / 4;
                char16_t* buffer = allocate<char16_t>(units);
                for (WT_Integer32 i = 0; i < units; ++i) {
                    int v = 0;
                    for (int k = 0; k < 4; ++k)
                        v = v * 16 + hex_value(static_cast<unsigned char>(text[4 * i + k]));
                    buffer[i] = static_cast<char16_t>(v);
                }
                buffer[units] = 0;
                // The old text is dropped only now, after the new buffer has been allocated and
                // filled; the string then takes ownership of that buffer.
                clear();
                m_unicode = buffer;
                m_length = units;
                m_form = Unicode;
                m_stage = 0;
                return WT_Result::Ok;
            }
            // Consumes the "{" that stage 1 put back.
            if ((result = file.read_byte(m_last_byte)) != WT_Result::Ok)
                return result;
            m_stage = 3;
            break;
        case 3: {
            WT_Integer32 count;
            if ((result = file.read_int32(count)) != WT_Result::Ok)
                return result;
            if (count < 0 || count > kMaxUnicodeUnits) {
                m_stage = 0;
                return WT_Result::Corrupt_Data;
            }
            clear();
            // Until stage 5, m_length holds the announced count while the form is Empty and both
            // buffers are null, so length() does not describe usable text in mid-read.
            m_length = count;
            m_pending.clear();
            m_stage = 4;
            break;
        }
        case 4:
            // Units are gathered as they arrive; a count the stream cannot back ends with the
            // stream's own failure, never with an allocation of that count.
            while (static_cast<WT_Integer32>(m_pending.size()) < m_length) {
                // Worked out from what has already been gathered, so a resumed call does not ask
                // again for stored chunks. A count of 10000 is read as 4096, 4096 and 1808 units.
                WT_Integer32 chunk = m_length - static_cast<WT_Integer32>(m_pending.size());
                if (chunk > 4096)
                    chunk = 4096;
                WT_Unsigned_Integer16 units[4096];
                if ((result = file.read_uint16_array(chunk, units)) != WT_Result::Ok)
                    return result;
                m_pending.insert(m_pending.end(), units, units + chunk);
            }
            m_stage = 5;
            break;
        case 5: {
            if ((result = file.read_byte(m_last_byte)) != WT_Result::Ok)
                return result;
            if (m_last_byte != '}')
                return WT_Result::Corrupt_Data;
            // Saved because clear() resets m_length to 0.
            WT_Integer32 length = m_length;
            clear();
            if (length > 0) {
                m_unicode = allocate<char16_t>(length);
                std::memcpy(m_unicode, m_pending.data(), sizeof(char16_t) * length);
                m_unicode[length] = 0;
                m_form = Unicode;
                m_length = length;
            }
            // Swapping with an empty vector releases the memory; m_pending.clear() would keep the
            // capacity for the life of the string.
            std::vector<char16_t>().swap(m_pending);
            m_stage = 0;
            return WT_Result::Ok;
        }
        default: m_stage = 0; return WT_Result::Not_Supported;
        }
    }
}
