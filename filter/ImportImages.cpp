// Images: raw pixel formats copied row by row into a raster block made by ProgID; JPEG, PNG
// and Group 4 bytes opened by a nested host document, whose raster block is drawn as a DIB
// or added to the node.
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "filter/ImportContext.h"
#include "filter/TsHostCalls.h"
#include "filter/host/TsSave.h"
#include "platform/com/MemoryStream.h"
#include "platform/gdi/bitmap.h"
#include "w2d/objects/color.h"
#include "w2d/objects/image.h"
#include "w2d/objects/png_group4_image.h"

namespace {

constexpr const char16_t* kProgIdRasterBlock = u"KelmEngine.TsRasterBlock";
constexpr const char16_t* kProgIdDocument = u"KelmEngine.TsDocument";
constexpr LONG kTransparentWhite = 0xFFFFFF;

// The corners with y in ascending order, mapped when asked.
void cornersOf(const CTsImportContext& c, const WT_Image_Base& image, bool mapped, POINT& min, POINT& max)
{
    if (mapped) {
        min = c.ImportMapPoint(image.min_corner());
        max = c.ImportMapPoint(image.max_corner());
    } else {
        min = {image.min_corner().m_x, image.min_corner().m_y};
        max = {image.max_corner().m_x, image.max_corner().m_y};
    }
    // Swapped after the mapping, so that the height max.y - min.y, which ImportPlaceRaster scales
    // by, is not negative. The x values are left as they come.
    if (min.y > max.y)
        std::swap(min.y, max.y);
}

// One table entry per colour-map entry: blue, green, red, 0 in memory.
std::vector<DWORD> colorTableOf(const WT_Color_Map* map)
{
    // Without a usable map the table stays empty, and the raster is then created with a count of 0
    // and a null table. The resize below can throw, which the caller catches.
    std::vector<DWORD> table;
    if (!map || !map->map() || map->size() <= 0)
        return table;
    table.resize(static_cast<size_t>(map->size()));
    for (size_t i = 0; i < table.size(); ++i) {
        const WT_RGBA32& e = map->map()[i];
        // Red goes into the third byte: r = 0x11, g = 0x22, b = 0x33 gives 0x00112233, stored on a
        // little-endian machine as 33 22 11 00.
        table[i] = static_cast<DWORD>(e.m_b) | (static_cast<DWORD>(e.m_g) << 8) | (static_cast<DWORD>(e.m_r) << 16);
    }
    return table;
}

// Group 4X bytes whose map is black then white are inverted by the host.
bool blackThenWhite(const WT_Color_Map* map)
{
    if (!map || !map->map() || map->size() < 2)
        return false;
    const WT_RGBA32* e = map->map();
    return e[0].m_r == 0 && e[0].m_g == 0 && e[0].m_b == 0 && e[1].m_r == 255 && e[1].m_g == 255 && e[1].m_b == 255;
}

// How one raw format is stored: the depth sets the row length, and a depth of 1 later makes white
// transparent. compression points at a literal, so it must not be freed.
struct RawFormat {
    LONG bitsPerPixel;
    LONG rasterType;
    const char16_t* compression;
};

// Formats without a case here, JPEG among them, give false and leave out untouched, so JPEG has to
// be handled before the call.
bool rawFormatOf(int format, RawFormat& out)
{
    switch (format) {
    case WT_Image::Bitonal_Mapped: out = {1, TS_RASTER_BW, u"None"}; return true;
    case WT_Image::Group3X_Mapped: out = {1, TS_RASTER_BW, u"Group 3"}; return true;
    case WT_Image::Indexed:
    case WT_Image::Mapped: out = {8, TS_RASTER_INDEX_8, u"None"}; return true;
    case WT_Image::RGB: out = {24, TS_RASTER_RGB, u"None"}; return true;
    default: return false;
    }
}

// What the nested document hands back: the raster block of its first node.
bool openNested(ITsDocument* document, IStream* stream, ITsFilters* filters, CTsRef<ITsRasterBlock>& raster)
{
    // The variant is not cleared, since that would release a reference to the stream that belongs
    // to the caller.
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_UNKNOWN;
    source.punkVal = stream; // lent for the call
    if (FAILED(document->Open(source, filters)))
        return false;
    // From here the way runs from the document to its Contents child, node 0, child 0 of that node
    // and its raster block interface. The first step to fail ends it with false, and closing the
    // document stays with the caller.
    CTsRef<IDispatch> child;
    const CTsVariantText contentsName(u"Contents");
    if (!contentsName.Valid() || FAILED(document->GetChild(contentsName.Value(), nullptr, nullptr, child.Out())) ||
        !child)
        return false;
    CTsRef<ITsContents> contents;
    if (FAILED(child->QueryInterface(IID_ITsContents, contents.OutVoid())) || !contents)
        return false;
    CTsRef<IDispatch> nodeObject;
    if (FAILED(contents->GetNode(TsVariantI4(0), VARIANT_TRUE, nodeObject.Out())) || !nodeObject)
        return false;
    CTsRef<ITsContainer> node;
    if (FAILED(nodeObject->QueryInterface(IID_ITsContainer, node.OutVoid())) || !node)
        return false;
    CTsRef<IDispatch> block;
    if (FAILED(node->GetChild(TsVariantI4(0), nullptr, nullptr, block.Out())) || !block)
        return false;
    return SUCCEEDED(block->QueryInterface(IID_ITsRasterBlock, raster.OutVoid())) && raster;
}

// The DIB a raster block supplies, drawn on the vector block; false when it supplies none.
bool appendDib(ITsRasterBlock* raster, ITsVectorBlock* block, POINT min, POINT max)
{
    // False comes from a failed GetDib alone. After a success the caller does not fall back to
    // adding the raster to the node, even when there was no block to draw on.
    VARIANT dib;
    VariantInit(&dib);
    if (FAILED(raster->GetDib(&dib)))
        return false;
    // The handle in the variant is owned here from now on: it is locked for the drawing call, then
    // unlocked and freed, whether or not a block took the bits.
    auto memory = dib.vt == TS_DIB_VARIANT_TYPE ? static_cast<win32::HGLOBAL>(dib.byref) : nullptr;
    if (memory) {
        if (const void* bits = win32::GlobalLock(memory)) {
            if (block)
                block->AppendDib(min.x, min.y, max.x, max.y, static_cast<LONG>(win32::GlobalSize(memory)), bits,
                                 gdi::SRCCOPY);
            win32::GlobalUnlock(memory);
        }
        win32::GlobalFree(memory);
    }
    return true;
}

} // namespace

