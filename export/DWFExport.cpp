/*
 * Writes drawing calls as a DWF package with one W2D stream per page. Open starts a temporary
 * stream and the package, drawing calls change the stream's rendition or serialize shapes into it,
 * EndPage adds the closed stream to the package and starts the next, and Close finishes the
 * package. A failed write does not show in the drawing call's own result: it sets m_pageFailed,
 * which EndPage reports and turns into m_documentFailed for Close. What is drawn after the last
 * EndPage does not reach the package.
 */
#include "export/DWFExport.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "dwf/foundation/DwfResult.h"
#include "dwf/package/DwfWriter.h"
#include "dwf/package/EPlotDescriptors.h"
#include "dwf/package/EPlotGlobal.h"
#include "dwf/package/EPlotResources.h"
#include "dwf/package/EPlotSectionManager.h"
#include "dwf/package/GuidText.h"
#include "dwf/package/Manifest.h"
#include "dwf/package/PageGraphicResource.h"
#include "dwf/package/ResourceHandler.h"
#include "filter/ImportTruncate.h"
#include "w2d/objects/color.h"
#include "w2d/objects/contour_set.h"
#include "w2d/objects/ellipse.h"
#include "w2d/objects/fill_pattern.h"
#include "w2d/objects/image.h"
#include "w2d/objects/line_style.h"
#include "w2d/objects/line_weight.h"
#include "w2d/objects/merge_control.h"
#include "w2d/objects/polyline.h"
#include "w2d/stream/file.h"

