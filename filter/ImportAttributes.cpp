// Attributes and structure objects: visibility, fill, layers, line weights, merge modes,
// named views, viewports and URLs, and the kinds that are accepted and draw nothing.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "filter/GeometryHelpers.h"
#include "filter/ImportContext.h"
#include "platform/win32/strings.h"
#include "w2d/objects/contour_set.h"
#include "w2d/objects/fill.h"
#include "w2d/objects/layer.h"
#include "w2d/objects/line_weight.h"
#include "w2d/objects/merge_control.h"
#include "w2d/objects/named_view.h"
#include "w2d/objects/url.h"
#include "w2d/objects/viewport.h"
#include "w2d/objects/visibility.h"

namespace {

// Binary raster operations the host mixes with.
constexpr LONG kMaskPen = 9;
constexpr LONG kXorPen = 7;
constexpr LONG kCopyPen = 13;

constexpr const WCHAR* kPageLinkMarker = u"?doctype=eplot&page=";
// Length of the marker without its terminator. It must change together with the marker text,
// because ImportURLAction steps over this many units to reach the page name.
constexpr size_t kPageLinkMarkerUnits = 20;

// A stream string as NUL-terminated 8-bit text, cut to fit size bytes with the terminator.
void layerNameOf(const WT_String& name, char* out, size_t size)
{
    // A negative length counts as empty. At most size - 1 characters are taken, so size must be at
    // least 1; with size 256, a 300-character name keeps its first 255.
    const size_t length = name.length() > 0 ? static_cast<size_t>(name.length()) : 0;
    const size_t n = length < size - 1 ? length : size - 1;
    // Exactly one of the two pointers is used: the wide form for names that are not ASCII, the
    // 8-bit form otherwise or when there is no wide form. Wide units keep only their low byte.
    const char16_t* wide = name.is_ascii() ? nullptr : name.unicode();
    const char* narrow = wide ? nullptr : name.ascii();
    size_t i = 0;
    // With neither form present the loop does not run, and the result is an empty string.
    for (; i < n && (wide || narrow); ++i)
        out[i] = wide ? static_cast<char>(wide[i] & 0xFF) : narrow[i];
    out[i] = '\0';
}

// Ends the link in effect: the address is emptied, the page goes back to -1 (no page) and the
// active flag is dropped.
void clearLink(CTsImportContext& c)
{
    std::memset(c.m_linkAddress, 0, sizeof c.m_linkAddress);
    c.m_linkPage = -1;
    c.m_linkActive = 0;
}

} // namespace

// Only records the state. Callbacks such as ImportMergeControlAction read it from the context
// later.
WT_Result CTsImportContext::ImportVisibilityAction(WT_Visibility& object, WT_File& file)
{
    // Kept as 1 or 0: the drawing callbacks compare with 1.
    if (CTsImportContext* c = ImportContextOf(file))
        c->m_visible = object.visible() ? 1 : 0;
    return WT_Result::Ok;
}

WT_Result CTsImportContext::ImportFillAction(WT_Fill& object, WT_File& file)
{
    if (CTsImportContext* c = ImportContextOf(file))
        c->m_fill = object.fill() ? 1 : 0;
    // The reader reads ellipse and polyline opcodes as filled shapes while the rendition's
    // fill is on, so it must follow the stream here too.
    return WT_Fill::default_process(object, file);
}

// Makes the stream's layer current, adding it to m_layers on first sight. Layers are found by
// number when the name is empty and by name otherwise; the host is given the index into m_layers,
// not the stream's number.
WT_Result CTsImportContext::ImportLayerAction(WT_Layer& object, WT_File& file)
{
    CTsImportContext* c = ImportContextOf(file);
    if (!c)
        return WT_Result::Ok;
    const int32_t number = object.layer_num();
    char name[sizeof(TS_IMPORT_LAYER::name)];
    layerNameOf(object.layer_name(), name, sizeof name);
    // Tells the vector block, if there is one, and remembers the index even without a block.
    auto select = [c](int32_t index) {
        if (c->m_vectorBlock)
            c->m_vectorBlock->AppendLayer(index);
        c->m_currentLayerIndex = index;
    };
    // A layer object without a name may refer back to a layer defined earlier, so the number
    // decides. If no layer has that number, a new entry is made below.
    if (name[0] == '\0') {
        for (int32_t i = 0; i < c->m_layerCount; ++i)
            if (c->m_layers[static_cast<size_t>(i)].number == number) {
                select(i);
                return WT_Result::Ok;
            }
    }
    if (c->m_layerCount >= TS_MAX_LAYERS)
        return WT_Result::Ok;
    for (int32_t i = 0; i < c->m_layerCount; ++i)
        if (std::strcmp(c->m_layers[static_cast<size_t>(i)].name, name) == 0) {
            select(i);
            return WT_Result::Ok;
        }
    TS_IMPORT_LAYER entry{};
    entry.number = number;
    entry.visibility = object.visibility() ? 1 : 0;
    entry.flags = 0;
    // The signed comparison catches an empty name, a leading space or control character, and bytes
    // from 0x80 up, which are negative here. Such a layer is named after its number: number 7
    // becomes "Layer 7".
    if (static_cast<signed char>(name[0]) <= 32)
        std::snprintf(entry.name, sizeof entry.name, "Layer %d", number);
    else
        std::memcpy(entry.name, name, sizeof entry.name);
    try {
        // Trimming or padding the vector to m_layerCount first makes the new entry land at exactly
        // that index.
        c->m_layers.resize(static_cast<size_t>(c->m_layerCount));
        c->m_layers.push_back(entry);
    } catch (const std::bad_alloc&) {
        // The count has not been raised yet, so after a failed allocation the list is unchanged
        // and the current layer stays as it was.
        return WT_Result::Ok;
    }
    // The old count is the new entry's index: with 3 layers, index 3 is selected and the count
    // becomes 4.
    select(c->m_layerCount++);
    return WT_Result::Ok;
}

