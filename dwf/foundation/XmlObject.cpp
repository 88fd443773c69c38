/*
 * Keeps an element object's name, its namespace declarations and its text form. The bound name
 * wins over the element name, and bindNamespace changes declaration and name together: the old
 * declaration goes first, while the old name can still tell its URI.
 */
#include "dwf/foundation/XmlObject.h"

#include "dwf/foundation/IOHandler.h"
#include "dwf/foundation/XmlSerializer.h"

using DWFUtil::String;
using namespace DWFXmlFramework;

namespace DWFXmlObjects {

const XmlNameRef& XmlObject::xmlName() const
{
    if (m_name && !m_name->localName().isEmpty())
        return m_name;
    return m_elementName;
}

void XmlObject::serialise(XmlSerializer&) const {}

String XmlObject::toString() const
{
    DWFUtil::StringIOHandler handler;
    {
        // The inner scope destroys the writer before the text is taken, so whatever its destructor
        // does is done by then.
        XmlSerializer writer(handler);
        serialise(writer);
    }
    return handler.text();
}

void XmlObject::setElementName(const String& text) { m_elementName = XmlNameRef(SharedName(text)); }

void XmlObject::addPrefixMappings(const XmlPrefixMappingList& mappings)
{
    m_prefixMappings.reserve(m_prefixMappings.size() + mappings.size());
    for (const XmlPrefixMappingRef& m : mappings)
        m_prefixMappings.push_back(m);
}

void XmlObject::removePrefixMapping(const String& namespaceUri)
{
    if (namespaceUri.isEmpty())
        return;
    for (XmlPrefixMappingRef* p = m_prefixMappings.begin(); p != m_prefixMappings.end(); ++p)
        if ((*p)->namespaceUri() == namespaceUri) {
            m_prefixMappings.erase(p);
            return;
        }
}

void XmlObject::bindNamespace(const XmlNamespaceRef& ns, const String& prefix)
{
    const XmlNameRef& current = xmlName();
    if (current)
        removePrefixMapping(current->namespaceUri());
    // Without a namespace only the old declaration goes; the name stays as it was.
    if (!ns)
        return;
    // Also the namespace's own URI: a name the namespace does not hold stays unqualified,
    // and binding twice must still leave one declaration.
    removePrefixMapping(ns->namespaceUri());
    if (!ns->schemaLocation().isEmpty()) {
        // The new declaration goes in front and the others keep their order: B bound over A, C
        // gives B, A, C.
        XmlPrefixMappingList mappings;
        mappings.push_back(XmlPrefixMappingRef(new XmlPrefixMapping(ns->namespaceUri(), prefix, ns->schemaLocation())));
        for (const XmlPrefixMappingRef& m : m_prefixMappings)
            mappings.push_back(m);
        m_prefixMappings = mappings;
    }
    resolveName(ns);
}

} // namespace DWFXmlObjects
