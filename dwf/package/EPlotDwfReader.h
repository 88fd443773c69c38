#pragma once
// The package reader the import uses: the generic reader plus the ePlot page descriptors,
// each parsed once and kept under its member name.
#include <map>

#include "dwf/foundation/Map.h"
#include "dwf/foundation/Vector.h"
#include "dwf/package/EPlotGlobal.h"
#include "dwf/package/EPlotPage.h"
#include "dwf/package/ManifestSections.h"
#include "dwf/package/PackageReader.h"

namespace DWFEPlot {

// The descriptor of an ePlot page section, as readers count pages: the first resource of its
// table of contents whose role is "descriptor"; null for another section or one without.
const DWFManifest::Resource* PageDescriptorOf(const DWFManifest::Section& section);

class EPlotDwfReader : public DWFReader::DwfReader {
public:
    // Also lists the ePlot interface among the reader's interfaces.
    EPlotDwfReader(const DWFUtil::String& fileName, const DWFUtil::String& password,
                   const std::shared_ptr<const ZipIndex>& knownDirectory = nullptr);
    ~EPlotDwfReader() override;

    void setRootBuilder(const DWFXmlBuilder::XmlBuilderRef& builder) override;

    // The page a descriptor member describes; empty when the descriptor made none. -3 without
    // the member or when its bytes cannot all be read (CRC-32, inflate, password); any other
    // failed parse is thrown as a result object.
    EPlotPageRef getPage(const DWFUtil::String& descriptorName);
    // Every page of the manifest's ePlot page sections, in order.
    DWFUtil::Vector<EPlotPageRef> getPages();
    // The global section a descriptor member describes, failing as getPage does; not cached.
    EPlotGlobalRef getGlobal(const DWFUtil::String& descriptorName);

private:
    // Parses the descriptor into a new root builder made by make; the parse result.
    template <class Builder>
    int32_t parseDescriptor(const DWFUtil::String& descriptorName, DWFUtil::ObjectRef<Builder>& builder);

    DWFUtil::Vector<EPlotPageRef> m_pages;
    std::map<DWFManifest::SectionRef, EPlotPageRef, DWFUtil::KeyLess> m_pagesBySection;
    std::map<DWFUtil::String, EPlotPageRef, DWFUtil::KeyLess> m_pageCache;
};

} // namespace DWFEPlot
