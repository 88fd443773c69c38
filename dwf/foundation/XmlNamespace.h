#pragma once
// One XML vocabulary: its URI, schema location and the shared names it registers.
#include "dwf/foundation/Map.h"
#include "dwf/foundation/ObjectRef.h"
#include "dwf/foundation/XmlName.h"

namespace DWFXmlFramework {

using XmlNameRef = DWFUtil::ObjectRef<XmlName>;

class XmlNamespace : public DWFUtil::RefCount {
public:
    XmlNamespace(const DWFUtil::String* namespaceUri, const DWFUtil::String* schemaLocation);

    const DWFUtil::String& namespaceUri() const { return m_namespaceUri; }
    const DWFUtil::String& schemaLocation() const { return m_schemaLocation; }

    // A local name already present keeps its first XmlName.
    void addName(const XmlNameRef& name);
    // The registered name, or a new empty name (never an empty handle).
    XmlNameRef findName(const DWFUtil::String& localName) const;
    XmlNameRef findName(const XmlNameRef& name) const;
    bool holdsName(const DWFUtil::String& localName) const;

    DWFUtil::String version() const { return NamespaceVersion(m_namespaceUri); }

private:
    DWFUtil::String m_namespaceUri;
    DWFUtil::String m_schemaLocation;
    DWFUtil::Map<DWFUtil::String, XmlNameRef> m_names;
};

using XmlNamespaceRef = DWFUtil::ObjectRef<XmlNamespace>;

} // namespace DWFXmlFramework
