#pragma once
// "manifest.xml": the interfaces a reader must know, the package's properties, its
// sections and the dependencies between sections, in the namespace "DWF-Manifest:6.0".
#include "dwf/foundation/XmlNamespace.h"
#include "dwf/package/ManifestSections.h"
#include "dwf/package/Properties.h"

namespace DWFManifest {

// The manifest format version this toolkit writes and reads, and its namespace stem.
inline constexpr const char* kManifestVersion = "6.0";
inline constexpr const char* kManifestNamespaceStem = "DWF-Manifest";

class Interface : public DWFXmlObjects::XmlObject {
public:
    Interface(const String& objectId, const String& name, const String& href);
    Interface(const Interface& other);

    const String& objectId() const { return m_objectId.value(); }
    const String& name() const { return m_interfaceName.value(); }
    const String& href() const { return m_href.value(); }

    bool isValid() const override;
    void serialise(DWFXmlObjects::XmlSerializer& writer) const override;

private:
    DWFXmlObjects::XmlStringAttribute m_interfaceName;
    DWFXmlObjects::XmlStringAttribute m_objectId;
    DWFXmlObjects::XmlStringAttribute m_href;
};

using InterfaceRef = DWFUtil::ObjectRef<Interface>;

// The ePlot interface every written manifest lists. A constant: copy it, never bind it.
const Interface& EPlotInterface();
inline constexpr const char* kEPlotInterfaceId = "715941D4-1AC2-4545-8185-BC40E053B551";

class Interfaces : public DWFXmlObjects::XmlObject {
public:
    Interfaces();

    // Refuses a null handle and an interface whose objectId is held already.
    void add(const InterfaceRef& interface);
    // 1-based; 0xFFFFFFFF when none.
    unsigned indexOf(const String& objectId) const;
    const DWFUtil::Vector<InterfaceRef>& interfaces() const { return m_interfaces; }

    bool resolveName(const DWFXmlFramework::XmlNamespaceRef& ns) override;
    bool isValid() const override;
    void serialise(DWFXmlObjects::XmlSerializer& writer) const override;

private:
    DWFUtil::Vector<InterfaceRef> m_interfaces;
};

using InterfacesRef = DWFUtil::ObjectRef<Interfaces>;

class Dependency : public DWFXmlObjects::XmlObject {
public:
    explicit Dependency(unsigned sectionIndex);

    int32_t sectionIndex() const { return m_sectionIndex.value(); }
    void setSectionIndex(const DWFXmlObjects::XmlAttributeObject& index) { m_sectionIndex.copyValue(index); }

    void setName(const DWFXmlFramework::XmlNameRef& name) override;
    bool resolveName(const DWFXmlFramework::XmlNamespaceRef& ns) override;
    bool isValid() const override;
    void serialise(DWFXmlObjects::XmlSerializer& writer) const override;

private:
    DWFXmlObjects::XmlLongAttribute m_sectionIndex;
};

using DependencyRef = DWFUtil::ObjectRef<Dependency>;

class Dependencies : public DWFXmlObjects::XmlObject {
public:
    explicit Dependencies(unsigned sectionIndex);

    void add(const DependencyRef& dependency);
    int32_t sectionIndex() const { return m_sectionIndex.value(); }
    const DWFUtil::Vector<DependencyRef>& dependencies() const { return m_dependencies; }

    void setName(const DWFXmlFramework::XmlNameRef& name) override;
    bool resolveName(const DWFXmlFramework::XmlNamespaceRef& ns) override;
    bool isValid() const override;
    void serialise(DWFXmlObjects::XmlSerializer& writer) const override;

private:
    DWFUtil::Vector<DependencyRef> m_dependencies;
    DWFXmlObjects::XmlLongAttribute m_sectionIndex;
};

using DependenciesRef = DWFUtil::ObjectRef<Dependencies>;

class Manifest : public DWFXmlObjects::XmlObject {
public:
    // "version" "6.0" and a new dashed objectId.
    Manifest();
    Manifest(const PropertiesRef& properties, const SectionsRef& sections);

    const SectionsRef& sections() const { return m_sections; }
    const InterfacesRef& interfaces() const { return m_interfaces; }
    const PropertiesRef& properties() const { return m_properties; }
    const DWFUtil::Vector<DependenciesRef>& dependencies() const { return m_dependencies; }
    // 1-based; the caller keeps the index in range.
    const DependenciesRef& dependenciesAt(unsigned index) const { return m_dependencies[index - 1]; }
    const String& version() const { return m_version.value(); }
    const String& objectId() const { return m_objectId.value(); }

    // Null handles are ignored, except by setInterfaces.
    void setSections(const SectionsRef& sections);
    void setProperties(const PropertiesRef& properties);
    void setInterfaces(const InterfacesRef& interfaces) { m_interfaces = interfaces; }
    void addDependencies(const DependenciesRef& dependencies);
    // Copied only when the source is set.
    void setVersion(const DWFXmlObjects::XmlAttributeObject& version) { m_version.copyValue(version); }
    void setObjectId(const DWFXmlObjects::XmlAttributeObject& objectId) { m_objectId.copyValue(objectId); }

    bool resolveName(const DWFXmlFramework::XmlNamespaceRef& ns) override;
    bool isValid() const override;
    void serialise(DWFXmlObjects::XmlSerializer& writer) const override;

private:
    SectionsRef m_sections;
    InterfacesRef m_interfaces;
    PropertiesRef m_properties;
    DWFUtil::Vector<DependenciesRef> m_dependencies;
    DWFXmlObjects::XmlStringAttribute m_version;
    DWFXmlObjects::XmlStringAttribute m_objectId;
};

using ManifestRef = DWFUtil::ObjectRef<Manifest>;

class ManifestNamespace : public DWFXmlFramework::XmlNamespace {
public:
    // "DWF-Manifest:6.0" with the manifest schema location.
    ManifestNamespace();
    // No namespace URI.
    explicit ManifestNamespace(const String& schemaLocation);
    ManifestNamespace(const String& uri, const String& schemaLocation);

private:
    void registerNames();
};

} // namespace DWFManifest
