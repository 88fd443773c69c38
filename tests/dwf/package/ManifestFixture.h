/*
 * Assembles a manifest from its parts and gives the XML text that belongs to it. smallManifest
 * takes its single section from makeSection and then adds a title, a type and a second resource,
 * while smallManifestText repeats the same values by hand, so the two have to change together. The
 * text holds the dwf prefix and its declaration and therefore describes the manifest built with
 * bind left true.
 */
#pragma once
// A small manifest as the package writer would make it: one page section, one property,
// the ePlot interface, one dependency list; and its exact written text.
#include <string>

#include "dwf/foundation/XmlAttributes.h"
#include "dwf/package/Manifest.h"
#include "dwf/package/PackageConstants.h"

namespace tsf_test {

// The href goes in twice, as the source of the section and as its "descriptor" resource, so both
// name the same member. manifestPointingAt relies on finding "Page1/descriptor.xml" in the text;
// with another href here and there it would replace nothing.
inline DWFManifest::SectionRef makeSection(const char* name, const char* href)
{
    using namespace DWFManifest;
    // The empty third argument leaves no attribute behind: the written Source has only provider
    // and href.
    SourceRef source(new Source(String("ePlot"), String(href), String()));
    TocRef toc(new Toc());
    toc->add(ResourceRef(new Resource(String("descriptor"), String("text/xml"), String(href))));
    return SectionRef(new Section(String(name), source, toc));
}

inline DWFManifest::ManifestRef smallManifest(bool bind = true)
{
    using namespace DWFManifest;
    SectionsRef sections(new Sections());
    SectionRef page = makeSection("Page1", "Page1/descriptor.xml");
    page->setType(String(DWFPackage::kEPlotPageSectionType));
    // The ampersand here and the brackets in the Author property check escaping, as &amp; and
    // &lt;me&gt;.
    page->setTitle(String("First & only"));
    page->toc()->add(ResourceRef(new Resource(String("2d streaming graphics"), String("application/x-w2d"),
                                              String("Page1/A1.w2d"))));
    sections->add(page);
    PropertiesRef properties(new Properties());
    properties->add(AnyPropertyRef(new Property(String("Author"), String("<me>"))));
    ManifestRef manifest(new Manifest(properties, sections));
    InterfacesRef interfaces(new Interfaces());
    interfaces->add(InterfaceRef(new Interface(EPlotInterface())));
    manifest->setInterfaces(interfaces);
    // Both numbers are section indexes, and with a single section in the manifest the list and its
    // one entry name the same index, 1.
    DependenciesRef dependencies(new Dependencies(1));
    dependencies->add(DependencyRef(new Dependency(1)));
    manifest->addDependencies(dependencies);
    DWFXmlObjects::XmlStringAttribute id(String("objectId"), true);
    id.set(String("00112233-4455-6677-8899-AABBCCDDEEFF"));
    manifest->setObjectId(id);
    if (bind)
        manifest->bindNamespace(DWFXmlFramework::XmlNamespaceRef(new ManifestNamespace()), String("dwf"));
    return manifest;
}

// The order of the children is Interfaces, Properties, Sections, Dependencies, whatever the order
// of the calls in smallManifest, which sets the interfaces after the properties and sections.
inline std::string smallManifestText()
{
    return std::string("<dwf:Manifest xmlns:dwf=\"DWF-Manifest:6.0\" "
                       "xmlns:xsi=\"http://www.w3.org/2000/10/XMLSchema-instance\" "
                       "xsi:schemaLocation=\"DWF-Manifest:6.0 ") +
           DWFPackage::kManifestSchemaLocation +
           "\" version=\"6.0\" objectId=\"00112233-4455-6677-8899-AABBCCDDEEFF\">"
           "<dwf:Interfaces><dwf:Interface objectId=\"715941D4-1AC2-4545-8185-BC40E053B551\" name=\"ePlot\" href=\"" +
           DWFPackage::kEPlotViewerHref +
           "\" /></dwf:Interfaces>"
           "<dwf:Properties><dwf:Property name=\"Author\" value=\"&lt;me&gt;\" /></dwf:Properties>"
           "<dwf:Sections><dwf:Section type=\"" +
           DWFPackage::kEPlotPageSectionType +
           "\" name=\"Page1\" title=\"First &amp; only\">"
           "<dwf:Source provider=\"ePlot\" dwf:href=\"Page1/descriptor.xml\" />"
           "<dwf:Toc><dwf:Resource dwf:role=\"descriptor\" dwf:mime=\"text/xml\" dwf:href=\"Page1/descriptor.xml\" />"
           "<dwf:Resource dwf:role=\"2d streaming graphics\" dwf:mime=\"application/x-w2d\" "
           "dwf:href=\"Page1/A1.w2d\" /></dwf:Toc></dwf:Section></dwf:Sections>"
           "<dwf:Dependencies dwf:sectionIndex=\"1\"><dwf:Dependency dwf:sectionIndex=\"1\" /></dwf:Dependencies>"
           "</dwf:Manifest>";
}

} // namespace tsf_test
