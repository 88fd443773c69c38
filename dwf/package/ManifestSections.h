#pragma once
// The "Sections" part of "manifest.xml": each section with its source and its table of
// contents of package members.
#include <memory>

#include "dwf/foundation/ObjectRef.h"
#include "dwf/foundation/Vector.h"
#include "dwf/foundation/XmlAttributes.h"
#include "dwf/foundation/XmlEnums.h"
#include "dwf/foundation/XmlObject.h"

namespace DWFManifest {

using DWFUtil::String;

class Source : public DWFXmlObjects::XmlObject {
public:
    // "provider" and "href" always set; "objectId" only when not empty.
    Source(const String& provider, const String& href, const String& objectId);

    const String& provider() const { return m_provider.value(); }
    const String& href() const { return m_href.value(); }
    const String& objectId() const { return m_objectId.value(); }

    void setName(const DWFXmlFramework::XmlNameRef& name) override;
    bool resolveName(const DWFXmlFramework::XmlNamespaceRef& ns) override;
    bool isValid() const override;
    void serialise(DWFXmlObjects::XmlSerializer& writer) const override;

private:
    DWFXmlObjects::XmlStringAttribute m_provider;
    DWFXmlObjects::XmlStringAttribute m_href;
    DWFXmlObjects::XmlStringAttribute m_objectId;
};

class Resource : public DWFXmlObjects::XmlObject {
public:
    // All three set, role and mime even when empty.
    Resource(const String& role, const String& mime, const String& href);
    // Role from the enumeration when not null.
    Resource(const DWFXmlObjects::XmlStringEnum* role, const String& mime, const String& href);
    explicit Resource(const String& href);

    const String& role() const { return m_role.value(); }
    const String& mime() const { return m_mime.value(); }
    const String& href() const { return m_href.value(); }
    void setRole(const String& role);
    void setRole(const DWFXmlObjects::XmlStringEnum* role);
    void setMime(const String& mime);

    bool resolveName(const DWFXmlFramework::XmlNamespaceRef& ns) override;
    bool isValid() const override;
    void serialise(DWFXmlObjects::XmlSerializer& writer) const override;

private:
    DWFXmlObjects::XmlStringAttribute m_role;
    DWFXmlObjects::XmlStringAttribute m_href;
    DWFXmlObjects::XmlStringAttribute m_mime;
};

using SourceRef = DWFUtil::ObjectRef<Source>;
using ResourceRef = DWFUtil::ObjectRef<Resource>;

class Toc : public DWFXmlObjects::XmlObject {
public:
    Toc();
    Toc(const Toc& other);
    Toc& operator=(const Toc& other);
    ~Toc() override;

    // Refuses a null handle and a resource equal to a held one in role, mime and href.
    void add(const ResourceRef& resource);
    // Takes out the resource equal in role, mime and href; false when none is.
    bool remove(const String& role, const String& mime, const String& href);
    const DWFUtil::Vector<ResourceRef>& resources() const { return m_resources; }
    // 1-based; the caller keeps the index in range.
    const ResourceRef& resourceAt(unsigned index) const { return m_resources[index - 1]; }

    bool resolveName(const DWFXmlFramework::XmlNamespaceRef& ns) override;
    bool isValid() const override;
    void serialise(DWFXmlObjects::XmlSerializer& writer) const override;

private:
    struct Index;
    // Whether a resource equal to one held is, looked up in the index once the list is long.
    bool holdsEqual(const Resource& resource);

    DWFUtil::Vector<ResourceRef> m_resources;
    // The held resources by their texts, made when the list grows long; none until then.
    std::unique_ptr<Index> m_index;
};

using TocRef = DWFUtil::ObjectRef<Toc>;

class Section : public DWFXmlObjects::XmlObject {
public:
    Section(const String& name, const SourceRef& source, const TocRef& toc);
    explicit Section(const String& name);

    const String& name() const { return m_sectionName.value(); }
    const String& type() const { return m_type.value(); }
    const String& title() const { return m_title.value(); }
    void setType(const String& type) { m_type.set(type); }
    void setType(const DWFXmlObjects::XmlAttributeObject& type) { m_type.copyValue(type); }
    void setTitle(const String& title) { m_title.set(title); }
    void setTitle(const DWFXmlObjects::XmlAttributeObject& title) { m_title.copyValue(title); }

    const SourceRef& source() const { return m_source; }
    const TocRef& toc() const { return m_toc; }
    // A null handle is ignored.
    void setSource(const SourceRef& source);
    void setToc(const TocRef& toc);

    using XmlObject::setName;
    bool resolveName(const DWFXmlFramework::XmlNamespaceRef& ns) override;
    bool isValid() const override;
    void serialise(DWFXmlObjects::XmlSerializer& writer) const override;

private:
    TocRef m_toc;
    SourceRef m_source;
    DWFXmlObjects::XmlStringAttribute m_sectionName;
    DWFXmlObjects::XmlStringAttribute m_type;
    DWFXmlObjects::XmlStringAttribute m_title;
};

using SectionRef = DWFUtil::ObjectRef<Section>;

class Sections : public DWFXmlObjects::XmlObject {
public:
    Sections();

    void add(const SectionRef& section);
    const DWFUtil::Vector<SectionRef>& sections() const { return m_sections; }
    // 1-based position of the first match; -1 when none.
    int indexOfName(const String& name) const;
    int indexOfSource(const String& href) const;

    bool resolveName(const DWFXmlFramework::XmlNamespaceRef& ns) override;
    bool isValid() const override;
    void serialise(DWFXmlObjects::XmlSerializer& writer) const override;

private:
    DWFUtil::Vector<SectionRef> m_sections;
};

using SectionsRef = DWFUtil::ObjectRef<Sections>;

} // namespace DWFManifest
