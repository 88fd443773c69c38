#pragma once
// The toolkit's text: 8-bit or UTF-16, with its three stream forms (token or quoted text,
// double-quoted hex of UTF-16 units, braced counted UTF-16 units).
#include <vector>

#include "w2d/stream/result.h"
#include "w2d/stream/types.h"

class WT_File;

class WT_String {
public:
    enum Form { Empty = 0, Ascii = 1, Unicode = 2 };

    static const WT_String kNull;

    WT_String();
    WT_String(WT_String const& other);
    WT_String(WT_Integer32 length, char16_t const* text);
    WT_String(char16_t const* text);
    WT_String(WT_Integer32 length, char const* text);
    WT_String(WT_Integer32 length, WT_Byte const* text);
    WT_String(char const* text);
    WT_String(WT_Byte const* text);
    ~WT_String();

    WT_String& operator=(WT_String const& other) { return assign(other); }
    WT_String& operator=(char16_t const* text);
    WT_String& operator=(char const* text);
    WT_String& operator=(WT_Byte const* text);
    WT_String& assign(WT_String const& other);

    void set(WT_String const& other);
    void set_unicode(WT_Integer32 length, char16_t const* text);
    void set(WT_Integer32 length, char const* text);
    void set(WT_Integer32 length, WT_Byte const* text);

    WT_Boolean is_ascii() const { return m_form == Ascii; }
    WT_Integer32 length() const { return m_length; }
    Form form() const { return static_cast<Form>(m_form); }
    // The 8-bit text (null when empty or UTF-16); moves a form-1 text into 8-bit storage.
    char const* ascii() const;
    // The UTF-16 text (null when empty); moves a form-1 text into UTF-16 storage.
    char16_t const* unicode() const;

    WT_Boolean compare(WT_String const& other, WT_Boolean match_case = true) const;
    WT_Boolean operator==(WT_String const& other) const { return compare(other, true); }
    WT_Boolean operator!=(WT_String const& other) const { return !compare(other, true); }
    WT_Boolean equals(char const* text, WT_Boolean match_case = true) const;
    WT_Boolean equals_no_case(char const* text) const { return equals(text, false); }

    static WT_Boolean is_ascii(WT_Integer32 length, char16_t const* text);
    // Each returns a new[] buffer of length + 1 elements, or null for null text or length 0.
    static char* narrow(WT_Integer32 length, char16_t const* text);
    static char16_t* widen(WT_Integer32 length, char const* text);
    static int hex_value(int character);

    WT_Boolean move_to_ascii() const;
    WT_Boolean move_to_unicode() const;

    WT_Result serialize(WT_File& file, WT_Boolean force_quotes = false) const;
    WT_Result materialize(WT_File& file);

    // Longest 8-bit or hex text read from a stream, and longest braced UTF-16 count.
    static const WT_Integer32 kMaxReadLength = 65536;
    static const WT_Integer32 kMaxUnicodeUnits = 1 << 24;

private:
    void clear();

    // Resumption point of materialize: 0 idle, 1 peek the first byte, 2 text or "{",
    // 3 the braced count, 4 the braced units, 5 the closing "}".
    WT_Integer32 m_stage;
    WT_Integer32 m_form;
    WT_Integer32 m_length;
    // Both buffers may be swapped by the const accessors (form 1 keeps its text in one).
    mutable char16_t* m_unicode;
    mutable char* m_ascii;
    WT_Byte m_last_byte;
    // Units of a braced value gathered so far (grown as they arrive, not from the count).
    std::vector<char16_t> m_pending;
};
