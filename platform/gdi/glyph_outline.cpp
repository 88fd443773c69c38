// Native glyph outlines from FreeType's unhinted outlines, taken in font units and scaled to
// the em height straight into 16.16, so no precision is lost to 26.6 device units.
// Cubic outlines (CFF faces) are split into quadratic pieces close enough to stand for them,
// so that every face answers in the native line and quadratic spline form.
#include "platform/gdi/device_context.h"
#include "platform/gdi/face_library.h"
#include "platform/gdi/text_measure.h"

#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

using namespace win32;

// In font units; Native_Writer applies the scale when it stores a point.
struct Point {
    double x;
    double y;
};

Point mid(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Largest distance, in output units, a quadratic piece may stray from the cubic it replaces.
constexpr double kCubicTolerance = 1.0 / 64;
constexpr int kMaxCubicPieces = 64;

// Writes contours in the native layout; ok() turns false when a point does not fit 16.16.
class Native_Writer {
public:
    // Appends to out, which must outlive the writer. Offsets rather than pointers mark the open
    // header and record, because the vector may move as it grows.
    Native_Writer(std::vector<unsigned char>& out, double scale) : out_(out), scale_(scale) {}

    void begin_contour(Point start)
    {
        // The header's size field stays 0 until end_contour, when the contour's length is known.
        header_ = out_.size();
        TTPOLYGONHEADER header{};
        header.dwType = TT_POLYGON_TYPE;
        header.pfxStart = fixed_point(start);
        append(&header, sizeof header);
        record_ = 0;
    }
    // A line point joins the open line record; a spline always starts a record of its own.
    void line_to(Point p)
    {
        // The count has 16 bits, so a full line record is followed by another. A spline cannot be
        // divided this way, which is why spline_point reports a full record instead.
        if (record_ == 0 || record_type_ != TT_PRIM_LINE || record_count() == 0xFFFF)
            begin_record(TT_PRIM_LINE);
        add(p);
    }
    void begin_spline() { begin_record(TT_PRIM_QSPLINE); }
    // A point of the open spline record; false when the record is full.
    bool spline_point(Point p)
    {
        if (record_count() == 0xFFFF)
            return false;
        add(p);
        return true;
    }
    void end_contour()
    {
        // The size covers the header and all its records, and is what leads a reader to the next
        // contour.
        const DWORD cb = static_cast<DWORD>(out_.size() - header_);
        std::memcpy(&out_[header_], &cb, sizeof cb);
        record_ = 0;
    }
    bool ok() const { return ok_; }

private:
    POINTFX fixed_point(Point p)
    {
        return {fixed(p.x), fixed(p.y)};
    }
    FIXED fixed(double units)
    {
        // Scaled and rounded once, straight to 1/65536 of a unit.
        const double v = std::round(units * scale_ * 65536.0);
        // Written as a negated test so that NaN fails it too. Writing goes on with a zero, and the
        // caller finds out through ok() at the end.
        if (!(v >= -2147483648.0 && v <= 2147483647.0)) {
            ok_ = false;
            return {0, 0};
        }
        const int32_t raw = static_cast<int32_t>(v);
        // The whole part is the floor and the fraction is never negative: -0.5 gives raw -32768,
        // stored as value -1 and fract 0x8000.
        return {static_cast<WORD>(static_cast<uint32_t>(raw) & 0xFFFF), static_cast<int16_t>(raw >> 16)};
    }
    void begin_record(WORD type)
    {
        record_ = out_.size();
        record_type_ = type;
        // The count starts at 0 and add raises it in place with every point.
        const WORD head[2] = {type, 0};
        append(head, sizeof head);
    }
    WORD record_count() const
    {
        WORD count = 0;
        // Copied with memcpy, as the record is only bytes in a vector and may not be aligned for a
        // WORD.
        std::memcpy(&count, &out_[record_ + 2], sizeof count);
        return count;
    }
    void add(Point p)
    {
        const POINTFX fx = fixed_point(p);
        append(&fx, sizeof fx);
        const WORD count = static_cast<WORD>(record_count() + 1);
        std::memcpy(&out_[record_ + 2], &count, sizeof count);
    }
    void append(const void* bytes, size_t size)
    {
        const unsigned char* b = static_cast<const unsigned char*>(bytes);
        out_.insert(out_.end(), b, b + size);
    }

    std::vector<unsigned char>& out_;
    double scale_;
    size_t header_ = 0;
    size_t record_ = 0; // 0: no open record (a record never starts at the contour's header)
    WORD record_type_ = 0;
    bool ok_ = true;
};

Point cubic_at(const Point c[4], double t)
{
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
    return {a * c[0].x + b * c[1].x + d * c[2].x + e * c[3].x, a * c[0].y + b * c[1].y + d * c[2].y + e * c[3].y};
}

// The derivative in t of the same cubic, with the factor 3 included; cubic_to relies on that when
// it divides the step by 3.
Point cubic_slope(const Point c[4], double t)
{
    const double u = 1 - t;
    const double a = 3 * u * u, b = 6 * u * t, d = 3 * t * t;
    return {a * (c[1].x - c[0].x) + b * (c[2].x - c[1].x) + d * (c[3].x - c[2].x),
            a * (c[1].y - c[0].y) + b * (c[2].y - c[1].y) + d * (c[3].y - c[2].y)};
}

// Splits the cubic into pieces, each a quadratic through the piece's ends whose control
// point is the classic mid-point approximation; the piece count follows the error bound.
void cubic_to(Native_Writer& writer, const Point c[4], double scale)
{
    // The cubic's third difference. It is zero when the curve is really a quadratic, and then one
    // piece is exact.
    const double dx = c[3].x - 3 * c[2].x + 3 * c[1].x - c[0].x;
    const double dy = c[3].y - 3 * c[2].y + 3 * c[1].y - c[0].y;
    const double error = std::sqrt(3.0) / 36.0 * std::hypot(dx, dy) * scale;
    // Cutting into n pieces divides the error by n cubed, hence the cube root. An error of 0.5 is
    // 32 times the tolerance, whose cube root is about 3.17, so 4 pieces are made. An error of 0
    // gives 0, which the clamp lifts to 1.
    int pieces = static_cast<int>(std::ceil(std::cbrt(error / kCubicTolerance)));
    pieces = std::clamp(pieces, 1, kMaxCubicPieces);
    for (int k = 0; k < pieces; ++k) {
        const double t0 = static_cast<double>(k) / pieces;
        const double t1 = static_cast<double>(k + 1) / pieces;
        const double h = (t1 - t0) / 3;
        const Point p0 = cubic_at(c, t0);
        // The last piece ends on the given point itself, not on a computed one, so rounding leaves
        // no gap before the next segment.
        const Point p3 = k + 1 == pieces ? c[3] : cubic_at(c, t1);
        const Point s0 = cubic_slope(c, t0);
        const Point s1 = cubic_slope(c, t1);
        // c1 and c2 are the control points of the cubic limited to t0..t1, found from the slopes
        // at its ends.
        const Point c1{p0.x + h * s0.x, p0.y + h * s0.y};
        const Point c2{p3.x - h * s1.x, p3.y - h * s1.y};
        // Averages the two control points a quadratic would need to match either end. With ends 0
        // and 6 and controls 2 and 4 this gives (18 - 6) / 4 = 3, the exact quadratic.
        const Point control{(3 * (c1.x + c2.x) - (p0.x + p3.x)) / 4, (3 * (c1.y + c2.y) - (p0.y + p3.y)) / 4};
        // Two points in a fresh record cannot fill it, so the results of spline_point need no
        // check.
        writer.begin_spline();
        writer.spline_point(control);
        writer.spline_point(p3);
    }
}

// Writes one FreeType contour; false when it is malformed.
bool write_contour(Native_Writer& writer, const FT_Outline& outline, int first, int last, double scale)
{
    // At least 1, as the caller refuses a contour whose last point lies before its first.
    const int n = last - first + 1;
    auto point = [&](int i) { return Point{static_cast<double>(outline.points[first + i].x),
                                           static_cast<double>(outline.points[first + i].y)}; };
    auto tag = [&](int i) { return FT_CURVE_TAG(outline.tags[first + i]); };

    int on = -1;
    // The native form must start on the curve, but a FreeType contour may begin with a control
    // point, so the first on-curve point is looked for.
    for (int i = 0; i < n && on < 0; ++i) {
        if (tag(i) == FT_CURVE_TAG_ON)
            on = i;
    }
    // Without an on-curve point the contour starts where its last and first points meet.
    const Point start = on >= 0 ? point(on) : mid(point(n - 1), point(0));
    // The walk begins just after the start point and wraps round. With 5 points and on = 2 it
    // visits 3, 4, 0, 1. When the start is a computed midpoint, all n points are still to be
    // visited.
    const int base = on >= 0 ? on + 1 : 0;
    const int count = on >= 0 ? n - 1 : n;
    auto at = [&](int i) { return (base + i) % n; };

    writer.begin_contour(start);
    Point previous = start;
    for (int i = 0; i < count;) {
        const int kind = tag(at(i));
        if (kind == FT_CURVE_TAG_ON) {
            // No line back to the start is written when the contour ends on a line; the native
            // polygon is closed by definition.
            previous = point(at(i++));
            writer.line_to(previous);
        } else if (kind == FT_CURVE_TAG_CONIC) {
            // A run of control points goes into one record unchanged, since the native spline
            // implies the same midpoints between neighbouring controls as TrueType does.
            writer.begin_spline();
            while (i < count && tag(at(i)) == FT_CURVE_TAG_CONIC) {
                if (!writer.spline_point(point(at(i++))))
                    return false;
            }
            if (i < count && tag(at(i)) != FT_CURVE_TAG_ON)
                return false;
            // When the points run out, the curve closes on the start point.
            previous = i < count ? point(at(i++)) : start;
            if (!writer.spline_point(previous))
                return false;
        } else {
            // Cubic control points come in pairs, followed by an on-curve point or by the end of
            // the contour, where the start serves as the end point.
            if (i + 1 >= count || tag(at(i + 1)) != FT_CURVE_TAG_CUBIC)
                return false;
            if (i + 2 < count && tag(at(i + 2)) != FT_CURVE_TAG_ON)
                return false;
            const Point end = i + 2 < count ? point(at(i + 2)) : start;
            const Point curve[4] = {previous, point(at(i)), point(at(i + 1)), end};
            cubic_to(writer, curve, scale);
            previous = end;
            // May step past count when the start point closed the curve, which simply ends the
            // loop.
            i += 3;
        }
    }
    writer.end_contour();
    return true;
}

// A null matrix is not taken for the identity; the call is refused.
bool is_identity(const MAT2* m)
{
    auto is = [](FIXED f, int16_t value) { return f.fract == 0 && f.value == value; };
    return m && is(m->eM11, 1) && is(m->eM12, 0) && is(m->eM21, 0) && is(m->eM22, 1);
}

gdi::Logical_Font logical_font(const LOGFONTW& font)
{
    gdi::Logical_Font out;
    out.height = font.lfHeight;
    out.width = font.lfWidth;
    out.weight = font.lfWeight;
    out.italic = font.lfItalic;
    out.charset = font.lfCharSet;
    out.out_precision = font.lfOutPrecision;
    out.pitch_and_family = font.lfPitchAndFamily;
    // Copies 31 units and sets the terminator separately, so the result is terminated whatever the
    // source holds.
    std::copy(font.lfFaceName, font.lfFaceName + 31, out.face_name);
    out.face_name[31] = 0;
    return out;
}

// Output units per font unit: a negative height is the em height, a positive one the cell.
double scale_of(LONG height, FT_Face face)
{
    const double em = face->units_per_EM;
    // A height of -20 with a 2000-unit em gives 0.01.
    if (height < 0)
        return -static_cast<double>(height) / em;
    if (height == 0)
        return 1.0;
    // The descender is normally negative, so this adds the parts above and below the baseline. A
    // height of 24 with 1900 and -500 gives 24 / 2400 = 0.01. A cell that is not positive falls
    // back to the em.
    const double cell = static_cast<double>(face->ascender) - face->descender;
    return cell > 0 ? height / cell : height / em;
}

int16_t clamp16(double v)
{
    return static_cast<int16_t>(std::clamp(std::lround(v), -32768l, 32767l));
}

void set_metrics(GLYPHMETRICS& metrics, const FT_GlyphSlot slot, double scale)
{
    metrics = GLYPHMETRICS{};
    // A glyph without points, such as a space, keeps this 1 by 1 box and still gets its advance.
    metrics.gmBlackBoxX = 1;
    metrics.gmBlackBoxY = 1;
    if (slot->outline.n_points > 0) {
        FT_BBox box;
        // The control box also spans off-curve points, so it may be larger than the drawn shape
        // but never smaller.
        FT_Outline_Get_CBox(&slot->outline, &box);
        // Rounded outwards to whole units: 150 to 910 at scale 0.01 becomes 1 to 10, a width of 9.
        const double left = std::floor(box.xMin * scale), right = std::ceil(box.xMax * scale);
        const double bottom = std::floor(box.yMin * scale), top = std::ceil(box.yMax * scale);
        metrics.gmBlackBoxX = static_cast<UINT>(std::clamp(right - left, 1.0, 4294967295.0));
        metrics.gmBlackBoxY = static_cast<UINT>(std::clamp(top - bottom, 1.0, 4294967295.0));
        metrics.gmptGlyphOrigin.x = static_cast<LONG>(std::clamp(left, -2147483648.0, 2147483647.0));
        metrics.gmptGlyphOrigin.y = static_cast<LONG>(std::clamp(top, -2147483648.0, 2147483647.0));
    }
    // The glyph was loaded unscaled, so the advance is in font units like the points.
    metrics.gmCellIncX = clamp16(slot->advance.x * scale);
    metrics.gmCellIncY = 0;
}

} // namespace

