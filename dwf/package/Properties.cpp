/*
 * Builds named, typed properties from text or from VARIANT host values, checks them and writes
 * them as XML. A VARIANT is first turned into value text and a type number, and the number is
 * looked up in a registry that supplies the type name stored in the attribute. The template bodies
 * serve both the manifest and the ePlot classes, each bound to its own registry, and are
 * instantiated here. A list passes name resolving, validity checks and serialising on to the
 * properties it holds.
 */
#include "dwf/package/Properties.h"

#include <cinttypes>
#include <cstdio>
#include <new>

#include "dwf/foundation/NumberText.h"
#include "platform/win32/filetime.h"

using DWFUtil::String;
using DWFXmlObjects::XmlStringEnum;

namespace DWFPropertyModel {

namespace {

// The position fixes the number: entry i becomes type i + 1, so the order must match
// PropertyTypeValue. "int" is at index 14 and TypeInt is 15.
const char* const kTypeTexts[24] = {
    "string", "boolean", "uriReference", "timeDuration", "timeInstant", "date", "month", "year",
    "century", "recurringDate", "recurringDay", "float", "double", "long", "int", "short",
    "byte", "unsignedLong", "unsignedInt", "unsignedShort", "unsignedByte", "stringList", "doubleList", "longList",
};

String decimal(int64_t v)
{
    // The longest result, -9223372036854775808, takes 20 characters and the terminator, so 32
    // bytes are enough.
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, v);
    return String(text);
}

String unsignedDecimal(uint64_t v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu64, v);
    return String(text);
}

String utf16Text(const char16_t* text, unsigned length)
{
    // A null pointer and a zero length both give empty text, so a null BSTR counts as an empty
    // string value and not as an unset one.
    if (!text || length == 0)
        return String();
    return String(text, 0, length);
}

// The value text of a host value and the type it names (0: "type" stays as it is).
// False when the value stays unset.
bool valueOfVariant(const VARIANT& v, String& text, uint32_t& type)
{
    type = 0;
    switch (v.vt) {
    case VT_I2: text = decimal(v.iVal); type = TypeShort; return true;
    case VT_I4: text = decimal(v.lVal); type = TypeInt; return true;
    case VT_R4: text = DWFUtil::FormatDouble(static_cast<double>(v.fltVal)); type = TypeFloat; return true;
    case VT_R8: text = DWFUtil::FormatDouble(v.dblVal); type = TypeDouble; return true;
    // The length comes from the BSTR itself, not from a search for a terminator. Like the other
    // two string kinds this leaves type at 0, so the attribute keeps its default "string".
    case VT_BSTR: text = utf16Text(v.bstrVal, SysStringLen(v.bstrVal)); return true;
    case VT_BOOL:
        // Named before the value is checked, so a boolVal of 1, which is neither VARIANT_TRUE (-1)
        // nor VARIANT_FALSE (0), returns false with the type already set.
        type = TypeBoolean;
        if (v.boolVal == VARIANT_TRUE) {
            text = String("true");
            return true;
        }
        if (v.boolVal == VARIANT_FALSE) {
            text = String("false");
            return true;
        }
        return false;
    case VT_UI1: text = unsignedDecimal(v.bVal); type = TypeUnsignedByte; return true;
    case VT_UI2: text = unsignedDecimal(v.uiVal); type = TypeUnsignedShort; return true;
    case VT_UI4: text = unsignedDecimal(v.ulVal); type = TypeUnsignedInt; return true;
    case VT_I8: text = decimal(v.llVal); type = TypeLong; return true;
    case VT_UI8: text = unsignedDecimal(v.ullVal); type = TypeUnsignedLong; return true;
    case VT_LPSTR: text = v.pszVal ? String(v.pszVal) : String(); return true;
    case VT_LPWSTR: text = v.pwszVal ? String(static_cast<const char16_t*>(v.pwszVal)) : String(); return true;
    case VT_FILETIME: {
        // A zero time counts as no value and returns while type is still 0. A time that fails to
        // convert below returns false with the type already named.
        if (v.filetime.dwLowDateTime == 0 && v.filetime.dwHighDateTime == 0)
            return false;
        type = TypeTimeInstant;
        win32::SYSTEMTIME st;
        if (!win32::FileTimeToSystemTime(&v.filetime, &st))
            return false;
        char when[64];
        // Fields are padded with zeros, so month 3 is written as 03. Milliseconds are dropped and
        // no zone is appended.
        std::snprintf(when, sizeof when, "%04d-%02d-%02dT%02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
                      st.wMinute, st.wSecond);
        text = String(when);
        return true;
    }
    // Other kinds, VT_EMPTY among them, leave the text untouched and the type at 0.
    default:
        return false;
    }
}

} // namespace

