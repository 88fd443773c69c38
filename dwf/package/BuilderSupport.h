#pragma once
// What the manifest and ePlot builders do alike: reading their attribute objects from the
// parsed attributes, handing a made object the element's name and text, and the builder
// that keeps one property of a properties list.
#include <initializer_list>

#include "dwf/foundation/XmlAttributes.h"
#include "dwf/foundation/XmlObject.h"
#include "dwf/package/XmlBuilder.h"

namespace DWFXmlBuilder {

inline void ReadAttributes(const AttributeList& parsed, std::initializer_list<DWFXmlObjects::XmlAttributeObject*> own)
{
    for (DWFXmlObjects::XmlAttributeObject* a : own)
        XmlBuilder::findAttribute(*a, parsed);
}

// The parsed name (with the document's prefix) and the collected text.
template <class T>
void Adopt(const DWFUtil::ObjectRef<T>& object, const XmlBuilder& builder)
{
    object->setName(builder.name());
    object->setText(builder.text());
}

// The element of one property: "name", "category", "type", "units", "value". Makes no
// property when "type" is given and is no registered type; an explicit "string" is
// dropped, so the property is written back without "type".
template <class Model>
class PropertyBuilderBase : public XmlBuilder {
public:
    explicit PropertyBuilderBase(const XmlNameRef& name)
        : XmlBuilder(name), m_propertyName(DWFUtil::String("name"), true),
          m_category(DWFUtil::String("category"), false), m_type(DWFUtil::String("type"), false),
          m_units(DWFUtil::String("units"), false), m_value(DWFUtil::String("value"), true)
    {
    }

    void setAttributes(const AttributeList& attributes) override
    {
        ReadAttributes(attributes, {&m_propertyName, &m_category, &m_type, &m_units, &m_value});
    }

    void finish() override
    {
        if (m_type.isSet() && !Model::isPropertyType(m_type.value()))
            return;
        DWFUtil::ObjectRef<Model> made(new Model(m_propertyName.value(), m_value.value()));
        Adopt(made, *this);
        made->setCategory(m_category);
        made->setUnits(m_units);
        if (m_type.isSet() && m_type.value() != "string")
            made->setType(m_type);
        m_made = made;
    }

    const DWFUtil::ObjectRef<Model>& made() const { return m_made; }

private:
    DWFXmlObjects::XmlStringAttribute m_propertyName;
    DWFXmlObjects::XmlStringAttribute m_category;
    DWFXmlObjects::XmlStringAttribute m_type;
    DWFXmlObjects::XmlStringAttribute m_units;
    DWFXmlObjects::XmlStringAttribute m_value;
    DWFUtil::ObjectRef<Model> m_made;
};

// The "Properties" element: its list exists from the start, and each finished property
// is added at once (the list refuses repeats).
template <class Model, class PropertyB, class SimpleB>
class PropertiesBuilderBase : public XmlBuilder {
public:
    explicit PropertiesBuilderBase(const XmlNameRef& name) : XmlBuilder(name), m_made(new Model())
    {
        m_made->setName(name);
        registerChild("Property", &MakeBuilder<PropertyB>);
        registerChild("SimpleProperty", &MakeBuilder<SimpleB>);
    }

    void finish() override { m_made->setText(text()); }

    const HandlerEntry* handlerTable() const override
    {
        static const HandlerEntry table[] = {
            {&typeid(PropertyB), &Take<PropertiesBuilderBase, PropertyB, &PropertiesBuilderBase::takeProperty>},
            {&typeid(SimpleB), &Take<PropertiesBuilderBase, SimpleB, &PropertiesBuilderBase::takeSimpleProperty>},
            {nullptr, nullptr},
        };
        return table;
    }

    int32_t takeProperty(PropertyB& child)
    {
        m_made->add(child.made());
        return 0;
    }
    int32_t takeSimpleProperty(SimpleB& child)
    {
        m_made->add(child.made());
        return 0;
    }

    const DWFUtil::ObjectRef<Model>& properties() const { return m_made; }

private:
    DWFUtil::ObjectRef<Model> m_made;
};

} // namespace DWFXmlBuilder
