/*
 * Keeps one heap record per section, keyed by directory, beside a list of directories that
 * preserves the order of addition. The methods that take a descriptor use it to find the record
 * and don't store the pointer. Sections have to be added before resources or dependencies can
 * refer to them, and writeManifest ends the life of the records.
 */
#pragma once
// The section manager of ePlot packages: records sections, tables of contents,
// dependencies, interfaces and properties, makes the global and page sections, and turns
// what it recorded into the text of "manifest.xml".
#include <map>

#include "dwf/foundation/Map.h"
#include "dwf/foundation/ObjectRef.h"
#include "dwf/foundation/String.h"
#include "dwf/foundation/Vector.h"
#include "dwf/package/Manifest.h"
#include "dwf/package/SectionManager.h"

namespace DWFWriter {
class DwfWriter;
}

namespace DWFEPlot {

class EPlotGlobalDescriptor;
class EPlotPageDescriptor;

class EPlotSectionManager : public DWFWriter::SectionManager {
public:
    // What is remembered of a section until the manifest is written. The manager owns it:
    // addSection creates it, and writeManifest or clearSections deletes it.
    struct _SectionDataStruct {
        _SectionDataStruct(uint32_t sectionIndex, const DWFManifest::SectionRef& manifestSection);
        ~_SectionDataStruct();

        // One-based position in the order of addition; dependencies of other sections refer to
        // this number.
        uint32_t index;
        // The sections this one depends on; it stays out of the manifest while empty.
        DWFManifest::DependenciesRef dependencies;
        DWFManifest::SectionRef section;
    };

    EPlotSectionManager(const DWFUtil::String& sourceProductVendor, const DWFUtil::String& sourceProductName,
                        const DWFUtil::String& sourceProductVersion, const DWFUtil::String& dwfProductVendor,
                        const DWFUtil::String& dwfProductVersion);
    // m_sections holds owning raw pointers, so a copied manager would delete the same records a
    // second time.
    EPlotSectionManager(const EPlotSectionManager&) = delete;
    EPlotSectionManager& operator=(const EPlotSectionManager&) = delete;
    ~EPlotSectionManager();

    bool uniqueName(const DWFUtil::String& prefix, DWFUtil::String& name) override;
    // False for a null descriptor, an empty directory or a directory already in use.
    bool addSection(DWFWriter::SectionDescriptor* descriptor) override;
    bool addInterface(const DWFUtil::String& objectId, const DWFUtil::String& name,
                      const DWFUtil::String& href) override;
    bool addProperty(const DWFUtil::String& name, const DWFUtil::String& value) override;
    bool addProperty(const DWFUtil::String& name, const VARIANT& value) override;
    // Looks up by directory; findSectionBySource goes the other way, from source href and optional
    // title to directory.
    bool sectionSource(const DWFUtil::String& directory, DWFUtil::String& sourceHref, DWFUtil::String& title) override;
    bool findSectionBySource(const DWFUtil::String& sourceHref, const DWFUtil::String& title,
                             DWFUtil::String& sourceProvider, DWFUtil::String& directory) override;
    // The first section depends on the second; false unless both are recorded.
    bool addDependency(DWFWriter::SectionDescriptor* descriptor, DWFWriter::SectionDescriptor* dependsOn) override;
    // The name comes from a fresh identifier alone: the descriptor is not consulted and nothing is
    // recorded. The resource enters the manifest through addResource.
    bool uniqueResourceName(DWFWriter::SectionDescriptor* descriptor, const DWFUtil::String& extension,
                            DWFUtil::String& name) override;
    bool addResource(DWFWriter::SectionDescriptor* descriptor, const DWFUtil::String& href,
                     const DWFUtil::String& role, const DWFUtil::String& mime) override;
    // Uses up the recorded sections, so call it once all sections, resources and dependencies are
    // in.
    DWFUtil::String writeManifest() override;
    // Call after the descriptor has its new id, since the id is read from it; does nothing for an
    // unrecorded section.
    void sourceObjectIdChanged(DWFWriter::SectionDescriptor* descriptor) override;
    bool removeResource(DWFWriter::SectionDescriptor* descriptor, const DWFUtil::String& href,
                        const DWFUtil::String& role, const DWFUtil::String& mime) override;
    bool declaresInterface() const override;

    // The caller owns the descriptors made here.
    EPlotGlobalDescriptor* createGlobalSection(DWFWriter::DwfWriter* writer, const DWFUtil::String& sourceProvider);
    EPlotPageDescriptor* createPageSection(DWFWriter::DwfWriter* writer, const DWFUtil::String& name,
                                           const DWFUtil::String& sourceHref, const DWFUtil::String& sourceObjectId);
    EPlotPageDescriptor* createPageSectionIn(DWFWriter::DwfWriter* writer, const DWFUtil::String& name,
                                             const DWFUtil::String& sourceHref, const DWFUtil::String& sourceProvider,
                                             const DWFUtil::String& sourceObjectId, const DWFUtil::String& directory);

    // Counts sections added so far; writing the manifest does not reset it.
    uint32_t sectionCount() const { return m_sectionCount; }

private:
    // Null when the descriptor is null or its directory is not recorded. Although the method is
    // const, the record it returns may be changed.
    _SectionDataStruct* record(DWFWriter::SectionDescriptor* descriptor) const;
    void clearSections();

    DWFUtil::String m_sourceProductVendor;
    DWFUtil::String m_sourceProductName;
    DWFUtil::String m_sourceProductVersion;
    DWFUtil::String m_dwfProductVendor;
    DWFUtil::String m_dwfProductVersion;
    // A tree, not the sorted array of DWFUtil::Map: a generated directory goes in among the
    // others, which would cost the square of the section count there.
    std::map<DWFUtil::String, _SectionDataStruct*, DWFUtil::KeyLess> m_sections;
    // Directories in the order of addition, which sets both the order in the manifest and which
    // match findSectionBySource returns.
    DWFUtil::Vector<DWFUtil::String> m_order;
    DWFManifest::InterfacesRef m_interfaces;
    DWFManifest::PropertiesRef m_properties;
    // Also the source of the next index, which is this value plus one.
    uint32_t m_sectionCount = 0;
};

} // namespace DWFEPlot
