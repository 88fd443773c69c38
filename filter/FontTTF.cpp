/*
 * Turns text into polygons using GDI's native TrueType outlines. WalkGlyphs selects a font into a
 * screen DC and passes each character's outline to DrawGlyphOutline, which flattens lines and
 * quadratic splines into m_points and m_contourCounts. The result goes to the virtual
 * DrawPolyPolygon or DrawPolygon; CTTF overrides them to place the points in the drawing and emit
 * them through the import context. Call SetFaceName before SetStyle, because it resets italic,
 * bold and per-contour. The point buffer and spline cursor are members, so one object can work on
 * only one text at a time.
 */
#include "filter/FontTTF.h"

#include <cmath>
#include <cstring>

#include "filter/ImportContext.h"
#include "platform/win32/global_memory.h"

using namespace win32;

namespace {

constexpr double kFullTurn = 6.283185308;
constexpr double kDegree = kFullTurn / 360.0;
// In radians, about 0.00006 degrees. An angle this close to zero or a full turn counts as
// unrotated, which also absorbs the rounding of kFullTurn.
constexpr double kAngleSnap = 1e-6;
// The single-precision 0.9 written out as a double, so a height of 1000 gives an anchor offset
// just under 900.
constexpr double kAnchorFactor = 0.8999999761581421;
constexpr double kClamp = 2147483647.0;
// Four levels give eight chords, or 16 stored points, for each spline piece.
constexpr int32_t kSplineSteps = 4;
// Deeper subdivision could not fit a glyph's room anyway.
constexpr int32_t kMaxSplineSteps = 12;

// Adds in 64 bits and pins the result to the LONG range, so a very long text piles up at the limit
// instead of wrapping to negative positions.
LONG SaturatingAdd(LONG a, LONG b)
{
    const int64_t sum = static_cast<int64_t>(a) + b;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<LONG>(sum);
}

// Copied bytewise because a record's offset in the buffer need not suit the alignment of POINTFX.
POINTFX ReadPoint(const BYTE* at)
{
    POINTFX p;
    std::memcpy(&p, at, sizeof p);
    return p;
}

// Joins the signed whole part and the fraction into one 16.16 number. The shift is done unsigned
// to keep negatives well defined: value -1 with fract 0x8000 gives -32768, which is -0.5.
int32_t Raw(FIXED f) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(f.value)) << 16 | f.fract); }

FIXED FromRaw(int32_t raw)
{
    return {static_cast<WORD>(static_cast<uint32_t>(raw) & 0xFFFF), static_cast<int16_t>(raw >> 16)};
}

} // namespace

// The arrays and the LOGFONTW have no initialisers in the class, so they are cleared here.
CFontTTF::CFontTTF()
{
    std::memset(m_points, 0, sizeof m_points);
    std::memset(&m_logFont, 0, sizeof m_logFont);
    std::memset(m_faceName, 0, sizeof m_faceName);
    std::memset(m_contourCounts, 0, sizeof m_contourCounts);
}

CFontTTF::~CFontTTF() = default;

// The base sinks are empty rather than pure, so a plain CFontTTF can be created to measure text.
void CFontTTF::DrawPolyPolygon(POINT*, const LONG*, int32_t) {}

void CFontTTF::DrawPolygon(POINT*, int32_t) {}

bool CFontTTF::SetFaceName(const WCHAR* faceName)
{
    std::memset(m_faceName, 0, sizeof m_faceName);
    // Stops after 31 units, so the last element keeps the zero from the memset as terminator. A
    // null name leaves the face name empty.
    for (int i = 0; faceName && i < 31 && faceName[i]; ++i)
        m_faceName[i] = faceName[i];
    m_italic = 0;
    m_bold = 0;
    m_perContour = 0;
    return true;
}

void CFontTTF::SetStyle(int32_t italic, int32_t bold, int32_t perContour, int32_t pitchAndFamily, int32_t characterSet)
{
    m_italic = italic;
    m_bold = bold;
    m_perContour = perContour;
    m_pitchAndFamily = pitchAndFamily;
    m_characterSet = characterSet;
}

void CFontTTF::SetSplineSteps(int32_t steps) { m_splineSteps = steps; }