WT_Result CTsImportContext::ImportLineWeightAction(WT_Line_Weight& object, WT_File& file)
{
    CTsImportContext* c = ImportContextOf(file);
    if (!c)
        return WT_Result::Ok;
    // The weight is a stream length, so it is scaled like other lengths while a markup graphic is
    // read. It is kept in the context even when there is no block to send it to.
    c->m_lineWeight = c->ImportMapLength(object.weight_value());
    if (c->m_vectorBlock)
        c->m_vectorBlock->AppendLineWidth(c->m_lineWeight);
    return WT_Result::Ok;
}

WT_Result CTsImportContext::ImportMergeControlAction(WT_Merge_Control& object, WT_File& file)
{
    CTsImportContext* c = ImportContextOf(file);
    if (!c || c->m_visible != 1 || !c->m_vectorBlock)
        return WT_Result::Ok;
    const WT_Integer32 mode = object.merge_control();
    // Modes other than 310 and 311 are sent as kCopyPen.
    c->m_vectorBlock->AppendDrawMode(mode == 310 ? kMaskPen : mode == 311 ? kXorPen : kCopyPen);
    return WT_Result::Ok;
}

WT_Result CTsImportContext::ImportNamedViewAction(WT_Named_View& object, WT_File& file)
{
    CTsImportContext* c = ImportContextOf(file);
    const WT_Logical_Box* box = object.view();
    if (!c || !c->m_namedViews || !box)
        return WT_Result::Ok;
    // A plot transform without scale leaves the box in stream units.
    const double scale = c->m_unitScale != 0.0 && std::isfinite(c->m_unitScale) ? c->m_unitScale : 1.0;
    const WT_String& name = object.name();
    const char16_t* wide = name.unicode();
    // The string belongs to this method, which frees it after AddView. A name without a wide form
    // becomes an empty string.
    BSTR text = wide ? SysAllocStringLen(wide, static_cast<UINT>(name.length())) : SysAllocString(u"");
    if (!text)
        return WT_Result::Ok;
    c->m_namedViews->AddView(text, box->minpt().m_x / scale, box->minpt().m_y / scale, box->maxpt().m_x / scale,
                             box->maxpt().m_y / scale);
    SysFreeString(text);
    return WT_Result::Ok;
}

