/*
 * Stores a list as one text and gives it meaning only when asked: tokenize splits it, and the
 * typed lists pass each token to their parser. Text given whole through fromString is stored
 * unchecked, while addItem and the vector form of set try the parser first. The count rules are
 * consulted by the vector form of set and by isValid, so adding items one by one can pass a limit
 * and shows only in isValid.
 */
#pragma once
// Blank-separated list attributes: the generic list with its item-count rules, and the
// lists of integers and of doubles, which check each item with an item parser.
#include <cstdint>
#include <new>
#include <string>

#include "dwf/foundation/NumberText.h"
#include "dwf/foundation/Vector.h"
#include "dwf/foundation/XmlAttributes.h"

namespace DWFXmlObjects {

class XmlListAttribute : public XmlAttributeObject {
public:
    XmlListAttribute(const DWFUtil::String& name, bool required);
    XmlListAttribute(const DWFUtil::String& name, const DWFUtil::String& defaultText);
    // Keeps a literal default from converting to bool and being taken as the required flag.
    XmlListAttribute(const DWFUtil::String& name, const char* defaultText);
    explicit XmlListAttribute(const DWFUtil::String& name);

    // An exact count excludes the two limits, which may stand together. A Fixed bit blocks later
    // changes to its own rule.
    enum CountFlags : uint32_t {
        ExactSet = 1,
        ExactFixed = 2,
        MinimumSet = 4,
        MinimumFixed = 8,
        MaximumSet = 16,
        MaximumFixed = 32,
    };

    DWFUtil::String toString() const override;
    bool fromString(const DWFUtil::String& text) override;
    // Appends the item as it is, so one that contains blanks counts as several when the list is
    // split.
    virtual bool addItem(const DWFUtil::String& item);
    // Leaves the attribute set to an empty text, not unset, so a default does not come back.
    void clear() { fromString(DWFUtil::String()); }

    // Splits at blanks only; runs of blanks are one separator. Answers the tokens appended.
    uint32_t tokenize(DWFUtil::Vector<DWFUtil::String>& out) const;
    // Splits the text afresh at each call, and counts the default's items while nothing is set.
    uint32_t itemCount() const;

    void setExactCount(uint32_t n, bool fixed);
    void setMinimumCount(uint32_t n, bool fixed);
    void setMaximumCount(uint32_t n, bool fixed);
    bool countAllowed(uint32_t n) const;
    uint32_t countFlags() const { return m_countFlags; }

private:
    DWFUtil::String m_default;
    DWFUtil::String m_value;
    uint32_t m_exactCount = 0;
    uint32_t m_minimumCount = 0;
    uint32_t m_maximumCount = 0;
    uint32_t m_countFlags = 0;
};

// A list whose every item must be accepted by the item parser.
template <class T>
class XmlNumberListAttribute : public XmlListAttribute {
public:
    using ItemParser = bool (*)(const DWFUtil::String& text, T& value);

    // The parser is called without a null test, so it must point to a function.
    XmlNumberListAttribute(const DWFUtil::String& name, bool required, ItemParser parser)
        : XmlListAttribute(name, required), m_parser(parser)
    {
    }
    XmlNumberListAttribute(const DWFUtil::String& name, const DWFUtil::String& defaultText, ItemParser parser)
        : XmlListAttribute(name, defaultText), m_parser(parser)
    {
    }
    XmlNumberListAttribute(const DWFUtil::String& name, const char* defaultText, ItemParser parser)
        : XmlListAttribute(name, defaultText), m_parser(parser)
    {
    }
    XmlNumberListAttribute(const DWFUtil::String& name, ItemParser parser) : XmlListAttribute(name), m_parser(parser) {}

    using XmlAttributeObject::set;

    bool addItem(const DWFUtil::String& item) override
    {
        // Parsed only to test the item; the list keeps the text as given, not a reformatted
        // number.
        T value;
        if (!m_parser(item, value))
            return false;
        return XmlListAttribute::addItem(item);
    }

    // Goes through the item's text, so a stricter parser can refuse a number here too.
    bool add(T value) { return addItem(detail::ItemText(value)); }

