// The export target's defaults: every operation succeeds and draws nothing, except circles
// and arcs, which reach the polyline or polygon operation as point lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "export/Export.h"

namespace {

// One call as the target made it. The points are x, y pairs in one flat array, so point i sits at
// 2i and 2i + 1.
struct Call {
    bool polygon;
    std::vector<double> points;
};

// Catches the two operations that circles and arcs end in. It returns S_FALSE where the base class
// returns S_OK, so a test can see that the result was passed through and not replaced.
class Recorder : public CExport {
public:
    HRESULT DrawPolyline(const double* points, LONG count) override { return record(false, points, count); }
    HRESULT DrawPolygon(const double* points, LONG count) override { return record(true, points, count); }
    std::vector<Call> calls;

private:
    HRESULT record(bool polygon, const double* points, LONG count)
    {
        // count is in points, two doubles each. The values are copied so that the test does not
        // depend on how long the caller's array lives.
        calls.push_back({polygon, std::vector<double>(points, points + 2 * count)});
        return S_FALSE;
    }
};

// One turn in radians, about 8e-10 above the exact value. Last points are compared to a few units
// in the last place, so the digits matter: an exact turn would shift the circle's end by about
// 4e-8 and fail.
constexpr double kTurn = 6.283185308;

TEST(ExportBase, DefaultsSucceedAndKeepThePageGeometry)
{
    CExport target;
    EXPECT_EQ(target.m_scale, 1.0);
    EXPECT_EQ(target.m_offsetX, 0);
    EXPECT_EQ(target.m_offsetY, 0);
    const double points[4] = {0, 0, 1, 1};
    const LONG counts[1] = {2};
    const BYTE dib[40] = {};
    // No order of calls is required of the defaults: Close and EndPage succeed with nothing
    // opened.
    EXPECT_EQ(target.Close(), S_OK);
    EXPECT_EQ(target.EndPage(), S_OK);
    EXPECT_EQ(target.SetPageExtents(0, 0, 10, 10), S_OK);
    EXPECT_EQ(target.SetColor(1, 2, 3), S_OK);
    EXPECT_EQ(target.SetLineWeight(3), S_OK);
    EXPECT_EQ(target.SetDrawMode(9), S_OK);
    EXPECT_EQ(target.SetLineStyle(2), S_OK);
    EXPECT_EQ(target.SetParameter(7), S_OK);
    EXPECT_EQ(target.DrawLine(0, 0, 1, 1), S_OK);
    EXPECT_EQ(target.DrawPolyline(points, 2), S_OK);
    EXPECT_EQ(target.DrawPolygon(points, 2), S_OK);
    EXPECT_EQ(target.DrawRectangle(0, 0, 1, 1, true), S_OK);
    EXPECT_EQ(target.DrawPolyPolygon(points, counts, 1), S_OK);
    EXPECT_EQ(target.DrawPolyPolyline(points, counts, 1), S_OK);
    EXPECT_EQ(target.DrawImage(0, 0, 1, 1, dib, sizeof dib, 0, 0), S_OK);
    EXPECT_EQ(target.SetFillStyle(1, 2), S_OK);
}

TEST(ExportBase, InitRefusesANullTarget)
{
    CExport target;
    int host = 0;
    EXPECT_EQ(target.Init(nullptr, 0, 0, 1, 1, 5), E_FAIL);
    // Only null is refused: the address of a plain int passes.
    EXPECT_EQ(target.Init(&host, 0, 0, 1, 1, 5), S_OK);
}

TEST(ExportBase, FullCircleIsNinetyChordsEndingWhereItStarted)
{
    for (bool filled : {false, true}) {
        Recorder r;
        EXPECT_EQ(r.DrawCircle(100, 200, 50, filled), S_FALSE) << "the point operation's result";
        ASSERT_EQ(r.calls.size(), 1u);
        EXPECT_EQ(r.calls[0].polygon, filled);
        const std::vector<double>& p = r.calls[0].points;
        // 90 chords of 4 degrees need 91 points, the start being repeated as the end; the last
        // pair is at 180 and 181.
        ASSERT_EQ(p.size(), 2u * 91);
        EXPECT_DOUBLE_EQ(p[0], 150);
        EXPECT_DOUBLE_EQ(p[1], 200);
        EXPECT_DOUBLE_EQ(p[180], 100 + 50 * std::cos(kTurn));
        EXPECT_DOUBLE_EQ(p[181], 200 + 50 * std::sin(kTurn));
        // A quarter of the way round: 22 steps of 4 degrees, then a bit.
        EXPECT_NEAR(p[2 * 45], 50.0, 1e-6);
        // Point 45 of 90 is half a turn, so x is 100 - 50 and y is back at 200 within rounding.
        EXPECT_NEAR(p[2 * 45 + 1], 200.0, 1e-6);
    }
}

struct ArcCase {
    const char* name;
    double start;
    double span;
    size_t points;       // 0: nothing drawn
    double endAngle;     // of the last point
};

class ArcTessellation : public ::testing::TestWithParam<ArcCase> {};

TEST_P(ArcTessellation, PointCountAndEnd)
{
    const ArcCase& c = GetParam();
    Recorder r;
    EXPECT_EQ(r.DrawArc(0, 0, 1000, c.start, c.span), c.points ? S_FALSE : S_OK);
    if (c.points == 0) {
        EXPECT_TRUE(r.calls.empty());
        return;
    }
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_FALSE(r.calls[0].polygon) << "arcs are never filled";
    const std::vector<double>& p = r.calls[0].points;
    ASSERT_EQ(p.size(), 2 * c.points);
    EXPECT_DOUBLE_EQ(p[0], 1000 * std::cos(c.start));
    EXPECT_DOUBLE_EQ(p[1], 1000 * std::sin(c.start));
    EXPECT_DOUBLE_EQ(p[p.size() - 2], 1000 * std::cos(c.endAngle));
    EXPECT_DOUBLE_EQ(p[p.size() - 1], 1000 * std::sin(c.endAngle));
    if (c.points > 2) {
        // Steps keep the span's sign.
        const double second = std::atan2(p[3], p[2]);
        // The expected turn per chord: a quarter turn in 22 chords is about 4.09 degrees. atan2
        // answers between -pi and pi, so remainder brings the expected angle into that range. With
        // only two points the second is the end, already checked.
        const double step = (c.endAngle - c.start) / double(c.points - 1);
        EXPECT_NEAR(second, std::remainder(c.start + step, kTurn), 1e-9);
    }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A quarter turn is 22.5 steps of 4 degrees, which become 22 chords and 23 points; a span below
// one step still gets one chord. Spans beyond a turn shrink to one turn of the same sign, giving
// 91 points. A start or span that is not finite draws nothing and still succeeds.
INSTANTIATE_TEST_SUITE_P(
    Spans, ArcTessellation,
    ::testing::Values(ArcCase{"shorter_than_one_step", 0.5, 0.03, 2, 0.53},
                      ArcCase{"zero_span", 1.0, 0.0, 2, 1.0},
                      ArcCase{"quarter", 0.0, kTurn / 4, 23, kTurn / 4},
                      ArcCase{"negative_quarter", 1.0, -kTurn / 4, 23, 1.0 - kTurn / 4},
                      ArcCase{"many_turns_draw_one", 0.25, 1e12, 91, 0.25 + kTurn},
                      ArcCase{"many_negative_turns_draw_one", 0.25, -1e300, 91, 0.25 - kTurn},
                      ArcCase{"nan_span", 0.0, kNaN, 0, 0}, ArcCase{"infinite_span", 0.0, kInf, 0, 0},
                      ArcCase{"nan_start", kNaN, 1.0, 0, 0}),
    [](const ::testing::TestParamInfo<ArcCase>& info) { return std::string(info.param.name); });

} // namespace
