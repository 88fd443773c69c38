/*
 * Drives a filter from the host's side: ImportEveryNode pulls pages from an ITsFilter into a
 * CHostNode tree, and SaveHostDocument pushes such a tree out through nested save objects. A save
 * object comes from its parent through create and is filled and released before its next sibling
 * is begun, so the receiver sees the tree depth first. Container attributes are put before the
 * container's blocks are created. SaveDemoDrawing follows the same protocol with fixed content in
 * place of a tree.
 */
#include "engine/HostSaveWalker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "filter/TsHostCalls.h"


namespace engine {

namespace {

constexpr double kMillimetresPerInch = 25.4;

// The receiver's result is dropped, so an attribute it refuses does not stop the save.
// SysFreeString accepts null, so a failed allocation needs no branch of its own.
void put(ITsSaveStructure* s, const char16_t* name, const VARIANT& value)
{
    BSTR n = SysAllocString(name);
    if (n)
        s->PutAttribute(n, value);
    SysFreeString(n);
}

// A new save object of type, asked for interface I; null with the failure in hr.
template <class I>
I* create(ITsSaveStructure* parent, LONG type, LONG index, ITsDescriptorNative* descriptor, REFIID iid, HRESULT& hr)
{
    IUnknown* object = nullptr;
    hr = parent->CreateObject(static_cast<TS_OBJECT_TYPE>(type), TsVariantI4(index), descriptor, &object);
    if (FAILED(hr) || !object) {
        // A success code without an object becomes E_FAIL. Otherwise the null return would come
        // with a success in hr, and the caller's FAILED test would let it pass.
        if (SUCCEEDED(hr))
            hr = E_FAIL;
        return nullptr;
    }
    I* out = nullptr;
    hr = object->QueryInterface(iid, reinterpret_cast<void**>(&out));
    // QueryInterface has added a reference for the wanted interface, so the first one is dropped
    // here. The caller ends up with one reference and must release it.
    object->Release();
    return SUCCEEDED(hr) ? out : nullptr;
}

// The result points at the caller's value, not into the node, and serves as a found flag. When the
// attribute is absent or of another type, value is left alone, so a caller can preset a default.
const double* numberOf(const CHostNode& node, const char16_t* name, double& value)
{
    const VARIANT* v = node.Attribute(name);
    if (!v)
        return nullptr;
    switch (v->vt) {
    case VT_R8: value = v->dblVal; return &value;
    case VT_R4: value = v->fltVal; return &value;
    case VT_I4: value = v->lVal; return &value;
    case VT_I2: value = v->iVal; return &value;
    default: return nullptr;
    }
}

// The extent of a container's drawing, for a page whose host knows no media box.
void drawingExtent(const CHostNode& node, double& maxX, double& maxY)
{
    // Looks at direct children only and can only raise the maxima passed in, so a page without
    // drawing keeps the caller's starting values.
    for (size_t i = 0; i < node.ChildCount(); ++i) {
        const CHostNode& child = *node.Child(i);
        for (const HostDrawCall& c : child.Drawing()) {
            for (const POINT& p : c.points) {
                maxX = std::max(maxX, static_cast<double>(p.x));
                maxY = std::max(maxY, static_cast<double>(p.y));
            }
            // The k + 1 test stops before an incomplete pair: three values give one pair, four or
            // more give two.
            if (c.kind == HostDrawCall::Line || c.kind == HostDrawCall::Circle)
                for (size_t k = 0; k + 1 < c.values.size() && k < 4; k += 2) {
                    maxX = std::max(maxX, static_cast<double>(c.values[k]));
                    maxY = std::max(maxY, static_cast<double>(c.values[k + 1]));
                }
        }
    }
}

// The units per inch of a page read from a package: its media box is in the units of its
// stream, "OriginalScaling" of them to the millimetre of its paper.
double unitsPerInch(const CHostNode& node)
{
    double perMillimetre = 0;
    if (!numberOf(node, u"OriginalScaling", perMillimetre) || !std::isfinite(perMillimetre) || perMillimetre <= 0)
        return kHostUnitsPerInch;
    // An OriginalScaling of 10 units to the millimetre gives 254 to the inch. Missing, non-finite,
    // zero and negative scalings have already left with the host's own 1000.
    return perMillimetre * kMillimetresPerInch;
}

// The page attributes a host gives a container before its blocks.
void putPageAttributes(const CHostNode& node, ITsSaveStructure* s)
{
    if (const VARIANT* id = node.Attribute(u"NodeID"))
        put(s, u"NodeID", *id);
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    // A drawing without a media box is taken in the host's own units.
    double perInch = kHostUnitsPerInch;
    // Both maxima are needed for the media box to count. The minima are optional and stay 0 when
    // the node has none.
    if (numberOf(node, u"MediaMaxX", maxX) && numberOf(node, u"MediaMaxY", maxY)) {
        numberOf(node, u"MediaMinX", minX);
        numberOf(node, u"MediaMinY", minY);
        perInch = unitsPerInch(node);
    } else {
        drawingExtent(node, maxX, maxY);
        // Steps one past the last drawn unit, as a media box does, so the shared subtraction below
        // fits both cases: a rightmost point at 8000 becomes 8001 here and CropMaxX 8000, while a
        // media box of 8500 gives 8499.
        maxX += 1;
        maxY += 1;
    }
    // The crop box names its last unit, not the one past it.
    put(s, u"CropMinX", TsVariantR8(minX));
    put(s, u"CropMinY", TsVariantR8(minY));
    put(s, u"CropMaxX", TsVariantR8(maxX - 1));
    put(s, u"CropMaxY", TsVariantR8(maxY - 1));
    put(s, u"LpiX", TsVariantR8(perInch));
    put(s, u"LpiY", TsVariantR8(perInch));
    // These go through with the type and value the import gave them, and are left out when it gave
    // none.
    for (const char16_t* name : {u"OriginalScaling", u"OriginalTranslationX", u"OriginalTranslationY", u"DirectionY",
                                 u"Layers"})
        if (const VARIANT* v = node.Attribute(name))
            put(s, name, *v);
}

// One 1-bit row as (start, end) runs of set pixels, 16-bit, closed by the end mark.
std::vector<BYTE> runCoded(const BYTE* row, LONG columns)
{
    // The high bit of a byte is its leftmost pixel, and a run's end is the first clear pixel after
    // it. With 8 columns, the byte 0x3C has pixels 2 to 5 set and gives 2, 6, 0xFFFF; a blank row
    // gives the end mark alone.
    std::vector<uint16_t> runs;
    LONG x = 0;
    auto bit = [row](LONG p) { return (row[p / 8] >> (7 - p % 8)) & 1; };
    while (x < columns) {
        while (x < columns && !bit(x))
            ++x;
        if (x >= columns)
            break;
        const LONG start = x;
        while (x < columns && bit(x))
            ++x;
        runs.push_back(static_cast<uint16_t>(start));
        runs.push_back(static_cast<uint16_t>(x));
    }
    runs.push_back(0xFFFF);
    std::vector<BYTE> bytes(runs.size() * 2);
    // Low byte first whatever the machine's own order: 258 is written as 2, 1.
    for (size_t i = 0; i < runs.size(); ++i) {
        bytes[2 * i] = static_cast<BYTE>(runs[i]);
        bytes[2 * i + 1] = static_cast<BYTE>(runs[i] >> 8);
    }
    return bytes;
}

HRESULT saveRaster(const CHostNode& block, ITsSaveRasterData* r)
{
    const LONG columns = block.RasterColumns();
    const LONG rows = block.RasterRows();
    const LONG bits = block.RasterBitsPerPixel();
    const LONG perRow = block.RasterBytesPerRow();
    const std::vector<DWORD>& colours = block.RasterColors();
    // The table pointer is null when there are no colours, because data() of an empty vector need
    // not be.
    HRESULT hr = r->CreateRasterStorage(columns, rows, bits, 0, 0, nullptr, static_cast<LONG>(colours.size()),
                                        colours.empty() ? nullptr : colours.data());
    if (FAILED(hr))
        return hr;
    const std::vector<BYTE>& bytes = block.RasterBytes();
    // 1-bit rows go run-coded (columns kept below the 16-bit end mark), the others as they are.
    const LONG type = bits == 24 ? TS_RASTER_RGB : bits == 32 ? TS_RASTER_RGBA : bits == 8 ? TS_RASTER_INDEX_8
                    : bits == 4 ? TS_RASTER_INDEX_4 : TS_RASTER_RLC_16;
    for (LONG y = 0; y < rows; ++y) {
        // The loop ends at the first row the buffer does not hold in full, so a short buffer gives
        // fewer rows instead of a read past its end.
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(perRow);
        if (at + static_cast<size_t>(perRow) > bytes.size())
            break;
        const BYTE* row = bytes.data() + at;
        if (type == TS_RASTER_RLC_16) {
            // A run that reaches the right edge ends at columns. At 65535 that value would equal
            // the end mark and cut the row short, so 65534 is the widest row sent.
            if (columns >= 0xFFFF)
                break;
            const std::vector<BYTE> line = runCoded(row, columns);
            r->AddScanline1(type, y, 1, static_cast<LONG>(line.size()), line.data());
        } else {
            r->AddScanline1(type, y, 1, perRow, row);
        }
    }
    return r->EndObject();
}

// Saves the children of node, not node itself; the caller has already opened s for it. A failed
// create ends the walk at every level, since the nested result is returned upwards through hr.
HRESULT walk(const CHostNode& node, ITsSaveStructure* s)
{
    for (size_t i = 0; i < node.ChildCount(); ++i) {
        const CHostNode& child = *node.Child(i);
        // Stays null when the child has no descriptor or the descriptor lacks the native
        // interface; the child is then created without one.
        ITsDescriptorNative* descriptor = nullptr;
        if (IDispatch* d = node.ChildDescriptor(i))
            d->QueryInterface(IID_ITsDescriptorNative, reinterpret_cast<void**>(&descriptor));
        HRESULT hr = S_OK;
        // The position counts all children, so a child of a kind that is not saved leaves a gap in
        // the indices.
        const LONG index = static_cast<LONG>(i);
        switch (child.ObjectType()) {
        case TS_DOCUMENT:
        case TS_CONTENTS:
        case TS_CONTAINER:
            if (ITsSaveStructure* nested =
                    create<ITsSaveStructure>(s, child.ObjectType(), index, descriptor, IID_ITsSaveStructure, hr)) {
                if (child.ObjectType() == TS_CONTAINER)
                    putPageAttributes(child, nested);
                hr = walk(child, nested);
                // Ended and released even when a descendant failed, so that no opened level is
                // left hanging when the failure is returned.
                nested->EndObject();
                nested->Release();
            }
            break;
        case TS_VECTOR_BLOCK:
        case TS_VECTOR_BLOCKD:
            // The host keeps 32-bit coordinates, so both kinds save through the 32-bit object.
            if (ITsSaveVectorData* v =
                    create<ITsSaveVectorData>(s, TS_VECTOR_BLOCK, index, descriptor, IID_ITsSaveVectorData, hr)) {
                // The recorded order has to be kept, because colours, widths and fill settings
                // apply to the shapes that follow them.
                for (const HostDrawCall& call : child.Drawing())
                    ReplayDrawCall(call, v);
                v->EndObject();
                v->Release();
            }
            break;
        case TS_RASTER_BLOCK:
            if (ITsSaveRasterData* r =
                    create<ITsSaveRasterData>(s, TS_RASTER_BLOCK, index, descriptor, IID_ITsSaveRasterData, hr)) {
                // A block without rows is still created, but gets no storage. The result of
                // saveRaster is not taken into hr, so a raster that cannot be stored does not stop
                // its siblings.
                if (child.RasterRows() > 0)
                    saveRaster(child, r);
                r->Release();
            }
            break;
        // Other kinds are passed over together with what lies below them, and this counts as
        // success.
        default: break;
        }
        // Released ahead of the failure check, so the early return does not leak it.
        if (descriptor)
            descriptor->Release();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// The demonstration pages, in host units of 1/1000 inch on a letter page, Y up.
void demoVectors(ITsSaveVectorData* v)
{
    // The calls depend on their order: colour, width and fill calls set the state for the shapes
    // after them, so moving one changes how the later shapes look.
    v->AppendLayer(0);
    v->AppendDrawColor1(200, 30, 30);
    v->AppendLineWidth(20);
    v->AppendLine(500, 500, 8000, 500);
    v->AppendPoint(500, 700);
    v->AppendDrawColor2(0x00804000); // blue-green, red in the low byte
    const POINT zigzag[] = {{500, 1000}, {1500, 2000}, {2500, 1000}, {3500, 2000}, {4500, 1000}};
    v->AppendPolygon(5, zigzag, VARIANT_FALSE);
    v->AppendFillColor1(40, 160, 60);
    const POINT triangle[] = {{5000, 1000}, {8000, 1000}, {6500, 3000}};
    v->AppendPolygon(3, triangle, VARIANT_TRUE);
    v->AppendLineWidth(5);
    v->AppendDrawColor1(0, 0, 0);
    v->AppendRectangle(500, 3500, 3000, 5000, 0);
    v->AppendFillStyle(1, 1);
    v->AppendFillColor2(0x00C08020);
    v->AppendRectangle(3500, 3500, 6000, 5000, 1);
    v->AppendFillStyle(0, 0);
    v->AppendDrawColor1(30, 30, 200);
    v->AppendCircle(1500, 6500, 800, 0);
    v->AppendCircle(4000, 6500, 800, VARIANT_TRUE);
    v->AppendArc3(6500, 6500, 800, 800, 0.0f, 270.0f, 0.0f);
    v->AppendArc3(2500, 8500, 1500, 600, 30.0f, 200.0f, 15.0f);
    // Two rings of four points, the second lying wholly inside the first. The entries of counts
    // must add up to the 8 points passed with them.
    const POINT rings[] = {{5000, 8000}, {8000, 8000}, {8000, 10500}, {5000, 10500},
                           {5800, 8600}, {7200, 8600}, {7200, 9900}, {5800, 9900}};
    const LONG counts[] = {4, 4};
    v->AppendFillColor1(250, 200, 0);
    v->AppendPolyPolygon(2, counts, 8, rings, VARIANT_TRUE);
    v->AppendFillColor3();
    v->AppendDrawColor1(255, 255, 255); // white on a white page comes out black
    v->AppendLine(500, 10800, 8000, 10800);
}

void demoRasters(ITsSaveStructure* container)
{
    // The rasters take indices 1 and 2 because the page's vector block has 0. hr stays local, so a
    // raster that cannot be created is left out and the save goes on.
    HRESULT hr = S_OK;
    // An 8-bit grey ramp.
    if (ITsSaveRasterData* r = create<ITsSaveRasterData>(container, TS_RASTER_BLOCK, 1, nullptr, IID_ITsSaveRasterData, hr)) {
        std::vector<DWORD> greys(256);
        // The same value in all three colour bytes gives a grey whichever end red is at: entry 128
        // is 0x808080.
        for (DWORD i = 0; i < 256; ++i)
            greys[i] = i | (i << 8) | (i << 16);
        r->CreateRasterStorage(64, 32, 8, 96, 96, nullptr, 256, greys.data());
        std::vector<BYTE> row(64);
        for (LONG y = 0; y < 32; ++y) {
            // The grey rises by 4 a column and 2 a row and wraps at 256: the last pixel is 252 +
            // 62 = 314, stored as 58.
            for (LONG x = 0; x < 64; ++x)
                row[static_cast<size_t>(x)] = static_cast<BYTE>((x * 4 + y * 2) & 0xFF);
            r->AddScanline1(TS_RASTER_INDEX_8, y, 1, 64, row.data());
        }
        r->EndObject();
        r->Release();
    }
    // A 24-bit colour field, blue, green, red per pixel.
    if (ITsSaveRasterData* r = create<ITsSaveRasterData>(container, TS_RASTER_BLOCK, 2, nullptr, IID_ITsSaveRasterData, hr)) {
        r->CreateRasterStorage(48, 24, 24, 96, 96, nullptr, 0, nullptr);
        std::vector<BYTE> row(48 * 3);
        for (LONG y = 0; y < 24; ++y) {
            for (LONG x = 0; x < 48; ++x) {
                // The steps are chosen to stay within a byte: at most 23 * 10 = 230 here and 47 *
                // 5 = 235 for red.
                row[static_cast<size_t>(3 * x)] = static_cast<BYTE>(y * 10);
                row[static_cast<size_t>(3 * x + 1)] = static_cast<BYTE>(128);
                row[static_cast<size_t>(3 * x + 2)] = static_cast<BYTE>(x * 5);
            }
            r->AddScanline1(TS_RASTER_RGB, y, 1, static_cast<LONG>(row.size()), row.data());
        }
        r->EndObject();
        r->Release();
    }
}

} // namespace

// A total of a type other than VT_I4 counts as none and gives 0, which makes ImportEveryNode stop
// after its first page.
LONG ContentsTotalNodes(const CHostNode* document)
{
    const CHostNode* contents = document ? document->FindChild(u"Contents") : nullptr;
    const VARIANT* total = contents ? contents->Attribute(u"TotalNodes") : nullptr;
    return total && total->vt == VT_I4 ? total->lVal : 0;
}

VARIANT PageSelector(LONG page)
{
    VARIANT selector;
    VariantInit(&selector);
    if (page > 1) {
        // Decimal digits are ASCII, so copying each char into a char16_t is a full conversion:
        // page 12 gives the string 12. Page 1 and anything lower stay VT_EMPTY.
        const std::string digits = std::to_string(page);
        selector.vt = VT_BSTR;
        selector.bstrVal = SysAllocString(std::u16string(digits.begin(), digits.end()).c_str());
    }
    return selector;
}

HRESULT ImportEveryNode(ITsFilter* filter, ITsDataObject* input, CHostNode* document, LONG* pages)
{
    // Cleared before the arguments are checked, so the caller reads 0 even with E_POINTER.
    if (pages)
        *pages = 0;
    if (!filter || !input || !document)
        return E_POINTER;
    HRESULT hr = filter->OpenDocument(input, static_cast<ITsDocument*>(document), nullptr);
    for (LONG page = 1; SUCCEEDED(hr); ++page) {
        VARIANT selector = PageSelector(page);
        IDispatch* node = nullptr;
        hr = filter->GetNode(selector, VARIANT_TRUE, &node);
        VariantClear(&selector);
        // The node itself is not needed, since the content is read from document. It is released
        // before the failure check so that neither way out leaks it.
        if (node)
            node->Release();
        if (FAILED(hr))
            break;
        // Set after a page has been read, so a failure on page 3 leaves 2 here.
        if (pages)
            *pages = page;
        // The total is looked up again after each page, as it is the filter that puts it into the
        // document. With a total of 3, pages 1, 2 and 3 are read.
        if (page >= ContentsTotalNodes(document))
            break;
    }
    return hr;
}

HRESULT SaveHostDocument(CHostNode* document, ITsSaveStructure* root)
{
    if (!document || !root)
        return E_POINTER;
    HRESULT hr = S_OK;
    ITsSaveStructure* top = create<ITsSaveStructure>(root, TS_DOCUMENT, 0, nullptr, IID_ITsSaveStructure, hr);
    if (!top)
        return hr;
    // The document node became the top object above, so walk begins with its children. Whatever it
    // returns, top is ended and released before the result is passed on.
    hr = walk(*document, top);
    top->EndObject();
    top->Release();
    return hr;
}

HRESULT SaveDemoDrawing(ITsSaveStructure* root)
{
    if (!root)
        return E_POINTER;
    HRESULT hr = S_OK;
    ITsSaveStructure* document = create<ITsSaveStructure>(root, TS_DOCUMENT, 0, nullptr, IID_ITsSaveStructure, hr);
    if (!document)
        return hr;
    ITsSaveStructure* contents = create<ITsSaveStructure>(document, TS_CONTENTS, 0, nullptr, IID_ITsSaveStructure, hr);
    // A failed create is noticed at the next pass, after the container opened in this one has been
    // ended and released.
    for (LONG page = 0; contents && page < 2 && SUCCEEDED(hr); ++page) {
        ITsSaveStructure* container = create<ITsSaveStructure>(contents, TS_CONTAINER, page, nullptr,
                                                               IID_ITsSaveStructure, hr);
        if (!container)
            break;
        // A page of 8500 by 11000 units, given by its last unit in each direction as
        // putPageAttributes does.
        put(container, u"CropMaxX", TsVariantR8(8499));
        put(container, u"CropMaxY", TsVariantR8(10999));
        put(container, u"LpiX", TsVariantR8(kHostUnitsPerInch));
        put(container, u"DirectionY", TsVariantBool(true));
        if (ITsSaveVectorData* v = create<ITsSaveVectorData>(container, TS_VECTOR_BLOCK, 0, nullptr,
                                                             IID_ITsSaveVectorData, hr)) {
            if (page == 0) {
                demoVectors(v);
            } else {
                v->AppendDrawColor1(0, 0, 0);
                v->AppendLineWidth(10);
                v->AppendRectangle(500, 500, 8000, 10500, 0);
            }
            v->EndObject();
            v->Release();
        }
        if (page == 1)
            demoRasters(container);
        container->EndObject();
        container->Release();
    }
    if (contents) {
        contents->EndObject();
        contents->Release();
    }
    document->EndObject();
    document->Release();
    return hr;
}

} // namespace engine
