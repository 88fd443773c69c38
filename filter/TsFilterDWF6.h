#pragma once
// CTsFilterDWF6: the filter object the host creates to open a drawing (ITsFilter) and to save
// one (ITsFilterSave). It carries the import context the W2D callbacks share and fires its
// events through one connection point.
#include <memory>
#include <string>
#include <vector>

#include "filter/ImportContext.h"
#include "filter/TsFilterEventsProxy.h"
#include "filter/TsFilterSave.h"
#include "filter/TsFilterSupport.h"
#include "filter/host/TsFilter.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Object.h"

// The filter base: COM root with single-threaded counting, the events proxy, the connection
// point container, error-info support and ITsFilter.
class ITsFilterImpl : public com::ObjectRoot,
                      public IConnectionPointContainer,
                      public CProxy_ITsFilterEvents,
                      public ISupportErrorInfo,
                      public com::NoDispatch<ITsFilter> {
public:
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

protected:
    ITsFilterImpl() = default;
    ~ITsFilterImpl() = default;
    // Binds the connection point to the object's identity; called once it is known.
    void BindEvents();
};

// The input kinds OpenDocument recognises.
constexpr LONG TS_INPUT_PACKAGE = 0;
constexpr LONG TS_INPUT_BARE_W2D = 1;

class ZipIndex;
namespace DWFEPlot {
class EPlotDwfReader;
}
namespace DWFUtil {
class String;
} // namespace DWFUtil
namespace DWFEPlot {
class EPlotDwfReader;
class EPlotPage;
class EPlotResource;
} // namespace DWFEPlot

// Fonts a filter object keeps loaded from packages, at most this many.
constexpr int TS_MAX_EMBEDDED_FONTS = 31;

class CTsFilterDWF6 : public com::NoDispatch<ITsFilterSave>,
                      public ITsFilterImpl,
                      public CTsFilterSupport,
                      public CTsImportContext {
public:
    static const com::InterfaceEntry* Interfaces(size_t& count);
    static HRESULT UpdateRegistry(bool doRegister);
    // The version text registration writes: the product version of the module's version
    // block as "%u.%u.%u.%u", "0.0.0.0" when it has none.
    static std::u16string ModuleVersionText(const WCHAR* modulePath);

    HRESULT FinalConstruct();
    void FinalRelease();

    // ITsFilter
    HRESULT OpenDocument(ITsDataObject* DataObject, ITsDocument* Document, ITsFilters* Filters) override;
    HRESULT GetNode(VARIANT NodeSelector, VARIANT_BOOL Load, IDispatch** NodeObject) override;
    // ITsFilterSave
    HRESULT CreateDocument(ITsDataObject* DataObject, ITsDescriptorNative* Descriptor,
                           IUnknown** SaveObject) override;
    HRESULT CloseDocument() override;

    // What OpenDocument keeps.
    LONG FormatMajorVersion() const { return m_formatMajorVersion; }
    LONG InputKind() const { return m_inputKind; }
    IStream* InputStream() const { return m_inputStream; }
    ITsDocument* Document() const { return m_document; }
    ITsContents* Contents() const { return m_contents; }
    // Fonts loaded from packages and kept until destruction.
    int32_t EmbeddedFontCount() const { return m_embeddedFontCount; }

protected:
    CTsFilterDWF6() = default;
    ~CTsFilterDWF6() = default;

private:
    // Recognises the first 12 bytes of an input: S_OK with the input kind, else E_FAIL.
    static HRESULT RecogniseHeader(const unsigned char* header, LONG* inputKind);
    void ReleaseOpenState();

    // GetNode's roads (TsFilterGetNode.cpp) and the page import (TsFilterPageImport.cpp).
    struct NodeLoad;
    HRESULT LoadNode(NodeLoad& load);
    HRESULT ResolveInputFile(NodeLoad& load);
    HRESULT CopyRemoteInput(NodeLoad& load);
    HRESULT ReadManifestWithPassword(NodeLoad& load);
    HRESULT CountPages(NodeLoad& load);
    void MakePageContainer(ITsChildren& children, int32_t pageNumber);
    HRESULT ImportPackagePage(NodeLoad& load, DWFEPlot::EPlotPage& page);
    void LoadPageFont(NodeLoad& load, const DWFUtil::String& href);
    void SetUpLinksAndBlockRefs(NodeLoad& load);
    HRESULT SetUpMainBlock(NodeLoad& load, LONG index);
    HRESULT SetUpMarkupBlock(NodeLoad& load);
    HRESULT ReadGraphicResource(NodeLoad& load, DWFEPlot::EPlotPage& page, DWFEPlot::EPlotResource& graphic);
    HRESULT ReadW2DStream(NodeLoad& load, TS_IMPORT_ROAD road, WT_Plot_Info* plotInfo, const std::u16string& name);
    void NoteStoppedStream(NodeLoad& load, const std::u16string& name, uint32_t offset, const char* reason);
    void HandOverLayersAndPens();
    HRESULT CompleteNode(NodeLoad& load);
    HRESULT ImportW2DFile(NodeLoad& load, const char* fileName);
    void FreeClipContour();
    // Drops what the first pass kept, so that the next node walks the manifest again.
    void ForgetPageList();
    const std::vector<std::u16string>& PageNames() override;
    void ResetPackageState();
    void WipePassword();
    void DeleteEmbeddedFonts();

    ITsDataObject* m_dataObject = nullptr;
    IStream* m_inputStream = nullptr;
    ITsDocument* m_document = nullptr;
    ITsContents* m_contents = nullptr;
    LONG m_formatMajorVersion = 0;
    LONG m_inputKind = TS_INPUT_PACKAGE;
    uint32_t m_inputSize = 0;
    int32_t m_firstPassPending = 1;
    int32_t m_pageCount = 0;
    // The page names are read from the descriptors when a page link first asks for them,
    // through the reader of the node being loaded.
    int32_t m_pageNamesRead = 0;
    DWFEPlot::EPlotDwfReader* m_pageNameReader = nullptr;
    // The descriptor member of each page (UTF-8), in page order, from the first pass: later
    // nodes of the same input find their page without reading the manifest again.
    std::vector<std::string> m_pageDescriptors;
    // The package's directory as the last reader indexed it: the next reader takes it when the
    // file has not changed, and indexes a changed one anew, which also drops the page list.
    std::shared_ptr<const ZipIndex> m_packageDirectory;
    int32_t m_filePasswordKnown = 0;
    std::u16string m_filePassword; // kept whole; wiped when replaced or destroyed
    void* m_embeddedFonts[TS_MAX_EMBEDDED_FONTS + 1] = {};
    // What each kept font was loaded from (size and hash of its bytes), so it loads once.
    uint64_t m_embeddedFontKeys[TS_MAX_EMBEDDED_FONTS + 1] = {};
    int32_t m_embeddedFontCount = 0;
    CTsFilterSaveState m_save; // the document being saved (TsFilterSave.cpp)

    friend class com::Object<CTsFilterDWF6>;
    friend class com::ContainedObject<CTsFilterDWF6>;
};