MAT2 CFontTTF::IdentityMatrix() { return {ToFixed(1.0), ToFixed(0.0), ToFixed(0.0), ToFixed(1.0)}; }

FIXED CFontTTF::ToFixed(double value) { return FromRaw(ImportTruncate32(value * 65536.0)); }

// Rounds halves upwards: 2.5 gives 3, and -1.5, stored as value -2 with fract 0x8000, gives -1.
LONG CFontTTF::FixedToInt(FIXED value) { return value.value + (value.fract >= 0x8000 ? 1 : 0); }

// Division rounds towards zero while the shift in MidPointFixed rounds down, so the two differ on
// negative odd sums: a raw sum of -3 gives -1 here and -2 there.
FIXED CFontTTF::MidPoint(FIXED a, FIXED b)
{
    return FromRaw(static_cast<int32_t>((static_cast<int64_t>(Raw(a)) + Raw(b)) / 2));
}

POINTFX CFontTTF::MidPointFixed(POINTFX a, POINTFX b)
{
    // Summed in 64 bits so that two large coordinates cannot overflow before the shift.
    auto half = [](FIXED p, FIXED q) { return FromRaw(static_cast<int32_t>((static_cast<int64_t>(Raw(p)) + Raw(q)) >> 1)); };
    return {half(a.x, b.x), half(a.y, b.y)};
}

LONG CFontTTF::GetTextAdvance(const WCHAR* text, double emHeight) { return WalkGlyphs(text, emHeight, false); }

LONG CFontTTF::GetGlyphOutlines(const WCHAR* text, double emHeight) { return WalkGlyphs(text, emHeight, true); }

LONG CFontTTF::WalkGlyphs(const WCHAR* text, double emHeight, bool draw)
{
    std::memset(&m_logFont, 0, sizeof m_logFont);
    // GDI reads a negative height as the em height and a positive one as the cell height, so the
    // sign passed in matters.
    m_logFont.lfHeight = ImportTruncate32(emHeight);
    m_logFont.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    if (m_bold)
        m_logFont.lfWeight = FW_BOLD;
    if (m_italic)
        m_logFont.lfItalic = 1;
    if (m_pitchAndFamily)
        m_logFont.lfPitchAndFamily = static_cast<BYTE>(m_pitchAndFamily);
    if (m_characterSet)
        m_logFont.lfCharSet = static_cast<BYTE>(m_characterSet);
    std::memcpy(m_logFont.lfFaceName, m_faceName, sizeof m_faceName);

    HFONT font = CreateFontIndirectW(&m_logFont);
    const MAT2 identity = IdentityMatrix();
    HWND desktop = GetDesktopWindow();
    HDC dc = GetDC(desktop);
    HGDIOBJ oldFont = SelectObject(dc, font);
    const int oldMode = SetMapMode(dc, MM_TEXT);

    LONG advance = 0;
    for (const WCHAR* c = text; c && *c; ++c) {
        GLYPHMETRICS metrics{};
        // With no buffer the call returns the bytes needed and still fills the metrics. A space
        // has size 0 and is only advanced over.
        const DWORD size = GetGlyphOutlineW(dc, *c, GGO_NATIVE, &metrics, 0, nullptr, &identity);
        if (draw && size != 0 && size != GDI_ERROR) {
            // A glyph whose block cannot be had is only advanced over.
            HGLOBAL block = GlobalAlloc(GHND, size);
            BYTE* bytes = static_cast<BYTE*>(GlobalLock(block));
            if (bytes) {
                // A second answer that differs from the first ends the text at this character. The
                // block is freed here because the break skips the normal release, while the DC
                // cleanup below still runs.
                if (GetGlyphOutlineW(dc, *c, GGO_NATIVE, &metrics, size, bytes, &identity) != size) {
                    GlobalUnlock(block);
                    GlobalFree(block);
                    break;
                }
                DrawGlyphOutline(dc, bytes, size, advance);
                GlobalUnlock(block);
            }
            GlobalFree(block);
        }
        // Added after drawing, so the first glyph sits at 0, and outside the draw branch, so
        // blanks and measuring runs advance as well.
        advance = SaturatingAdd(advance, metrics.gmCellIncX);
    }

    // The old font goes back first because GDI will not delete a font that is still selected into
    // a DC; the DC is released last.
    if (oldFont)
        SelectObject(dc, oldFont);
    if (oldMode)
        SetMapMode(dc, oldMode);
    DeleteObject(font);
    ReleaseDC(desktop, dc);
    return advance;
}

