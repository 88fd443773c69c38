/*
 * Turns drawing calls in document coordinates into calls on the export target. Two thin front
 * ends, one taking integers and one taking doubles, check their point arrays and forward to a
 * shared core, which applies flip, offset and scale and then draws. Configure must come first,
 * because it supplies the target and the drawing state. The core keeps state between calls: a
 * layer call decides whether the shapes after it are skipped, and a pending flag decides whether
 * the single mono colour must be sent again. Without a target, or while skipping, shape calls in
 * the core answer S_OK and draw nothing.
 */
#include "export/SaveVectorData.h"

#include <cmath>
#include <new>

namespace {

// The angle constants of the stored files: degrees to radians and the 5-degree arc step, both
// on the rounded pi the export uses everywhere.
constexpr double kDegree = 0.017453292522222223;
constexpr double kArcStep = 0.08726646261111111;
constexpr double kFullTurn = 6.283185308;

// VARIANT_TRUE is -1, so a plain 1 does not count as filled here.
bool isFilled(LONG filled) { return filled == VARIANT_TRUE; }

// A span that is not finite has no end; one beyond a full turn only retraces the ellipse, and
// would make the point count grow without bound.
bool clampSpan(double& span)
{
    if (!std::isfinite(span))
        return false;
    // The sign survives the clamp: -400 degrees becomes one full turn in the negative direction.
    if (span > kFullTurn)
        span = kFullTurn;
    else if (span < -kFullTurn)
        span = -kFullTurn;
    return true;
}

// Approximates an elliptic arc with n segments and n + 1 points, stored as x, y pairs in target
// units. Real is the type the angles are stepped in, so the float and double front ends each keep
// their own rounding; sines and cosines are taken in double either way.
template <class Real>
HRESULT walkEllipse(std::vector<double>& points, LONG& count, double cx, double cy, double rx, double ry,
                    double startRad, double spanRad, double rotation)
{
    const Real start = static_cast<Real>(startRad);
    const Real span = static_cast<Real>(spanRad);
    // Truncation makes each segment at least about 5 degrees, except for short spans: 92 degrees
    // gives 18 segments of about 5.11 degrees and 19 points, while 3 degrees gives 0 and is raised
    // to 1. That minimum also keeps the division for step away from zero.
    long n = static_cast<long>(std::fabs(span) / static_cast<Real>(kArcStep));
    if (n < 1)
        n = 1;
    const Real step = span / static_cast<Real>(n);
    try {
        // There is room for one point more than is written; count, not the vector's size, tells
        // how many points are valid.
        points.assign(static_cast<size_t>(n + 2) * 2, 0.0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    const double cr = std::cos(rotation);
    const double sr = std::sin(rotation);
    auto put = [&](long i, double a) {
        double px = rx * std::cos(a);
        double py = ry * std::sin(a);
        // The turn is made about the origin, before the centre is added. With rx 10 and a rotation
        // of 90 degrees, the point (10, 0) becomes (0, 10). tx holds the new x because the line
        // for py still needs the old one.
        if (rotation != 0.0) {
            double tx = px * cr - py * sr;
            py = px * sr + py * cr;
            px = tx;
        }
        points[2 * i] = cx + px;
        points[2 * i + 1] = cy + py;
    };
    Real a = start;
    for (long i = 0; i < n; ++i) {
        put(i, static_cast<double>(a));
        a += step;
    }
    // The end is computed from start + span instead of the running sum, so rounding gathered over
    // the steps cannot move the arc's last point.
    put(n, static_cast<double>(static_cast<Real>(start + span)));
    count = static_cast<LONG>(n + 1);
    return S_OK;
}

} // namespace

void CTsSaveVectorCore::Configure(const TsVectorSettings& settings)
{
    m_target = settings.target;
    TsHold(m_descriptor, settings.descriptor);
    TsHold(m_layers, settings.layers);
    m_skip = settings.skip;
    m_keepDrawColors = settings.keepDrawColors;
    m_useMonoColor = settings.useMonoColor;
    m_monoColor = settings.monoColor;
    // Armed here so that the first Color call in mono mode does reach the target.
    m_monoPending = true;
    m_flipY = settings.flipY;
    m_pageHeight = settings.pageHeight;
}

double CTsSaveVectorCore::ToTargetX(double x) const { return (x + m_target->m_offsetX) / Scale(); }

// The flip comes before offset and scale because m_pageHeight is in document units. truncateFlip
// drops the fraction of the flipped value: height 99 and y 10.25 give 88 instead of 88.75. Without
// m_flipY it has no effect.
double CTsSaveVectorCore::ToTargetY(double y, bool truncateFlip) const
{
    if (m_flipY)
        y = truncateFlip ? std::trunc(m_pageHeight - y) : m_pageHeight - y;
    return (y + m_target->m_offsetY) / Scale();
}

// In mono mode the caller's colour is ignored and m_monoColor, with red in its lowest byte, is
// sent once; later calls send nothing until FillColorBack arms it again.
HRESULT CTsSaveVectorCore::Color(LONG red, LONG green, LONG blue)
{
    if (!m_target)
        return S_OK;
    return TsSaveGuard([&] {
        if (m_useMonoColor) {
            if (!m_monoPending)
                return S_OK;
            m_monoPending = false;
            return m_target->SetColor(static_cast<BYTE>(m_monoColor & 0xFF), static_cast<BYTE>((m_monoColor >> 8) & 0xFF),
                                      static_cast<BYTE>((m_monoColor >> 16) & 0xFF));
        }
        BYTE r = static_cast<BYTE>(red & 0xFF);
        BYTE g = static_cast<BYTE>(green & 0xFF);
        BYTE b = static_cast<BYTE>(blue & 0xFF);
        // Pure white is drawn as black unless m_keepDrawColors is set. The test uses the full
        // arguments and needs all three at 255, so 255, 255, 254 passes through unchanged.
        if (red == 255 && green == 255 && blue == 255 && !m_keepDrawColors)
            r = g = b = 0;
        if (m_skip)
            return S_OK;
        return m_target->SetColor(r, g, b);
    });
}

// White is sent directly, because Color would turn it into black or replace it with the mono
// colour. The target's colour is then no longer the mono one, so the flag is set for the next
// Color call to restore it.
HRESULT CTsSaveVectorCore::FillColorBack()
{
    if (!m_target)
        return S_OK;
    m_monoPending = true;
    return TsSaveGuard([&] { return m_target->SetColor(255, 255, 255); });
}

// Decides skipping afresh for each layer, so a visible layer after a hidden one draws again. With
// no layer table, every layer counts as visible.
HRESULT CTsSaveVectorCore::Layer(LONG layerNumber)
{
    m_skip = false;
    if (!m_layers.Get())
        return S_OK;
    BSTR name = nullptr;
    LONG flags = 0;
    // Preset to visible, so a lookup that leaves it untouched does not hide the layer; the result
    // of GetLayer is not examined.
    SHORT visible = VARIANT_TRUE;
    m_layers.Get()->GetLayer(layerNumber, &name, &flags, &visible);
    // The name is not used but belongs to this call once returned. SysFreeString accepts null, so
    // no test is needed.
    SysFreeString(name);
    if (visible != VARIANT_TRUE && visible != 1)
        m_skip = true;
    return S_OK;
}

HRESULT CTsSaveVectorCore::LineWidth(double width)
{
    if (!m_target || m_skip)
        return S_OK;
    // Written as a negated comparison so that NaN, which fails every ordering test, also becomes 0
    // along with negative widths.
    if (!(width > 0.0))
        width = 0.0;
    return TsSaveGuard([&] { return m_target->SetLineWeight(width / Scale()); });
}

HRESULT CTsSaveVectorCore::FillStyle(LONG type, LONG style)
{
    if (!m_target || m_skip)
        return S_OK;
    return TsSaveGuard([&] { return m_target->SetFillStyle(type, style); });
}

HRESULT CTsSaveVectorCore::Line(double x1, double y1, double x2, double y2)
{
    if (!m_target || m_skip)
        return S_OK;
    return TsSaveGuard([&] {
        return m_target->DrawLine(ToTargetX(x1), ToTargetY(y1, true), ToTargetX(x2), ToTargetY(y2, true));
    });
}

// Any non-zero value fills a rectangle, while circles and polygons go through isFilled: a value of
// 1 fills here but not there.
HRESULT CTsSaveVectorCore::Rectangle(double x1, double y1, double x2, double y2, LONG filled)
{
    if (!m_target || m_skip)
        return S_OK;
    return TsSaveGuard([&] {
        return m_target->DrawRectangle(ToTargetX(x1), ToTargetY(y1, true), ToTargetX(x2), ToTargetY(y2, true),
                                       filled != 0);
    });
}

// The radius is a length, so it is only scaled; the offset and the flip apply to the centre alone.
HRESULT CTsSaveVectorCore::Circle(double cx, double cy, double radius, LONG filled)
{
    if (!m_target || m_skip)
        return S_OK;
    return TsSaveGuard([&] {
        return m_target->DrawCircle(ToTargetX(cx), ToTargetY(cy, true), radius / Scale(), isFilled(filled));
    });
}

// Angles arrive in degrees and are passed on in radians. An unrotated circular arc goes to the
// target as an arc; one with unequal radii or a rotation is walked into points and drawn as an
// open polyline.
HRESULT CTsSaveVectorCore::Arc(double cx, double cy, double rx, double ry, double start, double span, double rotation,
                               bool singlePrecision)
{
    if (!m_target || m_skip)
        return S_OK;
    return TsSaveGuard([&] {
        const double x = ToTargetX(cx);
        const double y = ToTargetY(cy, true);
        const double radiusX = rx / Scale();
        const double radiusY = ry / Scale();
        double startRad = start * kDegree;
        double spanRad = span * kDegree;
        // Both the operands and the product are rounded to float, so the angles carry single
        // precision before walkEllipse<float> starts stepping.
        if (singlePrecision) {
            startRad = static_cast<float>(static_cast<float>(start) * static_cast<float>(kDegree));
            spanRad = static_cast<float>(static_cast<float>(span) * static_cast<float>(kDegree));
        }
        if (rx == ry && rotation == 0.0)
            return m_target->DrawArc(x, y, radiusX, startRad, spanRad);
        // Reached only on the polyline path. An angle that is not finite draws nothing and is not
        // reported as an error, since no point count could be derived from it.
        if (!std::isfinite(startRad) || !clampSpan(spanRad))
            return S_OK;
        const double rotationRad = rotation * kDegree;
        std::vector<double> points;
        LONG count = 0;
        HRESULT hr = singlePrecision
                         ? walkEllipse<float>(points, count, x, y, radiusX, radiusY, startRad, spanRad, rotationRad)
                         : walkEllipse<double>(points, count, x, y, radiusX, radiusY, startRad, spanRad, rotationRad);
        if (FAILED(hr))
            return hr;
        return m_target->DrawPolyline(points.data(), count);
    });
}

// count is in points, so points must hold at least twice as many doubles. The caller must have
// checked m_target.
HRESULT CTsSaveVectorCore::DrawPoints(const std::vector<double>& points, LONG count, bool filled)
{
    return filled ? m_target->DrawPolygon(points.data(), count) : m_target->DrawPolyline(points.data(), count);
}

// at(i) hides whether the source holds POINT or POINTD, which lets both front ends share this
// loop. Points are flipped without truncation, unlike the corners and centres of the other shapes,
// so fractions survive.
template <class At>
HRESULT CTsSaveVectorCore::ToTargetPoints(LONG count, At at, std::vector<double>& points) const
{
    try {
        // The cast comes before the doubling: 1,200,000,000 points need 2,400,000,000 values, more
        // than a LONG can hold.
        points.resize(static_cast<size_t>(count) * 2);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (LONG i = 0; i < count; ++i) {
        Point p = at(i);
        points[2 * static_cast<size_t>(i)] = ToTargetX(p.x);
        points[2 * static_cast<size_t>(i) + 1] = ToTargetY(p.y, false);
    }
    return S_OK;
}

// at is called for 0 to count - 1 only after the count is known to be positive, so an empty
// polygon never touches the source array.
template <class At>
HRESULT CTsSaveVectorCore::Polygon(LONG count, At at, LONG filled)
{
    if (!m_target || m_skip || count <= 0)
        return S_OK;
    return TsSaveGuard([&]() -> HRESULT {
        std::vector<double> points;
        const HRESULT hr = ToTargetPoints(count, at, points);
        if (FAILED(hr))
            return hr;
        return DrawPoints(points, count, isFilled(filled));
    });
}

// counts holds the points of each part, and the parts lie one after another in a single array of
// total points. A missing counts array is an error only when there is something to draw.
template <class At>
HRESULT CTsSaveVectorCore::PolyPolygon(LONG polygons, const LONG* counts, LONG total, At at, LONG filled)
{
    if (!m_target || m_skip || polygons <= 0 || total <= 0)
        return S_OK;
    if (!counts)
        return E_POINTER;
    // The target walks the points by these counts: their sum must stay within the points given.
    long long sum = 0;
    // With total 7, counts of 3 and 4 pass, while 3 and 5 reach 8 and are refused. A sum below
    // total is accepted. The sum is a long long and is tested at each step, so it cannot overflow.
    for (LONG i = 0; i < polygons; ++i) {
        if (counts[i] < 0)
            return E_INVALIDARG;
        sum += counts[i];
        if (sum > total)
            return E_INVALIDARG;
    }
    return TsSaveGuard([&]() -> HRESULT {
        std::vector<double> points;
        const HRESULT hr = ToTargetPoints(total, at, points);
        if (FAILED(hr))
            return hr;
        return isFilled(filled) ? m_target->DrawPolyPolygon(points.data(), counts, polygons)
                                : m_target->DrawPolyPolyline(points.data(), counts, polygons);
    });
}

// The skip test comes before the argument checks, so a null or badly sized bitmap on a hidden
// layer still answers S_OK.
HRESULT CTsSaveVectorCore::Dib(double x1, double y1, double x2, double y2, LONG size, const BYTE* dib, LONG rop)
{
    if (!m_target || m_skip)
        return S_OK;
    if (!dib)
        return E_POINTER;
    // Must precede the cast to ULONG below, which would turn -1 into 4294967295.
    if (size < 0)
        return E_INVALIDARG;
    return TsSaveGuard([&] {
        return m_target->DrawImage(ToTargetX(x1), ToTargetY(y1, true), ToTargetX(x2), ToTargetY(y2, true), dib,
                                   static_cast<ULONG>(size), rop, 0);
    });
}

// CTsSaveVectorData

const com::InterfaceEntry* CTsSaveVectorData::Interfaces(size_t& count)
{
    return TsSaveInterfaces<CTsSaveVectorData, ITsSaveVectorData>(IID_ITsSaveVectorData, count);
}

HRESULT CTsSaveVectorData::AppendDrawColor1(LONG Red, LONG Green, LONG Blue) { return Color(Red, Green, Blue); }

// Red sits in the lowest byte: 0x00FF8040 splits into red 64, green 128 and blue 255, and the top
// byte is dropped. The parameter hides the core's Color method, hence the call through
// AppendDrawColor1.
HRESULT CTsSaveVectorData::AppendDrawColor2(LONG Color)
{
    return AppendDrawColor1(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

HRESULT CTsSaveVectorData::AppendFillColor1(LONG Red, LONG Green, LONG Blue) { return Color(Red, Green, Blue); }

HRESULT CTsSaveVectorData::AppendFillColor2(LONG Color)
{
    return AppendFillColor1(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

HRESULT CTsSaveVectorData::AppendFillColor3() { return FillColorBack(); }

HRESULT CTsSaveVectorData::AppendLayer(LONG LayerNumber) { return Layer(LayerNumber); }

// The class name is needed because the parameter LineWidth hides the method of the same name.
HRESULT CTsSaveVectorData::AppendLineWidth(LONG LineWidth) { return CTsSaveVectorCore::LineWidth(LineWidth); }

// A point is drawn as a line one unit long to the right. X is widened before 1 is added, since X +
// 1 would overflow a LONG at 2147483647.
HRESULT CTsSaveVectorData::AppendPoint(LONG X, LONG Y)
{
    return Line(X, Y, static_cast<double>(X) + 1.0, Y);
}

HRESULT CTsSaveVectorData::AppendLine(LONG X1, LONG Y1, LONG X2, LONG Y2) { return Line(X1, Y1, X2, Y2); }

HRESULT CTsSaveVectorData::AppendRectangle(LONG X1, LONG Y1, LONG X2, LONG Y2, LONG Filled)
{
    return Rectangle(X1, Y1, X2, Y2, Filled);
}

HRESULT CTsSaveVectorData::AppendCircle(LONG CenterX, LONG CenterY, LONG Radius, LONG Filled)
{
    return Circle(CenterX, CenterY, Radius, Filled);
}

// The final true selects float angle arithmetic, matching the precision the angles arrive in.
HRESULT CTsSaveVectorData::AppendArc3(LONG CenterX, LONG CenterY, LONG RadiusX, LONG RadiusY, float StartAngle,
                                      float SpanAngle, float Rotation)
{
    return Arc(CenterX, CenterY, RadiusX, RadiusY, StartAngle, SpanAngle, Rotation, true);
}

// The null test has to be made here, because the core sees only the accessor and would read
// through the pointer. A null array with no points is allowed.
HRESULT CTsSaveVectorData::AppendPolygon(LONG NoPoints, const POINT* Polygon, LONG Filled)
{
    if (NoPoints > 0 && !Polygon)
        return E_POINTER;
    return CTsSaveVectorCore::Polygon(
        NoPoints, [Polygon](LONG i) { return Point{static_cast<double>(Polygon[i].x), static_cast<double>(Polygon[i].y)}; },
        Filled);
}

// Only the points are checked here; PolyPolygon checks the counts array and compares its sum with
// TotalPoints.
HRESULT CTsSaveVectorData::AppendPolyPolygon(LONG NoPolygons, const LONG* PointsPerPolygon, LONG TotalPoints,
                                             const POINT* Polygons, LONG Filled)
{
    if (TotalPoints > 0 && !Polygons)
        return E_POINTER;
    return PolyPolygon(
        NoPolygons, PointsPerPolygon, TotalPoints,
        [Polygons](LONG i) { return Point{static_cast<double>(Polygons[i].x), static_cast<double>(Polygons[i].y)}; },
        Filled);
}

HRESULT CTsSaveVectorData::AppendDib(LONG X1, LONG Y1, LONG X2, LONG Y2, LONG BufferSize, const BYTE* DibData,
                                     LONG lRop)
{
    return Dib(X1, Y1, X2, Y2, BufferSize, DibData, lRop);
}

HRESULT CTsSaveVectorData::AppendFillStyle(LONG Type, LONG Style) { return FillStyle(Type, Style); }

// CTsSaveVectorDataD

const com::InterfaceEntry* CTsSaveVectorDataD::Interfaces(size_t& count)
{
    return TsSaveInterfaces<CTsSaveVectorDataD, ITsSaveVectorDataD>(IID_ITsSaveVectorDataD, count);
}

HRESULT CTsSaveVectorDataD::AppendDrawColor(LONG Red, LONG Green, LONG Blue) { return Color(Red, Green, Blue); }

HRESULT CTsSaveVectorDataD::AppendFillColor(LONG Red, LONG Green, LONG Blue) { return Color(Red, Green, Blue); }

HRESULT CTsSaveVectorDataD::AppendFillColorBack() { return FillColorBack(); }

HRESULT CTsSaveVectorDataD::AppendLayer(LONG LayerNumber) { return Layer(LayerNumber); }

HRESULT CTsSaveVectorDataD::AppendLineWidth(double LineWidth) { return CTsSaveVectorCore::LineWidth(LineWidth); }

HRESULT CTsSaveVectorDataD::AppendFillStyle(LONG Type, LONG Style) { return FillStyle(Type, Style); }

// Same one-unit line as in the integer front end, with X already a double.
HRESULT CTsSaveVectorDataD::AppendPoint(double X, double Y) { return Line(X, Y, X + 1.0, Y); }

HRESULT CTsSaveVectorDataD::AppendLine(double X1, double Y1, double X2, double Y2) { return Line(X1, Y1, X2, Y2); }

HRESULT CTsSaveVectorDataD::AppendRectangle(double X1, double Y1, double X2, double Y2, LONG Filled)
{
    return Rectangle(X1, Y1, X2, Y2, Filled);
}

HRESULT CTsSaveVectorDataD::AppendCircle(double CenterX, double CenterY, double Radius, LONG Filled)
{
    return Circle(CenterX, CenterY, Radius, Filled);
}

// The final false keeps the angles in double from the conversion to radians through the walk along
// the ellipse.
HRESULT CTsSaveVectorDataD::AppendArc(double CenterX, double CenterY, double RadiusX, double RadiusY,
                                      double StartAngle, double SpanAngle, double Rotation)
{
    return Arc(CenterX, CenterY, RadiusX, RadiusY, StartAngle, SpanAngle, Rotation, false);
}

// Coordinates reach the core unrounded, and since points are flipped without truncation, a y of
// 10.25 keeps its fraction.
HRESULT CTsSaveVectorDataD::AppendPolygon(LONG NoPoints, const POINTD* Polygon, LONG Filled)
{
    if (NoPoints > 0 && !Polygon)
        return E_POINTER;
    return CTsSaveVectorCore::Polygon(NoPoints, [Polygon](LONG i) { return Point{Polygon[i].x, Polygon[i].y}; },
                                      Filled);
}

HRESULT CTsSaveVectorDataD::AppendPolyPolygon(LONG NoPolygons, const LONG* PointsPerPolygon, LONG TotalPoints,
                                              const POINTD* Polygons, LONG Filled)
{
    if (TotalPoints > 0 && !Polygons)
        return E_POINTER;
    return PolyPolygon(NoPolygons, PointsPerPolygon, TotalPoints,
                       [Polygons](LONG i) { return Point{Polygons[i].x, Polygons[i].y}; }, Filled);
}

HRESULT CTsSaveVectorDataD::AppendDib(double X1, double Y1, double X2, double Y2, LONG BufferSize,
                                      const BYTE* DibData, LONG lRop)
{
    return Dib(X1, Y1, X2, Y2, BufferSize, DibData, lRop);
}
