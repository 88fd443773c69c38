/*
 * Models the elements of the package manifest and writes them as XML. Constructors set element
 * names and attributes, and the add methods and setters assemble the tree. resolveName then passes
 * a namespace down through the children, and serialise writes the tree from the top. isValid is a
 * separate check that serialise does not make. ManifestNamespace supplies the names that belong to
 * the manifest's namespace.
 */
#include "dwf/package/Manifest.h"

#include "dwf/package/ElementWriting.h"
#include "dwf/package/GuidText.h"
#include "dwf/package/PackageConstants.h"
#include "platform/win32/immortal.h"

using namespace DWFPackageDetail;
using DWFXmlFramework::XmlName;
using DWFXmlFramework::XmlNameRef;
using DWFXmlFramework::XmlNamespaceRef;
using DWFXmlObjects::XmlSerializer;

namespace DWFManifest {

Interface::Interface(const String& objectId, const String& name, const String& href)
    : m_interfaceName(String("name", false), true), m_objectId(String("objectId", false), true),
      m_href(String("href", false), true)
{
    setElementName(String("Interface", false));
    m_objectId.set(objectId);
    m_interfaceName.set(name);
    m_href.set(href);
}

// Builds a fresh element from the three values, so a name or namespace already bound to the other
// one is not carried over.
Interface::Interface(const Interface& other) : Interface(other.objectId(), other.name(), other.href()) {}

bool Interface::isValid() const { return m_objectId.isSet() && m_interfaceName.isSet() && m_href.isSet(); }

void Interface::serialise(XmlSerializer& writer) const
{
    // This list sets the order in the output: objectId, name, href.
    WriteElement(writer, *this, {&m_objectId, &m_interfaceName, &m_href});
}

// One shared instance, made on the first call.
const Interface& EPlotInterface()
{
    static const Interface* ePlot = [] {
        auto* i = win32::KeptForever(
            new Interface(String(kEPlotInterfaceId), String("ePlot"), String(DWFPackage::kEPlotViewerHref)));
        // This extra reference belongs to no handle, so the count cannot reach zero when the
        // handles that share the object are released.
        i->IncRef(); // never freed through a handle
        return i;
    }();
    return *ePlot;
}

Interfaces::Interfaces() { setElementName(String("Interfaces", false)); }

// Null handles and repeated objectIds are dropped silently; the first interface with a given id
// stays.
void Interfaces::add(const InterfaceRef& interface)
{
    if (interface && indexOf(interface->objectId()) == 0xFFFFFFFFu)
        m_interfaces.push_back(interface);
}

// The result is one-based: the second entry gives 2, not 1. 0xFFFFFFFF means not found, so
// subtract one before using a found result as a subscript.
unsigned Interfaces::indexOf(const String& objectId) const
{
    for (uint32_t i = 0; i < m_interfaces.size(); ++i)
        if (m_interfaces[i] && m_interfaces[i]->objectId().compare(objectId) == 0)
            return i + 1;
    return 0xFFFFFFFFu;
}

bool Interfaces::resolveName(const XmlNamespaceRef& ns)
{
    bool ok = XmlObject::resolveName(ns);
    // ResolveEach stands left of the && so that the children are resolved even when the element's
    // own name was refused.
    return ResolveEach(m_interfaces, ns) && ok;
}

// An empty list is not valid, which makes a Manifest without interfaces invalid too.
bool Interfaces::isValid() const { return AllValid(m_interfaces); }

void Interfaces::serialise(XmlSerializer& writer) const
{
    WriteElement(writer, *this, {}, [&] { WriteEach(writer, m_interfaces); });
}

namespace {
// Gives an attribute the namespace of its element's name; a null name leaves the attribute
// unchanged.
void qualify(DWFXmlObjects::XmlAttributeObject& attribute, const XmlNameRef& name)
{
    if (name)
        attribute.setNamespaceQualifier(name->namespaceUri());
}
} // namespace

// The index names the section depended on, whereas the index in Dependencies names the section
// that depends.
Dependency::Dependency(unsigned sectionIndex) : m_sectionIndex(String("sectionIndex", false), true)
{
    setElementName(String("Dependency", false));
    m_sectionIndex.set(static_cast<int32_t>(sectionIndex));
}

// The attribute has to follow the element into its new namespace, otherwise the two would carry
// different qualifiers.
void Dependency::setName(const XmlNameRef& name)
{
    XmlObject::setName(name);
    qualify(m_sectionIndex, name);
}

bool Dependency::resolveName(const XmlNamespaceRef& ns)
{
    bool ok = XmlObject::resolveName(ns);
    return m_sectionIndex.resolveName(ns) && ok;
}

bool Dependency::isValid() const { return m_sectionIndex.isSet(); }

void Dependency::serialise(XmlSerializer& writer) const { WriteElement(writer, *this, {&m_sectionIndex}); }

Dependencies::Dependencies(unsigned sectionIndex) : m_sectionIndex(String("sectionIndex", false), true)
{
    setElementName(String("Dependencies", false));
    m_sectionIndex.set(static_cast<int32_t>(sectionIndex));
}

// Duplicates are kept, unlike in Interfaces; only null handles are ignored.
void Dependencies::add(const DependencyRef& dependency)
{
    if (dependency)
        m_dependencies.push_back(dependency);
}

void Dependencies::setName(const XmlNameRef& name)
{
    XmlObject::setName(name);
    qualify(m_sectionIndex, name);
}

bool Dependencies::resolveName(const XmlNamespaceRef& ns)
{
    bool ok = XmlObject::resolveName(ns);
    ok = m_sectionIndex.resolveName(ns) && ok;
    return ResolveEach(m_dependencies, ns) && ok;
}

// An empty list passes here as long as the section index is set.
bool Dependencies::isValid() const
{
    if (!m_sectionIndex.isSet())
        return false;
    for (const DependencyRef& d : m_dependencies)
        if (!d || !d->isValid())
            return false;
    return true;
}

void Dependencies::serialise(XmlSerializer& writer) const
{
    WriteElement(writer, *this, {&m_sectionIndex}, [&] { WriteEach(writer, m_dependencies); });
}

// Each manifest built gets a fresh objectId in the dashed form, so two manifests with the same
// content still differ in their text.
Manifest::Manifest() : m_version(String("version", false), true), m_objectId(String("objectId", false), true)
{
    setElementName(String("Manifest", false));
    m_version.set(String(kManifestVersion));
    String id;
    m_objectId.set(DWFUtil::GuidText(id, false));
}

// Null handles are stored as they are here, while setProperties and setSections ignore null and
// keep what is there.
Manifest::Manifest(const PropertiesRef& properties, const SectionsRef& sections) : Manifest()
{
    m_properties = properties;
    m_sections = sections;
}

void Manifest::setSections(const SectionsRef& sections)
{
    if (sections)
        m_sections = sections;
}

void Manifest::setProperties(const PropertiesRef& properties)
{
    if (properties)
        m_properties = properties;
}

void Manifest::addDependencies(const DependenciesRef& dependencies)
{
    if (dependencies)
        m_dependencies.push_back(dependencies);
}

bool Manifest::resolveName(const XmlNamespaceRef& ns)
{
    bool ok = XmlObject::resolveName(ns);
    // The braces take raw pointers because the three children have different types; null ones are
    // skipped. As elsewhere, a refusal does not stop the remaining children from being resolved.
    ok = ResolveEach({m_properties.Object(), m_sections.Object(), m_interfaces.Object()}, ns) && ok;
    return ResolveEach(m_dependencies, ns) && ok;
}

bool Manifest::isValid() const
{
    if (!m_version.isSet())
        return false;
    if (!m_properties || !m_properties->isValid())
        return false;
    if (!m_sections || !m_sections->isValid())
        return false;
    if (!m_interfaces || !m_interfaces->isValid())
        return false;
    // Section indexes are one-based, so the count itself is the highest one allowed: with three
    // sections, 3 passes and 4 fails.
    const int32_t count = static_cast<int32_t>(m_sections->sections().size());
    for (const DependenciesRef& list : m_dependencies) {
        if (!list || !list->isValid() || list->sectionIndex() > count)
            return false;
        // No null test is needed for d, as list->isValid() has already rejected lists with null
        // entries.
        for (const DependencyRef& d : list->dependencies())
            if (d->sectionIndex() > count)
                return false;
    }
    return true;
}

void Manifest::serialise(XmlSerializer& writer) const
{
    // As the root, the manifest opens and closes the document itself instead of going through
    // WriteElement.
    writer.startDocument(*this);
    WriteAttributes(writer, {&m_version, &m_objectId});
    // An empty interface list is left out altogether, so no empty Interfaces element appears.
    if (m_interfaces && !m_interfaces->interfaces().empty())
        m_interfaces->serialise(writer);
    if (m_properties)
        m_properties->serialise(writer);
    if (m_sections)
        m_sections->serialise(writer);
    // Dependencies follow the sections whose indexes they use, as direct children of the manifest
    // without an enclosing element.
    WriteEach(writer, m_dependencies);
    writer.writeRaw(text());
    writer.endDocument();
}

namespace {
// Stem, colon and version, joined on the first call and reused afterwards.
const String& manifestUri()
{
    static const String uri = String(kManifestNamespaceStem) + ":" + kManifestVersion;
    return uri;
}
} // namespace

ManifestNamespace::ManifestNamespace() : ManifestNamespace(manifestUri(), String(DWFPackage::kManifestSchemaLocation)) {}

// Passes no URI to the base class, only the schema location; registerNames uses whatever
// namespaceUri() then returns.
ManifestNamespace::ManifestNamespace(const String& schemaLocation) : XmlNamespace(nullptr, &schemaLocation)
{
    registerNames();
}

ManifestNamespace::ManifestNamespace(const String& uri, const String& schemaLocation)
    : XmlNamespace(&uri, &schemaLocation)
{
    registerNames();
}

// Must run after the base class is constructed, because each name is made with namespaceUri(). The
// table mixes element names with the attribute names sectionIndex, href, role and mime. The
// attributes version and objectId are not in it, and Manifest::resolveName does not resolve them
// either.
void ManifestNamespace::registerNames()
{
    static const char* const kNames[] = {"Dependencies", "Dependency", "Manifest", "Resource", "Section", "Sections",
                                         "Interface", "Interfaces", "Toc", "Properties", "Property",
                                         "SimpleProperty", "Source", "sectionIndex", "href", "role", "mime"};
    for (const char* n : kNames)
        addName(XmlNameRef(new XmlName(namespaceUri(), String(n))));
}

} // namespace DWFManifest