void CFontTTF::DrawGlyphOutline(HDC, const BYTE* buffer, DWORD size, LONG xAdvance)
{
    int32_t n = 0;
    int32_t c = 0;
    DWORD at = 0;
    bool full = false;
    // Testing size against the header first keeps the unsigned subtraction from wrapping.
    while (!full && buffer && size >= sizeof(TTPOLYGONHEADER) && at <= size - sizeof(TTPOLYGONHEADER)) {
        TTPOLYGONHEADER header;
        std::memcpy(&header, buffer + at, sizeof header);
        // The lower bound on cb guarantees that at moves forward, and the upper bound keeps the
        // whole contour inside the buffer.
        if (header.dwType != TT_POLYGON_TYPE || header.cb < sizeof header || header.cb > size - at)
            break;
        if (c == TS_GLYPH_CONTOURS)
            break;
        const int32_t first = n;
        const DWORD end = at + header.cb;
        DWORD record = at + sizeof header;
        POINTFX previous = header.pfxStart;
        // Each record's points are checked against the room left; what does not fit ends the glyph.
        auto append = [&](LONG x, LONG y) {
            if (n == TS_GLYPH_POINTS) {
                full = true;
                return;
            }
            m_points[n++] = {x, y};
        };
        while (!full && record + 4 <= end) {
            WORD head[2];
            std::memcpy(head, buffer + record, sizeof head);
            // A record is two WORDs, type and count, followed by 8 bytes for each point: three
            // points take 28 bytes.
            const DWORD next = record + 4 + 8 * static_cast<DWORD>(head[1]);
            if (next > end)
                break;
            const BYTE* points = buffer + record + 4;
            const int32_t count = head[1];
            if (head[0] == TT_PRIM_LINE) {
                for (int32_t i = 0; i < count && !full; ++i) {
                    const POINTFX p = ReadPoint(points + 8 * i);
                    append(FixedToInt(p.x), FixedToInt(p.y));
                }
            } else if (head[0] == TT_PRIM_QSPLINE) {
                // All points but the last are controls, and two neighbouring controls imply a
                // curve point halfway between them. For A, B, C the first piece has control A and
                // ends midway between A and B; the second has control B and ends at C.
                for (int32_t i = 0; i < count && !full;) {
                    const POINTFX control = ReadPoint(points + 8 * i);
                    POINTFX endPoint;
                    if (i + 1 == count - 1) {
                        endPoint = ReadPoint(points + 8 * (i + 1));
                        i += 2;
                    } else if (i + 1 < count) {
                        ++i;
                        const POINTFX next = ReadPoint(points + 8 * i);
                        endPoint = {MidPoint(control.x, next.x), MidPoint(control.y, next.y)};
                    } else {
                        // A lone last point has no end to curve to: it is taken as reached.
                        append(FixedToInt(control.x), FixedToInt(control.y));
                        previous = control;
                        break;
                    }
                    const int32_t added = DrawSpline(m_points + n, TS_GLYPH_POINTS - n, previous, control, endPoint);
                    // Zero can only mean lack of room, since a piece that fits adds at least two
                    // points.
                    if (added == 0)
                        full = true;
                    n += added;
                    previous = endPoint;
                }
            }
            // The spline branch moves previous along by itself; a line record does it here, so
            // that a following spline starts from the right place.
            if (count > 0 && head[0] == TT_PRIM_LINE)
                previous = ReadPoint(points + 8 * (count - 1));
            record = next;
        }
        // Closes the ring. For a line contour starting at S with points A and B, the buffer ends
        // up as A, B, S, A.
        append(header.pfxStart.x.value, header.pfxStart.y.value);
        if (!full)
            append(m_points[first].x, m_points[first].y);
        if (full) {
            // Drops the unfinished contour by going back to its first point; the contours already
            // counted are still drawn.
            n = first;
            break;
        }
        m_contourCounts[c++] = n - first;
        at = end;
    }

    for (int32_t i = 0; i < n; ++i)
        m_points[i].x = SaturatingAdd(m_points[i].x, xAdvance);

    if (c == 0)
        return;
    // The choice of sink also decides the fill in CTTF: whole glyphs are emitted with the filled
    // argument 1, single contours with 0.
    if (!m_perContour) {
        DrawPolyPolygon(m_points, m_contourCounts, c);
        return;
    }
    int32_t start = 0;
    for (int32_t i = 0; i < c; ++i) {
        DrawPolygon(m_points + start, m_contourCounts[i]);
        start += m_contourCounts[i];
    }
}