PropertyTypes::PropertyTypes()
{
    for (uint32_t i = 0; i < 24; ++i) {
        // The array owns the entries. The map only points to the same objects, so the destructor
        // deletes through the array alone.
        m_types[i] = new XmlStringEnum(i + 1, String(kTypeTexts[i]));
        m_byText.insert(m_types[i]->text(), m_types[i]);
    }
}

PropertyTypes::~PropertyTypes()
{
    for (XmlStringEnum* t : m_types)
        delete t;
}

const XmlStringEnum* PropertyTypes::find(const String& text) const
{
    auto* p = m_byText.find(text);
    return p == m_byText.end() ? nullptr : p->value;
}

const XmlStringEnum* PropertyTypes::byValue(uint32_t value) const
{
    // Zero has to be refused before the subtraction, since 0 - 1 would wrap around in unsigned
    // arithmetic. Value 24 reaches the last slot, 23.
    return value >= 1 && value <= 24 ? m_types[value - 1] : nullptr;
}

const PropertyTypes& ManifestPropertyTypes()
{
    // Built on the first call, so the registry is ready for whichever initialiser asks first. The
    // two functions hold separate objects, so entry pointers of one set never equal those of the
    // other.
    static const PropertyTypes types;
    return types;
}

const PropertyTypes& EPlotPropertyTypes()
{
    static const PropertyTypes types;
    return types;
}

// Made at start-up, as the registries of the format are.
namespace {
const PropertyTypes& g_manifestTypes = ManifestPropertyTypes();
const PropertyTypes& g_eplotTypes = EPlotPropertyTypes();
} // namespace

AnyPropertyBase::AnyPropertyBase(const String& name) : m_propertyName(String("name"), true), m_category(String("category"), false)
{
    m_propertyName.set(name);
}

bool AnyPropertyBase::isValid() const { return m_propertyName.isValid(); }

template <class Any, const PropertyTypes& (*Types)()>
SimplePropertyImpl<Any, Types>::SimplePropertyImpl(const String& name, const String& value)
    : Any(name), m_value(String("value"), true), m_units(String("units"), false), m_type(String("type"), "string")
{
    // Property and EPlotProperty set the name again in their own constructors, which run after
    // this one, so theirs is the one that stays.
    this->setElementName(String("SimpleProperty"));
    m_value.set(value);
}

template <class Any, const PropertyTypes& (*Types)()>
SimplePropertyImpl<Any, Types>::SimplePropertyImpl(const String& name, const VARIANT& value)
    : Any(name), m_value(String("value"), true), m_units(String("units"), false), m_type(String("type"), "string")
{
    this->setElementName(String("SimpleProperty"));
    String text;
    uint32_t type = 0;
    if (valueOfVariant(value, text, type))
        m_value.set(text);
    // Stored apart from the value, because valueOfVariant can fail and still name a type: a
    // boolVal of 1 gives type "boolean" and no value. With 0 the default "string" is left alone.
    if (type)
        setType(Types().byValue(type));
}

template <class Any, const PropertyTypes& (*Types)()>
void SimplePropertyImpl<Any, Types>::setType(const XmlStringEnum* type)
{
    // Null leaves the present type as it is and does not clear it, so a failed registry lookup can
    // be passed in directly.
    if (type)
        m_type.set(type->text());
}

template <class Any, const PropertyTypes& (*Types)()>
bool SimplePropertyImpl<Any, Types>::isValid() const
{
    if (!Any::isValid() || !m_value.isValid())
        return false;
    // The setType overload that takes an attribute copies its text without a lookup, so an unknown
    // type name is caught only here. A type that is not set is accepted.
    return !m_type.isSet() || isPropertyType(m_type.value());
}

