#pragma once
// Named, typed properties: a "Properties" list of "Property" and "SimpleProperty"
// elements. The manifest and the ePlot descriptors each have their own set of classes
// with the same content and their own registry of the 24 property type names.
#include "dwf/foundation/Map.h"
#include "dwf/foundation/ObjectRef.h"
#include "dwf/foundation/Vector.h"
#include "dwf/foundation/XmlAttributes.h"
#include "dwf/foundation/XmlEnums.h"
#include "dwf/foundation/XmlObject.h"
#include "dwf/foundation/XmlSerializer.h"
#include "platform/com/Variant.h"

namespace DWFPropertyModel {

// One registry of the property types: "string" (1) to "longList" (24).
class PropertyTypes {
public:
    PropertyTypes();
    ~PropertyTypes();
    PropertyTypes(const PropertyTypes&) = delete;
    PropertyTypes& operator=(const PropertyTypes&) = delete;

    const DWFXmlObjects::XmlStringEnum* find(const DWFUtil::String& text) const;
    // The type of that value (1 to 24), null for any other.
    const DWFXmlObjects::XmlStringEnum* byValue(uint32_t value) const;

private:
    DWFXmlObjects::XmlStringEnum* m_types[24];
    DWFUtil::Map<DWFUtil::String, const DWFXmlObjects::XmlStringEnum*> m_byText;
};

const PropertyTypes& ManifestPropertyTypes();
const PropertyTypes& EPlotPropertyTypes();

enum PropertyTypeValue : uint32_t {
    TypeString = 1, TypeBoolean = 2, TypeUriReference = 3, TypeTimeDuration = 4, TypeTimeInstant = 5, TypeDate = 6,
    TypeMonth = 7, TypeYear = 8, TypeCentury = 9, TypeRecurringDate = 10, TypeRecurringDay = 11, TypeFloat = 12,
    TypeDouble = 13, TypeLong = 14, TypeInt = 15, TypeShort = 16, TypeByte = 17, TypeUnsignedLong = 18,
    TypeUnsignedInt = 19, TypeUnsignedShort = 20, TypeUnsignedByte = 21, TypeStringList = 22, TypeDoubleList = 23,
    TypeLongList = 24,
};

// The part every property has: "name" (required) and "category".
class AnyPropertyBase : public DWFXmlObjects::XmlObject {
public:
    explicit AnyPropertyBase(const DWFUtil::String& name);

    const DWFUtil::String& name() const { return m_propertyName.value(); }
    const DWFUtil::String& category() const { return m_category.value(); }
    void setCategory(const DWFUtil::String& category) { m_category.set(category); }
    void setCategory(const DWFXmlObjects::XmlAttributeObject& category) { m_category.copyValue(category); }
    bool isValid() const override;

protected:
    DWFXmlObjects::XmlStringAttribute m_propertyName;
    DWFXmlObjects::XmlStringAttribute m_category;
};

// "value" (required), "units" and "type" (default "string") over the Any part of a set.
template <class Any, const PropertyTypes& (*Types)()>
class SimplePropertyImpl : public Any {
public:
    SimplePropertyImpl(const DWFUtil::String& name, const DWFUtil::String& value);
    // The value and, for typed kinds, "type" from a host value; an unhandled kind, a zero
    // FILETIME or a boolean other than 0 and -1 leaves the value unset.
    SimplePropertyImpl(const DWFUtil::String& name, const VARIANT& value);

    const DWFUtil::String& value() const { return m_value.value(); }
    const DWFUtil::String& units() const { return m_units.value(); }
    void setUnits(const DWFUtil::String& units) { m_units.set(units); }
    void setUnits(const DWFXmlObjects::XmlAttributeObject& units) { m_units.copyValue(units); }
    void setType(const DWFXmlObjects::XmlStringEnum* type);
    void setType(const DWFXmlObjects::XmlAttributeObject& type) { m_type.copyValue(type); }
    const DWFUtil::String& type() const { return m_type.value(); }
    bool typeIsSet() const { return m_type.isSet(); }
    bool valueIsSet() const { return m_value.isSet(); }
    const DWFXmlObjects::XmlStringEnum* typeEnum() const { return Types().find(m_type.value()); }

