// The page import: one vector block per graphic of a package page, each graphic's W2D stream
// read through the import's callbacks with progress, the page's embedded fonts, the node's
// closing hand-over, and the bare-stream road.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "filter/TsFilterNodeLoad.h"
#include "platform/gdi/embedded_font.h"
#include "w2d/stream/plot_info.h"

namespace {

// Progress is reported after every this many objects.
constexpr uint32_t kProgressEvery = 128;

// The read callback handed to the font loader. The stream is the FILE pointer that LoadPageFont
// passes beside it, and the result is the number of bytes delivered, which is below size at the
// end of the file or on a read error.
unsigned long ReadEmbeddedFontBytes(void* stream, void* buffer, unsigned long size)
{
    return static_cast<unsigned long>(std::fread(buffer, 1, size, static_cast<FILE*>(stream)));
}

// Size and FNV-1a hash of the file's bytes; the file is left at its start.
uint64_t FontKeyOf(FILE* file)
{
    uint64_t hash = 1469598103934665603ull;
    uint64_t size = 0;
    unsigned char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        for (size_t i = 0; i < got; ++i)
            hash = (hash ^ buffer[i]) * 1099511628211ull;
        size += got;
    }
    // The font loader reads from this same handle next; without the rewind it would start at the
    // end and get no bytes.
    std::rewind(file);
    // Mixes the length into the key. For an empty file the size is 0 and the start value comes
    // back unchanged.
    return hash ^ (size * 0x9E3779B97F4A7C15ull);
}

// A plot scale the page can be read with: zero or non-finite reads unscaled.
double UsableScale(double scale) { return scale == 0.0 || !std::isfinite(scale) ? 1.0 : scale; }

// Closes the context's current W2D file however the read ends.
class CCurrentFileGuard {
public:
    explicit CCurrentFileGuard(CTsImportContext& context) : m_context(context) {}
    // ReadW2DStream also closes the file itself after its loop, so on that path this is a second
    // call and ImportCloseW2DFile has to accept one.
    ~CCurrentFileGuard() { m_context.ImportCloseW2DFile(); }
    CCurrentFileGuard(const CCurrentFileGuard&) = delete;
    CCurrentFileGuard& operator=(const CCurrentFileGuard&) = delete;

private:
    // Held by reference, so the context must outlive the guard.
    CTsImportContext& m_context;
};

} // namespace

