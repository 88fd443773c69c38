/*
 * Keeps the tables of shared names and the registries of enumeration words, and implements the
 * attribute kinds on top of them. An attribute takes its name from the shared table when it is
 * built; text then enters through fromString, which marks the attribute as set, and leaves through
 * toString, which falls back to the default while nothing is set. Validity is a separate, later
 * question: the bounded double reads its text back and tests the bounds, and the lists split
 * theirs at blanks for the typed lists to check. The tables and registries are function-local
 * statics, so attributes built during static initialisation can use them.
 */
#include "dwf/foundation/XmlAttributes.h"

#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "dwf/foundation/NumberText.h"
#include "dwf/foundation/XmlListAttributes.h"

using DWFUtil::String;

namespace DWFXmlFramework {

namespace {

// Never counted, freed only with the table, and holding both forms of each text from the
// start: nothing in it is written after it is made, whichever thread reads it.
class SharedXmlName : public XmlName {
public:
    SharedXmlName(const String& qualifier, const String& localName, const String& writtenName)
        : XmlName(qualifier, localName, writtenName)
    {
        // Uses the stored local name because localName() returns a String by value, and forms made
        // on that copy would not stay with the name.
        for (const String* text : {&namespaceUri(), &storedLocalName(), &this->writtenName()}) {
            text->toUtf8();
            text->toUtf16();
        }
    }
    void IncRef() override {}
    void DecRef() override {}
    int UnReferenced() override { return 0; }
};

// The code's own vocabulary is a few hundred names; past that, names get their own object
// as any other, so names made from outside text cannot grow the table without end.
constexpr uint32_t kSharedNameLimit = 1024;
// A document's element names are kept in a table of their own, so that a document cannot
// crowd the code's names out, and only when short, so that it cannot make the table large.
constexpr unsigned kSharedParsedNameLength = 128;

// The table and its names go when the library does (at exit, or when the module that holds
// it is unloaded): no object of static storage holds a name, so none is in use by then.
struct SharedNames {
    // Guards the map for both lookup and insertion; names already handed out are read without it.
    std::mutex lock;
    // The keys view the shared names' own text.
    std::unordered_map<std::string_view, XmlName*> names;
    ~SharedNames()
    {
        for (auto& entry : names)
            delete entry.second;
    }

    // The shared name for the written name, made as split gives its qualifier and local name.
    template <class Split>
    XmlName* find(const String& writtenName, Split split)
    {
        // This key views the caller's text, so it serves for the lookup only and must not be put
        // in the map.
        const std::string_view key(writtenName.toUtf8(), writtenName.utf8Length());
        // Held from the lookup to the insertion, so two threads asking for the same new name get
        // one object.
        const std::lock_guard<std::mutex> hold(lock);
        auto found = names.find(key);
        if (found != names.end())
            return found->second;
        String qualifier, local;
        split(writtenName, qualifier, local);
        // With 1024 names filed, the next new one gets a fresh counted object at each request,
        // while names already filed are still found. A caller must therefore hold the result in an
        // XmlNameRef and not assume that equal names share a pointer.
        if (names.size() >= kSharedNameLimit)
            return new XmlName(qualifier, local, writtenName);
        // Owns the name until the map has it, so a failed insertion does not leak it.
        std::unique_ptr<XmlName> made(new SharedXmlName(qualifier, local, writtenName));
        // The stored key must view text that lives as long as the entry, which is the new name's
        // own copy.
        const String& own = made->writtenName();
        names.emplace(std::string_view(own.toUtf8(), own.utf8Length()), made.get());
        return made.release();
    }
};

} // namespace

// Leaves qualifier and local name empty, so localName() answers the whole written name: "a:b"
// stays "a:b" here, while SharedParsedName gives "b".
XmlName* SharedName(const String& writtenName)
{
    static SharedNames table;
    return table.find(writtenName, [](const String&, String&, String&) {});
}

XmlName* SharedParsedName(const String& writtenName)
{
    // Splits at the colon: "p:Item" gives qualifier "p" and local name "Item". Without a colon
    // both stay empty and localName() falls back to the written name.
    auto split = [](const String& whole, String& qualifier, String& local) {
        const int colon = whole.find(u':');
        if (colon < 0)
            return;
        qualifier = whole.substring(0, static_cast<unsigned>(colon));
        local = whole.substring(static_cast<unsigned>(colon) + 1);
    };
    // Counted in UTF-8 bytes: a name of 128 is still shared, one of 129 is split the same way but
    // belongs to its caller alone.
    if (writtenName.utf8Length() > kSharedParsedNameLength) {
        String qualifier, local;
        split(writtenName, qualifier, local);
        return new XmlName(qualifier, local, writtenName);
    }
    // A different object from the table in SharedName, with its own lock and its own limit of
    // 1024.
    static SharedNames table;
    return table.find(writtenName, split);
}

} // namespace DWFXmlFramework