namespace win32 {

// Builds the whole outline in memory first, then answers its size or copies it. Callers ask twice:
// once without a buffer for the size, then with one. A glyph without contours answers 0, which is
// not an error.
DWORD GetGlyphOutlineW(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD size, void* buffer,
                       const MAT2* matrix)
{
    LOGFONTW font;
    // selected_font comes last and copies the description out, so the context lock is already
    // released when the face lock is taken below.
    if (format != GGO_NATIVE || !metrics || !is_identity(matrix) || !gdi::selected_font(dc, font))
        return GDI_ERROR;
    // Held to the end, because the outline lives in the face's single glyph slot and the next load
    // by anyone would overwrite it.
    std::lock_guard<std::recursive_mutex> lock(gdi::face_mutex());
    try {
        std::shared_ptr<gdi::Face> face = gdi::find_face(logical_font(font));
        if (!face)
            return GDI_ERROR;
        FT_Face ft = face->face;
        const double scale = scale_of(font.lfHeight, ft);
        // A character the font lacks gives index 0, the font's missing-glyph shape. A format other
        // than outline has no contours to convert.
        if (FT_Load_Glyph(ft, FT_Get_Char_Index(ft, character), FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0 ||
            ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return GDI_ERROR;
        const FT_Outline& outline = ft->glyph->outline;
        std::vector<unsigned char> native;
        Native_Writer writer(native, scale);
        for (int c = 0, first = 0; c < outline.n_contours; ++c) {
            const int last = outline.contours[c];
            // Contour ends must rise and stay within the point array, as write_contour indexes by
            // them unchecked.
            if (last < first || last >= outline.n_points)
                return GDI_ERROR;
            if (!write_contour(writer, outline, first, last, scale))
                return GDI_ERROR;
            first = last + 1;
        }
        // Range errors are gathered while writing and tested once here, before metrics is touched.
        if (!writer.ok() || native.size() > 0x7FFFFFFF)
            return GDI_ERROR;
        set_metrics(*metrics, ft->glyph, scale);
        const DWORD needed = static_cast<DWORD>(native.size());
        if (!buffer || size == 0)
            return needed;
        // A buffer that is too small gets nothing, not a partial outline, though metrics has been
        // filled in by then.
        if (size < needed)
            return GDI_ERROR;
        std::memcpy(buffer, native.data(), needed);
        return needed;
    } catch (const std::bad_alloc&) {
        return GDI_ERROR;
    }
}

} // namespace win32
