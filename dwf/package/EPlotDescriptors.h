#pragma once
// The ePlot global and page sections while a package is written: their descriptor member
// is the serialised global or page object, qualified with the "ePlot" prefix.
#include "dwf/foundation/DwfResult.h"
#include "dwf/package/EPlotGlobal.h"
#include "dwf/package/EPlotPage.h"
#include "dwf/package/SectionDescriptor.h"

namespace DWFEPlot {

class EPlotGlobalDescriptor : public DWFWriter::SectionDescriptor {
public:
    // Directory and title "ePlotGlobal".
    EPlotGlobalDescriptor(DWFWriter::DwfWriter* writer, const DWFUtil::String& sourceProvider);
    ~EPlotGlobalDescriptor() override;

    DWF::DwfResult::Enum setGlobal(const EPlotGlobalRef& global);
    const EPlotGlobalRef& global() const { return m_global; }

protected:
    void prepareDescriptor() override;

private:
    EPlotGlobalRef m_global;
    DWFXmlFramework::XmlNamespaceRef m_namespace;
    DWFUtil::String m_prefix;
};

class EPlotPageDescriptor : public DWFWriter::SectionDescriptor {
public:
    EPlotPageDescriptor(DWFWriter::DwfWriter* writer, const DWFUtil::String& title, const DWFUtil::String& sourceHref,
                        const DWFUtil::String& sourceProvider, const DWFUtil::String& directory);
    // The directory is generated from the page section type.
    EPlotPageDescriptor(DWFWriter::DwfWriter* writer, const DWFUtil::String& title, const DWFUtil::String& sourceHref,
                        const DWFUtil::String& sourceProvider);
    ~EPlotPageDescriptor() override;

    DWF::DwfResult::Enum setPage(const EPlotPageRef& page);
    const EPlotPageRef& page() const { return m_page; }
    // Also names the held page when it has no name.
    void setTitle(const DWFUtil::String& title);

    // Writes the member through the handler and fills the resource in; ResourceRejected
    // when the member cannot be named, accepted or written, and the resource is then taken
    // off the page when it was put there.
    void addResource(DWF::DwfResult::Enum& result, const EPlotResourceRef& resource,
                     const DWFWriter::ResourceHandlerRef& handler);

protected:
    void prepareDescriptor() override;

private:
    EPlotPageRef m_page;
    DWFXmlFramework::XmlNamespaceRef m_namespace;
    DWFUtil::String m_prefix;
};

} // namespace DWFEPlot