    // All or nothing: on a refused number the previous text comes back (as a set value).
    // The items are joined in one buffer and stored once, as adding them one by one gives.
    bool set(const DWFUtil::Vector<T>& values)
    {
        // Tested before anything else; a refusal here changes nothing, not even the set flag.
        if (!countAllowed(values.size()))
            return false;
        std::string text;
        try {
            for (const T& v : values) {
                const DWFUtil::String item = detail::ItemText(v);
                T parsed;
                // The parser judges the same text that will be stored, so each item reads back
                // when it is later split.
                if (!m_parser(item, parsed)) {
                    // On an attribute that was unset, this makes the default, or an empty text,
                    // its set value.
                    fromString(toString());
                    return false;
                }
                if (!text.empty())
                    text += ' ';
                text.append(item.toUtf8(), item.utf8Length());
            }
        } catch (const std::bad_alloc&) {
            // Turns the standard library's failure, raised while the buffer grows, into the error
            // value thrown here.
            throw DWF::DwfResult::OutOfMemory;
        }
        // An empty vector stores an empty text as the set value, provided the count rules admit 0.
        fromString(text.empty() ? DWFUtil::String() : DWFUtil::String(text.c_str(), true));
        return true;
    }

    // Appends every accepted number; false when any token was refused.
    bool get(DWFUtil::Vector<T>& values) const
    {
        // Numbers go after those already in the vector. If the second of three tokens is refused,
        // the other two are still appended and the answer is false.
        DWFUtil::Vector<DWFUtil::String> tokens;
        tokenize(tokens);
        bool all = true;
        for (const DWFUtil::String& token : tokens) {
            T value;
            if (m_parser(token, value))
                values.push_back(value);
            else
                all = false;
        }
        return all;
    }

    bool isValid() const override
    {
        bool valid = true;
        if (settledWhenUnset(valid))
            return valid;
        DWFUtil::Vector<T> values;
        // Refused tokens fail the list before the count matters. An empty text has no tokens to
        // refuse, so its validity rests on the count rules alone: with a minimum of 1 it fails,
        // with no rule it passes.
        return get(values) && countAllowed(values.size());
    }

private:
    ItemParser m_parser;
};

// Another parser may be given to narrow what an item can be; it then governs addItem, set, get and
// isValid alike.
class XmlListOfLongAttribute : public XmlNumberListAttribute<int32_t> {
public:
    XmlListOfLongAttribute(const DWFUtil::String& name, bool required, ItemParser parser = detail::ParseLongItem)
        : XmlNumberListAttribute(name, required, parser)
    {
    }
    XmlListOfLongAttribute(const DWFUtil::String& name, const DWFUtil::String& defaultText,
                           ItemParser parser = detail::ParseLongItem)
        : XmlNumberListAttribute(name, defaultText, parser)
    {
    }
    XmlListOfLongAttribute(const DWFUtil::String& name, const char* defaultText, ItemParser parser = detail::ParseLongItem)
        : XmlNumberListAttribute(name, defaultText, parser)
    {
    }
    explicit XmlListOfLongAttribute(const DWFUtil::String& name, ItemParser parser = detail::ParseLongItem)
        : XmlNumberListAttribute(name, parser)
    {
    }
};

class XmlListOfDoubleAttribute : public XmlNumberListAttribute<double> {
public:
    XmlListOfDoubleAttribute(const DWFUtil::String& name, bool required, ItemParser parser = detail::ParseDoubleItem)
        : XmlNumberListAttribute(name, required, parser)
    {
    }
    XmlListOfDoubleAttribute(const DWFUtil::String& name, const DWFUtil::String& defaultText,
                             ItemParser parser = detail::ParseDoubleItem)
        : XmlNumberListAttribute(name, defaultText, parser)
    {
    }
    XmlListOfDoubleAttribute(const DWFUtil::String& name, const char* defaultText,
                             ItemParser parser = detail::ParseDoubleItem)
        : XmlNumberListAttribute(name, defaultText, parser)
    {
    }
    explicit XmlListOfDoubleAttribute(const DWFUtil::String& name, ItemParser parser = detail::ParseDoubleItem)
        : XmlNumberListAttribute(name, parser)
    {
    }
};

} // namespace DWFXmlObjects
