#pragma once
// The toolkit's text: a UTF-8 form, a UTF-16 form or both. The other form is made on first
// request and kept. Comparison and search work in the form the right-hand operand holds.
#include <cstdint>

#include "dwf/foundation/MovesAsBytes.h"

namespace DWFUtil {

class String {
public:
    String() = default;
    String(const char16_t* text, bool copy = true);
    String(const char* text, bool copy = true);
    String(const char16_t* buffer, unsigned offset, unsigned length);
    String(const char* buffer, unsigned offset, unsigned length);
    String(const String& other, bool deepCopy = true);
    String(String&& other) noexcept;
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    // Most Strings freed are empty or borrow their text: they skip the call.
    ~String()
    {
        if (m_ownsUtf8 || m_ownsUtf16)
            reset();
    }

    const char* toUtf8() const;
    const char16_t* toUtf16() const;

    // Code units of the form the String was made from.
    unsigned length() const { return m_length; }
    unsigned utf8Length() const;
    unsigned utf16Length() const;
    bool isEmpty() const { return m_length == 0; }
    bool hasUtf8() const { return m_hasUtf8; }
    bool hasUtf16() const { return m_hasUtf16; }

    bool operator==(const String& right) const;
    bool operator==(const char16_t* right) const;
    bool operator==(const char* right) const;
    bool operator!=(const String& right) const { return !(*this == right); }
    bool operator!=(const char* right) const { return !(*this == right); }
    bool operator<(const String& right) const;
    int compare(const String& right) const;

    int find(const String& sub, unsigned start = 0) const;
    int find(char16_t ch, unsigned start = 0) const;
    int find(const char* sub, unsigned start = 0) const;
    int findLast(const String& sub) const;
    int findLast(char16_t ch) const;
    bool matchesAt(const char16_t* text, unsigned position, unsigned n) const;
    String substring(unsigned start, unsigned length = static_cast<unsigned>(-1)) const;

    String operator+(const String& right) const;
    String operator+(const char* right) const;
    String operator+=(const String& other);
    String operator+=(const char16_t* other);
    String operator+=(char16_t ch);
    String append(const String& other);

    String xmlEscape(bool escapeQuotes) const;
    String xmlUnescape() const;

private:
    void reset();
    void adoptUtf8(char* text, unsigned length);
    void adoptUtf16(char16_t* text, unsigned length);
    void copyFormOf(const String& other, bool deepCopy);

    mutable char16_t* m_utf16 = nullptr;
    mutable char* m_utf8 = nullptr;
    mutable bool m_hasUtf8 = false;
    mutable bool m_hasUtf16 = false;
    unsigned m_length = 0;
    mutable bool m_ownsUtf8 = false;
    mutable bool m_ownsUtf16 = false;
    mutable unsigned m_length8 = 0;
    mutable unsigned m_length16 = 0;
};

namespace detail {
// Its texts live apart from it, and its empty form is all zeros.
template <>
struct MovesAsBytes<String> : std::true_type {};
} // namespace detail

} // namespace DWFUtil
