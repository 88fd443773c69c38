// Drawables made of points, ellipses and contour sets, sent to the vector block.
#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include "filter/GeometryHelpers.h"
#include "filter/ImportContext.h"
#include "filter/TsHostCalls.h"
#include "w2d/objects/contour_set.h"
#include "w2d/objects/ellipse.h"
#include "w2d/objects/gouraud_shapes.h"
#include "w2d/objects/polyline.h"
#include "w2d/objects/polytriangle.h"

namespace {

constexpr double kFullTurn = 6.283185308;
// Angles arrive in radians while the ellipse and arc calls get degrees, so ImportEllipse divides
// by this: a quarter turn, about 1.5708, over about 0.0174533 gives 90.
constexpr double kDegree = kFullTurn / 360.0;
// Polylines reaching below these are dropped whole (y reaches ten times further).
constexpr LONG kLowestX = -128000;
constexpr LONG kLowestY = -1280000;

// The box of the points a link area covers.
struct LinkBox {
    // The limits start inverted, so the first point added sets all four. A box that got no point
    // stays inverted, which is why the callers ask for at least three points before they link it.
    LONG minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    void Add(POINT p)
    {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
};

// The object's points as the host gets them; false when the array cannot be had.
bool mappedPoints(const CTsImportContext& context, const WT_Point_Set& set, std::vector<POINT>& out)
{
    const WT_Logical_Point* source = set.points();
    const int32_t n = source ? set.count() : 0;
    try {
        out.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    POINT* to = out.data();
    if (!context.m_markupBlock) {
        // Outside markup the points go as they are.
        for (int32_t i = 0; i < n; ++i)
            to[i] = {source[i].m_x, source[i].m_y};
        return true;
    }
    for (int32_t i = 0; i < n; ++i)
        to[i] = context.ImportMapPoint(source[i]);
    return true;
}

// The context of a point drawable that is to be drawn, the colour in effect sent and its
// points mapped; null otherwise (noMemory tells a failed allocation). Linked drawables are
// taken while invisible too, for their link area.
// The points go to the context's m_mappedPoints, whose storage serves drawable after
// drawable.
CTsImportContext* startPoints(const WT_Point_Set& set, WT_File& file, bool linked, bool& noMemory)
{
    noMemory = false;
    CTsImportContext* c = CTsImportContext::ImportContextOf(file);
    // Zero visibility ends the call here unless the caller asked for linked drawables and a link
    // is active. Such a caller must test m_visible itself before it draws.
    if (!c || (c->m_visible == 0 && !(linked && c->m_linkActive != 0)))
        return nullptr;
    CTsImportContext::ImportLookupColor(*c, file);
    if (!mappedPoints(*c, set, c->m_mappedPoints)) {
        noMemory = true;
        return nullptr;
    }
    return c;
}

// Solves for the crossing of segment 1-2 with segment 3-4. ua and ub are the fractions of the way
// along each, and both must lie in 0 to 1, ends included. For (0,0)-(10,0) and (5,-5)-(5,5), d is
// 100 and ua = ub = 0.5, which gives (5,0). x and y are written on success only.
bool IntersectSegments(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                       double& x, double& y)
{
    if (std::max(x1, x2) < std::min(x3, x4) || std::min(x1, x2) > std::max(x3, x4) ||
        std::max(y1, y2) < std::min(y3, y4) || std::min(y1, y2) > std::max(y3, y4))
        return false;
    double d = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
    // Parallel segments have a determinant of zero, and 1.0 in its place keeps the divisions
    // defined. Collinear ones then get ua = ub = 0.
    if (d == 0.0)
        d = 1.0;
    const double ua = ((x4 - x3) * (y1 - y3) - (y4 - y3) * (x1 - x3)) / d;
    if (ua < 0.0 || ua > 1.0)
        return false;
    const double ub = ((x2 - x1) * (y1 - y3) - (y2 - y1) * (x1 - x3)) / d;
    if (ub < 0.0 || ub > 1.0)
        return false;
    x = x1 + ua * (x2 - x1);
    y = y1 + ua * (y2 - y1);
    return true;
}

// Ascending and stable, in O(k log k): a contour may cross a segment at every edge.
void SortPointsByX(std::vector<POINT>& points)
{
    std::stable_sort(points.begin(), points.end(), [](const POINT& a, const POINT& b) { return a.x < b.x; });
}

void SortPointsByY(std::vector<POINT>& points)
{
    std::stable_sort(points.begin(), points.end(), [](const POINT& a, const POINT& b) { return a.y < b.y; });
}

// The Gouraud forms are drawn in the mean of their lowest and highest packed vertex colour.
bool gouraudColor(const WT_Gouraud_Point_Set& set, LONG& color)
{
    const WT_RGBA32* colors = set.colors();
    const int32_t n = set.count();
    if (!colors || n <= 0 || !set.points())
        return false;
    // Whole packed values are compared, so higher bytes outweigh lower ones; the channels are
    // averaged one at a time afterwards. For 0xFF0000 and 0x0000FF the mean is 0x7F007F, since
    // (255 + 0) >> 1 is 127.
    LONG lowest = CTsImportContext::ImportPackColor(colors[0]);
    LONG highest = lowest;
    for (int32_t i = 1; i < n; ++i) {
        const LONG c = CTsImportContext::ImportPackColor(colors[i]);
        if (c < lowest)
            lowest = c;
        if (c > highest)
            highest = c;
    }
    LONG mean = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        mean |= ((((highest >> shift) & 0xFF) + ((lowest >> shift) & 0xFF)) >> 1) << shift;
    color = mean;
    return true;
}

// Takes the points as a strip in which neighbouring triangles share two points: five points give
// 0-1-2, 1-2-3 and 2-3-4. Either pointer may be null, so a linked but invisible strip can be
// measured without being drawn.
void appendTriangles(ITsVectorBlock* block, const std::vector<POINT>& p, LinkBox* box)
{
    // Written as i + 2 < size because size - 2 would wrap round for an empty or one-point vector.
    for (size_t i = 0; i + 2 < p.size(); ++i) {
        // The first corner is repeated to close the outline, hence four points for three corners.
        const POINT triangle[4] = {p[i], p[i + 1], p[i + 2], p[i]};
        if (box)
            for (const POINT& q : triangle)
                box->Add(q);
        if (block)
            block->AppendPolygon(4, triangle, -1);
    }
}

} // namespace

// Links the given box on the current page to an address or, when m_linkPage is other than -1, to a
// page. Without a hyperlink object it does nothing, so callers need not test for one.
void CTsImportContext::ImportAddLinkArea(double minX, double minY, double maxX, double maxY)
{
    if (!m_hyperLink)
        return;
    if (m_linkPage == -1) {
        BSTR address = SysAllocString(m_linkAddress);
        BSTR target = SysAllocString(u"");
        if (address && target)
            m_hyperLink->AddLinkArea(address, target, m_currentPageIndex, minX, minY, maxX, maxY);
        SysFreeString(address);
        SysFreeString(target);
    } else {
        m_hyperLink->AddPageLinkArea(m_linkPage, 0.0, 0.0, 0.0, 0.0, m_currentPageIndex, minX, minY, maxX, maxY);
    }
}

WT_Result CTsImportContext::ImportPolylineAction(WT_Polyline& object, WT_File& file)
{
    CTsImportContext* c = ImportContextOf(file);
    return ImportPointList(object, file, c && c->m_fill == 1);
}

WT_Result CTsImportContext::ImportFilledPolylineAction(WT_Polygon& object, WT_File& file)
{
    return ImportPointList(object, file, true);
}

// Shared by the two polyline actions: startPoints supplies the mapped points, which are then
// checked, drawn and linked in that order. A failed allocation counts as nothing to draw, so the
// result is Ok on every path.
WT_Result CTsImportContext::ImportPointList(const WT_Point_Set& object, WT_File& file, bool filled)
{
    bool noMemory;
    CTsImportContext* c = startPoints(object, file, true, noMemory);
    if (!c)
        return WT_Result::Ok;
    const std::vector<POINT>& points = c->m_mappedPoints;
    LinkBox box;
    for (const POINT& p : points) {
        if (p.x < kLowestX || p.y < kLowestY)
            return WT_Result::Ok;
        if (c->m_linkActive == 1)
            box.Add(p);
    }
    const LONG n = static_cast<LONG>(points.size());
    if (c->m_visible == 1) {
        // With a clip contour of more than four points the shape goes out as separate clipped
        // lines, and no fill is drawn. With four points or fewer it goes out whole and unclipped.
        if (!c->m_clipContour.empty() && c->m_clipPointCount > 4) {
            for (LONG i = 1; i < n; ++i)
                ClipSegmentToContour(c->m_vectorBlock, c->m_clipContour.data(), c->m_clipPointCount,
                                     points[static_cast<size_t>(i - 1)], points[static_cast<size_t>(i)]);
        } else if (c->m_vectorBlock) {
            c->m_vectorBlock->AppendPolygon(n, points.data(), filled && n >= 3 ? -1 : 0);
        }
    }
    // Unfilled shapes get no link area. This is reached for invisible shapes too, since their area
    // can still be clicked.
    if (c->m_linkActive == 1 && n > 2 && filled)
        c->ImportAddLinkArea(box.minX, box.minY, box.maxX, box.maxY);
    return WT_Result::Ok;
}

// Unlike ImportPointList this has no lower limit on coordinates, no clipping and no link area, so
// an invisible polygon is skipped even under an active link.
WT_Result CTsImportContext::ImportPolygonAction(WT_Polygon& object, WT_File& file)
{
    bool noMemory;
    CTsImportContext* c = startPoints(object, file, false, noMemory);
    if (c && c->m_vectorBlock)
        c->m_vectorBlock->AppendPolygon(static_cast<LONG>(c->m_mappedPoints.size()), c->m_mappedPoints.data(), -1);
    return WT_Result::Ok;
}

// For an invisible strip under an active link the block is passed as null, so it is measured but
// not drawn. Unlike the polyline and polygon actions, this one reports a failed allocation to its
// caller.
WT_Result CTsImportContext::ImportPolytriangleAction(WT_Polytriangle& object, WT_File& file)
{
    bool noMemory;
    CTsImportContext* c = startPoints(object, file, true, noMemory);
    if (!c)
        return noMemory ? WT_Result::No_Memory : WT_Result::Ok;
    const std::vector<POINT>& points = c->m_mappedPoints;
    LinkBox box;
    appendTriangles(c->m_visible == 1 ? c->m_vectorBlock : nullptr, points, c->m_linkActive == 1 ? &box : nullptr);
    // Without a triangle there is no box to link.
    if (c->m_linkActive == 1 && points.size() >= 3)
        c->ImportAddLinkArea(box.minX, box.minY, box.maxX, box.maxY);
    return WT_Result::Ok;
}

// The steps both Gouraud forms share: the colour in effect, the points, then the mean
// vertex colour; null when there is nothing to draw.
CTsImportContext* CTsImportContext::ImportGouraudStart(WT_Gouraud_Point_Set& object, WT_File& file, LONG& color)
{
    bool noMemory;
    CTsImportContext* c = startPoints(object, file, false, noMemory);
    if (!c || !gouraudColor(object, color))
        return nullptr;
    // This must follow startPoints, which has already sent the colour in effect; the mean colour
    // then replaces it for this drawable.
    c->ImportSendColor(color);
    return c;
}

WT_Result CTsImportContext::ImportGouraudPolylineAction(WT_Gouraud_Polyline& object, WT_File& file)
{
    LONG color = 0;
    CTsImportContext* c = ImportGouraudStart(object, file, color);
    if (!c)
        return WT_Result::Ok;
    const std::vector<POINT>& points = c->m_mappedPoints;
    c->ImportSendPen(c->ImportAddPaletteColor(static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8),
                                              static_cast<uint8_t>(color >> 16)));
    if (c->m_vectorBlock)
        c->m_vectorBlock->AppendPolygon(static_cast<LONG>(points.size()), points.data(), 0);
    return WT_Result::Ok;
}

WT_Result CTsImportContext::ImportGouraudPolytriangleAction(WT_Gouraud_Polytriangle& object, WT_File& file)
{
    LONG color = 0;
    CTsImportContext* c = ImportGouraudStart(object, file, color);
    if (!c)
        return WT_Result::Ok;
    const std::vector<POINT>& points = c->m_mappedPoints;
    // With fill on, the strip goes out as filled triangles; otherwise its vertices are joined in
    // order by one unfilled polyline.
    if (c->m_fill == 1)
        appendTriangles(c->m_vectorBlock, points, nullptr);
    else if (c->m_vectorBlock)
        c->m_vectorBlock->AppendPolygon(static_cast<LONG>(points.size()), points.data(), 0);
    return WT_Result::Ok;
}

WT_Result CTsImportContext::ImportOutlineEllipseAction(WT_Outline_Ellipse& object, WT_File& file)
{
    return ImportEllipse(object, file, 0);
}

WT_Result CTsImportContext::ImportFilledEllipseAction(WT_Filled_Ellipse& object, WT_File& file)
{
    return ImportEllipse(object, file, 1);
}

WT_Result CTsImportContext::ImportEllipse(WT_Ellipse& object, WT_File& file, int32_t filled)
{
    CTsImportContext* c = ImportContextOf(file);
    if (!c || c->m_visible == 0)
        return WT_Result::Ok;
    ImportLookupColor(*c, file);
    double cx = object.position().m_x, cy = object.position().m_y;
    double major = object.major(), minor = object.minor();
    if (c->m_markupBlock == 1) {
        const POINT centre = c->ImportMapPoint(object.position());
        cx = centre.x;
        cy = centre.y;
        major *= c->m_markupScale;
        minor *= c->m_markupScale;
    }
    double start = object.start_radian(), end = object.end_radian();
    const double tilt = object.tilt_radian();
    if (start < 0)
        start += kFullTurn;
    if (end < 0)
        end += kFullTurn;
    // An arc whose start is past its end runs through zero: from 270 to 90 degrees it spans 360 -
    // 270 + 90 = 180. Equal angles give a span of 0.
    const double span = start > end ? kFullTurn - start + end : end - start;
    ITsVectorBlock* block = c->m_vectorBlock;
    if (!block)
        return WT_Result::Ok;
    const LONG x = ImportTruncate32(cx), y = ImportTruncate32(cy);
    const LONG a = ImportTruncate32(major), b = ImportTruncate32(minor);
    // The full turn is recognised from the integer angles, exactly 0 to 65536, and not from the
    // radians, so rounding cannot turn a closed ellipse into an arc.
    if (object.start() == 0 && object.end() == 65536) {
        const LONG fill = filled ? -1 : 0;
        if (a == b)
            block->AppendCircle(x, y, b, fill);
        else
            block->AppendEllipse(x, y, a, b, static_cast<float>(tilt / kDegree), fill);
    } else {
        block->AppendArc3(x, y, a, b, static_cast<float>(start / kDegree), static_cast<float>(span / kDegree),
                          static_cast<float>(tilt / kDegree));
    }
    return WT_Result::Ok;
}

WT_Result CTsImportContext::ImportContourSetAction(WT_Contour_Set& object, WT_File& file)
{
    CTsImportContext* c = ImportContextOf(file);
    if (!c || c->m_visible == 0)
        return WT_Result::Ok;
    ImportLookupColor(*c, file);
    const int32_t contours = object.contours();
    const int32_t total = object.total_points();
    const WT_Integer32* counts = object.counts();
    const WT_Logical_Point* source = object.points();
    if (contours <= 0 || total <= 0 || !counts || !source)
        return WT_Result::Ok;
    // The counts must cover the points there are, each contour at least none.
    long long sum = 0;
    // Summed in 64 bits, so that large counts cannot overflow and match the total by accident.
    for (int32_t i = 0; i < contours; ++i) {
        if (counts[i] < 0)
            return WT_Result::Ok;
        sum += counts[i];
    }
    if (sum != total)
        return WT_Result::Ok;
    std::vector<POINT> points;
    try {
        points.resize(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
        return WT_Result::Ok;
    }
    // One negative coordinate drops the whole set before its points reach the block. The points go
    // to a vector of their own, so m_mappedPoints stays as it was.
    for (int32_t i = 0; i < total; ++i) {
        if (source[i].m_x < 0 || source[i].m_y < 0)
            return WT_Result::Ok;
        points[static_cast<size_t>(i)] = {source[i].m_x, source[i].m_y};
    }
    c->ImportEmitPolyPolygon(points.data(), counts, contours, 1);
    return WT_Result::Ok;
}

// Adds the counts up as LONG, so the caller must have checked that none is negative and that the
// sum fits; points must hold that many entries, contour after contour.
void CTsImportContext::ImportEmitPolyPolygon(const POINT* points, const LONG* counts, int32_t contours, LONG filled)
{
    LONG total = 0;
    for (int32_t i = 0; i < contours; ++i)
        total += counts[i];
    if (m_vectorBlock)
        m_vectorBlock->AppendPolyPolygon(contours, counts, total, points, filled);
}

// Draws the parts of p0-p1 that lie inside the contour. The hits are p0 if inside, the crossings
// with the edges, and p1 if inside; once sorted along the segment they are joined in pairs. A
// segment from x = 2 inside to x = 20 outside that crosses at x = 10 leaves the hits 2 and 10 and
// draws one line. False means that there was no contour, not that nothing was drawn.
bool CTsImportContext::ClipSegmentToContour(ITsVectorBlock* block, const POINT* contour, int32_t count, POINT p0,
                                            POINT p1)
{
    if (!contour || count <= 0)
        return false;
    std::vector<POINT> hits;
    try {
        if (PointInPolygon(count, contour, p0.x, p0.y))
            hits.push_back(p0);
        // The contour must repeat its first point at the end, as no edge is added from the last
        // point back to the first.
        for (int32_t i = 0; i + 1 < count; ++i) {
            double x = 0, y = 0;
            if (IntersectSegments(contour[i].x, contour[i].y, contour[i + 1].x, contour[i + 1].y, p0.x, p0.y, p1.x,
                                  p1.y, x, y))
                hits.push_back({ImportTruncate32(x), ImportTruncate32(y)});
        }
        if (PointInPolygon(count, contour, p1.x, p1.y))
            hits.push_back(p1);
    } catch (const std::bad_alloc&) {
        return true;
    }
    if (hits.size() > 1) {
        // The hits on a vertical segment share one x, so they are ordered by y instead.
        if (p0.x == p1.x)
            SortPointsByY(hits);
        else
            SortPointsByX(hits);
        // k limits j to complete pairs: four hits give k = 3 and lines at j = 0 and 2; three hits
        // give k = 1 and one line, with the last hit left over.
        const size_t k = (hits.size() / 2) * 2 - 1;
        for (size_t j = 0; j < k && block; j += 2)
            block->AppendLine(hits[j].x, hits[j].y, hits[j + 1].x, hits[j + 1].y);
    }
    return true;
}
