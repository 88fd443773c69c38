// Triangle strips and marker lists: their forms, joining held-back lists, the marker
// attributes, resuming, and hostile counts.
#include <gtest/gtest.h>

#include <vector>

#include "tests/w2d/drawables/drawable_support.h"
#include "w2d/objects/polymarker.h"
#include "w2d/objects/polytriangle.h"

using namespace w2d_test;
using namespace drawables_test;

namespace {

// Writes triangle strips and marker lists to memory, compares the bytes, and reads such streams
// back. The writing tests serialize through strip and markers and spell the expected bytes with
// points16 for binary or ascii_list for text. Where joining is tested, merged lets the file hold a
// drawable back, so bytes appear only after a later drawable fails to join or the file is flushed.
// The reading tests run the same lists through several delivery patterns and check the points, the
// final result and the refusals.
typedef std::vector<WT_Logical_Point> Points;

// Expects differences, not positions: the caller has already subtracted each previous point.
// (0,0), (10,0), (0,10) has to be passed as (0,0), (10,0), (-10,10).
std::string points16(Points const& relative)
{
    std::string s;
    for (auto const& p : relative)
        s += le16(p.m_x) + le16(p.m_y);
    return s;
}

// The bytes fill writes with merging allowed, the held drawable flushed at the end.
std::string merged(std::function<void(WT_File&)> const& fill)
{
    Memory_Stream stream;
    WT_File file;
    attach(file, stream);
    // Text output keeps absolute coordinates, so the joined lists can be compared through
    // ascii_list without working out differences.
    file.heuristics().set_allow_binary_data(false);
    file.heuristics().set_allow_drawable_merging(true);
    fill(file);
    // The last drawable is still held back when fill returns. Without this flush its list would be
    // absent from the bytes returned below.
    EXPECT_EQ(file.flush_delayed_drawable(), WT_Result::Ok);
    return stream.written;
}

void strip(WT_File& file, Points const& p)
{
    EXPECT_EQ(WT_Polytriangle(static_cast<WT_Integer32>(p.size()), p.data(), false).serialize(file), WT_Result::Ok);
}

void markers(WT_File& file, Points const& p)
{
    EXPECT_EQ(WT_Polymarker(static_cast<WT_Integer32>(p.size()), p.data(), false).serialize(file), WT_Result::Ok);
}

std::string ascii_list(char letter, Points const& p)
{
    // The count comes first, then four points to a line. With five points, i = 4 starts a new
    // indented line, so "T 5 0,0 10,0 0,10 10,10" is followed by "0,20" on the next one.
    std::string s = std::string("\r\n   ") + letter + " " + std::to_string(p.size());
    for (std::size_t i = 0; i < p.size(); ++i)
        s += (i % 4 == 0 && i > 0 ? "\r\n       " : " ") + std::to_string(p[i].m_x) + "," + std::to_string(p[i].m_y);
    return s;
}

TEST(PolytriangleWrite, FormsAndShortStrips)
{
    Points triangle{{0, 0}, {10, 0}, {0, 10}};
    // The binary form stores each point relative to the one before: (0,10) after (10,0) becomes
    // (-10,10). These differences fit 16 bits, which selects opcode 0x14 with a one-byte count.
    EXPECT_EQ(write_bytes([&](WT_File& file) { strip(file, triangle); }),
              bytes({0x14, 3}) + points16({{0, 0}, {10, 0}, {-10, 10}}));
    // 100000 does not fit a signed 16-bit field, so the whole list moves to the 32-bit form 't'.
    // The third point is stored as 0 - 100000 = -100000 and 10 - 70000 = -69990.
    Points far{{100000, 0}, {100000, 70000}, {0, 10}};
    EXPECT_EQ(write_bytes([&](WT_File& file) { strip(file, far); }),
              bytes({'t', 3}) + le32(100000) + le32(0) + le32(0) + le32(70000) + le32(-100000) + le32(-69990));
    // With binary data turned off the points go out as absolute positions, not as differences.
    EXPECT_EQ(write_bytes([&](WT_File& file) { strip(file, triangle); }, false), ascii_list('T', triangle));

    // Two points make no triangle: nothing at all is written, attributes included.
    Points two{{0, 0}, {1, 1}};
    EXPECT_EQ(write_bytes([&](WT_File& file) {
                  file.desired_rendition().color() = WT_Color(1, 2, 3);
                  strip(file, two);
              }),
              "");
}

TEST(PolytriangleWrite, TrianglesAreWrittenWithoutFillOrLineAttributes)
{
    Points triangle{{0, 0}, {10, 0}, {0, 10}};
    std::string out = write_bytes([&](WT_File& file) {
        // Fill is requested here but must leave no bytes in the output; only the color set next
        // may precede the strip.
        file.desired_rendition().fill().set(true);
        file.desired_rendition().color() = WT_Color(1, 2, 3);
        strip(file, triangle);
    });
    // The color's bytes are taken from serializing it alone, so this test depends on its position
    // before the strip and not on its spelling.
    std::string color = write_bytes([](WT_File& file) { WT_Color(1, 2, 3).serialize(file); });
    EXPECT_EQ(out, color + bytes({0x14, 3}) + points16({{0, 0}, {10, 0}, {-10, 10}}));
}

struct Join_Case {
    char const* name;
    // In drawing order; each one is offered to the strip that is held back at that moment.
    std::vector<Points> strips;
    std::vector<Points> written; // the strips that come out
};

class PolytriangleJoin : public ::testing::TestWithParam<Join_Case> {};

TEST_P(PolytriangleJoin, HeldBackStripsJoinAcrossAnEndEdge)
{
    Join_Case const& c = GetParam();
    // When a strip cannot join, the held one is written and the new one takes its place, so
    // unjoined strips must come out in the order they were drawn.
    std::string out = merged([&](WT_File& file) {
        for (Points const& p : c.strips)
            strip(file, p);
    });
    std::string expected;
    for (Points const& p : c.written)
        expected += ascii_list('T', p);
    EXPECT_EQ(out, expected);
}

// A join needs two shared points, which are kept once: n and m points give n + m - 2. In "append"
// the first strip ends with (0,10), (10,10) and the second starts with them, so 4 + 3 - 2 = 5
// points come out. "one_shared_vertex" has only (0,10) in common and stays two strips. The
// reversed cases match the edge with its ends swapped, so the new strip is turned around before it
// is attached.
INSTANTIATE_TEST_SUITE_P(
    Cases, PolytriangleJoin,
    ::testing::Values(
        Join_Case{"append",
                  {{{0, 0}, {10, 0}, {0, 10}, {10, 10}}, {{0, 10}, {10, 10}, {0, 20}}},
                  {{{0, 0}, {10, 0}, {0, 10}, {10, 10}, {0, 20}}}},
        // The first triangle is turned so the shared edge (0,0)-(0,10) ends it.
        Join_Case{"two_single_triangles",
                  {{{0, 0}, {10, 0}, {0, 10}}, {{0, 10}, {0, 0}, {-10, 0}}},
                  {{{10, 0}, {0, 10}, {0, 0}, {-10, 0}}}},
        Join_Case{"one_shared_vertex",
                  {{{0, 0}, {10, 0}, {0, 10}}, {{0, 10}, {5, 50}, {-10, 30}}},
                  {{{0, 0}, {10, 0}, {0, 10}}, {{0, 10}, {5, 50}, {-10, 30}}}},
        Join_Case{"prepend",
                  {{{0, 0}, {10, 0}, {0, 10}}, {{30, 30}, {0, 0}, {10, 0}}},
                  {{{30, 30}, {0, 0}, {10, 0}, {0, 10}}}},
        Join_Case{"append_reversed",
                  {{{0, 0}, {10, 0}, {0, 10}, {10, 10}}, {{5, 50}, {10, 10}, {0, 10}}},
                  {{{0, 0}, {10, 0}, {0, 10}, {10, 10}, {5, 50}}}},
        Join_Case{"prepend_reversed",
                  {{{0, 0}, {10, 0}, {0, 10}}, {{10, 0}, {0, 0}, {7, 7}, {8, 8}}},
                  {{{8, 8}, {7, 7}, {0, 0}, {10, 0}, {0, 10}}}},
        // A new single triangle is reordered to continue the strip at its end ...
        Join_Case{"triangle_reordered_to_append",
                  {{{0, 0}, {10, 0}, {0, 10}, {10, 10}}, {{10, 10}, {20, 20}, {0, 10}}},
                  {{{0, 0}, {10, 0}, {0, 10}, {10, 10}, {20, 20}}}},
        // ... or at its start.
        Join_Case{"triangle_reordered_to_prepend",
                  {{{0, 0}, {10, 0}, {0, 10}, {10, 10}}, {{0, 0}, {10, 0}, {-5, -5}}},
                  {{{-5, -5}, {0, 0}, {10, 0}, {0, 10}, {10, 10}}}},
        Join_Case{"three_in_a_row",
                  {{{0, 0}, {10, 0}, {0, 10}}, {{10, 0}, {0, 10}, {10, 10}}, {{0, 10}, {10, 10}, {0, 20}}},
                  {{{0, 0}, {10, 0}, {0, 10}, {10, 10}, {0, 20}}}}),
    [](::testing::TestParamInfo<Join_Case> const& info) { return std::string(info.param.name); });

TEST(PolytriangleJoin, BorrowedPointsStayUnchanged)
{
    Points mine{{0, 0}, {10, 0}, {0, 10}};
    Points theirs{{0, 10}, {0, 0}, {-10, 0}};
    // Joining has to turn the first triangle from (0,0), (10,0), (0,10) to (10,0), (0,10), (0,0).
    // This copy shows whether that was done in the caller's array.
    Points before = mine;
    WT_Polytriangle held(3, mine.data(), false);
    WT_Polytriangle next(3, theirs.data(), false);
    ASSERT_TRUE(held.merge(next));
    EXPECT_EQ(Points(held.points(), held.points() + held.count()), (Points{{10, 0}, {0, 10}, {0, 0}, {-10, 0}}));
    EXPECT_EQ(mine, before);
    // The marker list uses the very same points, so only the difference in kind can make the merge
    // fail.
    WT_Polymarker marker(3, mine.data(), false);
    EXPECT_FALSE(held.merge(marker));
}

TEST(PolymarkerWrite, ListsAlwaysJoin)
{
    // Marker lists need no common point: 3 + 4 points become one list of 7. The strip in between
    // ends the joining, and the last marker must stay behind it so that the drawing order is kept.
    std::string out = merged([](WT_File& file) {
        markers(file, {{0, 0}, {1, 1}, {2, 2}});
        markers(file, {{100, 0}, {101, 1}, {102, 2}, {103, 3}});
        strip(file, {{0, 0}, {10, 0}, {0, 10}});
        markers(file, {{5, 5}});
    });
    EXPECT_EQ(out, ascii_list('M', {{0, 0}, {1, 1}, {2, 2}, {100, 0}, {101, 1}, {102, 2}, {103, 3}}) +
                       ascii_list('T', {{0, 0}, {10, 0}, {0, 10}}) + ascii_list('M', {{5, 5}}));
}

TEST(PolymarkerWrite, TheSymbolGoesOutOnlyForSizedMarkers)
{
    std::string symbol = write_bytes([](WT_File& file) { WT_Marker_Symbol(3).serialize(file); });
    std::string list = bytes({0x8D, 1}) + points16({{4, 4}});
    // With size 0 neither the size nor the symbol is written, although the symbol was set. With
    // size 5 both precede the list, the size first.
    for (int size : {0, 5}) {
        std::string out = write_bytes([&](WT_File& file) {
            file.desired_rendition().marker_symbol().set(3);
            file.desired_rendition().marker_size().set(size);
            markers(file, {{4, 4}});
        });
        std::string sized = write_bytes([&](WT_File& file) { WT_Marker_Size(size).serialize(file); });
        EXPECT_EQ(out, (size > 0 ? sized + symbol : std::string()) + list) << size;
    }
}

// ---- Reading ----

struct List_Case {
    // Used both for the seed and for the test name. Strips and markers share these names, so a
    // prefix made from triangles keeps them apart.
    char const* name;
    bool triangles;
    Points points;
    bool binary;
};

class PointListRoundTrip : public ::testing::TestWithParam<std::tuple<List_Case, Delivery>> {};

TEST_P(PointListRoundTrip, ReadsBackWhatWasWritten)
{
    List_Case const& c = std::get<0>(GetParam());
    std::string stream = write_stream(
        [&](WT_File& file) {
            if (c.triangles)
                strip(file, c.points);
            else
                markers(file, c.points);
        },
        c.binary);
    // The delivery is left out of the seed name because the stream does not depend on it.
    write_w2d_seed(std::string(c.triangles ? "polytriangle_" : "polymarker_") + c.name, stream);
    int seen = 0;
    Read_Log log = read_stream(stream, std::get<1>(GetParam()), [&](WT_Object& object, WT_File&) {
        // The cast also checks the class: a list read back as the wrong kind gives null, is not
        // counted, and makes the check on seen fail.
        WT_Point_Set* set = c.triangles ? static_cast<WT_Point_Set*>(dynamic_cast<WT_Polytriangle*>(&object))
                                        : static_cast<WT_Point_Set*>(dynamic_cast<WT_Polymarker*>(&object));
        if (!set)
            return;
        ++seen;
        EXPECT_EQ(Points(set->points(), set->points() + set->count()), c.points);
    });
    EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
    // The points are compared inside the callback, so without this count a stream that yielded no
    // list at all would pass.
    EXPECT_EQ(seen, 1);
}

std::vector<List_Case> list_cases()
{
    Points small{{0, 0}, {10, 0}, {0, 10}, {10, 10}, {-3, 7}};
    // The step between the first two x values is 4,000,000,000, more than a signed 32-bit field
    // holds. In the binary strip that difference has to wrap around and still lead back to
    // 2000000000.
    Points far{{-2000000000, 5}, {2000000000, -5}, {7, 7}};
    // 300 points are more than a one-byte count can express, so the longer spelling of the count
    // is read and written too.
    Points many;
    for (int i = 0; i < 300; ++i)
        many.push_back(WT_Logical_Point(i, i % 7));
    std::vector<List_Case> cases;
    for (bool triangles : {true, false})
        for (bool binary : {true, false}) {
            cases.push_back({binary ? "small_binary" : "small_ascii", triangles, small, binary});
            cases.push_back({binary ? "far_binary" : "far_ascii", triangles, far, binary});
            cases.push_back({binary ? "many_binary" : "many_ascii", triangles, many, binary});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Forms, PointListRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(list_cases()), ::testing::ValuesIn(deliveries())),
                         [](::testing::TestParamInfo<std::tuple<List_Case, Delivery>> const& info) {
                             List_Case const& c = std::get<0>(info.param);
                             return std::string(c.triangles ? "strip_" : "markers_") + c.name + "_" +
                                    std::get<1>(info.param).name;
                         });

class PointListBadInput : public ::testing::TestWithParam<Bad_Input> {};

TEST_P(PointListBadInput, FailsCleanly)
{
    expect_read_end(GetParam());
}

// "control" shows that a plain list in the same setting reads to the end marker, so the other
// results come from the damage. Bad counts in text end as corrupt data, while binary lists that
// stop early end as end of stream: opcode 0x8D claims 200 points and is followed by just two
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, PointListBadInput,
    ::testing::Values(Bad_Input{"control", "T 3 0,0 1,1 2,0", WT_Result::End_Marker_Reached},
                      Bad_Input{"count_zero", "T 0 0,0", WT_Result::Corrupt_Data},
                      Bad_Input{"count_negative", "M -4 0,0", WT_Result::Corrupt_Data},
                      // Two billion points claimed, two given: storage follows what arrives.
                      Bad_Input{"count_huge", "M 2000000000 0,0 1,1", WT_Result::Corrupt_Data},
                      Bad_Input{"binary_points_missing", bytes({'t', 0}) + le16(65535) + le32(1),
                                WT_Result::End_Of_Stream},
                      Bad_Input{"binary_16_points_missing", bytes({0x8D, 200}) + le16(1), WT_Result::End_Of_Stream}),
    bad_input_name);

TEST(PointListRead, OtherOpcodesAreRefused)
{
    // The opcode reads well and its name resembles the class, yet it is not one of the spellings
    // these lists are stored under.
    Memory_Reader reader("(Polytriangle 1)", Delivery{"all", 0, false});
    WT_Opcode opcode;
    ASSERT_EQ(opcode.read_next(reader.file), WT_Result::Ok);
    WT_Polytriangle t;
    WT_Polymarker m;
    // Materializing and skipping each have to check the opcode themselves; refusing it in one
    // would not protect the other from consuming foreign operands.
    EXPECT_EQ(t.materialize(opcode, reader.file), WT_Result::Wrong_Opcode_Kind);
    EXPECT_EQ(m.skip_operands(opcode, reader.file), WT_Result::Wrong_Opcode_Kind);
}

} // namespace
