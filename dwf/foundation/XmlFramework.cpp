/*
 * Gives XML elements and attributes their names and turns them into written, prefixed form. A
 * named entity holds a reference to a name; resolving it against a namespace swaps that reference
 * for the namespace's registered name. For writing, the name's namespace is looked up in the map
 * of prefix mappings, and the prefix found is put before the local name. Names may be shared
 * between entities, so an entity changes its name by taking another object.
 */
#include "dwf/foundation/XmlName.h"
#include "dwf/foundation/XmlNamedEntity.h"
#include "dwf/foundation/XmlNamespace.h"
#include "dwf/foundation/XmlPrefixMapping.h"

using DWFUtil::String;

namespace DWFXmlFramework {

// Only a URI that starts with "DWF" has a version, the text after its last colon: "DWF-x:6.01"
// gives "6.01".
String NamespaceVersion(const String& namespaceUri)
{
    if (namespaceUri.isEmpty() || namespaceUri.find("DWF") != 0)
        return String();
    int colon = namespaceUri.findLast(String(":", false));
    if (colon < 0)
        return String();
    return namespaceUri.substring(static_cast<unsigned>(colon) + 1);
}

XmlName::XmlName(const String& writtenName) : m_writtenName(writtenName) {}

XmlName::XmlName(const String& namespaceUri, const String& localName)
    : m_namespace(namespaceUri), m_localName(localName)
{
}

XmlName::XmlName(const String& namespaceUri, const String& localName, const String& writtenName)
    : m_namespace(namespaceUri), m_localName(localName), m_writtenName(writtenName)
{
}

// The copy starts with a count of its own, since references to the other name are not references
// to this one.
XmlName::XmlName(const XmlName& other)
    : RefCount(), m_namespace(other.m_namespace), m_localName(other.m_localName), m_writtenName(other.m_writtenName)
{
}

// Leaves the reference count alone: whoever refers to this object still does.
XmlName& XmlName::operator=(const XmlName& other)
{
    m_namespace = other.m_namespace;
    m_localName = other.m_localName;
    m_writtenName = other.m_writtenName;
    return *this;
}

String XmlName::localName() const
{
    // A name made from its written form alone has no parts, so the written form stands in. With a
    // namespace but no local name the answer is empty.
    if (m_namespace.isEmpty() && m_localName.isEmpty())
        return m_writtenName;
    return m_localName;
}

String XmlName::qualifiedName(const String& prefix) const
{
    String local = localName();
    if (local.isEmpty())
        return String();
    // An empty prefix is the default namespace: ":name" would not be a well-formed name.
    if (prefix.isEmpty())
        return local;
    return prefix + String(":", false) + local;
}

String XmlName::qualifiedName(const XmlPrefixMappingMap& mappings) const
{
    // A namespace without a mapping is written as the bare local name, with no sign that the
    // prefix is missing.
    if (!m_namespace.isEmpty()) {
        XmlPrefixMappingRef mapping = mappings.find(m_namespace);
        if (mapping)
            return qualifiedName(mapping->prefix());
    }
    return localName();
}

XmlPrefixMapping::XmlPrefixMapping(const String& namespaceUri, const String& prefix, const String& schemaLocation)
    : m_namespaceUri(namespaceUri), m_schemaLocation(schemaLocation), m_prefix(prefix)
{
}

void XmlPrefixMappingMap::add(const String& namespaceUri, const XmlPrefixMappingRef& mapping)
{
    m_map.insert(namespaceUri, mapping);
}

void XmlPrefixMappingMap::addAll(const XmlPrefixMappingList& mappings)
{
    for (const XmlPrefixMappingRef& m : mappings)
        add(m->namespaceUri(), m);
}

void XmlPrefixMappingMap::removeAll(const XmlPrefixMappingList& mappings)
{
    // Goes by URI alone, so the mapping held under it is removed even if it is another object than
    // the one listed.
    for (const XmlPrefixMappingRef& m : mappings)
        m_map.erase(m->namespaceUri());
}

XmlPrefixMappingRef XmlPrefixMappingMap::find(const String& namespaceUri) const
{
    auto* p = m_map.find(namespaceUri);
    return p == m_map.end() ? XmlPrefixMappingRef() : p->value;
}

XmlNamespace::XmlNamespace(const String* namespaceUri, const String* schemaLocation)
{
    if (namespaceUri)
        m_namespaceUri = *namespaceUri;
    if (schemaLocation)
        m_schemaLocation = *schemaLocation;
}

// Filed under the local name, so the namespace part of the name plays no role in lookups.
void XmlNamespace::addName(const XmlNameRef& name)
{
    if (name)
        m_names.insert(name->localName(), name);
}

XmlNameRef XmlNamespace::findName(const String& localName) const
{
    auto* p = m_names.find(localName);
    if (p != m_names.end())
        return p->value;
    // A miss gives a new empty name and not null, so callers must test localName(); holdsName
    // answers without making one.
    return XmlNameRef(new XmlName());
}

XmlNameRef XmlNamespace::findName(const XmlNameRef& name) const
{
    if (!name)
        return XmlNameRef(new XmlName());
    return findName(name->localName());
}

bool XmlNamespace::holdsName(const String& localName) const { return m_names.find(localName) != m_names.end(); }

const XmlNameRef& XmlNamedEntity::xmlName() const { return m_name; }

void XmlNamedEntity::setName(const XmlNameRef& name)
{
    // The first name with a local part stays; later calls do nothing.
    if (m_name && !m_name->localName().isEmpty())
        return;
    m_name = name;
}

bool XmlNamedEntity::resolveName(const XmlNamespaceRef& ns)
{
    if (!ns)
        return false;
    // An entity without a name passes null here and gets an empty name back, so it ends in the
    // refusal below.
    XmlNameRef found = ns->findName(xmlName());
    // An unregistered name would otherwise become an empty one and be written as ` ="..."`.
    if (found->localName().isEmpty())
        return false;
    m_name = found;
    return true;
}

void XmlNamedEntity::setNamespaceQualifier(const String& namespaceUri)
{
    if (!m_name)
        return;
    // Makes a new name because the present one may be shared with other entities. The new one
    // carries no written form, only URI and local name.
    if (m_name->namespaceUri() != namespaceUri)
        m_name = XmlNameRef(new XmlName(namespaceUri, m_name->localName()));
}

String XmlNamedEntity::localName() const
{
    const XmlNameRef& name = xmlName();
    return name ? name->localName() : String();
}

String XmlNamedEntity::qualifiedName(const String& prefix) const
{
    const XmlNameRef& name = xmlName();
    return name ? name->qualifiedName(prefix) : String();
}

String XmlNamedEntity::qualifiedName(const XmlPrefixMappingMap& mappings) const
{
    const XmlNameRef& name = xmlName();
    if (!name || name->localName().isEmpty())
        return String();
    return name->qualifiedName(mappings);
}

} // namespace DWFXmlFramework
