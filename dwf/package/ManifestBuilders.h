/*
 * Declares the builders that mirror the manifest's element tree, from the root down to single
 * resources and dependencies. They share one shape: attribute members hold what setAttributes
 * read, child members hold what the take methods received, and finish combines the two into the
 * object that the accessor returns. Until finish has run, and after it if a needed child was
 * missing, that accessor gives a null handle. Properties differ in that their builders only
 * instantiate shared templates.
 */
#pragma once
// Builders of "manifest.xml": one per element, each making its model object when its
// element ends. Only the root tests the whole tree for validity.
#include "dwf/foundation/XmlAttributes.h"
#include "dwf/package/BuilderSupport.h"
#include "dwf/package/Manifest.h"

namespace DWFManifestBuilders {

using DWFXmlBuilder::AttributeList;
using DWFXmlBuilder::HandlerEntry;
using DWFXmlBuilder::XmlBuilder;
using DWFXmlBuilder::XmlNameRef;

// The take methods refer to builders defined further down, so those names must be known first.
class SectionsBuilder;
class PropertiesBuilder;
class DependenciesBuilder;
class InterfacesBuilder;
class InterfaceBuilder;
class PropertyBuilder;
class SimplePropertyBuilder;
class SectionBuilder;
class SourceBuilder;
class TocBuilder;
class ResourceBuilder;
class DependencyBuilder;

// Builds the root. It keeps the children's handles until finish, because the Manifest is made only
// once it is known that there are sections.
class ManifestBuilder : public XmlBuilder {
public:
    ManifestBuilder();
    explicit ManifestBuilder(const XmlNameRef& name);

    // Throws -25 for a version more than 1.0 above the supported one.
    void setAttributes(const AttributeList& attributes) override;
    void finish() override;
    const HandlerEntry* handlerTable() const override;

    // The manifest only when it was made and is valid.
    DWFManifest::ManifestRef manifest() const;

    // The take methods are public because the handler tables, which lie outside the class, name
    // their addresses. Each reads the child's accessor, so the child must be finished, and returns
    // 0.
    int32_t takeSections(SectionsBuilder& child);
    int32_t takeProperties(PropertiesBuilder& child);
    int32_t takeDependencies(DependenciesBuilder& child);
    int32_t takeInterfaces(InterfacesBuilder& child);

private:
    void registerChildren();

