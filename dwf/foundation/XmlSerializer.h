#pragma once
// Streaming XML writer driven by the element objects' serialise operations. Writes no XML
// declaration, no line breaks and no indentation.
#include "dwf/foundation/IOHandler.h"
#include "dwf/foundation/XmlAttributeObject.h"
#include "dwf/foundation/XmlObject.h"

namespace DWFXmlObjects {

// The XML Schema instance namespace of October 2000, bound to the prefix "xsi".
extern const char* const kSchemaInstanceUri;

class XmlSerializer {
public:
    explicit XmlSerializer(DWFUtil::IOHandler& handler);
    XmlSerializer(const XmlSerializer&) = delete;
    XmlSerializer& operator=(const XmlSerializer&) = delete;
    ~XmlSerializer();

    void startElement(const DWFXmlFramework::XmlNameRef& name);
    // Only while a start tag is open, and only for a set attribute.
    void writeAttribute(const XmlAttributeObject& attribute);
    void writeNamespaceDeclarations(const DWFXmlFramework::XmlPrefixMappingList& mappings);
    void writeText(const DWFUtil::String& text);
    void writeRaw(const DWFUtil::String& text);
    void endElement();

    void startElementWithMappings(const DWFXmlFramework::XmlNameRef& name,
                                  const DWFXmlFramework::XmlPrefixMappingList& mappings);
    void endElementWithMappings(const DWFXmlFramework::XmlPrefixMappingList& mappings);
    bool startDocument(const XmlObject& root);
    void endDocument();

    void declareMappings(const DWFXmlFramework::XmlPrefixMappingList& mappings);
    void forgetMappings(const DWFXmlFramework::XmlPrefixMappingList& mappings);
    const DWFXmlFramework::XmlPrefixMappingMap& declaredNamespaces() const { return m_declared; }

private:
    void closeStartTag();
    void writeEscaped(const DWFUtil::String& text, bool inAttribute);

    DWFUtil::IOHandler& m_handler;
    DWFUtil::Vector<DWFXmlFramework::XmlNameRef> m_elements;
    bool m_startTagOpen = false;
    bool m_schemaInstanceDeclared = false;
    DWFXmlFramework::XmlPrefixMappingMap m_declared;
};

} // namespace DWFXmlObjects