template <class Any, const PropertyTypes& (*Types)()>
void SimplePropertyImpl<Any, Types>::serialise(DWFXmlObjects::XmlSerializer& writer) const
{
    writer.startElement(this->xmlName());
    writer.writeAttribute(this->m_propertyName);
    writer.writeAttribute(this->m_category);
    writer.writeAttribute(m_type);
    writer.writeAttribute(m_units);
    writer.writeAttribute(m_value);
    // Attributes belong to the start tag, so the content has to come after the last of them.
    writer.writeRaw(this->text());
    writer.endElement();
}

template <class Any, class Simple>
PropertiesImpl<Any, Simple>::PropertiesImpl()
{
    setElementName(String("Properties"));
}

template <class Any, class Simple>
bool PropertiesImpl<Any, Simple>::add(const PropertyRef& property)
{
    if (!property)
        return false;
    // Only simple properties are compared. Any other kind skips the search and can be held more
    // than once.
    if (const Simple* simple = dynamic_cast<const Simple*>(property.Object())) {
        for (const PropertyRef& held : m_properties) {
            const Simple* other = dynamic_cast<const Simple*>(held.Object());
            // Units, type and category do not count: a second property with the same name and
            // value is refused even if its units differ. Each add walks the whole list.
            if (other && other->name() == simple->name() && other->value() == simple->value())
                return false;
        }
    }
    m_properties.push_back(property);
    return true;
}

template <class Any, class Simple>
bool PropertiesImpl<Any, Simple>::resolveName(const DWFXmlFramework::XmlNamespaceRef& ns)
{
    bool ok = XmlObject::resolveName(ns);
    for (PropertyRef& p : m_properties)
        if (p)
            ok = p->resolveName(ns) && ok;
    return ok;
}

template <class Any, class Simple>
bool PropertiesImpl<Any, Simple>::isValid() const
{
    // An empty list is valid, and a single invalid property makes the whole list invalid.
    for (const PropertyRef& p : m_properties)
        if (!p || !p->isValid())
            return false;
    return true;
}

template <class Any, class Simple>
void PropertiesImpl<Any, Simple>::serialise(DWFXmlObjects::XmlSerializer& writer) const
{
    writer.startElement(xmlName());
    for (const PropertyRef& p : m_properties)
        if (p)
            p->serialise(writer);
    writer.writeRaw(text());
    writer.endElement();
}

// The member bodies exist only in this file, so other files link against these instantiations. A
// further set of classes needs its own lines here.
template class SimplePropertyImpl<DWFManifest::AnyProperty, ManifestPropertyTypes>;
template class SimplePropertyImpl<DWFEPlot::EPlotAnyProperty, EPlotPropertyTypes>;
template class PropertiesImpl<DWFManifest::AnyProperty, DWFManifest::SimpleProperty>;
template class PropertiesImpl<DWFEPlot::EPlotAnyProperty, DWFEPlot::EPlotSimpleProperty>;

} // namespace DWFPropertyModel

namespace DWFManifest {

Property::Property(const String& name, const String& value) : SimpleProperty(name, value)
{
    // Replaces the "SimpleProperty" name set by the base constructor, which has already run.
    setElementName(String("Property"));
}

Property::Property(const String& name, const VARIANT& value) : SimpleProperty(name, value)
{
    setElementName(String("Property"));
}

} // namespace DWFManifest

namespace DWFEPlot {

EPlotProperty::EPlotProperty(const String& name, const String& value) : EPlotSimpleProperty(name, value)
{
    setElementName(String("Property"));
}

EPlotProperty::EPlotProperty(const String& name, const VARIANT& value) : EPlotSimpleProperty(name, value)
{
    setElementName(String("Property"));
}

namespace {
template <class V>
bool addNew(EPlotProperties& list, const String& name, const V& value)
{
    EPlotProperty* p = nullptr;
    // Only result codes thrown while the property is built become false. The add below stands
    // outside the block, so whatever it throws reaches the caller.
    try {
        p = new (std::nothrow) EPlotProperty(name, value);
    } catch (DWF::DwfResult::Enum) {
        return false;
    }
    if (!p)
        return false;
    return list.add(EPlotAnyPropertyRef(p));
}
} // namespace

bool EPlotProperties::addProperty(const String& name, const VARIANT& value) { return addNew(*this, name, value); }

bool EPlotProperties::addProperty(const String& name, const String& value) { return addNew(*this, name, value); }

} // namespace DWFEPlot