void CTsImportContext::ImportPlaceRaster(ITsRasterBlock* raster, POINT min, POINT max, LONG columns, LONG rows,
                                         LONG bitsPerPixel, bool nested)
{
    VARIANT descriptorValue;
    VariantInit(&descriptorValue);
    CTsRef<ITsDescriptorNative> descriptor;
    // The counter moves on even when the child is not added, so this method does not offer the
    // same index twice.
    const VARIANT index = TsVariantI4(m_imageCounter++);
    if (m_node && SUCCEEDED(m_node->AddChild(index, raster, VARIANT_FALSE, &descriptorValue)) &&
        descriptorValue.vt == VT_DISPATCH && descriptorValue.punkVal)
        descriptorValue.punkVal->QueryInterface(IID_ITsDescriptorNative, descriptor.OutVoid());
    // QueryInterface took its own reference, so the variant's can be released here while
    // descriptor stays in use.
    VariantClear(&descriptorValue);

    TsPutAttribute(raster, u"LayerIndex", TsVariantI4(m_currentLayerIndex), 2);
    // A nested raster has its own depth, so the argument is replaced by the attribute, read as a
    // 32-bit or 16-bit integer. Another type gives 0, which skips the 1-bit settings below.
    if (nested) {
        VARIANT bits;
        bitsPerPixel = SUCCEEDED(TsGetAttribute(raster, u"BitsPerPixel", &bits)) && bits.vt == VT_I4 ? bits.lVal
                       : bits.vt == VT_I2                                                               ? bits.iVal
                                                                                                        : 0;
        VariantClear(&bits);
    }
    if (descriptor) {
        if (bitsPerPixel == 1) {
            TsPutAttribute(descriptor.Get(), u"TransparentColor", TsVariantI4(kTransparentWhite), 2);
            if (nested)
                TsPutAttribute(descriptor.Get(), u"RasterScaling", TsVariantI4(1), 2);
        }
        // The source rectangle runs from 0 to the last pixel, so 100 columns give 0 to 99.
        const RECTD source = {0.0, 0.0, columns - 1.0, rows - 1.0};
        const RECTD destination = {static_cast<double>(min.x), static_cast<double>(min.y), static_cast<double>(max.x),
                                   static_cast<double>(max.y)};
        descriptor->SetClipRect(TS_RECT_SOURCE, &source);
        descriptor->SetClipRect(TS_RECT_DEST, &destination);
        // The order of these calls matters, as scaling and moving do not commute: y is flipped,
        // the raster is stretched to its corners, then placed at min.x, max.y. Corners are
        // inclusive, hence the + 1: 100 columns from x = 0 to 199 scale by 200 / 100 = 2. columns
        // and rows must not be zero, which both callers check.
        descriptor->Scale(TS_PRE_MULTIPLY, 1.0, -1.0, 1.0);
        descriptor->Scale(TS_PRE_MULTIPLY, (static_cast<double>(max.x) - min.x + 1.0) / columns,
                          (static_cast<double>(max.y) - min.y + 1.0) / rows, 1.0);
        descriptor->Translate(TS_PRE_MULTIPLY, min.x, max.y, 0.0);
    }
    raster->EndObject();
}

