#include "export/Export.h"

#include <cmath>
#include <new>
#include <vector>

namespace {

// The tessellation's own value of pi, kept so point positions stay as stored files have them.
constexpr double kPi = 3.141592654;
constexpr double kFullTurn = 2.0 * kPi;

} // namespace

HRESULT CExport::Init(void* target, double /*originX*/, double /*originY*/, double /*width*/,
                      double /*height*/, LONG value)
{
    if (target == nullptr)
        return E_FAIL;
    m_target = target;
    m_initValue = value;
    return S_OK;
}

HRESULT CExport::DrawCircle(double cx, double cy, double r, bool filled)
{
    return TessellateArc(cx, cy, r, 0.0, kFullTurn, filled);
}

HRESULT CExport::DrawArc(double cx, double cy, double r, double startAngle, double spanAngle)
{
    return TessellateArc(cx, cy, r, startAngle, spanAngle, false);
}

HRESULT CExport::TessellateArc(double cx, double cy, double r, double startAngle,
                               double spanAngle, bool filled)
{
    // A span that is not finite has no end to draw to; one beyond a full turn only retraces
    // it, and would make the point count grow without bound.
    if (!std::isfinite(spanAngle) || !std::isfinite(startAngle))
        return S_OK;
    if (spanAngle > kFullTurn)
        spanAngle = kFullTurn;
    else if (spanAngle < -kFullTurn)
        spanAngle = -kFullTurn;

    const int segments = m_arcSegments > 0 ? m_arcSegments : 1;
    long n = static_cast<long>(std::fabs(spanAngle * 180.0 / kPi / (360.0 / segments)));
    if (n == 0)
        n = 1;

    std::vector<double> points;
    try {
        points.resize(static_cast<size_t>(n + 1) * 2);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    const double step = spanAngle / static_cast<double>(n);
    double angle = startAngle;
    for (long i = 0; i < n; ++i) {
        points[2 * i] = cx + r * std::cos(angle);
        points[2 * i + 1] = cy + r * std::sin(angle);
        angle += step;
    }
    // The end point is computed directly so the arc ends exactly at its end angle.
    const double end = startAngle + spanAngle;
    points[2 * n] = cx + r * std::cos(end);
    points[2 * n + 1] = cy + r * std::sin(end);

    const LONG count = static_cast<LONG>(n + 1);
    return filled ? DrawPolygon(points.data(), count) : DrawPolyline(points.data(), count);
}