// Replaces the viewport in effect: drops the old contour, takes the new units, closes the host's
// clip region and opens one for the new contour. A viewport without a usable contour therefore
// ends clipping.
WT_Result CTsImportContext::ImportViewportAction(WT_Viewport& object, WT_File& file)
{
    CTsImportContext* c = ImportContextOf(file);
    if (!c)
        return WT_Result::Ok;
    c->m_clipContour.clear();
    c->m_clipContour.shrink_to_fit();
    c->m_clipPointCount = 0;

    const WT_Matrix& m = object.viewport_units().transform();
    // A zero scale becomes 1, since both origins are divided by it. With scale 2 and a translation
    // of 10, the origin is 5.
    c->m_viewportUnitsScale = m(0, 0) != 0.0 ? m(0, 0) : 1.0;
    c->m_viewportUnitsOriginX = m(3, 0) / c->m_viewportUnitsScale;
    c->m_viewportUnitsOriginY = m(3, 1) / c->m_viewportUnitsScale;
    // The units above are updated even when viewports are ignored; only the clip region is left
    // alone.
    if (c->m_ignoreViewports)
        return WT_Result::Ok;

    // The open region is closed before another starts, so that regions never nest, and also when
    // no new one follows.
    if (c->m_clipRegionOpen == 1) {
        if (c->m_vectorBlock)
            c->m_vectorBlock->EndClipRegion();
        c->m_clipRegionOpen = 0;
    }
    const WT_Contour_Set* contour = object.contour();
    if (!contour || !contour->counts() || !contour->points() || contour->contours() <= 0)
        return WT_Result::Ok;
    // Only the first contour clips; its count must lie within the points there are.
    const int32_t count = contour->counts()[0];
    if (count <= 0 || count > contour->total_points())
        return WT_Result::Ok;
    try {
        c->m_clipContour.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        // The contour is still empty and its count 0, so drawing goes on without a clip region.
        return WT_Result::Ok;
    }
    const WT_Logical_Point* p = contour->points();
    // The box starts from the first point, which exists because count is at least 1 here.
    c->m_clipMaxX = c->m_clipMinX = p[0].m_x;
    c->m_clipMaxY = c->m_clipMinY = p[0].m_y;
    for (int32_t i = 0; i < count; ++i) {
        c->m_clipContour[static_cast<size_t>(i)] = {p[i].m_x, p[i].m_y};
        c->m_clipMaxX = std::max(c->m_clipMaxX, p[i].m_x);
        c->m_clipMaxY = std::max(c->m_clipMaxY, p[i].m_y);
        c->m_clipMinX = std::min(c->m_clipMinX, p[i].m_x);
        c->m_clipMinY = std::min(c->m_clipMinY, p[i].m_y);
    }
    // Set only once the contour and its box are complete, so a count above 0 means both can be
    // used.
    c->m_clipPointCount = count;
    if (c->m_vectorBlock)
        c->m_vectorBlock->StartClipRegion(count, c->m_clipContour.data());
    c->m_clipRegionOpen = 1;
    return WT_Result::Ok;
}

// Sets the link that later drawables carry. An empty URL list or address ends it; otherwise the
// address is stored and, if it names a page of the package, the page number is worked out as well.
WT_Result CTsImportContext::ImportURLAction(WT_URL& object, WT_File& file)
{
    CTsImportContext* c = ImportContextOf(file);
    if (!c || !c->m_hyperLink)
        return WT_Result::Ok;
    const WT_URL_List& list = object.url_list();
    // The item with index 0 is preferred; failing that, the first one in the list.
    const WT_URL_Item* item = list.find_by_index(0);
    if (!item)
        item = static_cast<const WT_URL_Item*>(list.head());
    if (!item || item->address().length() <= 0) {
        clearLink(*c);
        return WT_Result::Ok;
    }
    const WT_String& address = item->address();
    const char16_t* wide = address.unicode();
    // Cleared first, so an address without a page marker does not keep the previous link's page.
    c->m_linkPage = -1;
    if (!wide) {
        c->m_linkActive = 0;
        return WT_Result::Ok;
    }
    // Addresses longer than the link address holds are cut.
    size_t n = static_cast<size_t>(address.length());
    if (n > TS_LINK_ADDRESS_UNITS - 1)
        n = TS_LINK_ADDRESS_UNITS - 1;
    std::memcpy(c->m_linkAddress, wide, n * sizeof(WCHAR));
    c->m_linkAddress[n] = 0;

    if (const WCHAR* marker = win32::StrStrIW(c->m_linkAddress, kPageLinkMarker)) {
        // Zeroed and as long as the whole address, as DecodeUrlEscapes requires: it writes no
        // terminator itself.
        WCHAR page[TS_LINK_ADDRESS_UNITS] = {};
        DecodeUrlEscapes(marker + kPageLinkMarkerUnits, page);
        const std::u16string name(page);
        const std::vector<std::u16string>& names = c->PageNames();
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) {
                // Page numbers start at 1. For "?doctype=eplot&page=Floor+2" the name is "Floor
                // 2"; if that is names[2], the page is 3. An unknown name leaves -1, and the link
                // stays active with its address.
                c->m_linkPage = static_cast<int32_t>(i) + 1;
                break;
            }
    }
    c->m_linkActive = 1;
    return WT_Result::Ok;
}

// Accepted without drawing, so the toolkit's default action does not run for them.
WT_Result CTsImportContext::ImportEmbedAction(WT_Embed&, WT_File&) { return WT_Result::Ok; }
// Installed on the package road only, as is the group begin action; on the bare W2D road the
// toolkit's default action runs for both.
WT_Result CTsImportContext::ImportViewAction(WT_View&, WT_File&) { return WT_Result::Ok; }
WT_Result CTsImportContext::ImportEmbeddedFontAction(WT_Embedded_Font&, WT_File&) { return WT_Result::Ok; }
WT_Result CTsImportContext::ImportNodeAction(WT_Object_Node&, WT_File&) { return WT_Result::Ok; }
WT_Result CTsImportContext::ImportUserDataAction(WT_UserData&, WT_File&) { return WT_Result::Ok; }
WT_Result CTsImportContext::ImportGroupBeginAction(WT_Group_Begin&, WT_File&) { return WT_Result::Ok; }