WT_Result CTsImportContext::ImportImageAction(WT_Image& object, WT_File& file)
{
    CTsImportContext* c = ImportContextOf(file);
    if (!c || c->m_visible == 0)
        return WT_Result::Ok;
    if (object.format() == WT_Image::JPEG)
        return ImportImageAsDocument(object, file, u"JPEG");
    RawFormat raw;
    if (!rawFormatOf(object.format(), raw))
        return WT_Result::Ok;
    POINT min, max;
    cornersOf(*c, object, c->m_markupBlock == 1, min, max);
    // Group 3X rows become bitonal rows in the image's own buffer.
    if (object.format() == WT_Image::Group3X_Mapped && object.convert_group_3X_to_bitonal() != WT_Result::Ok)
        return WT_Result::Ok;
    // Read after the conversion above, which changes the buffer that data() and data_size()
    // describe.
    const LONG columns = object.columns(), rows = object.rows();
    // Rows are taken as packed without padding: 10 columns need (10 + 7) / 8 = 2 bytes at 1 bit
    // and 30 bytes at 24 bits. The size test below multiplies in 64 bits, so a large image cannot
    // overflow and pass.
    const LONG bytesPerRow = raw.bitsPerPixel == 1 ? (columns + 7) / 8 : columns * (raw.bitsPerPixel / 8);
    // Without pixels, or with fewer bytes than the rows need, the image is left out.
    if (columns == 0 || rows == 0 || !object.data() ||
        static_cast<long long>(object.data_size()) < static_cast<long long>(bytesPerRow) * rows)
        return WT_Result::Ok;

    std::vector<DWORD> table;
    std::vector<BYTE> row;
    try {
        // Indexed images use the colour map of the file's rendition, mapped ones their own; the
        // other formats go without a table.
        if (object.format() == WT_Image::Indexed)
            table = colorTableOf(&file.rendition().color_map());
        else if (object.format() == WT_Image::Mapped)
            table = colorTableOf(object.color_map());
        if (raw.rasterType == TS_RASTER_RGB)
            row.resize(static_cast<size_t>(bytesPerRow));
    } catch (const std::bad_alloc&) {
        return WT_Result::Ok;
    }
    CTsRef<ITsRasterBlock> raster;
    if (FAILED(TsCreateHostObject(kProgIdRasterBlock, IID_ITsRasterBlock, raster.OutVoid())) || !raster)
        return WT_Result::Ok;
    BSTR compression = SysAllocString(raw.compression);
    // A failed string allocation is turned into E_OUTOFMEMORY, so one test covers both failures
    // once the string has been freed.
    const HRESULT created =
        compression ? raster->CreateRasterStorage(columns, rows, raw.bitsPerPixel, 0, 0, compression,
                                                  static_cast<LONG>(table.size()), table.empty() ? nullptr : table.data())
                    : E_OUTOFMEMORY;
    SysFreeString(compression);
    if (FAILED(created))
        return WT_Result::Ok;
    // bytes points at the image's own row or, for RGB, at the single row buffer, which is
    // overwritten for each scanline.
    for (LONG r = 0; r < rows; ++r) {
        const BYTE* bytes = object.data() + static_cast<size_t>(r) * static_cast<size_t>(bytesPerRow);
        if (raw.rasterType == TS_RASTER_RGB) {
            // The host takes blue, green, red.
            for (LONG i = 0; i + 2 < bytesPerRow; i += 3) {
                row[static_cast<size_t>(i)] = bytes[i + 2];
                row[static_cast<size_t>(i) + 1] = bytes[i + 1];
                row[static_cast<size_t>(i) + 2] = bytes[i];
            }
            bytes = row.data();
        }
        raster->AddScanline1(raw.rasterType, r, 1, bytesPerRow, bytes);
    }
    // Placing comes after the scanlines because it ends with EndObject.
    c->ImportPlaceRaster(raster.Get(), min, max, columns, rows, raw.bitsPerPixel, false);
    if (c->m_linkActive == 1)
        c->ImportAddLinkArea(min.x, min.y, max.x, max.y);
    c->m_rasterDrawn = 1;
    return WT_Result::Ok;
}

