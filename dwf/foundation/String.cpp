/*
 * Holds a text in UTF-8, UTF-16 or both, and converts, compares, searches, joins and XML-codes it.
 * The constructors store one form; toUtf8 and toUtf16 build the other on demand and cache it in
 * mutable members, so even const calls can change the object. Each form has its own has, owns and
 * length fields, because one may be borrowed from the caller while the other was allocated here.
 * Binary operations convert the left operand to a form the right one holds, then run the unit
 * helpers on both. An empty String normally holds no form at all.
 */
#include "dwf/foundation/String.h"

#include <cstring>
#include <new>
#include <string>

#include "dwf/foundation/Vector.h"

namespace DWFUtil {

namespace {

// What toUtf8 and toUtf16 return when no form is held: callers get a readable, terminated text
// instead of null. They are never stored in a String, so reset cannot free them.
const char kEmpty8[1] = {0};
const char16_t kEmpty16[1] = {0};

unsigned length16(const char16_t* text)
{
    unsigned n = 0;
    while (text[n])
        ++n;
    return n;
}

template <class C>
C* allocate(unsigned units)
{
    return detail::allocateArray<C>(units);
}

// Copies n units and adds the terminator itself, so the source needs none at that place; substring
// relies on this when it cuts from the middle of a text.
template <class C>
C* duplicate(const C* text, unsigned n)
{
    C* p = allocate<C>(n + 1);
    std::memcpy(p, text, n * sizeof(C));
    p[n] = 0;
    return p;
}

// Lone surrogates become U+FFFD, as the platform's conversion does.
char* utf16ToUtf8(const char16_t* s, unsigned& outLength)
{
    unsigned n = length16(s);
    // Three bytes a unit is the worst case: a single unit needs at most 3, and a surrogate pair
    // needs 4 for its two units. The extra byte is for the terminator.
    char* out = allocate<char>(n * 3 + 1);
    unsigned o = 0;
    for (unsigned i = 0; i < n; ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Each half carries 10 bits above a base of 0x10000: D83D DE00 gives 0x10000 + 0xF400
            // + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out[o++] = static_cast<char>(c);
        } else if (c < 0x800) {
            // The lead byte takes the high bits and each following byte the next six: U+00E9
            // becomes C3 A9.
            out[o++] = static_cast<char>(0xC0 | (c >> 6));
            out[o++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[o++] = static_cast<char>(0xE0 | (c >> 12));
            out[o++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[o++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out[o++] = static_cast<char>(0xF0 | (c >> 18));
            out[o++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out[o++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[o++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out[o] = 0;
    outLength = o;
    return out;
}

// A byte that does not start a valid sequence becomes one U+FFFD.
char16_t* utf8ToUtf16(const char* text, unsigned& outLength)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    unsigned n = static_cast<unsigned>(std::strlen(text));
    // The output never has more units than the input has bytes: a bad byte gives one unit, and
    // only a four-byte sequence gives two.
    char16_t* out = allocate<char16_t>(n + 1);
    unsigned o = 0;
    unsigned i = 0;
    while (i < n) {
        uint32_t b = s[i];
        // Stays in force for a byte that matches no branch below, such as a stray continuation
        // byte, C0, C1 or F5 and above; need is then 0 and one byte is consumed.
        uint32_t c = 0xFFFD;
        unsigned need = 0;
        uint32_t min = 0;
        if (b < 0x80) {
            c = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            // min is the smallest value that needs this length. It rejects overlong forms: E0 80
            // 80 decodes to 0, which is below 0x800.
            need = 1, c = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2, c = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3, c = b & 0x07, min = 0x10000;
        }
        unsigned used = 1;
        if (need) {
            bool ok = true;
            for (unsigned k = 1; ok && k <= need; ++k) {
                // The bound is tested first, so a sequence cut off by the end of the text fails
                // instead of being read further.
                if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
                    ok = false;
                else
                    c = (c << 6) | (s[i + k] & 0x3F);
            }
            // On failure used stays 1, so the bytes after the lead are examined afresh: E2 82 41
            // gives U+FFFD, U+FFFD and 'A', and the valid letter is not swallowed.
            if (ok && c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF))
                used = need + 1;
            else
                c = 0xFFFD;
        }
        i += used;
        if (c >= 0x10000) {
            // The reverse of the pairing in utf16ToUtf8: 0x1F600 less 0x10000 is 0xF600, whose top
            // part 0x3D and low ten bits 0x200 give D83D DE00.
            out[o++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out[o++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[o++] = static_cast<char16_t>(c);
        }
    }
    out[o] = 0;
    outLength = o;
    return out;
}

// One form of a text: its units and their number.
template <class C>
struct Units {
    const C* p;
    unsigned n;
};

template <class C>
bool unitsEqual(Units<C> a, Units<C> b)
{
    return a.n == b.n && std::memcmp(a.p, b.p, a.n * sizeof(C)) == 0;
}

// UTF-8 bytes order as signed values, UTF-16 units as unsigned ones.
inline int unitValue(char c) { return static_cast<signed char>(c); }
inline int unitValue(char16_t c) { return c; }

// The first differing unit decides; if one text is a prefix of the other, the shorter is less.
// With signed bytes the lead C3 of "é" counts as -61 and sorts before 'a', while as the UTF-16
// unit 0xE9 it sorts after.
template <class C>
bool unitsLess(Units<C> a, Units<C> b)
{
    unsigned n = a.n < b.n ? a.n : b.n;
    for (unsigned i = 0; i < n; ++i) {
        int x = unitValue(a.p[i]), y = unitValue(b.p[i]);
        if (x != y)
            return x < y;
    }
    return a.n < b.n;
}

template <class C>
int unitsFind(Units<C> s, Units<C> sub, unsigned start)
{
    // Added in 64 bits, because a start near the unsigned maximum would wrap and pass the test. An
    // empty sub is found at start itself, as long as start is not past the end.
    if (static_cast<uint64_t>(start) + sub.n > s.n)
        return -1;
    for (unsigned p = start; p + sub.n <= s.n; ++p)
        if (std::memcmp(s.p + p, sub.p, sub.n * sizeof(C)) == 0)
            return static_cast<int>(p);
    return -1;
}

template <class C>
int unitsFindLast(Units<C> s, Units<C> sub)
{
    if (sub.n > s.n)
        return -1;
    // Starts one above the last candidate and decrements inside the test, so position 0 is tried
    // and the unsigned counter never wraps into the body. With 5 units and a sub of 2 it tries 3,
    // 2, 1, 0; an empty sub matches at s.n.
    for (unsigned p = s.n - sub.n + 1; p-- > 0;)
        if (std::memcmp(s.p + p, sub.p, sub.n * sizeof(C)) == 0)
            return static_cast<int>(p);
    return -1;
}

void appendNumber(std::u16string& out, uint32_t value)
{
    // Ten digits hold the largest 32-bit value, 4294967295. They are produced lowest first and
    // appended in reverse.
    char16_t digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value);
    while (n)
        out += digits[--n];
}

// Writes exactly two digits, so only the low byte of value shows; xmlEscape calls it for values
// below 256.
void appendHexByte(std::u16string& out, uint32_t value)
{
    static const char16_t hex[] = u"0123456789ABCDEF";
    out += hex[(value >> 4) & 0xF];
    out += hex[value & 0xF];
}

} // namespace

String::String(const char16_t* text, bool copy)
{
    // Null and empty texts leave the String without a form, even when copy is false.
    if (!text || !*text)
        return;
    unsigned n = length16(text);
    if (copy) {
        adoptUtf16(duplicate(text, n), n);
    } else {
        // Borrowed: the owns flag stays false, so the text is never freed here and must outlive
        // this String and its shallow copies.
        m_utf16 = const_cast<char16_t*>(text);
        m_hasUtf16 = true;
        m_length16 = m_length = n;
    }
}

String::String(const char* text, bool copy)
{
    if (!text || !*text)
        return;
    unsigned n = static_cast<unsigned>(std::strlen(text));
    if (copy) {
        adoptUtf8(duplicate(text, n), n);
    } else {
        m_utf8 = const_cast<char*>(text);
        m_hasUtf8 = true;
        m_length8 = m_length = n;
    }
}

// Takes length units as they are, zeros included, and does not look for a terminator. The caller
// must make sure that the buffer reaches offset + length.
String::String(const char16_t* buffer, unsigned offset, unsigned length)
{
    if (!buffer || length == 0)
        return;
    adoptUtf16(duplicate(buffer + offset, length), length);
}

String::String(const char* buffer, unsigned offset, unsigned length)
{
    if (!buffer || length == 0)
        return;
    // Stops at a zero byte; the length is what was copied, so no zeros count as text.
    const char* from = buffer + offset;
    // For the bytes 'a', 'b', 0, 'c' and a length of 4, n becomes 2.
    const void* zero = std::memchr(from, 0, length);
    unsigned n = zero ? static_cast<unsigned>(static_cast<const char*>(zero) - from) : length;
    if (n == 0)
        return;
    adoptUtf8(duplicate(from, n), n);
}

String::String(const String& other, bool deepCopy) { copyFormOf(other, deepCopy); }

String::String(String&& other) noexcept
    : m_utf16(other.m_utf16), m_utf8(other.m_utf8), m_hasUtf8(other.m_hasUtf8), m_hasUtf16(other.m_hasUtf16),
      m_length(other.m_length), m_ownsUtf8(other.m_ownsUtf8), m_ownsUtf16(other.m_ownsUtf16),
      m_length8(other.m_length8), m_length16(other.m_length16)
{
    // The source loses its ownership flags along with its pointers; otherwise both destructors
    // would free the same arrays.
    other.m_utf16 = nullptr;
    other.m_utf8 = nullptr;
    other.m_hasUtf8 = other.m_hasUtf16 = other.m_ownsUtf8 = other.m_ownsUtf16 = false;
    other.m_length = other.m_length8 = other.m_length16 = 0;
}

String& String::operator=(const String& other)
{
    if (this == &other)
        return *this;
    // The full copy is made before the old text is released. If allocation throws, this String is
    // unchanged, and other may even be borrowing from the text about to be freed.
    String copy(other, true);
    *this = static_cast<String&&>(copy);
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    if (this == &other)
        return *this;
    // Frees the arrays owned so far; the assignments below would otherwise overwrite the only
    // pointers to them.
    reset();
    m_utf16 = other.m_utf16;
    m_utf8 = other.m_utf8;
    m_hasUtf8 = other.m_hasUtf8;
    m_hasUtf16 = other.m_hasUtf16;
    m_length = other.m_length;
    m_ownsUtf8 = other.m_ownsUtf8;
    m_ownsUtf16 = other.m_ownsUtf16;
    m_length8 = other.m_length8;
    m_length16 = other.m_length16;
    other.m_utf16 = nullptr;
    other.m_utf8 = nullptr;
    other.m_hasUtf8 = other.m_hasUtf16 = other.m_ownsUtf8 = other.m_ownsUtf16 = false;
    other.m_length = other.m_length8 = other.m_length16 = 0;
    return *this;
}

// Frees just the owned forms and forgets borrowed ones, leaving the same state as a
// default-constructed String.
void String::reset()
{
    if (m_ownsUtf8)
        delete[] m_utf8;
    if (m_ownsUtf16)
        delete[] m_utf16;
    m_utf8 = nullptr;
    m_utf16 = nullptr;
    m_hasUtf8 = m_hasUtf16 = m_ownsUtf8 = m_ownsUtf16 = false;
    m_length = m_length8 = m_length16 = 0;
}

// Takes over a terminated array from new[]; length leaves out the terminator. The old pointer is
// not freed, so call it only on a String that owns no UTF-8 form, as the callers here do with
// fresh objects.
void String::adoptUtf8(char* text, unsigned length)
{
    m_utf8 = text;
    m_hasUtf8 = m_ownsUtf8 = true;
    m_length8 = m_length = length;
}

void String::adoptUtf16(char16_t* text, unsigned length)
{
    m_utf16 = text;
    m_hasUtf16 = m_ownsUtf16 = true;
    m_length16 = m_length = length;
}

// Copies a single form, UTF-8 if other has both; the copy converts again if the second is wanted.
// Without deepCopy the copy borrows and must not outlive the owner of the text. Expects this
// String to be empty.
void String::copyFormOf(const String& other, bool deepCopy)
{
    if (other.isEmpty())
        return;
    if (other.m_hasUtf8) {
        if (deepCopy) {
            adoptUtf8(duplicate(other.m_utf8, other.m_length8), other.m_length8);
        } else {
            m_utf8 = other.m_utf8;
            m_hasUtf8 = true;
            m_length8 = other.m_length8;
        }
    } else {
        if (deepCopy) {
            adoptUtf16(duplicate(other.m_utf16, other.m_length16), other.m_length16);
        } else {
            m_utf16 = other.m_utf16;
            m_hasUtf16 = true;
            m_length16 = other.m_length16;
        }
    }
    // Stays the count of the source's first form, even if the other form was copied: u"é" has
    // length 1, and after toUtf8 its copy holds 2 bytes but still reports 1.
    m_length = other.m_length;
}

// Converts once and keeps the result, so the pointer stays valid until the String is assigned to,
// moved from or destroyed. m_length is left alone: length() does not change through a conversion.
const char* String::toUtf8() const
{
    if (m_hasUtf8)
        return m_utf8;
    if (!m_hasUtf16)
        return kEmpty8;
    unsigned n = 0;
    m_utf8 = utf16ToUtf8(m_utf16, n);
    // The converted form is owned even if the form it came from is borrowed, which is why the
    // flags are kept separately.
    m_hasUtf8 = m_ownsUtf8 = true;
    m_length8 = n;
    return m_utf8;
}

const char16_t* String::toUtf16() const
{
    if (m_hasUtf16)
        return m_utf16;
    if (!m_hasUtf8)
        return kEmpty16;
    unsigned n = 0;
    m_utf16 = utf8ToUtf16(m_utf8, n);
    m_hasUtf16 = m_ownsUtf16 = true;
    m_length16 = n;
    return m_utf16;
}

unsigned String::utf8Length() const
{
    // Called for its side effect: it fills m_length8 if the form was not there yet.
    toUtf8();
    return m_hasUtf8 ? m_length8 : 0;
}

unsigned String::utf16Length() const
{
    toUtf16();
    return m_hasUtf16 ? m_length16 : 0;
}

// Only the left side is ever converted, and right's stored form is read directly. If right holds
// no form, the two are equal exactly when this one is empty too.
bool String::operator==(const String& right) const
{
    if (right.m_hasUtf8) {
        const char* l = toUtf8();
        return unitsEqual<char>({l, utf8Length()}, {right.m_utf8, right.m_length8});
    }
    if (right.m_hasUtf16) {
        const char16_t* l = toUtf16();
        return unitsEqual<char16_t>({l, utf16Length()}, {right.m_utf16, right.m_length16});
    }
    return isEmpty();
}

// Wraps the pointer as a borrowed String for the length of the call, so no text is copied, and
// null compares as empty.
bool String::operator==(const char16_t* right) const { return *this == String(right, false); }

bool String::operator==(const char* right) const { return *this == String(right, false); }

// Empty texts sort before all others. Handling them first also means that right surely holds a
// form below: if it is not UTF-8, it is UTF-16.
bool String::operator<(const String& right) const
{
    if (right.isEmpty())
        return false;
    if (isEmpty())
        return true;
    if (right.m_hasUtf8) {
        const char* l = toUtf8();
        return unitsLess<char>({l, utf8Length()}, {right.m_utf8, right.m_length8});
    }
    const char16_t* l = toUtf16();
    return unitsLess<char16_t>({l, utf16Length()}, {right.m_utf16, right.m_length16});
}

int String::compare(const String& right) const
{
    if (*this < right)
        return -1;
    return *this == right ? 0 : 1;
}

// The result counts units of the form searched, which sub decides: 'b' in "éb" is at 2 for a UTF-8
// sub and at 1 for a UTF-16 one. Returns -1 if nothing matches.
int String::find(const String& sub, unsigned start) const
{
    if (sub.m_hasUtf8) {
        const char* s = toUtf8();
        return unitsFind<char>({s, utf8Length()}, {sub.m_utf8, sub.m_length8}, start);
    }
    const char16_t* s = toUtf16();
    return unitsFind<char16_t>({s, utf16Length()}, {sub.toUtf16(), sub.utf16Length()}, start);
}

int String::find(char16_t ch, unsigned start) const
{
    const char16_t one[2] = {ch, 0};
    const char16_t* s = toUtf16();
    return unitsFind<char16_t>({s, utf16Length()}, {one, 1}, start);
}

int String::find(const char* sub, unsigned start) const { return find(String(sub, false), start); }

int String::findLast(const String& sub) const
{
    if (sub.m_hasUtf8) {
        const char* s = toUtf8();
        return unitsFindLast<char>({s, utf8Length()}, {sub.m_utf8, sub.m_length8});
    }
    const char16_t* s = toUtf16();
    return unitsFindLast<char16_t>({s, utf16Length()}, {sub.toUtf16(), sub.utf16Length()});
}

int String::findLast(char16_t ch) const
{
    const char16_t one[2] = {ch, 0};
    const char16_t* s = toUtf16();
    return unitsFindLast<char16_t>({s, utf16Length()}, {one, 1});
}

// position and n count UTF-16 units, and text need not be terminated. Zero units match at every
// position, even past the end; otherwise a range that leaves the text is a mismatch, not an error.
bool String::matchesAt(const char16_t* text, unsigned position, unsigned n) const
{
    if (n == 0)
        return true;
    const char16_t* s = toUtf16();
    if (static_cast<uint64_t>(position) + n > utf16Length())
        return false;
    return std::memcmp(s + position, text, n * sizeof(char16_t)) == 0;
}

// start and length count bytes whenever a UTF-8 form is held, even one made by an earlier
// conversion, and UTF-16 units otherwise. A position from find fits only if it was counted in that
// same form.
String String::substring(unsigned start, unsigned length) const
{
    String out;
    if (m_hasUtf8) {
        if (start >= m_length8)
            return out;
        // Compares the remainder with length instead of adding start to it: the default length is
        // the largest unsigned value, and the sum would wrap.
        unsigned n = m_length8 - start < length ? m_length8 - start : length;
        if (n)
            out.adoptUtf8(duplicate(m_utf8 + start, n), n);
    } else if (m_hasUtf16) {
        if (start >= m_length16)
            return out;
        unsigned n = m_length16 - start < length ? m_length16 - start : length;
        if (n)
            out.adoptUtf16(duplicate(m_utf16 + start, n), n);
    }
    return out;
}

// Joins in right's form, converting the left side if needed. Both are non-empty past the first two
// tests, so right's pointer and length can be used without a call to convert it.
String String::operator+(const String& right) const
{
    if (isEmpty())
        return String(right, true);
    if (right.isEmpty())
        return String(*this, true);
    String out;
    if (right.m_hasUtf8) {
        const char* l = toUtf8();
        unsigned a = utf8Length(), b = right.m_length8;
        char* p = allocate<char>(a + b + 1);
        std::memcpy(p, l, a);
        std::memcpy(p + a, right.m_utf8, b);
        p[a + b] = 0;
        out.adoptUtf8(p, a + b);
    } else {
        const char16_t* l = toUtf16();
        unsigned a = utf16Length(), b = right.m_length16;
        char16_t* p = allocate<char16_t>(a + b + 1);
        std::memcpy(p, l, a * sizeof(char16_t));
        std::memcpy(p + a, right.m_utf16, b * sizeof(char16_t));
        p[a + b] = 0;
        out.adoptUtf16(p, a + b);
    }
    return out;
}

String String::operator+(const char* right) const { return *this + String(right, false); }

// The joined text is complete before the assignment releases the old one, so appending a String to
// itself works. The result is returned as a separate copy, not a reference.
String String::operator+=(const String& other)
{
    *this = *this + other;
    return *this;
}

String String::operator+=(const char16_t* other) { return *this += String(other, false); }

// A zero ch makes an empty String, so nothing is appended.
String String::operator+=(char16_t ch)
{
    const char16_t one[2] = {ch, 0};
    return *this += String(one, false);
}

String String::append(const String& other) { return *this += other; }

// Walks the UTF-16 form and writes ASCII only. Without escapeQuotes both kinds of quote pass
// unchanged, which suits element text but not attribute values.
String String::xmlEscape(bool escapeQuotes) const
{
    const char16_t* s = toUtf16();
    unsigned n = utf16Length();
    std::u16string out;
    out.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // One reference for the whole character, not one per surrogate half.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
            continue;
        } else if (c < 32 && c != 9 && c != 10 && c != 13) {
            continue; // not a character XML can carry, not even as a reference
        }
        if (c < 32 || c > 127) {
            out += u"&#";
            // Below 256 the reference is two hex digits, above that decimal: a tab gives &#x09;,
            // "é" gives &#xE9; and U+20AC gives &#8364;.
            if (c < 256) {
                out += u'x';
                appendHexByte(out, c);
            } else {
                appendNumber(out, c);
            }
            out += u';';
        } else if (c == '&') {
            out += u"&amp;";
        } else if (c == '<') {
            out += u"&lt;";
        } else if (c == '>') {
            out += u"&gt;";
        } else if (c == '"' && escapeQuotes) {
            out += u"&quot;";
        } else if (c == '\'' && escapeQuotes) {
            out += u"&apos;";
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    // Reading up to the terminator loses nothing, since zero units were skipped above with the
    // other control characters.
    return String(out.c_str(), true);
}

// Decodes in one pass and never rescans its output, so "&amp;lt;" becomes "&lt;" and not "<".
// Unknown names keep their ampersand and are copied as plain text.
String String::xmlUnescape() const
{
    const char16_t* s = toUtf16();
    unsigned n = utf16Length();
    // Most texts hold no reference: they come back whole, as the loop below would give them.
    if (!std::char_traits<char16_t>::find(s, n, u'&'))
        return String(s, true);
    std::u16string out;
    out.reserve(n);
    auto at = [&](unsigned i, const char16_t* word) { return matchesAt(word, i, length16(word)); };
    unsigned i = 0;
    while (i < n) {
        char16_t c = s[i];
        if (c != u'&') {
            out += c;
            ++i;
            continue;
        }
        // The shortest numeric reference, such as &#9;, takes four units, so i + 3 must still lie
        // in the text.
        if (i + 3 < n && s[i + 1] == u'#') {
            int semi = find(u';', i);
            // With no semicolon anywhere ahead, the whole original is returned, and references
            // decoded so far are dropped with out.
            if (semi < 0)
                return String(*this, true);
            unsigned from = i + 2, to = static_cast<unsigned>(semi);
            // Read as the arithmetic gives; a value outside the character range becomes U+FFFD.
            int64_t value = 0;
            bool outOfRange = false;
            if (from < to && s[from] == u'x') {
                static const char16_t digits[] = u"0123456789abcdef";
                // Stopping once the value is out of range also keeps it from overflowing 64 bits
                // on a long run of digits. The position is not affected, as i is set from the
                // semicolon.
                for (unsigned k = from + 1; k < to && !outOfRange; ++k) {
                    // Folds capital letters, so E9 and e9 both give 14 * 16 + 9 = 233. The x
                    // itself is accepted in lower case only.
                    char16_t d = s[k] >= u'A' && s[k] <= u'Z' ? static_cast<char16_t>(s[k] + 32) : s[k];
                    int digit = -1;
                    for (int j = 0; j < 16; ++j)
                        if (digits[j] == d)
                            digit = j;
                    value = value * 16 + digit;
                    outOfRange = value < 0 || value > 0x10FFFF;
                }
            } else {
                for (unsigned k = from; k < to && !outOfRange; ++k) {
                    value = value * 10 + (static_cast<int64_t>(s[k]) - '0');
                    outOfRange = value < 0 || value > 0x10FFFF;
                }
            }
            i = to + 1;
            if (outOfRange)
                value = 0xFFFD;
            // A reference to character 0 ends the text here: what was decoded before it is
            // returned and the rest is left out.
            if (value == 0)
                break;
            if (value >= 0x10000) {
                // Above the BMP: a surrogate pair, not the value cut to 16 bits.
                out += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
                out += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
            } else {
                out += static_cast<char16_t>(value);
            }
            continue;
        }
        if (i + 3 < n && at(i, u"&lt;")) {
            out += u'<';
            i += 4;
        } else if (i + 3 < n && at(i, u"&gt;")) {
            out += u'>';
            i += 4;
        } else if (i + 4 >= n) {
            // Fewer than five units remain, so none of the longer names below can fit and the
            // ampersand stands for itself.
            out += u'&';
            ++i;
        } else if (at(i, u"&amp;")) {
            out += u'&';
            i += 5;
        } else if (at(i, u"&apos;")) {
            out += u'\'';
            i += 6;
        } else if (at(i, u"&quot;")) {
            out += u'"';
            i += 6;
        } else {
            out += u'&';
            ++i;
        }
    }
    return String(out.c_str(), true);
}

} // namespace DWFUtil
