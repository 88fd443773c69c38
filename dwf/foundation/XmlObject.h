#pragma once
// Base of every element object: its name (the namespace's shared name once bound), the
// namespace declarations it makes, its text content, a validity test and serialisation.
#include "dwf/foundation/XmlNamedEntity.h"

namespace DWFXmlObjects {

class XmlSerializer;

class XmlObject : public DWFXmlFramework::XmlNamedEntity {
public:
    XmlObject() = default;

    // The bound name when its local name is not empty, else the element name.
    const DWFXmlFramework::XmlNameRef& xmlName() const override;
    virtual bool isValid() const = 0;
    virtual void serialise(XmlSerializer& writer) const;
    virtual DWFUtil::String toString() const;

    void setElementName(const DWFUtil::String& text);
    const DWFXmlFramework::XmlNameRef& elementName() const { return m_elementName; }

    DWFXmlFramework::XmlPrefixMappingList& prefixMappings() { return m_prefixMappings; }
    const DWFXmlFramework::XmlPrefixMappingList& prefixMappings() const { return m_prefixMappings; }
    void addPrefixMappings(const DWFXmlFramework::XmlPrefixMappingList& mappings);
    void removePrefixMapping(const DWFUtil::String& namespaceUri);
    void bindNamespace(const DWFXmlFramework::XmlNamespaceRef& ns, const DWFUtil::String& prefix);

    const DWFUtil::String& text() const { return m_text; }
    void setText(const DWFUtil::String& text) { m_text = text; }

private:
    DWFXmlFramework::XmlPrefixMappingList m_prefixMappings;
    DWFUtil::String m_text;
    DWFXmlFramework::XmlNameRef m_elementName;
};

using XmlObjectRef = DWFUtil::ObjectRef<XmlObject>;

} // namespace DWFXmlObjects
