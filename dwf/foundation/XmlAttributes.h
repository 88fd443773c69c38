/*
 * Holds typed attribute values that travel as text. Each kind keeps a default beside the set value
 * and reads the set one first, so a default shows only until the first accepted value. Text goes
 * through fromString, which the inherited text form of set also calls; the typed forms of set
 * store directly. The number kinds share one template and differ in the parser and formatter that
 * overloads in detail pick for them.
 */
#pragma once
// The scalar attribute kinds: string, boolean, 32-bit integer, double and bounded double;
// and the date-time text check.
#include <cstdint>

#include "dwf/foundation/XmlAttributeObject.h"
#include "dwf/foundation/XmlEnums.h"

namespace DWFXmlObjects {

class XmlStringAttribute : public XmlAttributeObject {
public:
    XmlStringAttribute(const DWFUtil::String& name, bool required);
    XmlStringAttribute(const DWFUtil::String& name, const DWFUtil::String& defaultValue);
    // Needed for literals: without it "abc" would convert to bool before String and pick the
    // constructor with the required flag.
    XmlStringAttribute(const DWFUtil::String& name, const char* defaultValue);
    explicit XmlStringAttribute(const DWFUtil::String& name);

    DWFUtil::String toString() const override;
    bool fromString(const DWFUtil::String& text) override;
    // Refers to the attribute's own storage, so what it shows can change with the next fromString.
    const DWFUtil::String& value() const { return m_set ? m_value : m_default; }

private:
    DWFUtil::String m_default;
    DWFUtil::String m_value;
};

class XmlBooleanAttribute : public XmlAttributeObject {
public:
    XmlBooleanAttribute(const DWFUtil::String& name, bool required);
    XmlBooleanAttribute(const DWFUtil::String& name, const XmlBooleanEnum* defaultValue);
    explicit XmlBooleanAttribute(const DWFUtil::String& name);

    using XmlAttributeObject::set;
    // Would hide the text form of set, which is why that one is brought in by name above.
    bool set(const XmlBooleanEnum* value);
    const XmlBooleanEnum* value() const;
    DWFUtil::String toString() const override;
    bool fromString(const DWFUtil::String& text) override;

private:
    const XmlBooleanEnum* m_default = nullptr;
    const XmlBooleanEnum* m_value = nullptr;
};

namespace detail {
bool ParseLongItem(const DWFUtil::String& text, int32_t& value);
bool ParseDoubleItem(const DWFUtil::String& text, double& value);
// Overloads on the value's type let the template below reach the right parser without
// specialisations.
inline bool ParseItem(const DWFUtil::String& text, int32_t& value) { return ParseLongItem(text, value); }
inline bool ParseItem(const DWFUtil::String& text, double& value) { return ParseDoubleItem(text, value); }
DWFUtil::String ItemText(int32_t value);
DWFUtil::String ItemText(double value);
} // namespace detail

// A number attribute: "" when neither set nor with a default; refuses empty text and text
// whose number is out of range.
template <class T>
class XmlNumberAttribute : public XmlAttributeObject {
public:
    XmlNumberAttribute(const DWFUtil::String& name, bool required) : XmlAttributeObject(name, required) {}
    // The type of the second argument chooses the constructor: true is the required flag, 5 an
    // integer default. For doubles write 5.0, as an int converts equally well to bool and double
    // and the call is ambiguous.
    XmlNumberAttribute(const DWFUtil::String& name, T defaultValue) : XmlAttributeObject(name), m_default(defaultValue)
    {
        m_hasDefault = true;
    }
    explicit XmlNumberAttribute(const DWFUtil::String& name) : XmlAttributeObject(name) {}

    using XmlAttributeObject::set;
    bool set(T value)
    {
        m_value = value;
        m_set = true;
        return true;
    }
    // Zero when neither set nor with a default; isSet() and hasDefault() tell that from a real
    // zero, and toString() gives "".
    T value() const { return m_set ? m_value : (m_hasDefault ? m_default : T()); }
    DWFUtil::String toString() const override
    {
        if (!m_set && !m_hasDefault)
            return DWFUtil::String();
        return detail::ItemText(value());
    }
    bool fromString(const DWFUtil::String& text) override
    {
        // Parsed into a local so that refused text leaves the earlier value and the set flag
        // alone.
        T v{};
        if (!detail::ParseItem(text, v))
            return false;
        return set(v);
    }

private:
    T m_default{};
    T m_value{};
};

class XmlLongAttribute : public XmlNumberAttribute<int32_t> {
public:
    using XmlNumberAttribute::XmlNumberAttribute;
};

class XmlDoubleAttribute : public XmlNumberAttribute<double> {
public:
    using XmlNumberAttribute::XmlNumberAttribute;
};

// Setting a value does not test the bounds; only isValid does.
class XmlConstrainedDoubleAttribute : public XmlDoubleAttribute {
public:
    using XmlDoubleAttribute::XmlDoubleAttribute;

    // Each bound has its own three bits, so fixing the minimum leaves the maximum open to change.
    enum BoundFlags : uint32_t {
        MinimumSet = 1,
        MinimumFixed = 2,
        MinimumExclusive = 4,
        MaximumSet = 8,
        MaximumFixed = 16,
        MaximumExclusive = 32,
    };

    void setMinimum(double value, bool exclusive, bool fixed);
    void setMaximum(double value, bool exclusive, bool fixed);
    uint32_t boundFlags() const { return m_flags; }
    bool isValid() const override;

private:
    // The bounds count only when their Set flag is up, so these zeros are no limits by themselves.
    double m_maximum = 0.0;
    double m_minimum = 0.0;
    uint32_t m_flags = 0;
};

// "YYYY-MM-DDTHH:MM:SS:mmm" with every field in its range.
bool IsDateTimeText(const DWFUtil::String& text);

} // namespace DWFXmlObjects