namespace DWFXmlObjects {

// ---- base

XmlAttributeObject::XmlAttributeObject(const String& name, bool required) : m_required(required)
{
    // Attributes of the same name can point to one XmlName, so it must not be changed in place;
    // renaming an attribute means giving m_name another object.
    m_name = DWFXmlFramework::XmlNameRef(DWFXmlFramework::SharedName(name));
}

XmlAttributeObject::XmlAttributeObject(const String& name) : XmlAttributeObject(name, false) {}

// Judges presence only: a required string set to "" passes.
bool XmlAttributeObject::isValid() const { return !m_required || m_set; }

bool XmlAttributeObject::copyValue(const XmlAttributeObject& source)
{
    // A source that has only a default counts as unset, so defaults are not copied.
    if (!source.m_set)
        return false;
    return fromString(source.toString());
}

// Answers false in two cases, when the attribute is set and when it is optional with a default.
// The caller must then check the text from toString(), and the verdict passed in is left
// untouched.
bool XmlAttributeObject::settledWhenUnset(bool& valid) const
{
    if (m_set)
        return false;
    if (m_required) {
        valid = false;
        return true;
    }
    // Optional, unset and without a default: there is no text to check, so absence is valid.
    if (!m_hasDefault) {
        valid = true;
        return true;
    }
    return false;
}

// ---- enumerations

namespace {

// Holds plain pointers and no entry is taken out again, so a registered enumeration must live as
// long as lookups can happen.
DWFUtil::Map<String, XmlStringEnum*>& stringEnums()
{
    static DWFUtil::Map<String, XmlStringEnum*> map;
    return map;
}

DWFUtil::Vector<XmlBooleanEnum*>& booleanWords()
{
    static DWFUtil::Vector<XmlBooleanEnum*> words;
    return words;
}

} // namespace

XmlStringEnum::XmlStringEnum(uint32_t value, const String& text, bool registered) : m_value(value), m_text(text)
{
    if (registered)
        stringEnums().insert(m_text, this);
}

const XmlStringEnum* XmlStringEnum::find(const String& text)
{
    auto& map = stringEnums();
    auto* p = map.find(text);
    return p == map.end() ? nullptr : p->value;
}

XmlBooleanEnum::XmlBooleanEnum(uint8_t value, const char* text) : m_value(value), m_text(text, true)
{
    booleanWords().push_back(this);
}

const DWFUtil::Vector<XmlBooleanEnum*>& XmlBooleanEnum::registry()
{
    // Made on first use, so attributes built during static initialisation find them.
    static XmlBooleanEnum words[] = {{1, "true"}, {0, "false"}, {1, "yes"}, {0, "no"}, {1, "1"}, {0, "0"}};
    (void)words;
    // The array above files its words here as they are constructed, so "true" lands at index 0 and
    // "false" at 1, where trueWord and falseWord look.
    return booleanWords();
}

const XmlBooleanEnum* XmlBooleanEnum::find(const String& text)
{
    // "true", "yes" and "1" are three objects with the same value, so compare value() and not
    // pointers. Keeping the object found lets an attribute write back the word it read.
    for (const XmlBooleanEnum* word : registry())
        if (word->text() == text)
            return word;
    return nullptr;
}

// ---- string

XmlStringAttribute::XmlStringAttribute(const String& name, bool required) : XmlAttributeObject(name, required) {}

XmlStringAttribute::XmlStringAttribute(const String& name, const String& defaultValue)
    : XmlAttributeObject(name), m_default(defaultValue)
{
    m_hasDefault = true;
}

XmlStringAttribute::XmlStringAttribute(const String& name, const char* defaultValue)
    : XmlStringAttribute(name, String(defaultValue, true))
{
}

XmlStringAttribute::XmlStringAttribute(const String& name) : XmlAttributeObject(name) {}

String XmlStringAttribute::toString() const { return m_set ? m_value : m_default; }

// Accepts any text; an empty one also counts as set and from then on hides the default.
bool XmlStringAttribute::fromString(const String& text)
{
    m_value = text;
    m_set = true;
    return true;
}

// ---- boolean

XmlBooleanAttribute::XmlBooleanAttribute(const String& name, bool required) : XmlAttributeObject(name, required) {}

// The pointer is kept as it is, so the word must outlive the attribute. A null default still sets
// hasDefault, yet value() is null and toString() empty.
XmlBooleanAttribute::XmlBooleanAttribute(const String& name, const XmlBooleanEnum* defaultValue)
    : XmlAttributeObject(name), m_default(defaultValue)
{
    m_hasDefault = true;
}

XmlBooleanAttribute::XmlBooleanAttribute(const String& name) : XmlAttributeObject(name) {}

bool XmlBooleanAttribute::set(const XmlBooleanEnum* value)
{
    // An unknown word arrives here from fromString as null; refusing it keeps the earlier value.
    // "TRUE" is such a word, since case counts.
    if (!value)
        return false;
    m_value = value;
    m_set = true;
    return true;
}

const XmlBooleanEnum* XmlBooleanAttribute::value() const
{
    if (m_set)
        return m_value;
    return m_hasDefault ? m_default : nullptr;
}

String XmlBooleanAttribute::toString() const
{
    const XmlBooleanEnum* v = value();
    return v ? v->text() : String();
}

bool XmlBooleanAttribute::fromString(const String& text)
{
    if (text.isEmpty())
        return false;
    return set(XmlBooleanEnum::find(text));
}

// ---- bounded double

void XmlConstrainedDoubleAttribute::setMinimum(double value, bool exclusive, bool fixed)
{
    // Once a bound is fixed, later calls are ignored without any sign to the caller.
    if (m_flags & MinimumFixed)
        return;
    m_minimum = value;
    m_flags |= MinimumSet;
    // Written both ways so that a later inclusive bound clears an earlier exclusive mark:
    // setMinimum(0, true, false) gives flags 5, and setMinimum(1, false, false) then gives 1.
    m_flags = exclusive ? (m_flags | MinimumExclusive) : (m_flags & ~uint32_t(MinimumExclusive));
    if (fixed)
        m_flags |= MinimumFixed;
}

void XmlConstrainedDoubleAttribute::setMaximum(double value, bool exclusive, bool fixed)
{
    if (m_flags & MaximumFixed)
        return;
    m_maximum = value;
    m_flags |= MaximumSet;
    m_flags = exclusive ? (m_flags | MaximumExclusive) : (m_flags & ~uint32_t(MaximumExclusive));
    if (fixed)
        m_flags |= MaximumFixed;
}

bool XmlConstrainedDoubleAttribute::isValid() const
{
    bool valid = true;
    if (settledWhenUnset(valid))
        return valid;
    // Tests the number that the text reads back as, and so also covers a default.
    double v = 0;
    if (!detail::ParseDoubleItem(toString(), v))
        return false;
    if (m_flags & MinimumSet) {
        // With a minimum of 0, the value 0 fails when the bound is exclusive and passes when it is
        // inclusive.
        if ((m_flags & MinimumExclusive) ? !(v > m_minimum) : v < m_minimum)
            return false;
    }
    if (m_flags & MaximumSet) {
        if ((m_flags & MaximumExclusive) ? !(v < m_maximum) : v > m_maximum)
            return false;
    }
    return true;
}

// ---- date-time text

bool IsDateTimeText(const String& text)
{
    const char16_t* s = text.toUtf16();
    // Four digits, five pairs and three digits make 17, and six separators make 23. The fixed
    // offsets below, up to index 22, rely on this test.
    if (text.utf16Length() != 23)
        return false;
    // Milliseconds follow a colon, so a dot at index 19 refuses the text.
    const struct {
        unsigned at;
        char16_t c;
    } separators[] = {{4, u'-'}, {7, u'-'}, {10, u'T'}, {13, u':'}, {16, u':'}, {19, u':'}};
    for (const auto& sep : separators)
        if (s[sep.at] != sep.c)
            return false;
    const struct {
        unsigned at, length;
        int64_t min, max;
    } fields[] = {{0, 4, 0, INT64_MAX}, {5, 2, 1, 12}, {8, 2, 1, 31}, {11, 2, 0, 23},
                  {14, 2, 0, 59},       {17, 2, 0, 59}, {20, 3, 0, 999}};
    // Fields are judged one by one: the day may run to 31 whatever the month. The year needs no
    // upper limit, as four characters bound it.
    for (const auto& f : fields) {
        int64_t v = DWFUtil::ReadInteger(String(s, f.at, f.length).toUtf8());
        if (v < f.min || v > f.max)
            return false;
    }
    return true;
}

// ---- lists

XmlListAttribute::XmlListAttribute(const String& name, bool required) : XmlAttributeObject(name, required) {}

XmlListAttribute::XmlListAttribute(const String& name, const String& defaultText)
    : XmlAttributeObject(name), m_default(defaultText)
{
    m_hasDefault = true;
}

XmlListAttribute::XmlListAttribute(const String& name, const char* defaultText)
    : XmlListAttribute(name, String(defaultText, true))
{
}

XmlListAttribute::XmlListAttribute(const String& name) : XmlAttributeObject(name) {}

String XmlListAttribute::toString() const { return m_set ? m_value : m_default; }

// Stores the text unchecked; count rules do not stop it.
bool XmlListAttribute::fromString(const String& text)
{
    m_value = text;
    m_set = true;
    return true;
}

bool XmlListAttribute::addItem(const String& item)
{
    // Starts from the default while unset: default "1 2" plus item "3" stores "1 2 3" as the set
    // value.
    String text = toString();
    if (!text.isEmpty())
        text += u' ';
    text += item;
    return fromString(text);
}

namespace {

// Blank-separated tokens of the text in the form it holds (a blank is one byte in UTF-8 and
// never part of a longer sequence, so both forms split alike).
template <class C>
uint32_t splitAtBlanks(const C* s, unsigned n, DWFUtil::Vector<String>& out)
{
    uint32_t count = 0;
    unsigned i = 0;
    while (i < n) {
        while (i < n && s[i] == C(' '))
            ++i;
        unsigned start = i;
        while (i < n && s[i] != C(' '))
            ++i;
        // Trailing blanks leave an empty stretch, which is no token: " 12  7 " gives "12" and "7",
        // count 2.
        if (i > start) {
            out.push_back(String(s, start, i - start));
            ++count;
        }
    }
    return count;
}

} // namespace

uint32_t XmlListAttribute::tokenize(DWFUtil::Vector<String>& out) const
{
    // The local copy keeps the characters alive while they are split. Tokens are added after
    // whatever the vector already holds.
    String text = toString();
    if (text.hasUtf8())
        return splitAtBlanks(text.toUtf8(), text.utf8Length(), out);
    return splitAtBlanks(text.toUtf16(), text.utf16Length(), out);
}

uint32_t XmlListAttribute::itemCount() const
{
    DWFUtil::Vector<String> scratch;
    return tokenize(scratch);
}

void XmlListAttribute::setExactCount(uint32_t n, bool fixed)
{
    // An exact count replaces both limits, so one fixed limit is enough to block it.
    if (m_countFlags & (ExactFixed | MinimumFixed | MaximumFixed))
        return;
    m_exactCount = n;
    m_minimumCount = m_maximumCount = 0;
    m_countFlags = ExactSet | (fixed ? uint32_t(ExactFixed) : 0u);
}

void XmlListAttribute::setMinimumCount(uint32_t n, bool fixed)
{
    if (m_countFlags & (ExactFixed | MinimumFixed))
        return;
    m_minimumCount = n;
    m_exactCount = 0;
    // Drops the exact count but keeps a maximum: exact 3, then minimum 2, then maximum 4 ends as a
    // range of 2 to 4.
    m_countFlags = (m_countFlags & ~uint32_t(ExactSet | ExactFixed)) | MinimumSet | (fixed ? uint32_t(MinimumFixed) : 0u);
}

void XmlListAttribute::setMaximumCount(uint32_t n, bool fixed)
{
    if (m_countFlags & (ExactFixed | MaximumFixed))
        return;
    m_maximumCount = n;
    m_exactCount = 0;
    m_countFlags = (m_countFlags & ~uint32_t(ExactSet | ExactFixed)) | MaximumSet | (fixed ? uint32_t(MaximumFixed) : 0u);
}

// The flags, not the numbers, say which rules apply: a maximum of 0 admits only an empty list, and
// with no flag set every count passes.
bool XmlListAttribute::countAllowed(uint32_t n) const
{
    if ((m_countFlags & ExactSet) && n != m_exactCount)
        return false;
    if ((m_countFlags & MinimumSet) && n < m_minimumCount)
        return false;
    if ((m_countFlags & MaximumSet) && n > m_maximumCount)
        return false;
    return true;
}

namespace detail {

bool ParseLongItem(const String& text, int32_t& value)
{
    if (text.isEmpty())
        return false;
    return DWFUtil::ReadLong(text.toUtf8(), value);
}

bool ParseDoubleItem(const String& text, double& value)
{
    if (text.isEmpty())
        return false;
    return DWFUtil::ReadDouble(text.toUtf8(), value);
}

String ItemText(int32_t value) { return DWFUtil::FormatLong(value); }
String ItemText(double value) { return DWFUtil::FormatDouble(value); }

} // namespace detail

} // namespace DWFXmlObjects
