// Contour sets: the three forms, the origin rule, identity by incarnation, resuming, and
// hostile counts.
#include <gtest/gtest.h>

#include <vector>

#include "tests/w2d/drawables/drawable_support.h"
#include "w2d/objects/contour_set.h"

using namespace w2d_test;
using namespace drawables_test;

namespace {

// Counts give the points per contour, and points holds the contours end to end in that order. The
// counts must add up to points.size(), because the tests pass both sizes to WT_Contour_Set
// separately.
struct Shape {
    std::vector<WT_Integer32> counts;
    std::vector<WT_Logical_Point> points;
};

// A square of four corners with a triangle inside it. dx shifts x alone, so the steps between
// points stay the same and only the distance from the current point changes: 0 stays near it,
// 100000 lies beyond 16 bits.
Shape two_contours(WT_Integer32 dx)
{
    return {{4, 3},
            {{dx, 0}, {dx + 10, 0}, {dx + 10, 10}, {dx, 10}, {dx + 2, 2}, {dx + 5, 2}, {dx + 3, 6}}};
}

Shape many_points(int n)
{
    // The inner braces make a vector with the single element n, which is one contour of n points,
    // not n contours.
    Shape s{{n}, {}};
    // Points fill rows of 1000, so point 69999 is (999, 69). The largest step is -999 at the end
    // of a row, which fits 16 bits, so it is the number of points and not their distance that
    // rules out a binary form.
    for (int i = 0; i < n; ++i)
        s.points.push_back(WT_Logical_Point(i % 1000, i / 1000));
    return s;
}

std::string written(Shape const& s, bool binary)
{
    // The set is built inside the callback because its constructor needs the file. It borrows the
    // arrays of s, which outlive the call.
    return write_bytes(
        [&](WT_File& file) {
            WT_Contour_Set set(file, static_cast<WT_Integer32>(s.counts.size()), s.counts.data(),
                               static_cast<WT_Integer32>(s.points.size()), s.points.data(), false);
            EXPECT_EQ(set.serialize(file), WT_Result::Ok);
        },
        binary);
}

// Expects steps, not positions: the first from the current point, each later one from the point
// before it. In two_contours the triangle starts at (2, 2) after the square ends at (0, 10), hence
// the step (2, -8) across the contour boundary.
std::string points16(std::vector<WT_Logical_Point> const& relative)
{
    std::string s;
    for (auto const& p : relative)
        s += le16(p.m_x) + le16(p.m_y);
    return s;
}

TEST(ContourSetWrite, FormsFollowTheSizeOfTheSteps)
{
    // Small steps from the current point: 16-bit form, counts as single bytes.
    EXPECT_EQ(written(two_contours(0), true),
              bytes({0x0B, 2, 4, 3}) +
                  points16({{0, 0}, {10, 0}, {0, 10}, {-10, 0}, {2, -8}, {3, 0}, {-2, 4}}));

    // Far from the current point: an origin first, then (0, 0) as the first point.
    EXPECT_EQ(written(two_contours(100000), true),
              "O" + le32(100000) + le32(0) + bytes({0x0B, 2, 4, 3}) +
                  points16({{0, 0}, {10, 0}, {0, 10}, {-10, 0}, {2, -8}, {3, 0}, {-2, 4}}));

    // Two far points: the 32-bit form, no origin.
    Shape pair{{2}, {{100000, 5}, {100001, 6}}};
    // The first step of 100000 does not fit 16 bits. For two points the 32-bit form takes 16 bytes
    // of coordinates, while an origin of 9 bytes and 16-bit points of 8 would take 17. For the
    // seven points above it is 37 bytes with an origin against 56.
    EXPECT_EQ(written(pair, true), bytes({'k', 1, 2}) + le32(100000) + le32(5) + le32(1) + le32(1));

    // ASCII carries absolute positions: the last point appears as 0,10, where a step from 10,0
    // would read -10,10.
    Shape triangle{{3}, {{0, 0}, {10, 0}, {0, 10}}};
    EXPECT_EQ(written(triangle, false), "\r\n   (Contour 1 3 0,0 10,0 0,10)");

    // More points than the binary count carries: the ASCII form inside a binary stream.
    Shape big = many_points(70000);
    // The largest binary count is 65535 + 256 = 65791, so 70000 is out of reach. The text starts
    // at the first byte, without the line break and indent that an ASCII stream gets.
    std::string text = written(big, true);
    EXPECT_EQ(text.compare(0, 18, "(Contour 1 70000 0"), 0);
}

TEST(ContourSetWrite, NestedSetsWriteNoAttributes)
{
    Shape triangle{{3}, {{0, 0}, {10, 0}, {0, 10}}};
    for (bool nested : {false, true}) {
        std::string out = write_bytes([&](WT_File& file) {
            // A desired colour that the file has not written yet gives the set an attribute to put
            // out first. A nested set must leave it out, as bytes in front of it would land inside
            // the enclosing object.
            file.desired_rendition().color() = WT_Color(1, 2, 3, 255);
            WT_Contour_Set set(file, 1, triangle.counts.data(), 3, triangle.points.data(), true);
            EXPECT_EQ(set.serialize(file, nested), WT_Result::Ok);
        });
        // One comparison covers both passes: 0x03 must lead when the set is not nested and must
        // not lead when it is.
        EXPECT_EQ(out[0] == 0x03, !nested) << "nested " << nested;
    }
}

TEST(ContourSetWrite, WritingLeavesTheSetAndBorrowedPointsUnchanged)
{
    // At 100000 the writer uses an origin and relative points, so it has to work out steps. Doing
    // that in place would damage the caller's array, which the set borrows here.
    Shape s = two_contours(100000);
    std::vector<WT_Logical_Point> before = s.points;
    write_bytes([&](WT_File& file) {
        WT_Contour_Set set(file, 2, s.counts.data(), 7, s.points.data(), false);
        set.serialize(file);
        // The second call would start from already converted points if the first had left steps
        // behind.
        set.serialize(file);
        EXPECT_EQ(set.points()[0], WT_Logical_Point(100000, 0));
    });
    EXPECT_EQ(s.points, before);
}

// Round trips: the same set comes back in every form at every delivery size.
struct Round_Trip {
    // Becomes part of the test name and of the seed name, so it may hold only letters, digits and
    // underscores and must differ between entries.
    char const* name;
    Shape shape;
    bool binary;
};

class ContourSetRoundTrip : public ::testing::TestWithParam<std::tuple<Round_Trip, Delivery>> {};

TEST_P(ContourSetRoundTrip, ReadsBackWhatWasWritten)
{
    Round_Trip const& c = std::get<0>(GetParam());
    // The stream depends on the case alone. Each delivery therefore reads the same bytes, and the
    // seed below gets the same content under the same name each time.
    std::string stream = write_stream(
        [&](WT_File& file) {
            WT_Contour_Set set(file, static_cast<WT_Integer32>(c.shape.counts.size()), c.shape.counts.data(),
                               static_cast<WT_Integer32>(c.shape.points.size()), c.shape.points.data(), true);
            ASSERT_EQ(set.serialize(file), WT_Result::Ok);
        },
        c.binary);
    write_w2d_seed(std::string("contour_set_") + c.name, stream);
    int seen = 0;
    Read_Log log = read_each<WT_Contour_Set>(stream, std::get<1>(GetParam()), [&](WT_Contour_Set& set, WT_File&) {
        ++seen;
        // The assertions on the two sizes come before the ranges built from them, since a size
        // that is too large would make the vectors read past the set's arrays. A failed ASSERT
        // here leaves the callback, not the test.
        ASSERT_EQ(set.contours(), static_cast<WT_Integer32>(c.shape.counts.size()));
        EXPECT_EQ(std::vector<WT_Integer32>(set.counts(), set.counts() + set.contours()), c.shape.counts);
        ASSERT_EQ(set.total_points(), static_cast<WT_Integer32>(c.shape.points.size()));
        EXPECT_EQ(std::vector<WT_Logical_Point>(set.points(), set.points() + set.total_points()), c.shape.points);
    });
    EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
    // The comparisons sit in the callback, so without this count a stream that yields no set would
    // pass.
    EXPECT_EQ(seen, 1);
}

std::vector<Round_Trip> round_trips()
{
    // The pair has steps near the 32-bit limits: -2000000000 - 100000 = -2000100000 still fits.
    // The 300 one-point contours exceed a single count byte, so the contour count takes the longer
    // encoding: a zero byte, then 300 - 256 = 44 in 16 bits.
    return {
        {"small_binary", two_contours(0), true},
        {"pair_binary", {{2}, {{100000, 5}, {-2000000000, 2000000000}}}, true},
        {"small_ascii", two_contours(-5), false},
        {"many_counts_binary", {std::vector<WT_Integer32>(300, 1), many_points(300).points}, true},
    };
}

INSTANTIATE_TEST_SUITE_P(Forms, ContourSetRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(round_trips()), ::testing::ValuesIn(deliveries())),
                         [](::testing::TestParamInfo<std::tuple<Round_Trip, Delivery>> const& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

TEST(ContourSetRead, LargeSetsComeBackInTheAsciiFormOfABinaryStream)
{
    Shape big = many_points(70000);
    std::string stream = write_stream([&](WT_File& file) {
        WT_Contour_Set(file, 1, big.counts.data(), 70000, big.points.data(), false).serialize(file);
    });
    WT_Integer32 total = 0;
    Read_Log log = read_each<WT_Contour_Set>(stream, Delivery{"all", 0, false}, [&](WT_Contour_Set& set, WT_File&) {
        // Stays 0 if no set arrives, so the check after the read also catches a callback that
        // never ran.
        total = set.total_points();
        EXPECT_EQ(set.points()[69999], big.points[69999]);
    });
    EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
    EXPECT_EQ(total, 70000);
}

TEST(ContourSetIdentity, IncarnationsDecideBeforePoints)
{
    WT_File file;
    Shape s = two_contours(0);
    WT_Contour_Set original(file, 2, s.counts.data(), 7, s.points.data(), true);
    // One copy is made with each value of the flag, and both must carry the original's
    // incarnation.
    WT_Contour_Set copy_a(original, true), copy_b(original, false);
    EXPECT_EQ(copy_a.incarnation(), original.incarnation());
    EXPECT_TRUE(copy_a == copy_b);

    // Built separately from the same arrays, this set gets a new incarnation. Equality must then
    // fall back to comparing the contents, so different incarnations do not by themselves mean
    // different sets.
    WT_Contour_Set same_points(file, 2, s.counts.data(), 7, s.points.data(), true);
    EXPECT_NE(same_points.incarnation(), original.incarnation());
    EXPECT_TRUE(same_points == original);

    // The counts match the original's, so only the points can tell the two apart.
    Shape moved = two_contours(1);
    WT_Contour_Set other(file, 2, moved.counts.data(), 7, moved.points.data(), true);
    EXPECT_FALSE(other == original);

    // A transform changes borrowed points only in the set's own copy.
    WT_Contour_Set borrowed(file, 2, s.counts.data(), 7, s.points.data(), false);
    borrowed.transform(WT_Logical_Transform(5, 0, 1.0, 1.0, 0));
    EXPECT_EQ(borrowed.points()[0], WT_Logical_Point(5, 0));
    EXPECT_EQ(s.points[0], WT_Logical_Point(0, 0));
}

TEST(ContourSetIdentity, SetsReadFromAStreamHaveIdentitiesOfTheirOwn)
{
    Shape s = two_contours(0);
    std::string stream = write_stream([&](WT_File& file) {
        // One object written twice gives two sets in the stream. Their contents are equal, and
        // only the incarnation given on reading separates them.
        WT_Contour_Set set(file, 2, s.counts.data(), 7, s.points.data(), true);
        set.serialize(file);
        set.serialize(file);
    });
    std::vector<WT_Integer32> incarnations;
    read_each<WT_Contour_Set>(stream, Delivery{"all", 0, false}, [&](WT_Contour_Set& set, WT_File&) {
        incarnations.push_back(set.incarnation());
        WT_Contour_Set copy(set, true);
        EXPECT_EQ(copy.incarnation(), set.incarnation());
    });
    // Guards the two index accesses below.
    ASSERT_EQ(incarnations.size(), 2u);
    EXPECT_NE(incarnations[0], incarnations[1]);
}

// Malformed operands, each beside an honest stream of the same shape.
class ContourSetBadInput : public ::testing::TestWithParam<Bad_Input> {};

TEST_P(ContourSetBadInput, FailsCleanly)
{
    // The body is framed by a header and the trailer. A result of End_Marker_Reached means the
    // reader got past the body to the trailer, while a body that claims more bytes than it has
    // swallows the trailer and ends in End_Of_Stream.
    expect_read_end(GetParam());
}

std::string huge_binary_counts()
{
    // 65,791 contours of 65,791 points each: more points than 32 bits count.
    std::string body = bytes({'k', 0}) + le16(65535);
    // The loop must run as often as the header claims, 65535 + 256 times, or the stream would end
    // before the total is complete. The true total is 4,328,455,681; a sum kept in 32 bits would
    // wrap to 33,488,385 and look like a valid size.
    for (int i = 0; i < 65791; ++i)
        body += bytes({0}) + le16(65535);
    return body;
}

// In negative_count the counts 3 and -1 add up to 2, which matches the two points given, so each
// count has to be checked and not just the total. In ascii_total_overflows, 2147483647 + 1 passes
// the signed 32-bit limit. The control cases show that the same syntax with honest numbers reads
// through to the trailer.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContourSetBadInput,
    ::testing::Values(
        Bad_Input{"control_ascii", "(Contour 2 1 2 1,1 2,2 3,3)", WT_Result::End_Marker_Reached},
        Bad_Input{"negative_contours", "(Contour -1)", WT_Result::No_Memory},
        Bad_Input{"negative_count", "(Contour 2 3 -1 1,1 2,2)", WT_Result::Corrupt_Data},
        Bad_Input{"ascii_total_overflows", "(Contour 2 2147483647 1 1,1)", WT_Result::Corrupt_Data},
        Bad_Input{"bad_point", "(Contour 1 1 1;1)", WT_Result::Corrupt_Data},
        Bad_Input{"control_binary", bytes({'k', 1, 1}) + le32(1) + le32(2), WT_Result::End_Marker_Reached},
        Bad_Input{"binary_total_overflows", huge_binary_counts(), WT_Result::Corrupt_Data},
        // A claim of 65,791 points with a few bytes behind it ends at the stream's end.
        Bad_Input{"points_missing", bytes({'k', 1, 0}) + le16(65535) + le32(1), WT_Result::End_Of_Stream},
        Bad_Input{"counts_missing", bytes({0x0B, 0}) + le16(65535) + bytes({1, 1}), WT_Result::End_Of_Stream}),
    bad_input_name);

} // namespace