int32_t CFontTTF::DrawSpline(POINT* out, int32_t room, POINTFX start, POINTFX control, POINTFX end)
{
    // Steps below 1 would never reach a leaf.
    const int32_t steps = m_splineSteps < 1 ? 1 : m_splineSteps > kMaxSplineSteps ? kMaxSplineSteps : m_splineSteps;
    // Splitting down to level steps gives 2^(steps-1) leaves of two points each: 4 steps need 16
    // points, and the cap of 12 needs 4096, more than the buffer holds. The test must come before
    // the recursion, which writes without checking.
    const int32_t needed = 2 << (steps - 1);
    if (needed > room)
        return 0;
    const int32_t kept = m_splineSteps;
    // SubdivideSpline reads the limit from the member, so the clamped value stands in for it
    // during the recursion and the caller's setting is put back afterwards.
    m_splineSteps = steps;
    m_splineOut = out;
    m_splineCount = 0;
    SubdivideSpline(start, control, end, 1);
    m_splineSteps = kept;
    return m_splineCount;
}

// Halves the curve at its middle by de Casteljau's construction; m lies on the curve. Each leaf
// stores both ends of its chord, so the joint between two neighbouring leaves appears twice.
void CFontTTF::SubdivideSpline(POINTFX p0, POINTFX p1, POINTFX p2, int32_t depth)
{
    if (depth >= m_splineSteps) {
        m_splineOut[m_splineCount++] = {FixedToInt(p0.x), FixedToInt(p0.y)};
        m_splineOut[m_splineCount++] = {FixedToInt(p2.x), FixedToInt(p2.y)};
        return;
    }
    const POINTFX m01 = MidPointFixed(p0, p1);
    const POINTFX m12 = MidPointFixed(p1, p2);
    const POINTFX m = MidPointFixed(m01, m12);
    SubdivideSpline(p0, m01, m, depth + 1);
    SubdivideSpline(m, m12, p2, depth + 1);
}

CTTF::CTTF() = default;

CTTF::~CTTF() = default;

void CTTF::DrawOutlineText(CTsImportContext* context, double x, double y, double height, double angle, double xScale,
                           double yScale, const WCHAR* text, ITsVectorBlock* block, int32_t outlineOnly)
{
    m_context = context;
    m_scale = height / 1000.0;
    m_xScale = xScale;
    m_yScale = yScale;
    double a = angle * kFullTurn / 360.0;
    if (std::fabs(a) < kAngleSnap || std::fabs(a - kFullTurn) < kAngleSnap)
        a = 0.0;
    m_originX = x;
    m_originY = y;
    m_height = height;
    m_angle = a;
    m_cos = std::cos(a);
    m_sin = std::sin(a);
    SetSplineSteps(kSplineSteps);
    // The box starts inside out so that the first point sets all four sides; if no point is sent
    // it stays that way.
    m_boxMinX = 2147483647;
    m_boxMinY = 2147483647;
    m_boxMaxX = -2147483647 - 1;
    m_boxMaxY = -2147483647 - 1;

    // The block receives only the text record below. The outlines go through m_context on both
    // paths.
    if (outlineOnly || !block) {
        GetGlyphOutlines(text, TS_OUTLINE_EM_HEIGHT);
        return;
    }
    BSTR string = SysAllocString(text);
    block->AppendVectorTextStart(string);
    LOGFONTW font{};
    font.lfHeight = ImportTruncate32(-height);
    // lfEscapement counts tenths of a degree, so 45.5 degrees becomes about 455.
    if (a != 0.0)
        font.lfEscapement = ImportTruncate32(a / kDegree * 10.0);
    std::memcpy(font.lfFaceName, m_faceName, sizeof m_faceName);
    block->AppendLogFont(sizeof font, &font);
    double offsetX = 0.0;
    double offsetY = height * kAnchorFactor;
    if (a != 0.0) {
        const double b = height * yScale * kAnchorFactor;
        // This is the upward vector (0, b) turned by the angle: at 90 degrees with b near 900 the
        // offset is about (-900, 0).
        offsetX = -b * m_sin;
        offsetY = b * m_cos;
    }
    block->AppendText(ImportTruncate32(x + offsetX), ImportTruncate32(y + offsetY), string);
    // The outlines have to be emitted between the start and end calls, so that they belong to the
    // text just recorded.
    GetGlyphOutlines(text, TS_OUTLINE_EM_HEIGHT);
    block->AppendVectorTextEnd();
    SysFreeString(string);
}