namespace {

constexpr const char* kVendor = "Tessaron Software";
constexpr const char* kProduct = "TsFilter_DWF6";
constexpr const char* kVersion = "2.10";

// Beyond this many dashes in one call a line is drawn solid: the dashes would be far too
// small to see and their count is bounded only by the coordinate range.
constexpr uint64_t kMaxDashesPerCall = 1u << 20;

// The dash patterns of the line styles 0 to 8, before scaling.
struct DashPattern {
    // Lengths alternate between drawn and blank, beginning with drawn. Every count is even, so the
    // alternation still holds when the pattern wraps round; DashWalk relies on this when it tests
    // index % 2.
    LONG count;
    LONG entries[8];
};
constexpr DashPattern kDashPatterns[] = {
    {2, {1, 16}},       {2, {1, 8}},          {2, {8, 8}},
    {2, {10, 6}},       {4, {10, 4, 1, 4}},    {4, {8, 4, 4, 4}},
    {6, {6, 3, 3, 3, 3, 3}}, {6, {8, 3, 1, 3, 1, 3}}, {8, {6, 3, 1, 3, 3, 3, 1, 3}},
};
// One past the last index of the table, so SetLineStyle has to test for it before its range check.
constexpr LONG kSolidStyle = 9;

// Bitmap header fields, read unaligned and little-endian.
constexpr ULONG kDibHeaderSize = 40;

// Each byte is widened to unsigned 32 bits before the shift, so a top byte of 0x80 or more does
// not run into the sign bit of an int.
uint32_t ReadU32(const BYTE* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t ReadU16(const BYTE* p) { return uint16_t(p[0] | p[1] << 8); }

std::string Utf8(const WCHAR* text)
{
    DWFUtil::String s(text);
    return s.toUtf8();
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

DWFUtil::Vector<double> Values(std::initializer_list<double> values)
{
    DWFUtil::Vector<double> v;
    for (double d : values)
        v.push_back(d);
    return v;
}

// Truncated toward zero; values in range convert directly, the rest saturate.
inline WT_Integer32 StreamCoordinate(double value)
{
    // NaN fails both comparisons and so goes to ImportTruncate32, not into the cast, which would
    // be undefined for it.
    return value > -2147483648.0 && value < 2147483647.0 ? static_cast<WT_Integer32>(value) : ImportTruncate32(value);
}

// The stream points of a call, on the stack when the list is short.
class StreamPoints {
public:
    StreamPoints(const double* xy, size_t count) : m_count(count)
    {
        WT_Logical_Point* out = m_small;
        // Up to 16 points stay in the object itself; 17 or more go to the vector.
        if (count > kSmall) {
            m_large.resize(count);
            out = m_large.data();
        }
        for (size_t i = 0; i < count; ++i)
            out[i] = WT_Logical_Point(StreamCoordinate(xy[2 * i]), StreamCoordinate(xy[2 * i + 1]));
        m_points = out;
    }
    // Written out because a union member with a non-trivial destructor would delete the implicit
    // one. It destroys nothing in m_small.
    ~StreamPoints() {}
    // m_points may point into the object's own m_small, so a copy would be left pointing into the
    // original.
    StreamPoints(const StreamPoints&) = delete;
    StreamPoints& operator=(const StreamPoints&) = delete;

    WT_Logical_Point const* data() const { return m_points; }
    size_t size() const { return m_count; }

private:
    static constexpr size_t kSmall = 16;
    // Left unconstructed: every used point is assigned before it is read.
    union {
        WT_Logical_Point m_small[kSmall];
    };
    std::vector<WT_Logical_Point> m_large;
    WT_Logical_Point* m_points = nullptr;
    size_t m_count;
};

// Deletes what p holds and clears it; false when the toolkit threw on the way.
template <class T>
bool deleteCaught(T*& p)
{
    bool ok = true;
    try {
        delete p;
    } catch (...) {
        ok = false;
    }
    // Cleared even after a throw, so a later cleanup does not delete the same object twice.
    p = nullptr;
    return ok;
}

} // namespace

// Holds the manager, which is deleted as its own class.
struct CDWFExport::ManagerBox {
    DWFEPlot::EPlotSectionManager manager;
};

CDWFExport::CDWFExport() = default;

// An exporter dropped without Close still removes its temporary file and closes the package; the
// results have nobody to go to and are ignored.
CDWFExport::~CDWFExport()
{
    DiscardStream();
    ReleasePackage();
}

// EndPage and Close close the stream themselves and keep that result. The close here serves the
// failure paths and the destructor, so its outcome is ignored.
void CDWFExport::DiscardStream()
{
    if (m_stream) {
        try {
            m_stream->close();
        } catch (...) {
        }
        m_stream.reset();
    }
    // The file goes last, after the stream that had it open is gone.
    m_streamFile.Remove();
}

// Takes things down in reverse of how Open built them: the global section was made for the writer,
// and the writer was given the manager, so each goes before what it refers to. With nothing open
// it does nothing and returns true.
bool CDWFExport::ReleasePackage()
{
    bool ok = deleteCaught(m_global);
    if (m_writer) {
        try {
            // The call stands to the left of ok so that it runs even after an earlier step has
            // failed; the same holds for the lines below.
            ok = m_writer->close() && ok;
            ok = !m_writer->failed() && ok;
        } catch (...) {
            ok = false;
        }
        ok = deleteCaught(m_writer) && ok;
    }
    ok = deleteCaught(m_package) && ok;
    // It pointed into the box just deleted.
    m_manager = nullptr;
    return ok;
}

HRESULT CDWFExport::StartPageStream()
{
    // The file is made exclusively first so that no other file or link is opened in its place;
    // the streams of saves that were killed are removed with the document's first one.
    const std::string& path = m_streamFile.Create("dwf", ".w2d", m_pageCounter == 0);
    if (path.empty())
        return E_FAIL;
    // A failure belongs to one page, so the flag starts afresh with each stream; m_documentFailed
    // is what outlasts the page.
    m_pageFailed = false;
    try {
        m_stream.reset(new WT_File());
        // Name and mode have to be set before open, which acts on them.
        m_stream->set_filename(path.c_str());
        m_stream->set_file_mode(WT_File::File_Write);
        if (m_stream->open() != WT_Result::Ok) {
            DiscardStream();
            return E_FAIL;
        }
        m_stream->heuristics().set_allow_data_compression(true);
        m_stream->heuristics().set_allow_drawable_merging(false);
    } catch (...) {
        DiscardStream();
        return E_FAIL;
    }
    return S_OK;
}

// Either everything is set up or nothing stays: on failure the stream, its file and the package
// objects are released again. The extents given here hold until SetPageExtents replaces them.
HRESULT CDWFExport::Open(const WCHAR* path, double minX, double minY, double maxX, double maxY,
                         LONG /*pages*/)
{
    if (path == nullptr || *path == 0)
        return E_INVALIDARG;
    // One document at a time. Close leaves both pointers null, after which the exporter can be
    // opened again.
    if (m_stream || m_writer)
        return E_FAIL;
    m_minX = minX;
    m_minY = minY;
    m_maxX = maxX;
    m_maxY = maxY;
    m_pageCounter = 0;
    m_documentFailed = false;

    std::string packagePath;
    // Noted before the writer can create the file, so that the cleanup below deletes a package
    // this call made and not one that stood there before.
    bool packageExisted = false;
    try {
        packagePath = Utf8(path);
        packageExisted = FileExists(packagePath);
    } catch (...) {
        return E_FAIL;
    }
    HRESULT hr = StartPageStream();
    if (FAILED(hr))
        return hr;
    try {
        WT_Line_Style style;
        style.line_end_cap().set(2);
        style.line_start_cap().set(2);
        style.dash_end_cap().set(2);
        style.dash_start_cap().set(2);
        style.adapt_patterns().set(false);
        style.pattern_scale().set(50.0);
        style.line_join().set(2);
        m_stream->desired_rendition().line_style() = style;

        m_package = new ManagerBox{DWFEPlot::EPlotSectionManager(
            DWFUtil::String(kVendor), DWFUtil::String(kProduct), DWFUtil::String(kVersion),
            DWFUtil::String(kVendor), DWFUtil::String(kVersion))};
        m_manager = &m_package->manager;
        m_writer = new DWFWriter::DwfWriter(DWFUtil::String(path), m_manager,
                                            DWFUtil::String(DWFManifest::kEPlotInterfaceId),
                                            DWFWriter::ResourceHandlerRef(), DWFUtil::String(""), 600);
        const DWFManifest::Interface& eplot = DWFManifest::EPlotInterface();
        bool ok = m_writer->addInterface(eplot.objectId(), eplot.name(), eplot.href());
        ok = m_writer->addProperty(DWFUtil::String("publisher"), DWFUtil::String(kVendor)) && ok;
        ok = m_writer->addProperty(DWFUtil::String("comments"), DWFUtil::String("Conversion")) && ok;
        m_global = m_manager->createGlobalSection(m_writer, DWFUtil::String(kProduct));
        // A refused property or a missing global section is thrown so that it shares the cleanup
        // of a toolkit exception.
        if (!ok || m_global == nullptr)
            throw DWF::DwfResult::WrongState;
    } catch (...) {
        DiscardStream();
        // The writer is closed and deleted before the package file is removed.
        ReleasePackage();
        if (!packageExisted)
            std::remove(packagePath.c_str());
        return E_FAIL;
    }
    return S_OK;
}

// The extents are read when EndPage writes the section, so a call made at any time before that
// applies to the current page. They stay in force for later pages.
HRESULT CDWFExport::SetPageExtents(double minX, double minY, double maxX, double maxY)
{
    m_minX = minX;
    m_minY = minY;
    m_maxX = maxX;
    m_maxY = maxY;
    return S_OK;
}

// Must run after the page's stream is closed and before its file is removed, because the resource
// handler takes the file by its path. Exceptions are left for EndPage to catch.
bool CDWFExport::WritePageSection()
{
    char name[32];
    std::snprintf(name, sizeof name, "Sheet %d", static_cast<int>(m_pageCounter) + 1);
    DWFUtil::String sourceId;
    DWFUtil::GuidText(sourceId, false);
    std::unique_ptr<DWFEPlot::EPlotPageDescriptor> section(m_manager->createPageSection(
        m_writer, DWFUtil::String(name), DWFUtil::String("plot.plt"), sourceId));
    if (!section)
        return false;
    // Taken as a copy, because the bookmark below needs it after the section has been reset.
    const DWFUtil::String directory = section->directory();
    const DWFEPlot::EPlotPageRef& page = section->page();
    if (!page)
        return false;

    // Millimetres; a size that is not positive is refused by the paper, which keeps its own.
    const double height = m_maxY / 1000.0 * 25.4;
    // Extents count in 1/1000 inch, so 8500 gives 215.9 mm and 11000 gives 279.4 mm. The sheet
    // runs from the origin to the maxima.
    const double width = m_maxX / 1000.0 * 25.4;
    page->setPlotOrder(1.0);
    DWFEPlot::EPlotPaperRef& paper = page->paper();
    if (paper) {
        paper->setUnits(1);
        paper->setHeight(height);
        paper->setWidth(width);
        paper->setShow(false);
        paper->setClip(Values({0.0, 0.0, width, height}));
    }

    DWFEPlot::EPlotGraphicResourceRef graphic = DWFEPlot::CreatePageGraphicResource(*section);
    if (!graphic)
        return false;
    DWFUtil::String resourceId;
    graphic->setObjectId(DWFUtil::GuidText(resourceId, false));
    graphic->setClip(Values({0.0, 0.0, width, height}));
    // A 4 by 4 matrix in sixteen values. Its 0.0254 is the millimetres in 1/1000 inch, so x = 8500
    // in the stream lands at 215.9, the same width as the clip above.
    graphic->setTransform(Values({0.0254, 0, 0, 0, 0, 0.0254, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0}));

    DWFWriter::ResourceHandlerRef handler(new DWFWriter::FileResourceHandler(
        DWFUtil::String(m_streamFile.Path().c_str()),
        DWFEPlot::EPlotRole(DWFEPlot::EPlotRoleId::Graphics2d)->text(), DWFUtil::String(DWFEPlot::kMimeW2d)));
    DWF::DwfResult::Enum added = DWF::DwfResult::NotSet;
    section->addResource(added, DWFEPlot::EPlotResourceRef(graphic), handler);
    // The descriptor is written into the package as it goes.
    section.reset();
    // failed() is asked after the reset, so that an error in writing the descriptor counts too.
    bool ok = added == DWF::DwfResult::Ok && !m_writer->failed();

    // The bookmark is made for the first page alone. The root is handed to the global section
    // before the sheet is added under it.
    if (m_pageCounter == 0 && m_global) {
        DWFEPlot::EPlotBookmarkRef root(new DWFEPlot::EPlotBookmark());
        DWFEPlot::EPlotBookmarkRef sheet(new DWFEPlot::EPlotBookmark(
            DWFUtil::String(name), DWFUtil::String("?docType=ePlot&page=") + directory));
        ok = m_global->global()->setBookmark(root) == DWF::DwfResult::Ok && ok;
        ok = root->addBookmark(sheet) == DWF::DwfResult::Ok && ok;
    }
    return ok;
}

// All steps run even when an earlier one failed, so the exporter is ready for the next page
// whatever is returned.
HRESULT CDWFExport::EndPage()
{
    if (!m_stream || !m_writer)
        return E_FAIL;
    bool ok = !m_pageFailed;
    try {
        // Closed first, so that the file is complete when WritePageSection puts it into the
        // package.
        ok = m_stream->close() == WT_Result::Ok && ok;
    } catch (...) {
        ok = false;
    }
    try {
        ok = WritePageSection() && ok;
    } catch (...) {
        ok = false;
    }
    DiscardStream();
    // Counted before the next stream starts, because StartPageStream takes page 0 for the
    // document's first. A failed page is counted as well, so the sheet numbers keep step with the
    // caller's pages.
    ++m_pageCounter;
    // Drawing after a failed page still has a stream to go to; the failure is reported here
    // and again when the document closes.
    if (FAILED(StartPageStream()))
        ok = false;
    if (!ok)
        m_documentFailed = true;
    return ok ? S_OK : E_FAIL;
}

// The stream still open here is the one begun by Open or the last EndPage. It is thrown away, yet
// a failure to close it still makes the result E_FAIL.
HRESULT CDWFExport::Close()
{
    if (!m_writer && !m_stream)
        return E_FAIL;
    bool ok = true;
    if (m_stream) {
        try {
            ok = m_stream->close() == WT_Result::Ok;
        } catch (...) {
            ok = false;
        }
    }
    DiscardStream();
    ok = m_writer != nullptr && !m_documentFailed && ok;
    // The package is finished even when a page has failed. The file then stays on disk and E_FAIL
    // tells the caller about it.
    ok = ReleasePackage() && ok;
    return ok ? S_OK : E_FAIL;
}

// Runs write at once and at most once, so the lambdas may capture locals by reference. E_FAIL
// means that no stream is open. An error or exception inside write marks the page as failed and
// still returns S_OK, so the caller can go on drawing.
template <class Write>
HRESULT CDWFExport::Guarded(Write&& write)
{
    if (!m_stream)
        return E_FAIL;
    try {
        if (write() != WT_Result::Ok)
            m_pageFailed = true;
    } catch (...) {
        m_pageFailed = true;
    }
    return S_OK;
}

// Changes only the desired rendition; the toolkit writes the attribute to the stream when a later
// shape needs it. The other rendition setters work the same way.
HRESULT CDWFExport::SetColor(BYTE red, BYTE green, BYTE blue)
{
    return Guarded([&] {
        m_stream->desired_rendition().color() = WT_Color(WT_RGBA32(red, green, blue, 255), WT_Color::Match_None);
        return WT_Result(WT_Result::Ok);
    });
}

HRESULT CDWFExport::SetLineWeight(double weight)
{
    return Guarded([&] {
        m_stream->desired_rendition().line_weight().set(StreamCoordinate(weight));
        return WT_Result(WT_Result::Ok);
    });
}

HRESULT CDWFExport::SetDrawMode(LONG mode)
{
    if (mode == m_drawMode)
        return S_OK;
    HRESULT hr = Guarded([&] {
        m_stream->desired_rendition().merge_control() =
            WT_Merge_Control(mode == 9 ? WT_Merge_Control::Merge : WT_Merge_Control::Opaque);
        return WT_Result(WT_Result::Ok);
    });
    // Remembered only once it has been applied, so a call made without a stream does not make a
    // later one with the same mode look redundant.
    if (SUCCEEDED(hr))
        m_drawMode = mode;
    return hr;
}

// Types 0 and 3 are solid whatever the style says. For other types the style picks the hatch, and
// 3 or a value without a case of its own ends at Slant_Right.
HRESULT CDWFExport::SetFillStyle(LONG type, LONG style)
{
    WT_Integer32 id;
    if (type == 0 || type == 3)
        id = WT_Fill_Pattern::Solid;
    else if (style == 0)
        id = WT_Fill_Pattern::Horizontal_Bars;
    else if (style == 1)
        id = WT_Fill_Pattern::Vertical_Bars;
    else if (style == 2)
        id = WT_Fill_Pattern::Slant_Left;
    else if (style == 4 || style == 5)
        id = WT_Fill_Pattern::Crosshatch;
    else
        id = WT_Fill_Pattern::Slant_Right;
    return Guarded([&] {
        m_stream->desired_rendition().fill_pattern() = WT_Fill_Pattern(id);
        return WT_Result(WT_Result::Ok);
    });
}

// The pattern is not given to the toolkit. It is kept here, and DrawPoints sends lines through
// DashWalk while it is set.
HRESULT CDWFExport::SetLineStyle(LONG style)
{
    if (style == kSolidStyle) {
        m_dashed = false;
        m_dashCount = 0;
        return S_OK;
    }
    // Unknown styles leave the pattern as it is.
    if (style < 0 || style >= LONG(sizeof kDashPatterns / sizeof kDashPatterns[0]))
        return S_OK;
    const DashPattern& pattern = kDashPatterns[style];
    for (LONG i = 0; i < pattern.count; ++i) {
        const LONG entry = pattern.entries[i];
        // Lengths above 1 grow tenfold while a 1 stays a single unit, which keeps dots as dots:
        // style 4, {10, 4, 1, 4}, becomes 100, 40, 1, 40.
        m_dashes[i] = entry > 1 ? static_cast<LONG>(entry * 10.0) : entry;
    }
    m_dashCount = pattern.count;
    m_dashed = true;
    return S_OK;
}

WT_Result CDWFExport::WritePolyline(WT_Logical_Point const* points, WT_Integer32 count)
{
    return WT_Polyline(count, points, false).serialize(*m_stream);
}

// Lines, polylines, polygons and rectangles all come through here. points holds count pairs, so
// twice count doubles. Bad arguments are returned directly and do not mark the page as failed.
HRESULT CDWFExport::DrawPoints(const double* points, LONG count, bool polygon, bool dashable)
{
    // A point list of none has no encoding.
    if (count <= 0)
        return S_OK;
    if (points == nullptr)
        return E_POINTER;
    return Guarded([&] {
        StreamPoints list(points, static_cast<size_t>(count));
        if (polygon)
            return WT_Polygon(count, list.data(), false).serialize(*m_stream);
        // Tested after polygon, so a filled shape is not dashed. An unfilled rectangle passes
        // dashable as false and is drawn solid under any line style.
        if (dashable && m_dashed && m_dashCount > 0)
            return DashWalk(list.data(), list.size());
        return WritePolyline(list.data(), count);
    });
}

// Cuts the path into two-point polylines and carries the pattern on across corners. Length is
// counted in steps along the longer axis of a segment, not along the line itself, so a diagonal of
// 100 by 100 uses up 100 steps. At least one point is required, which DrawPoints ensures.
WT_Result CDWFExport::DashWalk(WT_Logical_Point const* points, size_t count)
{
    uint64_t period = 0;
    for (LONG i = 0; i < m_dashCount; ++i)
        period += static_cast<uint64_t>(m_dashes[i] > 0 ? m_dashes[i] : 0);
    uint64_t steps = 0;
    for (size_t i = 1; i < count; ++i) {
        // Widened first, because the difference of two 32-bit coordinates may need 33 bits.
        const int64_t dx = int64_t(points[i].m_x) - points[i - 1].m_x;
        const int64_t dy = int64_t(points[i].m_y) - points[i - 1].m_y;
        steps += static_cast<uint64_t>(std::max(std::llabs(dx), std::llabs(dy)));
    }
    // Every entry must advance the walk, and the dashes must stay countable.
    bool solid = period == 0;
    for (LONG i = 0; !solid && i < m_dashCount; ++i)
        solid = m_dashes[i] <= 0;
    // Whole periods times the dashes in one period. With entries 80, 80 a path of 1,000,000 steps
    // has 6250 periods and as many dashes, far below the limit.
    if (!solid && steps / period * static_cast<uint64_t>(m_dashCount) / 2 > kMaxDashesPerCall)
        solid = true;
    if (solid)
        return WritePolyline(points, static_cast<WT_Integer32>(count));

    LONG index = 0;
    uint64_t remaining = static_cast<uint64_t>(m_dashes[0]);
    WT_Logical_Point dashStart = points[0];
    WT_Result result = WT_Result::Ok;
    // A failed dash is remembered and the walk goes on, so the caller learns of it from the final
    // result.
    auto dash = [&](WT_Logical_Point const& to) {
        WT_Logical_Point pair[2] = {dashStart, to};
        WT_Result r = WritePolyline(pair, 2);
        if (r != WT_Result::Ok)
            result = r;
    };

    for (size_t i = 1; i < count; ++i) {
        const WT_Logical_Point from = points[i - 1];
        const int64_t dx = int64_t(points[i].m_x) - from.m_x;
        const int64_t dy = int64_t(points[i].m_y) - from.m_y;
        const bool xMajor = std::llabs(dx) >= std::llabs(dy);
        const uint64_t total = static_cast<uint64_t>(xMajor ? std::llabs(dx) : std::llabs(dy));
        const uint64_t minor = static_cast<uint64_t>(xMajor ? std::llabs(dy) : std::llabs(dx));
        const int64_t majorSign = (xMajor ? dx : dy) < 0 ? -1 : 1;
        const int64_t minorSign = (xMajor ? dy : dx) < 0 ? -1 : 1;
        // The pen after k steps of the stepping walk: the minor axis has moved k * minor / total.
        auto penAt = [&](uint64_t k) {
            const int64_t major = int64_t(k) * majorSign;
            // k and minor are both below 2 to the 32, so the product fits in 64 bits. For dx = 100
            // and dy = 30, the pen after 50 steps has moved 50 * 30 / 100 = 15 across.
            const int64_t across = total ? int64_t(k * minor / total) * minorSign : 0;
            return xMajor ? WT_Logical_Point(WT_Integer32(from.m_x + major), WT_Integer32(from.m_y + across))
                          : WT_Logical_Point(WT_Integer32(from.m_x + across), WT_Integer32(from.m_y + major));
        };

        uint64_t done = 0;
        bool endedOnBoundary = false;
        while (done < total) {
            // Goes to the end of the entry or of the segment, whichever is nearer. With entries
            // 80, 80 and a segment of 200, a dash runs from 0 to 80, the gap ends at 160, and the
            // next dash has 40 of its 80 steps left at the corner.
            const uint64_t take = std::min(remaining, total - done);
            done += take;
            remaining -= take;
            // The segment ran out inside an entry; what is left of it carries over to the next
            // segment.
            if (remaining != 0)
                break;
            index = (index + 1) % m_dashCount;
            remaining = static_cast<uint64_t>(m_dashes[index]);
            const WT_Logical_Point pen = penAt(done);
            // index has already moved on, so an odd value means that the entry just finished was a
            // drawn one.
            if (index % 2 == 1)
                dash(pen);
            dashStart = pen;
            if (done == total)
                endedOnBoundary = true;
        }
        // A dash still running at a corner is written up to it and begun again there, so that it
        // follows the bend. One that ended exactly on the corner is already written, and the
        // comparison below keeps repeated points from giving dashes of no length.
        if (!endedOnBoundary && index % 2 == 0) {
            const WT_Logical_Point pen = points[i];
            if (pen.m_x != dashStart.m_x || pen.m_y != dashStart.m_y)
                dash(pen);
            dashStart = pen;
        }
    }
    return result;
}

HRESULT CDWFExport::DrawLine(double x1, double y1, double x2, double y2)
{
    const double points[4] = {x1, y1, x2, y2};
    return DrawPoints(points, 2, false, true);
}

HRESULT CDWFExport::DrawPolyline(const double* points, LONG count)
{
    return DrawPoints(points, count, false, true);
}

HRESULT CDWFExport::DrawPolygon(const double* points, LONG count)
{
    return DrawPoints(points, count, true, false);
}

HRESULT CDWFExport::DrawRectangle(double x1, double y1, double x2, double y2, bool filled)
{
    // The first corner comes again at the end, so that the outline closes when it is written as a
    // polyline.
    const double points[10] = {x1, y1, x2, y1, x2, y2, x1, y2, x1, y1};
    return DrawPoints(points, 5, filled, false);
}

HRESULT CDWFExport::DrawCircle(double cx, double cy, double r, bool filled)
{
    const WT_Integer32 x = StreamCoordinate(cx);
    const WT_Integer32 y = StreamCoordinate(cy);
    const WT_Integer32 radius = StreamCoordinate(r);
    // An ellipse with equal radii. It does not pass through DrawPoints, so the dash pattern has no
    // effect on it.
    return Guarded([&] {
        if (filled)
            return WT_Filled_Ellipse(x, y, radius, radius, 0, 0, 0).serialize(*m_stream);
        return WT_Outline_Ellipse(x, y, radius, radius, 0, 0, 0).serialize(*m_stream);
    });
}

HRESULT CDWFExport::DrawPolyPolygon(const double* points, const LONG* counts, LONG polygonCount)
{
    if (polygonCount <= 0)
        return S_OK;
    if (counts == nullptr)
        return E_POINTER;
    // Contours of no points are left out: the point-list forms cannot carry them.
    std::vector<WT_Integer32> kept;
    // Summed in 64 bits so that many large counts cannot overflow before the limit is checked; the
    // narrowing casts below depend on that check. Counts of {4, 0, 4} are kept as {4, 4} with a
    // total of 8, and the points still line up because an empty contour owns none.
    int64_t total = 0;
    for (LONG i = 0; i < polygonCount; ++i) {
        if (counts[i] < 0)
            return E_INVALIDARG;
        total += counts[i];
        if (counts[i] > 0)
            kept.push_back(counts[i]);
    }
    if (total > std::numeric_limits<WT_Integer32>::max())
        return E_INVALIDARG;
    if (kept.empty())
        return S_OK;
    if (points == nullptr)
        return E_POINTER;
    return Guarded([&] {
        StreamPoints list(points, static_cast<size_t>(total));
        return WT_Contour_Set(*m_stream, static_cast<WT_Integer32>(kept.size()), kept.data(),
                              static_cast<WT_Integer32>(total), list.data(), true)
            .serialize(*m_stream);
    });
}

// Takes a packed bitmap: a 40-byte header, the colour table, then rows padded to four bytes. All
// sizes are checked against size before the table or the rows are read. A depth other than 1, 8 or
// 24 draws nothing and returns S_OK.
HRESULT CDWFExport::DrawImage(double x1, double y1, double x2, double y2, const BYTE* dib, ULONG size,
                              LONG /*rasterOperation*/, LONG /*reserved*/)
{
    if (!m_stream)
        return E_FAIL;
    if (dib == nullptr)
        return E_POINTER;
    if (size < kDibHeaderSize)
        return E_INVALIDARG;
    const int32_t width = static_cast<int32_t>(ReadU32(dib + 4));
    const int32_t height = static_cast<int32_t>(ReadU32(dib + 8));
    const uint16_t bits = ReadU16(dib + 14);
    const uint32_t used = ReadU32(dib + 32);
    if (bits != 1 && bits != 8 && bits != 24)
        return S_OK;
    // Row and column counts are 16-bit in the stream.
    const int64_t rows = height < 0 ? -int64_t(height) : int64_t(height);
    // The height was negated in 64 bits, since the lowest 32-bit value has no positive
    // counterpart; such a height is refused here.
    if (width <= 0 || rows == 0 || width > 0xFFFF || rows > 0xFFFF)
        return E_INVALIDARG;

    // A count of 0 in the header stands for the full table: 2 entries at 1 bit, 256 at 8 bits,
    // none at 24.
    const uint64_t tableEntries = used != 0 ? used : (bits == 1 ? 2u : bits == 8 ? 256u : 0u);
    // Rounds the row up to whole 32-bit words: 10 pixels of 24 bits are 30 bytes and take a stride
    // of 32.
    const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
    const uint64_t bitsOffset = kDibHeaderSize + tableEntries * 4;
    // The offset is compared first, so that the subtraction after it cannot wrap below zero.
    if (bitsOffset > size || stride * uint64_t(rows) > size - bitsOffset)
        return E_INVALIDARG;
    const BYTE* table = dib + kDibHeaderSize;
    const BYTE* source = dib + bitsOffset;

    const uint64_t rowBytes = bits == 24 ? uint64_t(width) * 3 : bits == 8 ? uint64_t(width) : (uint64_t(width) + 7) / 8;
    const uint64_t dataSize = rowBytes * uint64_t(rows);
    if (dataSize > uint64_t(std::numeric_limits<WT_Integer32>::max()))
        return E_INVALIDARG;
    // Allocated outside Guarded, so a shortage is returned as E_OUTOFMEMORY and does not mark the
    // page as failed.
    std::unique_ptr<BYTE[]> data(new (std::nothrow) BYTE[dataSize]);
    if (!data)
        return E_OUTOFMEMORY;
    // The stream's rows run top first; a bitmap of positive height is stored bottom row first.
    for (int64_t r = 0; r < rows; ++r) {
        const int64_t from = height > 0 ? rows - 1 - r : r;
        // Copies rowBytes and not the stride, which drops the padding. With three rows and a
        // positive height, the output rows 0, 1, 2 come from the stored rows 2, 1, 0.
        std::memcpy(data.get() + r * rowBytes, source + uint64_t(from) * stride, rowBytes);
    }
    // Bitmap pixels are blue, green, red and the stream wants red first. dataSize is a multiple of
    // 3 here, so i + 2 stays inside the buffer.
    if (bits == 24)
        for (uint64_t i = 0; i < dataSize; i += 3)
            std::swap(data[i], data[i + 2]);

    // Puts the corners in order for the minimum and maximum below; swapped corners do not mirror
    // the picture.
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    const WT_Logical_Point minCorner(StreamCoordinate(x1), StreamCoordinate(y1));
    const WT_Logical_Point maxCorner(StreamCoordinate(x2), StreamCoordinate(y2));
    // A table entry is blue, green, red and an unused byte, so the fourth is not read and the
    // colour is made opaque.
    auto tableColor = [&](uint64_t i) {
        return WT_RGBA32(table[4 * i + 2], table[4 * i + 1], table[4 * i], 255);
    };
    return Guarded([&] {
        std::unique_ptr<WT_Color_Map> map;
        WT_Byte format = WT_Image::RGB;
        if (bits == 8) {
            map.reset(new WT_Color_Map(38));
            // Takes the smaller of the two sizes, so a longer table does not run past the map and
            // a shorter one leaves the map's remaining colours as they were.
            const uint64_t n = std::min<uint64_t>(tableEntries, uint64_t(map->size()));
            for (uint64_t i = 0; i < n; ++i)
                map->map()[i] = tableColor(i);
            format = WT_Image::Mapped;
        } else if (bits == 1) {
            map.reset(new WT_Color_Map(38));
            // Filled from the map first, so that a table of a single entry still leaves the second
            // colour defined.
            WT_RGBA32 two[2] = {map->map()[0], map->map()[1]};
            for (uint64_t i = 0; i < std::min<uint64_t>(tableEntries, 2); ++i)
                two[i] = tableColor(i);
            map->set(2, two, *m_stream);
            format = WT_Image::Bitonal_Mapped;
        }
        return WT_Image(WT_Unsigned_Integer16(rows), WT_Unsigned_Integer16(width), format, 0, map.get(),
                        WT_Integer32(dataSize), data.get(), minCorner, maxCorner, false)
            .serialize(*m_stream);
    });
}
