#pragma once
// A qualified XML name: namespace URI, local name and the name as written. Names of one
// vocabulary are shared objects registered in their XmlNamespace.
#include "dwf/foundation/RefCount.h"
#include "dwf/foundation/String.h"

namespace DWFXmlFramework {

class XmlPrefixMappingMap;

// The text after the last ':' of a URI that begins with "DWF"; "" otherwise.
DWFUtil::String NamespaceVersion(const DWFUtil::String& namespaceUri);

class XmlName;
// The one name object for a written name of the code's own vocabulary (attribute and element
// names): objects of a kind carry the same names, which are rebound, never changed in place.
// It is never freed and may be shared between threads.
XmlName* SharedName(const DWFUtil::String& writtenName);
// The same for an element name as a document writes it: the qualifier is the part before the
// first ':' and the local name the part behind it (both empty without one). A name past the
// table's limits gets an object of its own, counted as any other.
XmlName* SharedParsedName(const DWFUtil::String& writtenName);

class XmlName : public DWFUtil::RefCount {
public:
    XmlName() = default;
    explicit XmlName(const DWFUtil::String& writtenName);
    XmlName(const DWFUtil::String& namespaceUri, const DWFUtil::String& localName);
    XmlName(const DWFUtil::String& namespaceUri, const DWFUtil::String& localName, const DWFUtil::String& writtenName);
    // A copy starts with no handles of its own.
    XmlName(const XmlName& other);
    XmlName& operator=(const XmlName& other);

    // The local name; the written name when namespace and local name are both empty.
    DWFUtil::String localName() const;
    bool isEmpty() const { return localName().isEmpty(); }

    const DWFUtil::String& namespaceUri() const { return m_namespace; }
    const DWFUtil::String& storedLocalName() const { return m_localName; }
    const DWFUtil::String& writtenName() const { return m_writtenName; }

    DWFUtil::String version() const { return NamespaceVersion(m_namespace); }
    DWFUtil::String qualifiedName(const DWFUtil::String& prefix) const;
    DWFUtil::String qualifiedName(const XmlPrefixMappingMap& mappings) const;

private:
    DWFUtil::String m_namespace;
    DWFUtil::String m_localName;
    DWFUtil::String m_writtenName;
};

} // namespace DWFXmlFramework