bool CTTF::Place(POINT& point, bool clamp) const
{
    // Scaling comes first, then rotation, then the move to the origin. With height 500, unit
    // scales and 90 degrees, the point (700, 0) lands about 350 above the origin in Y.
    const double fx = point.x * m_scale * m_xScale;
    const double fy = point.y * m_scale * m_yScale;
    double X = m_originX + (m_cos * fx - m_sin * fy);
    double Y = m_originY + (m_sin * fx + m_cos * fy);
    // A refused point keeps its old coordinates, as point is written only at the end.
    if (!clamp && (X >= kClamp || Y >= kClamp))
        return false;
    if (X > kClamp)
        X = kClamp;
    if (Y > kClamp)
        Y = kClamp;
    point = {ImportTruncate32(X), ImportTruncate32(Y)};
    return true;
}

void CTTF::Widen(const POINT& point)
{
    if (point.x < m_boxMinX)
        m_boxMinX = point.x;
    if (point.y < m_boxMinY)
        m_boxMinY = point.y;
    if (point.x > m_boxMaxX)
        m_boxMaxX = point.x;
    if (point.y > m_boxMaxY)
        m_boxMaxY = point.y;
}

void CTTF::DrawPolyPolygon(POINT* points, const LONG* counts, int32_t contours)
{
    LONG total = 0;
    for (int32_t i = 0; i < contours; ++i)
        total += counts[i];
    // This box covers one glyph, for the clip test and the link area; the member box updated by
    // Widen grows over the whole text.
    LONG maxX = -2147483647 - 1, maxY = -2147483647 - 1, minX = 2147483647, minY = 2147483647;
    for (LONG i = 0; i < total; ++i) {
        Place(points[i], true);
        Widen(points[i]);
        maxX = points[i].x > maxX ? points[i].x : maxX;
        maxY = points[i].y > maxY ? points[i].y : maxY;
        minX = points[i].x < minX ? points[i].x : minX;
        minY = points[i].y < minY ? points[i].y : minY;
    }
    CTsImportContext* c = m_context;
    if (!c)
        return;
    // Without clip points everything is emitted. Otherwise the boxes must overlap or touch, and a
    // glyph partly outside is emitted whole.
    if (c->m_clipPointCount == 0 ||
        (c->m_clipMinX <= maxX && minX <= c->m_clipMaxX && c->m_clipMinY <= maxY && minY <= c->m_clipMaxY)) {
        c->ImportEmitPolyPolygon(points, counts, contours, 1);
        if (c->m_linkActive == 1)
            c->ImportAddLinkArea(minX, minY, maxX, maxY);
    }
}

void CTTF::DrawPolygon(POINT* points, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        // One refused point drops the whole contour, whereas DrawPolyPolygon clamps such points
        // and still draws.
        if (!Place(points[i], false))
            return;
        Widen(points[i]);
    }
    if (m_context)
        m_context->ImportEmitPolygon(points, count, 0);
}

void CTsImportContext::ImportEmitPolygon(const POINT* points, LONG count, LONG filled)
{
    // Without a vector block the polygon is silently dropped.
    if (m_vectorBlock)
        m_vectorBlock->AppendPolygon(count, points, filled);
}