namespace {

// The nested-document road shared by JPEG images and PNG or Group 4 images.
WT_Result importNested(CTsImportContext& c, WT_Image_Base& object, const WCHAR* extension, bool png)
{
    // Corners are mapped for PNG and Group 4 images in markup; JPEG images come with png false and
    // keep theirs unmapped.
    POINT min, max;
    cornersOf(c, object, png && c.m_markupBlock == 1, min, max);
    if (!object.data() || object.data_size() <= 0)
        return WT_Result::Ok;

    // CreateStreamOnHGlobal needs movable memory, which GHND gives.
    win32::HGLOBAL memory = win32::GlobalAlloc(win32::GHND, static_cast<size_t>(object.data_size()));
    void* bytes = memory ? win32::GlobalLock(memory) : nullptr;
    if (!bytes) {
        win32::GlobalFree(memory);
        return WT_Result::Ok;
    }
    std::memcpy(bytes, object.data(), static_cast<size_t>(object.data_size()));
    win32::GlobalUnlock(memory);
    CTsRef<IStream> stream;
    // The 1 hands the memory to the stream, which frees it on its last release. A failed call
    // leaves it to be freed here; doing so after a success would free it twice.
    if (FAILED(CreateStreamOnHGlobal(memory, 1, stream.Out())) || !stream) {
        win32::GlobalFree(memory);
        return WT_Result::Ok;
    }

    CTsRef<ITsDocument> document;
    if (FAILED(TsCreateHostObject(kProgIdDocument, IID_ITsDocument, document.OutVoid())) || !document)
        return WT_Result::Ok;
    // The extension and the inversion below have to be set before openNested opens the stream.
    const CTsVariantText extensionText(extension);
    if (extensionText.Valid())
        TsPutAttribute(document.Get(), u"TestExtension", extensionText.Value(), 2);
    if (object.format() == WT_PNG_Group4_Image::Group4X_Mapped && blackThenWhite(object.color_map()))
        TsPutAttribute(document.Get(), u"InvertImage", TsVariantBool(true), 2);

    CTsRef<ITsRasterBlock> raster;
    if (!openNested(document.Get(), stream.Get(), c.m_filters, raster)) {
        document->Close();
        return WT_Result::Ok;
    }
    // PNG and Group 4 images try the DIB first and go to the node if GetDib fails; JPEG images go
    // straight to the node. The document is closed after the DIB has been drawn, not before.
    if (png && appendDib(raster.Get(), c.m_vectorBlock, min, max)) {
        document->Close();
    } else {
        const LONG columns = object.columns(), rows = object.rows();
        // A raster of no rows or columns cannot be scaled onto its corners.
        if (columns == 0 || rows == 0) {
            document->Close();
            return WT_Result::Ok;
        }
        // The depth is passed as 0 because nested makes ImportPlaceRaster read it from the raster
        // itself.
        c.ImportPlaceRaster(raster.Get(), min, max, columns, rows, 0, true);
    }
    if (c.m_linkActive == 1)
        c.ImportAddLinkArea(min.x, min.y, max.x, max.y);
    if (png)
        c.m_rasterDrawn = 1;
    return WT_Result::Ok;
}

} // namespace

WT_Result CTsImportContext::ImportImageAsDocument(WT_Image_Base& object, WT_File& file, const WCHAR* extension)
{
    CTsImportContext* c = ImportContextOf(file);
    if (!c || c->m_visible == 0)
        return WT_Result::Ok;
    return importNested(*c, object, extension, false);
}

WT_Result CTsImportContext::ImportPNGGroup4ImageAction(WT_PNG_Group4_Image& object, WT_File& file)
{
    CTsImportContext* c = ImportContextOf(file);
    if (!c || c->m_visible == 0)
        return WT_Result::Ok;
    // Both Group 4 forms are opened under the TIF extension. The last argument is true for them
    // too, as it selects the DIB path and the mapped corners, not the file type.
    switch (object.format()) {
    case WT_PNG_Group4_Image::PNG: return importNested(*c, object, u"PNG", true);
    case WT_PNG_Group4_Image::Group4:
    case WT_PNG_Group4_Image::Group4X_Mapped: return importNested(*c, object, u"TIF", true);
    default: return WT_Result::Ok;
    }
}
