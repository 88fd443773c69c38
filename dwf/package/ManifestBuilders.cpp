/*
 * Turns the elements of a manifest into DWFManifest objects, from the innermost element outwards.
 * A builder registers its child elements in its constructor, reads its own values in setAttributes
 * and makes its model object in finish. The handler tables pair each child builder's type with the
 * parent's take method, which picks up what the child made, so a child must be finished before it
 * is taken and a parent must finish after both. An element that lacks a needed child makes nothing
 * and hands up a null handle. The root's result comes out through manifest().
 */
#include "dwf/package/ManifestBuilders.h"

using DWFUtil::String;
using DWFXmlBuilder::Adopt;
using DWFXmlBuilder::MakeBuilder;
using DWFXmlBuilder::ReadAttributes;
using DWFXmlBuilder::Take;
using namespace DWFManifest;

namespace DWFManifestBuilders {

namespace {

// The qualifier of a read element name (the document's prefix), when it has one.
void qualifyFrom(DWFXmlObjects::XmlAttributeObject& attribute, const XmlNameRef& name)
{
    // A null name or an empty URI leaves the attribute's qualifier as it was.
    if (name && !name->namespaceUri().isEmpty())
        attribute.setNamespaceQualifier(name->namespaceUri());
}


// The table is handed out as a bare pointer without a length, so the null row has to stay last;
// the same holds for the tables below. A row binds a child builder's type to the take method that
// receives it, and its counterpart is the registerChild call for that element.
const HandlerEntry kManifestHandlers[] = {
    {&typeid(SectionsBuilder), &Take<ManifestBuilder, SectionsBuilder, &ManifestBuilder::takeSections>},
    {&typeid(PropertiesBuilder), &Take<ManifestBuilder, PropertiesBuilder, &ManifestBuilder::takeProperties>},
    {&typeid(DependenciesBuilder), &Take<ManifestBuilder, DependenciesBuilder, &ManifestBuilder::takeDependencies>},
    {&typeid(InterfacesBuilder), &Take<ManifestBuilder, InterfacesBuilder, &ManifestBuilder::takeInterfaces>},
    {nullptr, nullptr},
};
const HandlerEntry kInterfacesHandlers[] = {
    {&typeid(InterfaceBuilder), &Take<InterfacesBuilder, InterfaceBuilder, &InterfacesBuilder::takeInterface>},
    {nullptr, nullptr},
};
const HandlerEntry kSectionsHandlers[] = {
    {&typeid(SectionBuilder), &Take<SectionsBuilder, SectionBuilder, &SectionsBuilder::takeSection>},
    {nullptr, nullptr},
};
const HandlerEntry kSectionHandlers[] = {
    {&typeid(TocBuilder), &Take<SectionBuilder, TocBuilder, &SectionBuilder::takeToc>},
    {&typeid(SourceBuilder), &Take<SectionBuilder, SourceBuilder, &SectionBuilder::takeSource>},
    {nullptr, nullptr},
};
const HandlerEntry kTocHandlers[] = {
    {&typeid(ResourceBuilder), &Take<TocBuilder, ResourceBuilder, &TocBuilder::takeResource>},
    {nullptr, nullptr},
};
const HandlerEntry kDependenciesHandlers[] = {
    {&typeid(DependencyBuilder), &Take<DependenciesBuilder, DependencyBuilder, &DependenciesBuilder::takeDependency>},
    {nullptr, nullptr},
};

} // namespace

// ---- Manifest

ManifestBuilder::ManifestBuilder()
    : XmlBuilder(String("Manifest")), m_version(String("version", false), false),
      m_objectId(String("objectId", false), true)
{
    registerChildren();
}

ManifestBuilder::ManifestBuilder(const XmlNameRef& name)
    : XmlBuilder(name), m_version(String("version", false), false), m_objectId(String("objectId", false), true)
{
    registerChildren();
}

// Both constructors come here, so a root made from a read name knows the same children as one made
// with the fixed name. An element added here also needs a row in kManifestHandlers, or nothing
// links its builder to a take method.
void ManifestBuilder::registerChildren()
{
    registerChild("Sections", &MakeBuilder<SectionsBuilder>);
    registerChild("Properties", &MakeBuilder<PropertiesBuilder>);
    registerChild("Dependencies", &MakeBuilder<DependenciesBuilder>);
    registerChild("Interfaces", &MakeBuilder<InterfacesBuilder>);
}

void ManifestBuilder::setAttributes(const AttributeList& attributes)
{
    ReadAttributes(attributes, {&m_version, &m_objectId});
    // A version attribute on the element wins; the declared namespaces are consulted only when
    // there is none.
    if (!m_version.isSet()) {
        // The namespace the root declares names its version too.
        String declared = DWFXmlBuilder::VersionFromMappings(prefixMappings(), kManifestNamespaceStem);
        if (!declared.isEmpty())
            m_version.set(declared);
    }
    // This comes last so that it also covers a version found through the namespace. If neither
    // source gave one, it receives the value of the unset attribute.
    DWFXmlBuilder::CheckVersion(m_version.value(), kManifestVersion);
}

void ManifestBuilder::finish()
{
    // m_sections is null when no Sections element was taken or the last one held no Section. No
    // manifest is made then, and manifest() returns a null handle.
    if (!m_sections)
        return;
    ManifestRef made(new Manifest());
    Adopt(made, *this);
    made->addPrefixMappings(prefixMappings());
    // Both setters copy only a set attribute, so a document without a version or objectId keeps
    // the "6.0" and the new id that the Manifest constructor made.
    made->setVersion(m_version);
    made->setObjectId(m_objectId);
    made->setSections(m_sections);
    made->setProperties(m_properties);
    // Unlike the other setters, setInterfaces stores a null handle too. Without this test, a
    // document with no Interfaces would overwrite what the new manifest holds.
    if (m_interfaces)
        made->setInterfaces(m_interfaces);
    for (const DependenciesRef& d : m_dependencies)
        made->addDependencies(d);
    m_manifest = made;
}

const HandlerEntry* ManifestBuilder::handlerTable() const { return kManifestHandlers; }

// The validity test runs again at each call, and a manifest that was made but fails it is reported
// just like one that was never made: as a null handle.
ManifestRef ManifestBuilder::manifest() const
{
    if (m_manifest && m_manifest->isValid())
        return m_manifest;
    return ManifestRef();
}

// A second call replaces the first result, even with null. The same goes for properties and
// interfaces, whereas dependencies accumulate.
int32_t ManifestBuilder::takeSections(SectionsBuilder& child)
{
    m_sections = child.sections();
    return 0;
}

int32_t ManifestBuilder::takeProperties(PropertiesBuilder& child)
{
    m_properties = child.properties();
    return 0;
}

int32_t ManifestBuilder::takeDependencies(DependenciesBuilder& child)
{
    m_dependencies.push_back(child.dependencies());
    return 0;
}

int32_t ManifestBuilder::takeInterfaces(InterfacesBuilder& child)
{
    m_interfaces = child.interfaces();
    return 0;
}

// ---- Interfaces

InterfacesBuilder::InterfacesBuilder(const XmlNameRef& name) : XmlBuilder(name)
{
    registerChild("Interface", &MakeBuilder<InterfaceBuilder>);
}

void InterfacesBuilder::finish()
{
    // An Interfaces element without children counts as absent: interfaces() stays null and the
    // manifest keeps its own list.
    if (m_children.empty())
        return;
    InterfacesRef made(new Interfaces());
    Adopt(made, *this);
    // Going through add filters the list: of two children with the same objectId, the first read
    // stays.
    for (const InterfaceRef& i : m_children)
        made->add(i);
    m_made = made;
}

const HandlerEntry* InterfacesBuilder::handlerTable() const { return kInterfacesHandlers; }

int32_t InterfacesBuilder::takeInterface(InterfaceBuilder& child)
{
    m_children.push_back(child.interface());
    return 0;
}

InterfaceBuilder::InterfaceBuilder(const XmlNameRef& name)
    : XmlBuilder(name), m_interfaceName(String("name", false), true), m_objectId(String("objectId", false), true),
      m_href(String("href", false), true)
{
}

void InterfaceBuilder::setAttributes(const AttributeList& attributes)
{
    ReadAttributes(attributes, {&m_objectId, &m_interfaceName, &m_href});
}

void InterfaceBuilder::finish()
{
    // The constructor takes objectId before name. All three arguments are Strings, so swapping
    // them would still compile.
    InterfaceRef made(new Interface(m_objectId.value(), m_interfaceName.value(), m_href.value()));
    Adopt(made, *this);
    m_made = made;
}

// ---- Sections

SectionsBuilder::SectionsBuilder(const XmlNameRef& name) : XmlBuilder(name)
{
    registerChild("Section", &MakeBuilder<SectionBuilder>);
}

void SectionsBuilder::finish()
{
    // Only takeSection makes m_collected, so an element without any Section leaves sections()
    // null, and the root then makes no manifest.
    if (!m_collected)
        return;
    Adopt(m_collected, *this);
    m_made = m_collected;
}

const HandlerEntry* SectionsBuilder::handlerTable() const { return kSectionsHandlers; }

// Straight into the list the manifest keeps: a package may have many thousand sections.
int32_t SectionsBuilder::takeSection(SectionBuilder& child)
{
    // The list is made even if this child hands over null, which Sections::add skips. A single
    // Section without a Toc therefore yields an empty list, not a null one.
    if (!m_collected)
        m_collected = SectionsRef(new Sections());
    m_collected->add(child.section());
    return 0;
}

SectionBuilder::SectionBuilder(const XmlNameRef& name)
    : XmlBuilder(name), m_sectionName(String("name", false), true), m_type(String("type", false), false),
      m_title(String("title", false), false)
{
    registerChild("Toc", &MakeBuilder<TocBuilder>);
    registerChild("Source", &MakeBuilder<SourceBuilder>);
}

void SectionBuilder::setAttributes(const AttributeList& attributes)
{
    ReadAttributes(attributes, {&m_sectionName, &m_type, &m_title});
}

void SectionBuilder::finish()
{
    // A section needs both parts. If either is missing, section() stays null and the section takes
    // no position in the list.
    if (!m_source || !m_toc)
        return;
    SectionRef made(new Section(m_sectionName.value(), m_source, m_toc));
    Adopt(made, *this);
    made->setType(m_type);
    made->setTitle(m_title);
    m_made = made;
}

const HandlerEntry* SectionBuilder::handlerTable() const { return kSectionHandlers; }

int32_t SectionBuilder::takeToc(TocBuilder& child)
{
    m_toc = child.toc();
    return 0;
}

int32_t SectionBuilder::takeSource(SourceBuilder& child)
{
    m_source = child.source();
    return 0;
}

SourceBuilder::SourceBuilder(const XmlNameRef& name)
    : XmlBuilder(name), m_provider(String("provider", false), true), m_href(String("href", false), true),
      m_objectId(String("objectId", false), true)
{
    // The name is at hand only in the constructor, and setting the qualifier here puts it in place
    // before setAttributes reads href. The other two attributes are left unqualified.
    qualifyFrom(m_href, name);
}

void SourceBuilder::setAttributes(const AttributeList& attributes)
{
    ReadAttributes(attributes, {&m_provider, &m_href, &m_objectId});
}

void SourceBuilder::finish()
{
    // Provider, href and objectId are all Strings, so only their order tells them apart. An empty
    // objectId leaves that attribute of the Source unset.
    SourceRef made(new Source(m_provider.value(), m_href.value(), m_objectId.value()));
    Adopt(made, *this);
    m_made = made;
}

// ---- Toc

TocBuilder::TocBuilder(const XmlNameRef& name) : XmlBuilder(name)
{
    registerChild("Resource", &MakeBuilder<ResourceBuilder>);
}

void TocBuilder::finish()
{
    // A Toc without resources hands up null, which in turn keeps the enclosing SectionBuilder from
    // making its section.
    if (m_children.empty())
        return;
    TocRef made(new Toc());
    Adopt(made, *this);
    // Toc::add keeps document order and drops a resource whose role, mime and href all equal those
    // of a held one.
    for (const ResourceRef& r : m_children)
        made->add(r);
    m_made = made;
}

const HandlerEntry* TocBuilder::handlerTable() const { return kTocHandlers; }

int32_t TocBuilder::takeResource(ResourceBuilder& child)
{
    m_children.push_back(child.resource());
    return 0;
}

ResourceBuilder::ResourceBuilder(const XmlNameRef& name)
    : XmlBuilder(name), m_role(String("role", false), false), m_mime(String("mime", false), false),
      m_href(String("href", false), true)
{
}

void ResourceBuilder::setAttributes(const AttributeList& attributes)
{
    ReadAttributes(attributes, {&m_role, &m_mime, &m_href});
}

void ResourceBuilder::finish()
{
    // The order is role, mime, href; as all are Strings, the compiler would not catch a swap.
    ResourceRef made(new Resource(m_role.value(), m_mime.value(), m_href.value()));
    Adopt(made, *this);
    m_made = made;
}

// ---- Dependencies

DependenciesBuilder::DependenciesBuilder(const XmlNameRef& name)
    : XmlBuilder(name), m_sectionIndex(String("sectionIndex", false), true)
{
    qualifyFrom(m_sectionIndex, name);
    registerChild("Dependency", &MakeBuilder<DependencyBuilder>);
}

void DependenciesBuilder::setAttributes(const AttributeList& attributes)
{
    ReadAttributes(attributes, {&m_sectionIndex});
}

void DependenciesBuilder::finish()
{
    // Unlike Toc and Interfaces, this object is made even with no children, since its own
    // sectionIndex carries information. The attribute is signed and the constructor takes
    // unsigned, so -1 would be passed as 4294967295.
    DependenciesRef made(new Dependencies(static_cast<unsigned>(m_sectionIndex.value())));
    Adopt(made, *this);
    for (const DependencyRef& d : m_children)
        made->add(d);
    m_made = made;
}

const HandlerEntry* DependenciesBuilder::handlerTable() const { return kDependenciesHandlers; }

int32_t DependenciesBuilder::takeDependency(DependencyBuilder& child)
{
    m_children.push_back(child.dependency());
    return 0;
}

DependencyBuilder::DependencyBuilder(const XmlNameRef& name)
    : XmlBuilder(name), m_sectionIndex(String("sectionIndex", false), true)
{
    qualifyFrom(m_sectionIndex, name);
}

void DependencyBuilder::setAttributes(const AttributeList& attributes) { ReadAttributes(attributes, {&m_sectionIndex}); }

void DependencyBuilder::finish()
{
    // The same signed to unsigned conversion as in DependenciesBuilder::finish applies here.
    DependencyRef made(new Dependency(static_cast<unsigned>(m_sectionIndex.value())));
    Adopt(made, *this);
    m_made = made;
}

} // namespace DWFManifestBuilders
