#pragma once
// Base of everything that carries an XML name: element objects and typed attributes.
#include "dwf/foundation/XmlNamespace.h"
#include "dwf/foundation/XmlPrefixMapping.h"

namespace DWFXmlFramework {

class XmlNamedEntity : public DWFUtil::RefCount {
public:
    XmlNamedEntity() = default;

    virtual const XmlNameRef& xmlName() const;
    // Keeps a name whose local name is not empty.
    virtual void setName(const XmlNameRef& name);
    // Binds to the namespace's shared name for the local name; false, with the name left
    // as it was, when the namespace does not hold that name.
    virtual bool resolveName(const XmlNamespaceRef& ns);

    void setNamespaceQualifier(const DWFUtil::String& namespaceUri);
    DWFUtil::String localName() const;
    DWFUtil::String qualifiedName(const DWFUtil::String& prefix) const;
    DWFUtil::String qualifiedName(const XmlPrefixMappingMap& mappings) const;

protected:
    XmlNameRef m_name;
};

} // namespace DWFXmlFramework