// Sorts the page's resources by role in one pass, then reads the main graphic before the markups.
// Fonts are loaded during the pass, so they are in place before the first graphic is read,
// wherever the page lists them. The first failure, an abort by the host included, ends the import
// and leaves the remaining graphics unread. A page with neither kind of graphic succeeds without a
// new block.
HRESULT CTsFilterDWF6::ImportPackagePage(NodeLoad& load, DWFEPlot::EPlotPage& page)
{
    // Plain pointers are enough here because the page's resource list goes on holding its
    // references.
    DWFEPlot::EPlotResource* main = nullptr;
    std::vector<DWFEPlot::EPlotResource*> markups;
    if (page.resources().Object()) {
        const DWFUtil::Vector<DWFEPlot::EPlotResourceRef>& resources = page.resources()->resources();
        for (uint32_t i = 0; i < resources.size(); ++i) {
            DWFEPlot::EPlotResource* resource = resources[i].Object();
            if (!resource)
                continue;
            if (resource->role() == "2d streaming graphics")
                main = resource;
            else if (resource->role() == "2d vector markup")
                markups.push_back(resource);
            else if (resource->role() == "font")
                LoadPageFont(load, resource->href());
        }
    }
    if (main) {
        HRESULT hr = SetUpMainBlock(load, 1001);
        if (SUCCEEDED(hr)) {
            TsPutAttribute(m_vectorBlock, u"TrueTypeAndVectorText", TsVariantBool(true), 0);
            hr = ReadGraphicResource(load, page, *main);
        }
        if (FAILED(hr))
            return hr;
    }
    // Each markup graphic goes into a block of its own, in page order.
    for (DWFEPlot::EPlotResource* markup : markups) {
        HRESULT hr = SetUpMarkupBlock(load);
        if (SUCCEEDED(hr))
            hr = ReadGraphicResource(load, page, *markup);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Makes one embedded font of the page available for drawing. Every failure is a quiet return, so a
// page is still imported when its font cannot be loaded.
void CTsFilterDWF6::LoadPageFont(NodeLoad& load, const DWFUtil::String& href)
{
    DWFUtil::String path;
    try {
        path = load.reader->materializeEntry(href);
    } catch (...) {
        return; // a font that cannot be had is skipped
    }
    if (path.length() == 0)
        return;
    FILE* file = std::fopen(path.toUtf8(), "rb");
    if (!file)
        return;
    const uint64_t key = FontKeyOf(file);
    // The keys belong to the filter, not to this load, so a font that several pages embed is
    // loaded once and takes one place in the table. A match is decided by the key alone; the bytes
    // are not compared.
    for (int32_t i = 0; i < m_embeddedFontCount; ++i)
        if (m_embeddedFontKeys[i] == key) {
            std::fclose(file);
            return;
        }
    void* handle = nullptr;
    unsigned long privilegeStatus = 0;
    unsigned long status = 0;
    const long result = gdi::TTLoadEmbeddedFont(&handle, gdi::TTLOAD_PRIVATE, &privilegeStatus, gdi::LICENSE_PREVIEWPRINT,
                                                &status, &ReadEmbeddedFontBytes, file, nullptr, nullptr, nullptr);
    std::fclose(file);
    // Handle and key go in at the same index, and the count grows only after both are stored, so
    // the search above sees complete pairs.
    if (handle && result == gdi::E_NONE && m_embeddedFontCount < TS_MAX_EMBEDDED_FONTS) {
        m_embeddedFonts[m_embeddedFontCount] = handle;
        m_embeddedFontKeys[m_embeddedFontCount] = key;
        ++m_embeddedFontCount;
    } else if (handle) {
        // A handle that is not kept, because the table is full or the loader reported an error,
        // has no other owner and must be deleted here or it leaks.
        gdi::TTDeleteEmbeddedFont(handle, 0, &status);
    }
}

namespace {

// Makes the block child of the node and asks it for the build interface.
HRESULT CreateVectorBlock(ITsContainer* node, const VARIANT& index, CTsRef<IDispatch>& block, ITsVectorBlock** vector)
{
    *vector = nullptr;
    VARIANT descriptor;
    VariantInit(&descriptor);
    HRESULT hr = node->CreateChild(index, TsVariantI2(TS_VECTOR_BLOCK), VARIANT_FALSE, &descriptor, block.Out());
    // Cleared before the result is tested, so a failed call leaves nothing behind in the
    // descriptor.
    VariantClear(&descriptor);
    // A success code is not enough: both the block and its build interface must really be there.
    // In any other case the caller gets a null pointer with E_FAIL.
    if (FAILED(hr) || !block || FAILED(block->QueryInterface(IID_ITsVectorBlock, reinterpret_cast<void**>(vector))) ||
        !*vector) {
        *vector = nullptr;
        return E_FAIL;
    }
    return S_OK;
}

} // namespace

// The document's hyperlink object, made once and shared by its nodes, and the load's block
// references.
void CTsFilterDWF6::SetUpLinksAndBlockRefs(NodeLoad& load)
{
    // When creation fails, the document simply gets no HyperLink attribute and the load goes on.
    if (!m_hyperLink &&
        SUCCEEDED(TsCreateHostObject(u"TsLinkCom.TsHyperLink", IID_ITsHyperLink, reinterpret_cast<void**>(&m_hyperLink))))
        TsPutAttribute(m_document, u"HyperLink", TsVariantDispatch(m_hyperLink), 2);
    // The result is not checked here; the later users test load.blockRefs before they touch it,
    // and a node without it gets no BlockRefs attribute.
    TsCreateHostObject(u"KelmEngine.TsBlockRefs", IID_ITsBlockRefs, load.blockRefs.OutVoid());
}

// Replaces the block that the import draws into. The member owns the reference gained by
// QueryInterface, so the previous one is released first; the local dispatch reference serves only
// to enter the block in the block references.
HRESULT CTsFilterDWF6::SetUpMainBlock(NodeLoad& load, LONG index)
{
    if (m_vectorBlock)
        m_vectorBlock->Release();
    m_vectorBlock = nullptr;
    CTsRef<IDispatch> block;
    if (FAILED(CreateVectorBlock(m_node, TsVariantI4(index), block, &m_vectorBlock)))
        return E_FAIL;
    CTsVariantText name(u"Main");
    TsPutAttribute(m_vectorBlock, u"BlockDefState", TsVariantBool(true), 2);
    TsPutAttribute(m_vectorBlock, u"BlockName", name.Value(), 2);
    if (load.blockRefs)
        load.blockRefs->AddBlock(block.Get());
    // The new block has had no EndObject yet. A flag left set from an earlier block would make
    // SetUpMarkupBlock skip ending this one.
    load.blockEnded = false;
    m_markupBlock = 0;
    return S_OK;
}

// Finishes and releases the current block before it makes the next, so one block at a time is open
// for drawing. If creation fails, m_vectorBlock stays null and the caller must not draw.
HRESULT CTsFilterDWF6::SetUpMarkupBlock(NodeLoad& load)
{
    if (m_vectorBlock) {
        // A graphic read into the block has ended it already.
        if (!load.blockEnded)
            m_vectorBlock->EndObject();
        m_vectorBlock->Release();
    }
    m_vectorBlock = nullptr;
    CTsRef<IDispatch> block;
    CTsVariantText index(u"MarkupData");
    if (FAILED(CreateVectorBlock(m_node, index.Value(), block, &m_vectorBlock)))
        return E_FAIL;
    CTsVariantText name(u"DWF Markup");
    TsPutAttribute(m_vectorBlock, u"BlockDefState", TsVariantBool(true), 2);
    TsPutAttribute(m_vectorBlock, u"BlockName", name.Value(), 2);
    TsPutAttribute(m_vectorBlock, u"BlockClipping", TsVariantBool(false), 2);
    TsPutAttribute(m_vectorBlock, u"TrueTypeAndVectorText", TsVariantBool(true), 0);
    if (load.blockRefs)
        load.blockRefs->AddBlock(block.Get());
    load.blockEnded = false;
    m_markupBlock = 1;
    return S_OK;
}

// Turns the page's placement data into a plot description, extracts the graphic, reads it into the
// current block and ends that block. One of the set-up methods must have succeeded just before,
// since m_vectorBlock is used without a test.
HRESULT CTsFilterDWF6::ReadGraphicResource(NodeLoad& load, DWFEPlot::EPlotPage& page, DWFEPlot::EPlotResource& graphic)
{
    ResetImportColorState();
    WT_Plot_Info plotInfo;
    WT_Matrix_2D m;
    DWFUtil::Vector<double> values;
    auto* withTransform = dynamic_cast<DWFEPlot::EPlotGraphicResource*>(&graphic);
    // The numbers are a 4 by 4 matrix laid out row by row: 0 and 5 are the x and y scales on the
    // diagonal, 12 and 13 the offsets in the last row (3 * 4 + 0 and 3 * 4 + 1). Index 13 is the
    // highest one read, hence the minimum of 14. Without a usable transform the matrix stays as
    // constructed.
    if (withTransform && withTransform->getTransform(values) == DWF::DwfResult::Ok && values.size() >= 14) {
        m(0, 0) = UsableScale(values[0]);
        m(1, 1) = UsableScale(values[5]);
        m(2, 0) = std::isfinite(values[12]) ? values[12] : 0.0;
        m(2, 1) = std::isfinite(values[13]) ? values[13] : 0.0;
    }
    plotInfo.transform() = m;
    const DWFEPlot::EPlotPaper* paper = page.paper().Object();
    const double width = paper ? paper->width() : 0.0;
    const double height = paper ? paper->height() : 0.0;
    // The vector still holds the transform; emptied, its numbers cannot be taken for a clip
    // rectangle.
    values.clear();
    // A clip gives the lower left corner and then the upper right. Without one the plot area is
    // the whole paper from the origin, or an empty area when the page has no paper.
    if (paper && paper->getClip(values) == DWF::DwfResult::Ok && values.size() >= 4) {
        plotInfo.lower_left() = WT_Point2D(values[0], values[1]);
        plotInfo.upper_right() = WT_Point2D(values[2], values[3]);
    } else {
        plotInfo.lower_left() = WT_Point2D(0.0, 0.0);
        plotInfo.upper_right() = WT_Point2D(width, height);
    }
    plotInfo.paper_height() = height;
    plotInfo.paper_width() = width;
    // 0 stands for a paper in millimetres and 1 for any other, a missing paper included.
    plotInfo.paper_units() = paper && paper->isMillimeters() ? 0 : 1;

    const DWFUtil::String path = load.reader->materializeEntry(graphic.href());
    if (!ImportOpenW2DFile(path.toUtf8()))
        return E_FAIL;
    const char16_t* href = graphic.href().toUtf16();
    // An abort returns before the block is ended and before any page size is put on the node.
    const HRESULT hr = ReadW2DStream(load, TS_IMPORT_PACKAGE, &plotInfo, href ? href : u"");
    if (FAILED(hr))
        return hr;

    m_vectorBlock->EndObject();
    load.blockEnded = true;
    if (m_rasterDrawn)
        TsPutAttribute(m_node, u"UseBitmapPrinting", TsVariantBool(true), 0);
    VARIANT media;
    // MediaMinX serves as the mark that the size is already there, so the first graphic sets the
    // extent and later markups leave it alone. Width and height are scaled to the node's units: a
    // paper 11 wide with a unit scale of 25.4 gives a MediaMaxX of 279.4.
    if (FAILED(TsGetAttribute(m_node, u"MediaMinX", &media))) {
        TsPutAttribute(m_node, u"MediaMinX", TsVariantR8(0.0), 0);
        TsPutAttribute(m_node, u"MediaMaxX", TsVariantR8(width * m_unitScale), 0);
        TsPutAttribute(m_node, u"MediaMinY", TsVariantR8(0.0), 0);
        TsPutAttribute(m_node, u"MediaMaxY", TsVariantR8(height * m_unitScale), 0);
    }
    VariantClear(&media);
    return S_OK;
}

// The read loop shared by package graphics and bare files; a bare file comes with no plot
// description. A stream that is refused or breaks off is noted on the node and still answers S_OK,
// so what was drawn up to that point is kept.
HRESULT CTsFilterDWF6::ReadW2DStream(NodeLoad& load, TS_IMPORT_ROAD road, WT_Plot_Info* plotInfo,
                                     const std::u16string& name)
{
    // Declared before the W2D file object, so on every way out that object is destroyed first and
    // the context's file is closed after it.
    CCurrentFileGuard closeFile(*this);
    WT_File file;
    ImportPrepareFile(file, road);
    if (plotInfo)
        ImportSetPageTransform(*plotInfo, file);
    WT_Result result = file.open();
    if (result != WT_Result::Ok) {
        // A stream the reader refuses gives an empty block.
        NoteStoppedStream(load, name, 0, result.name());
        return S_OK;
    }
    do {
        result = file.process_next_object();
        // The counter belongs to the load, so it runs on across the graphics of a page: after a
        // main graphic of 100 objects, the first report comes at the 28th object of the markup.
        if (result == WT_Result::Ok && ++load.objectCounter % kProgressEvery == 0) {
            // The product is formed in 64 bits: 50,000,000 bytes times 100 would overflow 32. An
            // input of unknown size, 0, reports 0 percent, and the call below caps the figure at
            // 100.
            const uint64_t percent = m_inputSize == 0 ? 0 : static_cast<uint64_t>(m_bytesRead) * 100u / m_inputSize;
            Fire_Progress(static_cast<LONG>(percent > 100 ? 100 : percent), &load.abort);
        }
    } while (result == WT_Result::Ok && load.abort == VARIANT_FALSE);
    ImportCloseW2DFile();
    // Reaching the end marker is the one normal way to finish. A read that the host stopped is not
    // noted as a broken stream. The offset is taken before the file is closed.
    if (load.abort == VARIANT_FALSE && result != WT_Result::End_Marker_Reached)
        NoteStoppedStream(load, name, file.opcode_start(), result.name());
    file.close();
    return load.abort == VARIANT_TRUE ? E_ABORT : S_OK;
}

// The first stream of a node that ended before its end marker is named on the node (its
// member; empty for a bare stream), with the offset of the object where reading stopped and
// why; GetNode then answers S_FALSE.
void CTsFilterDWF6::NoteStoppedStream(NodeLoad& load, const std::u16string& name, uint32_t offset, const char* reason)
{
    if (load.streamStopped)
        return;
    load.streamStopped = true;
    const std::string why(reason ? reason : "");
    TsPutAttribute(m_node, u"StreamStopped", CTsVariantText(name).Value(), 0);
    // The attribute is a signed 32-bit number, so an offset past 2147483647 is held at that value
    // instead of turning negative.
    TsPutAttribute(m_node, u"StreamStoppedAt", TsVariantI4(static_cast<LONG>(std::min<uint32_t>(offset, INT32_MAX))), 0);
    TsPutAttribute(m_node, u"StreamStoppedWhy", CTsVariantText(std::u16string(why.begin(), why.end())).Value(), 0);
}

void CTsFilterDWF6::HandOverLayersAndPens()
{
    if (m_layerCount > 0) {
        CTsRef<ITsLayers> layers;
        if (SUCCEEDED(TsCreateHostObject(u"KelmEngine.TsLayers", IID_ITsLayers, layers.OutVoid()))) {
            // Bounded by both the count and the vector's size, so a count that runs ahead of the
            // stored layers reads nothing past the end.
            for (int32_t i = 0; i < m_layerCount && i < static_cast<int32_t>(m_layers.size()); ++i) {
                const TS_IMPORT_LAYER& layer = m_layers[static_cast<size_t>(i)];
                std::u16string name;
                // A name that fills its array has no terminator, so the array size ends the copy
                // as well. The unsigned cast keeps a byte such as 0xE9 at 0x00E9; sign extension
                // would make it 0xFFE9.
                for (size_t c = 0; c < sizeof layer.name && layer.name[c]; ++c)
                    name.push_back(static_cast<unsigned char>(layer.name[c]));
                BSTR bstrName = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
                layers->AddLayer(i, bstrName, layer.flags, static_cast<SHORT>(layer.visibility & 0xFFFF));
                SysFreeString(bstrName);
            }
            TsPutAttribute(m_node, u"Layers", TsVariantDispatch(layers.Get()), 2);
        }
    }
    CTsRef<ITsPenTable> pens;
    if (SUCCEEDED(TsCreateHostObject(u"KelmEngine.TsPenTable", IID_ITsPenTable, pens.OutVoid()))) {
        for (int32_t i = 0; i < m_paletteCount; ++i) {
            const TS_PALETTE_ENTRY& c = m_palette[i];
            // Packs the colour with red in the lowest byte: red 255, green 128, blue 0 gives 255 +
            // 32768 = 33023, or 0x0080FF.
            pens->SetPen(i, 0xFFFFFFFFu, -1.0, c.red + c.green * 256 + c.blue * 65536);
        }
        TsPutAttribute(m_node, u"PenTable", TsVariantDispatch(pens.Get()), 2);
    }
}

namespace {

void SetSearchableAndBlockRefs(ITsContainer* node, bool textPresent, ITsBlockRefs* blockRefs)
{
    if (textPresent)
        TsPutAttribute(node, u"SearchAble", TsVariantBool(true), 0);
    if (blockRefs)
        TsPutAttribute(node, u"BlockRefs", TsVariantDispatch(blockRefs), 2);
}

} // namespace

// Closes a node by handing over what the import gathered in members while it read the graphics.
// Loaded is set last, when the other attributes are in place.
HRESULT CTsFilterDWF6::CompleteNode(NodeLoad& load)
{
    HandOverLayersAndPens();
    TsPutAttribute(m_node, u"OriginalScaling", TsVariantR8(m_unitScale), 2);
    TsPutAttribute(m_node, u"OriginalTranslationX", TsVariantR8(0.0), 2);
    TsPutAttribute(m_node, u"OriginalTranslationY", TsVariantR8(0.0), 2);
    SetSearchableAndBlockRefs(m_node, m_textPresent != 0, load.blockRefs.Get());
    if (m_namedViews) {
        // Committed before the reference is dropped, and the member is set to null so that a later
        // call does not release it twice.
        m_namedViews->Commit();
        m_namedViews->Release();
        m_namedViews = nullptr;
    }
    FreeClipContour();
    TsPutAttribute(m_node, u"Loaded", TsVariantBool(true), 2);
    return S_OK;
}

// Reads a bare stream as a document with a single node and one main block. An abort or a failure
// to open returns early, so Loaded and TotalNodes are not set then.
HRESULT CTsFilterDWF6::ImportW2DFile(NodeLoad& load, const char* fileName)
{
    SetUpLinksAndBlockRefs(load);
    if (FAILED(SetUpMainBlock(load, 1000)))
        return E_FAIL;
    m_ignoreViewports = 1;
    ResetImportColorState();
    if (!ImportOpenW2DFile(fileName))
        return E_FAIL;
    const HRESULT hr = ReadW2DStream(load, TS_IMPORT_BARE_W2D, nullptr, std::u16string());
    if (FAILED(hr))
        return hr;

    HandOverLayersAndPens();
    // The unit scale wins unless it is still 1.0 and the viewport gave a scale of its own: 1.0
    // with 0.5 stores 0.5, while 25.4 with 0.5 stores 25.4.
    const double scaling = m_unitScale == 1.0 && m_viewportUnitsScale != 1.0 ? m_viewportUnitsScale : m_unitScale;
    TsPutAttribute(m_node, u"OriginalScaling", TsVariantR8(scaling), 2);
    TsPutAttribute(m_node, u"OriginalTranslationX", TsVariantR8(m_viewportUnitsOriginX), 2);
    TsPutAttribute(m_node, u"OriginalTranslationY", TsVariantR8(m_viewportUnitsOriginY), 2);
    SetSearchableAndBlockRefs(m_node, m_textPresent != 0, load.blockRefs.Get());
    FreeClipContour();
    TsPutAttribute(m_contents, u"TotalNodes", TsVariantI4(1), 0);
    TsPutAttribute(m_node, u"Loaded", TsVariantBool(true), 2);
    // ReadW2DStream leaves the block open, so it is ended here, after the node's attributes, and
    // the host's answer becomes the result of the import.
    return m_vectorBlock->EndObject();
}

void CTsFilterDWF6::FreeClipContour()
{
    // The count goes with the points, so no later viewport reads a contour that is gone.
    m_clipContour.clear();
    // clear alone keeps the capacity; this asks for the memory to be given back.
    m_clipContour.shrink_to_fit();
    m_clipPointCount = 0;
}
