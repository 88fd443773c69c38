#include "dwf/package/ManifestSections.h"

#include "dwf/package/ElementWriting.h"

using namespace DWFPackageDetail;
using DWFXmlFramework::XmlNameRef;
using DWFXmlFramework::XmlNamespaceRef;
using DWFXmlObjects::XmlSerializer;

namespace DWFManifest {

Source::Source(const String& provider, const String& href, const String& objectId)
    : m_provider(String("provider", false), ""), m_href(String("href", false), true),
      m_objectId(String("objectId", false), false)
{
    setElementName(String("Source", false));
    m_provider.set(provider);
    m_href.set(href);
    if (!objectId.isEmpty())
        m_objectId.set(objectId);
}

void Source::setName(const XmlNameRef& name)
{
    XmlObject::setName(name);
    if (!name)
        return;
    m_provider.setNamespaceQualifier(name->namespaceUri());
    m_href.setNamespaceQualifier(name->namespaceUri());
    m_objectId.setNamespaceQualifier(name->namespaceUri());
}

bool Source::resolveName(const XmlNamespaceRef& ns)
{
    bool ok = XmlObject::resolveName(ns);
    return m_href.resolveName(ns) && ok;
}

bool Source::isValid() const { return m_href.isSet(); }

void Source::serialise(XmlSerializer& writer) const { WriteElement(writer, *this, {&m_provider, &m_href, &m_objectId}); }

Resource::Resource(const String& role, const String& mime, const String& href)
    : m_role(String("role", false), false), m_href(String("href", false), true), m_mime(String("mime", false), false)
{
    setElementName(String("Resource", false));
    m_role.set(role);
    m_mime.set(mime);
    m_href.set(href);
}

Resource::Resource(const DWFXmlObjects::XmlStringEnum* role, const String& mime, const String& href)
    : m_role(String("role", false), false), m_href(String("href", false), true), m_mime(String("mime", false), false)
{
    setElementName(String("Resource", false));
    setRole(role);
    m_mime.set(mime);
    m_href.set(href);
}

Resource::Resource(const String& href)
    : m_role(String("role", false), false), m_href(String("href", false), true), m_mime(String("mime", false), false)
{
    setElementName(String("Resource", false));
    m_href.set(href);
}

void Resource::setRole(const DWFXmlObjects::XmlStringEnum* role)
{
    if (role)
        m_role.set(role->text());
}

bool Resource::resolveName(const XmlNamespaceRef& ns)
{
    bool ok = XmlObject::resolveName(ns);
    return ResolveEach({&m_role, &m_href, &m_mime}, ns) && ok;
}

bool Resource::isValid() const { return m_href.isSet(); }

void Resource::serialise(XmlSerializer& writer) const { WriteElement(writer, *this, {&m_role, &m_mime, &m_href}); }

Toc::Toc() { setElementName(String("Toc", false)); }

void Toc::add(const ResourceRef& resource)
{
    if (!resource)
        return;
    for (const ResourceRef& held : m_resources)
        if (held && held->role() == resource->role() && held->mime() == resource->mime() &&
            held->href() == resource->href())
            return;
    m_resources.push_back(resource);
}

bool Toc::remove(const String& role, const String& mime, const String& href)
{
    for (uint32_t i = m_resources.size(); i-- > 0;) {
        const ResourceRef& held = m_resources[i];
        if (held && held->role() == role && held->mime() == mime && held->href() == href) {
            ResourceRef* at = m_resources.begin() + i;
            m_resources.erase(at);
            return true;
        }
    }
    return false;
}

bool Toc::resolveName(const XmlNamespaceRef& ns)
{
    bool ok = XmlObject::resolveName(ns);
    return ResolveEach(m_resources, ns) && ok;
}

bool Toc::isValid() const { return AllValid(m_resources); }

void Toc::serialise(XmlSerializer& writer) const
{
    WriteElement(writer, *this, {}, [&] { WriteEach(writer, m_resources); });
}

Section::Section(const String& name, const SourceRef& source, const TocRef& toc)
    : m_toc(toc), m_source(source), m_sectionName(String("name", false), true), m_type(String("type", false), false),
      m_title(String("title", false), false)
{
    setElementName(String("Section", false));
    m_sectionName.set(name);
}

Section::Section(const String& name) : Section(name, SourceRef(), TocRef()) {}

void Section::setSource(const SourceRef& source)
{
    if (source)
        m_source = source;
}

void Section::setToc(const TocRef& toc)
{
    if (toc)
        m_toc = toc;
}

bool Section::resolveName(const XmlNamespaceRef& ns)
{
    bool ok = XmlObject::resolveName(ns);
    return ResolveEach({m_source.Object(), m_toc.Object()}, ns) && ok;
}

bool Section::isValid() const
{
    return m_sectionName.isSet() && m_source && m_source->isValid() && m_toc && m_toc->isValid();
}

void Section::serialise(XmlSerializer& writer) const
{
    WriteElement(writer, *this, {&m_type, &m_sectionName, &m_title}, [&] {
        if (m_source)
            m_source->serialise(writer);
        if (m_toc)
            m_toc->serialise(writer);
    });
}

Sections::Sections() { setElementName(String("Sections", false)); }

void Sections::add(const SectionRef& section)
{
    if (section)
        m_sections.push_back(section);
}

int Sections::indexOfName(const String& name) const
{
    for (uint32_t i = 0; i < m_sections.size(); ++i)
        if (m_sections[i] && m_sections[i]->name().compare(name) == 0)
            return static_cast<int>(i + 1);
    return -1;
}

int Sections::indexOfSource(const String& href) const
{
    for (uint32_t i = 0; i < m_sections.size(); ++i)
        if (m_sections[i] && m_sections[i]->source() && m_sections[i]->source()->href().compare(href) == 0)
            return static_cast<int>(i + 1);
    return -1;
}

bool Sections::resolveName(const XmlNamespaceRef& ns)
{
    bool ok = XmlObject::resolveName(ns);
    return ResolveEach(m_sections, ns) && ok;
}

bool Sections::isValid() const { return AllValid(m_sections); }

void Sections::serialise(XmlSerializer& writer) const
{
    WriteElement(writer, *this, {}, [&] { WriteEach(writer, m_sections); });
}

} // namespace DWFManifest