    DWFXmlObjects::XmlStringAttribute m_version;
    DWFXmlObjects::XmlStringAttribute m_objectId;
    DWFManifest::SectionsRef m_sections;
    DWFManifest::PropertiesRef m_properties;
    DWFManifest::InterfacesRef m_interfaces;
    // A list, since there is one Dependencies element for each dependent section, while the other
    // children are single handles where the last one taken stays.
    DWFUtil::Vector<DWFManifest::DependenciesRef> m_dependencies;
    // Set by finish only; read it through manifest(), which adds the validity test.
    DWFManifest::ManifestRef m_manifest;
};

// Gathers the interfaces first and makes the Interfaces object at the end, and only if there is at
// least one.
class InterfacesBuilder : public XmlBuilder {
public:
    explicit InterfacesBuilder(const XmlNameRef& name);
    void finish() override;
    const HandlerEntry* handlerTable() const override;
    const DWFManifest::InterfacesRef& interfaces() const { return m_made; }
    int32_t takeInterface(InterfaceBuilder& child);

private:
    DWFUtil::Vector<DWFManifest::InterfaceRef> m_children;
    DWFManifest::InterfacesRef m_made;
};

// A leaf without children, so it has no handler table of its own; finish makes an Interface
// whichever attributes were present.
class InterfaceBuilder : public XmlBuilder {
public:
    explicit InterfaceBuilder(const XmlNameRef& name);
    void setAttributes(const AttributeList& attributes) override;
    void finish() override;
    // This returns a reference to the builder's own member, as the other accessors of this kind
    // do. Copy the handle if it must outlive the builder.
    const DWFManifest::InterfaceRef& interface() const { return m_made; }

private:
    DWFXmlObjects::XmlStringAttribute m_interfaceName;
    DWFXmlObjects::XmlStringAttribute m_objectId;
    DWFXmlObjects::XmlStringAttribute m_href;
    DWFManifest::InterfaceRef m_made;
};

// Adds only a typed name for the base's made(); reading and making are the template's work.
class PropertyBuilder : public DWFXmlBuilder::PropertyBuilderBase<DWFManifest::Property> {
public:
    using PropertyBuilderBase::PropertyBuilderBase;
    const DWFManifest::PropertyRef& property() const { return made(); }
};

class SimplePropertyBuilder : public DWFXmlBuilder::PropertyBuilderBase<DWFManifest::SimpleProperty> {
public:
    using PropertyBuilderBase::PropertyBuilderBase;
    const DWFManifest::SimplePropertyRef& simpleProperty() const { return made(); }
};

// The template arguments name the model class and the two child builders, which therefore have to
// be defined above.
class PropertiesBuilder
    : public DWFXmlBuilder::PropertiesBuilderBase<DWFManifest::Properties, PropertyBuilder, SimplePropertyBuilder> {
public:
    using PropertiesBuilderBase::PropertiesBuilderBase;
};

// Differs from the other list builders in adding each section straight to the model list, with no
// separate vector of children.
class SectionsBuilder : public XmlBuilder {
public:
    explicit SectionsBuilder(const XmlNameRef& name);
    void finish() override;
    const HandlerEntry* handlerTable() const override;
    const DWFManifest::SectionsRef& sections() const { return m_made; }
    int32_t takeSection(SectionBuilder& child);

private:
    DWFManifest::SectionsRef m_collected; // made at the first section element
    // The same object as m_collected, but assigned in finish, so sections() shows nothing while
    // the element is still open.
    DWFManifest::SectionsRef m_made;
};

// Needs both a Toc and a Source before it makes a section; their order in the document does not
// matter, as both are only looked at in finish.
class SectionBuilder : public XmlBuilder {
public:
    explicit SectionBuilder(const XmlNameRef& name);
    void setAttributes(const AttributeList& attributes) override;
    void finish() override;
    const HandlerEntry* handlerTable() const override;
    const DWFManifest::SectionRef& section() const { return m_made; }
    int32_t takeToc(TocBuilder& child);
    int32_t takeSource(SourceBuilder& child);

private:
    DWFXmlObjects::XmlStringAttribute m_sectionName;
    DWFXmlObjects::XmlStringAttribute m_type;
    DWFXmlObjects::XmlStringAttribute m_title;
    DWFManifest::TocRef m_toc;
    DWFManifest::SourceRef m_source;
    DWFManifest::SectionRef m_made;
};

// A leaf that makes its Source unconditionally; whether the result is valid is tested later, from
// the root.
class SourceBuilder : public XmlBuilder {
public:
    explicit SourceBuilder(const XmlNameRef& name);
    void setAttributes(const AttributeList& attributes) override;
    void finish() override;
    const DWFManifest::SourceRef& source() const { return m_made; }

private:
    DWFXmlObjects::XmlStringAttribute m_provider;
    DWFXmlObjects::XmlStringAttribute m_href;
    DWFXmlObjects::XmlStringAttribute m_objectId;
    DWFManifest::SourceRef m_made;
};

class TocBuilder : public XmlBuilder {
public:
    explicit TocBuilder(const XmlNameRef& name);
    void finish() override;
    const HandlerEntry* handlerTable() const override;
    const DWFManifest::TocRef& toc() const { return m_made; }
    int32_t takeResource(ResourceBuilder& child);

private:
    // Kept in document order. Equal resources may both be here; Toc::add drops the second one when
    // finish fills the Toc.
    DWFUtil::Vector<DWFManifest::ResourceRef> m_children;
    DWFManifest::TocRef m_made;
};

// A leaf that makes a Resource from its three texts, also when role or mime was absent.
class ResourceBuilder : public XmlBuilder {
public:
    explicit ResourceBuilder(const XmlNameRef& name);
    void setAttributes(const AttributeList& attributes) override;
    void finish() override;
    const DWFManifest::ResourceRef& resource() const { return m_made; }

private:
    DWFXmlObjects::XmlStringAttribute m_role;
    DWFXmlObjects::XmlStringAttribute m_mime;
    DWFXmlObjects::XmlStringAttribute m_href;
    DWFManifest::ResourceRef m_made;
};

// Ties one section's index to the indexes its Dependency children hold, and makes its object even
// if there are none.
class DependenciesBuilder : public XmlBuilder {
public:
    explicit DependenciesBuilder(const XmlNameRef& name);
    void setAttributes(const AttributeList& attributes) override;
    void finish() override;
    const HandlerEntry* handlerTable() const override;
    const DWFManifest::DependenciesRef& dependencies() const { return m_made; }
    int32_t takeDependency(DependencyBuilder& child);

private:
    // A signed 32-bit value, converted to unsigned when finish passes it on.
    DWFXmlObjects::XmlLongAttribute m_sectionIndex;
    DWFUtil::Vector<DWFManifest::DependencyRef> m_children;
    DWFManifest::DependenciesRef m_made;
};

// The leaf under DependenciesBuilder; it carries a single index and qualifies that attribute from
// the element's name, as its parent does.
class DependencyBuilder : public XmlBuilder {
public:
    explicit DependencyBuilder(const XmlNameRef& name);
    void setAttributes(const AttributeList& attributes) override;
    void finish() override;
    const DWFManifest::DependencyRef& dependency() const { return m_made; }

private:
    DWFXmlObjects::XmlLongAttribute m_sectionIndex;
    DWFManifest::DependencyRef m_made;
};

} // namespace DWFManifestBuilders