    static const DWFXmlObjects::XmlStringEnum* findPropertyType(const DWFUtil::String& text)
    {
        return Types().find(text);
    }
    static bool isPropertyType(const DWFUtil::String& text) { return findPropertyType(text) != nullptr; }

    bool isValid() const override;
    void serialise(DWFXmlObjects::XmlSerializer& writer) const override;

private:
    DWFXmlObjects::XmlStringAttribute m_value;
    DWFXmlObjects::XmlStringAttribute m_units;
    DWFXmlObjects::XmlStringAttribute m_type;
};

// The "Properties" list. add refuses a null handle and a simple property whose name and
// value equal those of one already held.
template <class Any, class Simple>
class PropertiesImpl : public DWFXmlObjects::XmlObject {
public:
    using PropertyRef = DWFUtil::ObjectRef<Any>;

    PropertiesImpl();

    bool add(const PropertyRef& property);
    const DWFUtil::Vector<PropertyRef>& properties() const { return m_properties; }

    bool resolveName(const DWFXmlFramework::XmlNamespaceRef& ns) override;
    bool isValid() const override;
    void serialise(DWFXmlObjects::XmlSerializer& writer) const override;

private:
    DWFUtil::Vector<PropertyRef> m_properties;
};

} // namespace DWFPropertyModel

namespace DWFManifest {

class AnyProperty : public DWFPropertyModel::AnyPropertyBase {
public:
    using AnyPropertyBase::AnyPropertyBase;
};

class SimpleProperty : public DWFPropertyModel::SimplePropertyImpl<AnyProperty, DWFPropertyModel::ManifestPropertyTypes> {
public:
    using SimplePropertyImpl::SimplePropertyImpl;
};

class Property : public SimpleProperty {
public:
    Property(const DWFUtil::String& name, const DWFUtil::String& value);
    Property(const DWFUtil::String& name, const VARIANT& value);
};

class Properties : public DWFPropertyModel::PropertiesImpl<AnyProperty, SimpleProperty> {
};

using AnyPropertyRef = DWFUtil::ObjectRef<AnyProperty>;
using SimplePropertyRef = DWFUtil::ObjectRef<SimpleProperty>;
using PropertyRef = DWFUtil::ObjectRef<Property>;
using PropertiesRef = DWFUtil::ObjectRef<Properties>;

} // namespace DWFManifest

namespace DWFEPlot {

class EPlotAnyProperty : public DWFPropertyModel::AnyPropertyBase {
public:
    using AnyPropertyBase::AnyPropertyBase;
};

class EPlotSimpleProperty
    : public DWFPropertyModel::SimplePropertyImpl<EPlotAnyProperty, DWFPropertyModel::EPlotPropertyTypes> {
public:
    using SimplePropertyImpl::SimplePropertyImpl;
};

class EPlotProperty : public EPlotSimpleProperty {
public:
    EPlotProperty(const DWFUtil::String& name, const DWFUtil::String& value);
    EPlotProperty(const DWFUtil::String& name, const VARIANT& value);
};

class EPlotProperties : public DWFPropertyModel::PropertiesImpl<EPlotAnyProperty, EPlotSimpleProperty> {
public:
    // A new EPlotProperty added; false when it cannot be made or add refuses it.
    bool addProperty(const DWFUtil::String& name, const VARIANT& value);
    bool addProperty(const DWFUtil::String& name, const DWFUtil::String& value);
};

using EPlotAnyPropertyRef = DWFUtil::ObjectRef<EPlotAnyProperty>;
using EPlotSimplePropertyRef = DWFUtil::ObjectRef<EPlotSimpleProperty>;
using EPlotPropertyRef = DWFUtil::ObjectRef<EPlotProperty>;
using EPlotPropertiesRef = DWFUtil::ObjectRef<EPlotProperties>;

} // namespace DWFEPlot
