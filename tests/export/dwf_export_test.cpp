// The package target end to end: what a drawing call puts into the page's W2D member, read
// back with the project's reader and with zlib alone, and the package's shape as independent
// tools see it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "export/DWFExport.h"
#include "tests/dwf/package/IndependentReaders.h"
#include "tests/export/export_support.h"
#include "tests/support/seeds.h"

namespace {

using export_test::export_page;
using export_test::read_back;
using export_test::ends_with;
using export_test::TempFolder;
using export_test::wide;

// The W2D members of the package, in archive order.
std::vector<std::string> w2d_members(const std::string& dir, const std::string& package)
{
    std::vector<std::string> streams;
    for (const export_test::Member& m : export_test::unpack(dir, package).members)
        if (ends_with(m.name, ".w2d"))
            streams.push_back(m.bytes);
    return streams;
}

// A packed bitmap: 40-byte header, the colour table (blue, green, red, 0 per entry), the bits.
std::string dib(int32_t width, int32_t height, uint16_t bits, uint32_t used, const std::vector<int>& table,
                const std::vector<int>& pixels)
{
    // The fields add up to the 40 bytes of the header. Nothing is padded or checked here, so
    // callers supply rows already filled up to four bytes and can build malformed bitmaps by
    // giving too little data.
    std::string out;
    ziptest::putLE(out, 40, 4);
    ziptest::putLE(out, uint32_t(width), 4);
    // The cast keeps the bits of a negative height, which marks rows stored from the top down: -2
    // goes out as FE FF FF FF.
    ziptest::putLE(out, uint32_t(height), 4);
    ziptest::putLE(out, 1, 2);
    ziptest::putLE(out, bits, 2);
    ziptest::putLE(out, 0, 4);
    ziptest::putLE(out, 0, 4);
    ziptest::putLE(out, 0, 4);
    ziptest::putLE(out, 0, 4);
    // Zero stands for the full table of the bit depth, for example 2 entries at 1 bit.
    ziptest::putLE(out, used, 4);
    ziptest::putLE(out, 0, 4);
    for (int v : table)
        out += char(v);
    for (int v : pixels)
        out += char(v);
    return out;
}

// Draws at a fixed rectangle unless told otherwise, so most expected texts share the corners 10,20
// and 30,40. Bitmaps below 4096 bytes are also kept as fuzzing seeds, the refused ones included;
// the name comes from a hash of the content, so equal bitmaps share one seed.
HRESULT draw_dib(CDWFExport& t, const std::string& bitmap, double x1 = 10, double y1 = 20, double x2 = 30,
                 double y2 = 40)
{
    if (bitmap.size() < 4096)
        tsf_test::write_fuzz_seed("export_image", "dib_" + std::to_string(std::hash<std::string>()(bitmap)), bitmap);
    return t.DrawImage(x1, y1, x2, y2, reinterpret_cast<const BYTE*>(bitmap.data()), ULONG(bitmap.size()), 0, 0);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Slightly more than two pi, so the full turn is not rounded down to one step fewer.
constexpr double kTurn = 6.283185308;

// One drawing on one page: draw issues the calls, and objects is the text that read_back must give
// for the page's stream, in order. An empty list means that the calls leave no object at all.
struct DrawCase {
    const char* name;
    std::function<void(CDWFExport&)> draw;
    std::vector<std::string> objects;
};

class DrawnObjects : public ::testing::TestWithParam<DrawCase> {};

// Reads each stream twice, first as stored and then after inflating its blocks with zlib.
// Agreement of the two shows that the compressed blocks can be read without the project's own
// decompressor.
TEST_P(DrawnObjects, ReadBackFromThePageMember)
{
    TempFolder folder;
    const std::string package = export_page(folder, GetParam().draw);
    ASSERT_FALSE(package.empty());
    std::vector<std::string> streams = w2d_members(folder.path(), package);
    ASSERT_EQ(streams.size(), 1u);
    WT_Result end;
    EXPECT_EQ(read_back(streams[0], &end), GetParam().objects);
    // The stream has to end with its end marker; running out of bytes after the right objects
    // would not do.
    EXPECT_EQ(end, WT_Result::End_Marker_Reached);

    // zlib alone, with the preset dictionary, gives the same objects.
    int blocks = 0;
    std::string problems;
    const std::string plain = export_test::inflate_blocks(streams[0], blocks, problems);
    EXPECT_EQ(problems, "");
    // A page without objects may have no compressed block at all.
    if (!GetParam().objects.empty()) {
        EXPECT_GE(blocks, 1);
    }
    EXPECT_EQ(read_back(plain), GetParam().objects);
    tsf_test::write_fuzz_seed("w2d_read", std::string("export_") + GetParam().name, std::string(1, '\0') + streams[0]);
}

// Two entries in the order blue, green, red, so the image's colour map lists them as 3,2,1 and
// 6,5,4. In the bottom-up case that uses them the stored rows are 0 1 and 1 1, each with two bytes
// of padding; turned over, the data reads 01 01 00 01. That case also passes its corners swapped
// and still gets 10,20 30,40.
const std::vector<int> kTwoColours = {1, 2, 3, 0, 4, 5, 6, 0};

INSTANTIATE_TEST_SUITE_P(
    Calls, DrawnObjects,
    ::testing::Values(
        DrawCase{"line_and_attributes",
                 [](CDWFExport& t) {
                     t.SetColor(10, 20, 30);
                     // Weights lose their fraction: 12.9 becomes 12.
                     t.SetLineWeight(12.9);
                     // Two modes set before a single line leave one merge object, that of the
                     // later mode 9.
                     t.SetDrawMode(13);
                     t.SetDrawMode(9);
                     // Coordinates are cut towards zero, so -0.9 gives 0 where rounding down would
                     // give -1.
                     t.DrawLine(0.9, -0.9, 100.5, 200.7);
                 },
                 {"color 10,20,30", "weight 12", "merge 310", "polyline 0,0 100,200"}},
        DrawCase{"draw_mode_back_to_opaque",
                 [](CDWFExport& t) {
                     t.SetDrawMode(9);
                     t.DrawLine(0, 0, 1, 1);
                     // A change between two lines must appear between them in the stream, as each
                     // line is read under the merge mode before it.
                     t.SetDrawMode(7);
                     t.DrawLine(0, 0, 2, 2);
                 },
                 {"merge 310", "polyline 0,0 1,1", "merge 309", "polyline 0,0 2,2"}},
        DrawCase{"fill_styles",
                 [](CDWFExport& t) {
                     // The same square is drawn three times, so only the fill tells the results
                     // apart. Its four points come back as given, without a repeated first point.
                     const double square[8] = {0, 0, 10, 0, 10, 10, 0, 10};
                     t.SetFillStyle(1, 2);
                     t.DrawPolygon(square, 4);
                     t.SetFillStyle(2, 4);
                     t.DrawPolygon(square, 4);
                     t.SetFillStyle(3, 4);
                     t.DrawPolygon(square, 4);
                 },
                 {"fill pattern 6", "polygon 0,0 10,0 10,10 0,10", "fill pattern 3", "polygon 0,0 10,0 10,10 0,10",
                  "fill pattern 1", "polygon 0,0 10,0 10,10 0,10"}},
        DrawCase{"rectangles_and_circles",
                 [](CDWFExport& t) {
                     // A rectangle is written as five points, with the first repeated to close it,
                     // whether outlined or filled.
                     t.DrawRectangle(0, 0, 100, 50, false);
                     t.DrawRectangle(1, 2, 3, 4, true);
                     t.DrawCircle(100, 200, 50.7, false);
                     t.DrawCircle(-5, 5, 9, true);
                 },
                 {"polyline 0,0 100,0 100,50 0,50 0,0", "polygon 1,2 3,2 3,4 1,4 1,2", "outline ellipse 100,200 50 50",
                  "filled ellipse -5,5 9 9"}},
        DrawCase{"arc_shorter_than_one_step", [](CDWFExport& t) { t.DrawArc(0, 0, 1000, 0, 0.03); },
                 {"polyline 1000,0 999,29"}},
        DrawCase{"arc_of_negative_span", [](CDWFExport& t) { t.DrawArc(0, 0, 1000, 0, -0.5); },
                 {"polyline 1000,0 997,-71 989,-142 977,-212 959,-281 936,-349 909,-415 877,-479"}},
        DrawCase{"outline_poly_polygons_draw_nothing",
                 [](CDWFExport& t) {
                     const double p[6] = {0, 0, 1, 0, 1, 1};
                     const LONG counts[1] = {3};
                     t.DrawPolyPolyline(p, counts, 1);
                 },
                 {}},
        DrawCase{"poly_polygon_skips_empty_contours",
                 [](CDWFExport& t) {
                     // Seven points for the counts 3, 0, 4 and 0. An empty contour takes no points
                     // and is left out, so the second real contour starts at the fourth point,
                     // 20,20.
                     const double p[14] = {0, 0, 10, 0, 10, 10, 20, 20, 30, 20, 30, 30, 20, 30};
                     const LONG counts[4] = {3, 0, 4, 0};
                     t.DrawPolyPolygon(p, counts, 4);
                     // When no contour has points, nothing is written, not even an empty object.
                     const LONG none[2] = {0, 0};
                     t.DrawPolyPolygon(p, none, 2);
                 },
                 {"contours 3 4: 0,0 10,0 10,10 20,20 30,20 30,30 20,30"}},
        DrawCase{"empty_point_lists_are_skipped",
                 [](CDWFExport& t) {
                     const double p[2] = {5, 5};
                     t.DrawPolyline(p, 0);
                     t.DrawPolygon(p, 0);
                     // A negative count is passed over like zero, while a single point is enough
                     // for a polyline.
                     t.DrawPolyline(p, -3);
                     t.DrawPolyline(p, 1);
                 },
                 {"polyline 5,5"}},
        DrawCase{"coordinates_saturate",
                 [](CDWFExport& t) {
                     // NaN becomes 0 and values beyond 32 bits stop at the nearest limit, because
                     // converting such a double directly to an integer is undefined in C++. The
                     // same holds for the circle's radius below.
                     t.DrawLine(kNaN, 1e20, -1e20, 5.9);
                     t.DrawCircle(3e9, -3e9, kNaN, false);
                 },
                 {"polyline 0,2147483647 -2147483648,5", "outline ellipse 2147483647,-2147483648 0 0"}},
        DrawCase{"dots_of_style_0",
                 [](CDWFExport& t) {
                     // Style 0 is 1 unit drawn and 160 left out, so dots start at 0, 161 and 322;
                     // the next would start at 483, beyond the line.
                     t.SetLineStyle(0);
                     t.DrawLine(0, 0, 400, 0);
                 },
                 {"polyline 0,0 1,0", "polyline 161,0 162,0", "polyline 322,0 323,0"}},
        DrawCase{"exact_multiple_has_no_trailing_dash",
                 [](CDWFExport& t) {
                     // Style 2 is 80 drawn and 80 left out. 320 is two full periods, and the third
                     // dash, which would start right at the end, must not appear as an empty one.
                     t.SetLineStyle(2);
                     t.DrawLine(0, 0, 320, 0);
                 },
                 {"polyline 0,0 80,0", "polyline 160,0 240,0"}},
        DrawCase{"dashes_measured_along_the_major_axis",
                 [](CDWFExport& t) {
                     t.SetLineStyle(2);
                     t.DrawLine(0, 0, 0, 200);
                     // This diagonal is about 283 long, but dashes follow the larger of the two
                     // extents: 80 along x brings the first dash to 80,80. The last two lines show
                     // the other axis scaled by the slope, in both directions.
                     t.DrawLine(0, 0, 200, 200);
                     t.DrawLine(0, 0, 200, 100);
                     t.DrawLine(0, 0, -200, -100);
                 },
                 {"polyline 0,0 0,80", "polyline 0,160 0,200", "polyline 0,0 80,80", "polyline 160,160 200,200",
                  "polyline 0,0 80,40", "polyline 160,80 200,100", "polyline 0,0 -80,-40",
                  "polyline -160,-80 -200,-100"}},
        DrawCase{"dash_runs_over_a_polyline_vertex",
                 [](CDWFExport& t) {
                     // The first dash of 80 uses 50 up to the corner and carries its remaining 30
                     // into the next segment, as a separate polyline. The gap then runs from 30 to
                     // 110, past the end at 100.
                     const double p[6] = {0, 0, 50, 0, 50, 100};
                     t.SetLineStyle(2);
                     t.DrawPolyline(p, 3);
                 },
                 {"polyline 0,0 50,0", "polyline 50,0 50,30"}},
        DrawCase{"four_entry_pattern",
                 [](CDWFExport& t) {
                     // Style 4 repeats 100 drawn, 40 left out, 1 drawn, 40 left out. The period is
                     // 181, and the dash that starts there is cut at the line's end.
                     t.SetLineStyle(4);
                     t.DrawLine(0, 0, 200, 0);
                 },
                 {"polyline 0,0 100,0", "polyline 140,0 141,0", "polyline 181,0 200,0"}},
        DrawCase{"each_line_starts_the_pattern_afresh",
                 [](CDWFExport& t) {
                     // The first line ends 20 units into a gap. Were the pattern carried over, the
                     // second would start drawing only at 60; it starts at 0 instead.
                     t.SetLineStyle(2);
                     t.DrawLine(0, 0, 100, 0);
                     t.DrawLine(0, 10, 100, 10);
                 },
                 {"polyline 0,0 80,0", "polyline 0,10 80,10"}},
        DrawCase{"style_9_is_solid_and_shapes_are_never_dashed",
                 [](CDWFExport& t) {
                     // Style 2 would dash a line, but rectangles and circles are written whole.
                     t.SetLineStyle(2);
                     t.DrawRectangle(0, 0, 300, 300, false);
                     t.DrawCircle(0, 0, 500, false);
                     t.SetLineStyle(9);
                     t.DrawLine(0, 0, 400, 0);
                 },
                 {"polyline 0,0 300,0 300,300 0,300 0,0", "outline ellipse 0,0 500 500", "polyline 0,0 400,0"}},
        DrawCase{"unknown_styles_keep_the_pattern",
                 [](CDWFExport& t) {
                     t.SetLineStyle(2);
                     // A style outside the known ones is ignored and does not fall back to solid,
                     // so the pattern of style 2 stays.
                     t.SetLineStyle(12);
                     t.SetLineStyle(-1);
                     t.DrawLine(0, 0, 320, 0);
                 },
                 {"polyline 0,0 80,0", "polyline 160,0 240,0"}},
        DrawCase{"too_many_dashes_draw_solid",
                 [](CDWFExport& t) {
                     // At a period of 161, four billion units would need nearly 25 million
                     // separate dots, so the line is drawn solid instead.
                     t.SetLineStyle(0);
                     t.DrawLine(-2e9, 0, 2e9, 0);
                 },
                 {"polyline -2000000000,0 2000000000,0"}},
        DrawCase{"image_8_bit_bottom_up",
                 [](CDWFExport& t) { draw_dib(t, dib(2, 2, 8, 2, kTwoColours, {0, 1, 0, 0, 1, 1, 0, 0}), 30, 40, 10, 20); },
                 {"image 5 2x2 10,20 30,40 data 01 01 00 01 map 256 3,2,1 6,5,4"}},
        DrawCase{"image_8_bit_more_colours_than_the_map",
                 [](CDWFExport& t) {
                     // The map holds 256 colours but all 300 table entries must be skipped to
                     // reach the pixels. Skipping only 256 would read a table byte, 9, where the
                     // pixel 7 is expected.
                     std::vector<int> table(300 * 4, 9);
                     draw_dib(t, dib(1, 1, 8, 300, table, {7, 0, 0, 0}));
                 },
                 {"image 5 1x1 10,20 30,40 data 07 map 256 9,9,9 9,9,9"}},
        DrawCase{"image_24_bit_bottom_up",
                 [](CDWFExport& t) { draw_dib(t, dib(1, 2, 24, 0, {}, {1, 2, 3, 0, 4, 5, 6, 0})); },
                 {"image 6 1x2 10,20 30,40 data 06 05 04 03 02 01"}},
        DrawCase{"image_24_bit_top_down",
                 [](CDWFExport& t) { draw_dib(t, dib(1, -2, 24, 0, {}, {1, 2, 3, 0, 4, 5, 6, 0})); },
                 {"image 6 1x2 10,20 30,40 data 03 02 01 06 05 04"}},
        DrawCase{"image_1_bit",
                 [](CDWFExport& t) { draw_dib(t, dib(3, 1, 1, 0, {0, 0, 0, 0, 255, 255, 255, 0}, {0xA0, 0, 0, 0})); },
                 {"image 2 3x1 10,20 30,40 data A0 map 2 0,0,0 255,255,255"}},
        DrawCase{"image_of_other_depths_skipped",
                 [](CDWFExport& t) {
                     // A used count of zero at 4 bits means a table of 16 entries, so this bitmap
                     // is complete. Its depth alone keeps it out, as with the 32-bit one.
                     std::vector<int> table(16 * 4, 0);
                     draw_dib(t, dib(2, 1, 4, 0, table, {0x12, 0, 0, 0}));
                     draw_dib(t, dib(1, 1, 32, 0, {}, {1, 2, 3, 4}));
                 },
                 {}}),
    [](const ::testing::TestParamInfo<DrawCase>& info) { return std::string(info.param.name); });

TEST(DrawnObjects, FullTurnArcIsNinetyOnePoints)
{
    TempFolder folder;
    const std::string package = export_page(folder, [](CDWFExport& t) { t.DrawArc(0, 0, 1000.5, 0, kTurn); });
    ASSERT_FALSE(package.empty());
    std::vector<std::string> streams = w2d_members(folder.path(), package);
    ASSERT_EQ(streams.size(), 1u);
    std::vector<std::string> objects = read_back(streams[0]);
    ASSERT_EQ(objects.size(), 1u);
    const std::string& line = objects[0];
    // The second point lies four degrees on: 1000.5 times the cosine and sine gives 998.06 and
    // 69.79, cut to 998,69.
    EXPECT_EQ(line.rfind("polyline 1000,0 998,69 990,139 ", 0), 0u) << line;
    EXPECT_TRUE(ends_with(line, " 990,-139 998,-69 1000,0")) << line;
    // Each point in the text is preceded by one space, so the spaces count the points: the start
    // and 90 steps.
    EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 91);
}

// Counts beyond 16 bits go out in the forms that carry them, not wrapped.
TEST(DrawnObjects, PointCountsBeyondSixteenBitsSurvive)
{
    // More than 65535, the most a 16-bit count can hold; a wrapped count would come out as 4464.
    const LONG n = 70000;
    std::vector<double> points(2 * size_t(n));
    for (LONG i = 0; i < n; ++i) {
        // Each point has its own place, column i % 1000 and row i / 1000, so the last one must
        // read 999,69. A shortened or shifted list would end elsewhere.
        points[2 * size_t(i)] = i % 1000;
        points[2 * size_t(i) + 1] = i / 1000;
    }
    TempFolder folder;
    const std::string package = export_page(folder, [&](CDWFExport& t) {
        t.DrawPolyline(points.data(), n);
        // The second contour alone, with 69997 points, is beyond 16 bits, so the count of a single
        // contour is tested and not only their sum.
        const LONG counts[2] = {3, n - 3};
        t.DrawPolyPolygon(points.data(), counts, 2);
    });
    ASSERT_FALSE(package.empty());
    std::vector<std::string> streams = w2d_members(folder.path(), package);
    ASSERT_EQ(streams.size(), 1u);
    std::vector<std::string> objects = read_back(streams[0]);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(std::count(objects[0].begin(), objects[0].end(), ' '), n);
    EXPECT_TRUE(ends_with(objects[0], " 999,69")) << objects[0].substr(objects[0].size() - 40);
    EXPECT_EQ(objects[1].rfind("contours 3 69997: 0,0 1,0 2,0 3,0 ", 0), 0u) << objects[1].substr(0, 60);
    EXPECT_TRUE(ends_with(objects[1], " 999,69")) << objects[1].substr(objects[1].size() - 40);
}

// A bitmap that DrawImage must refuse, with the result it has to return. The page is still
// finished afterwards.
struct BadImage {
    const char* name;
    std::string bitmap;
    HRESULT expected;
};

class RefusedImages : public ::testing::TestWithParam<BadImage> {};

TEST_P(RefusedImages, WriteNothing)
{
    TempFolder folder;
    // Carries the result out of the callback, which runs inside export_page and returns nothing
    // itself.
    HRESULT hr = S_OK;
    const std::string package = export_page(folder, [&](CDWFExport& t) { hr = draw_dib(t, GetParam().bitmap); });
    ASSERT_FALSE(package.empty());
    EXPECT_EQ(hr, GetParam().expected);
    std::vector<std::string> streams = w2d_members(folder.path(), package);
    ASSERT_EQ(streams.size(), 1u);
    // A refusal has to come before anything is written: the page's stream exists but holds no
    // objects.
    EXPECT_EQ(read_back(streams[0]), std::vector<std::string>());
}

// Some bitmaps lack data: 2 by 3 pixels at 24 bits need three padded rows of 8 bytes and get one,
// and 300 colours need 1200 bytes of table. The huge row count, at 4 bytes a row, needs more than
// 32 bits for its size and would look small if the product wrapped. The 70000 wide and the 70000
// high bitmaps are complete, for instance with 8752 bytes for the single wide row, so their
// dimensions alone are refused.
INSTANTIATE_TEST_SUITE_P(
    Bitmaps, RefusedImages,
    ::testing::Values(BadImage{"header_cut_short", dib(1, 1, 24, 0, {}, {}).substr(0, 39), E_INVALIDARG},
                      BadImage{"rows_beyond_the_size", dib(2, 3, 24, 0, {}, {1, 2, 3, 4, 5, 6, 0, 0}), E_INVALIDARG},
                      BadImage{"colour_table_beyond_the_size", dib(1, 1, 8, 300, {}, {0, 0, 0, 0}), E_INVALIDARG},
                      BadImage{"huge_row_count", dib(1, 0x7FFFFFFF, 8, 1, {0, 0, 0, 0}, {0, 0, 0, 0}), E_INVALIDARG},
                      BadImage{"too_many_columns", dib(70000, 1, 1, 0, std::vector<int>(8 + 8752, 0), {}), E_INVALIDARG},
                      BadImage{"too_many_rows", dib(1, -70000, 1, 0, std::vector<int>(8 + 4 * 70000, 0), {}), E_INVALIDARG},
                      BadImage{"no_width", dib(0, 1, 24, 0, {}, {0, 0, 0, 0}), E_INVALIDARG},
                      BadImage{"negative_width", dib(-1, 1, 24, 0, {}, {0, 0, 0, 0}), E_INVALIDARG}),
    [](const ::testing::TestParamInfo<BadImage>& info) { return std::string(info.param.name); });

TEST(DrawnObjects, NullInputIsRefused)
{
    TempFolder folder;
    const std::string package = export_page(folder, [](CDWFExport& t) {
        const LONG counts[1] = {3};
        // Null with a positive count is an error, unlike the empty lists, which are skipped
        // without one.
        EXPECT_EQ(t.DrawPolyline(nullptr, 2), E_POINTER);
        EXPECT_EQ(t.DrawPolygon(nullptr, 2), E_POINTER);
        EXPECT_EQ(t.DrawPolyPolygon(nullptr, counts, 1), E_POINTER);
        EXPECT_EQ(t.DrawPolyPolygon(nullptr, nullptr, 1), E_POINTER);
        // A negative contour count is refused, whereas DrawPolyline passes over a negative point
        // count. Contour counts decide where the next contour starts, so one cannot simply be
        // ignored.
        const LONG negative[1] = {-1};
        const double p[2] = {0, 0};
        EXPECT_EQ(t.DrawPolyPolygon(p, negative, 1), E_INVALIDARG);
        EXPECT_EQ(t.DrawImage(0, 0, 1, 1, nullptr, 100, 0, 0), E_POINTER);
    });
    // The refused calls must not stop the page and the package from being completed.
    ASSERT_FALSE(package.empty());
}

} // namespace
