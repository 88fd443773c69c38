// Polylines and polygons: the line and list forms, the fill that tells the list opcodes
// apart (on both sides), joining consecutive polylines, skipping and bad operands.
#include <gtest/gtest.h>

#include "tests/w2d/geometry/geometry_support.h"
#include "w2d/objects/fill.h"
#include "w2d/objects/polyline.h"

using namespace w2d_test;
using namespace geometry_test;

namespace {

typedef std::vector<WT_Logical_Point> Points;

// The polyline is a temporary, and often so are its points, so a line that the file holds back for
// joining cannot depend on either once this returns.
void line(WT_File& file, Points const& p)
{
    EXPECT_EQ(WT_Polyline(WT_Integer32(p.size()), p.data(), false).serialize(file), WT_Result::Ok);
}

void polygon(WT_File& file, Points const& p)
{
    EXPECT_EQ(WT_Polygon(WT_Integer32(p.size()), p.data(), false).serialize(file), WT_Result::Ok);
}

// Makes the file believe that the stream already has this fill, without writing a fill opcode.
// Both renditions are set alike, and then all pending changes are cleared, not just the fill, so
// nothing is left for a later sync to write. The clearing has to come last because setting the
// desired fill marks a change.
void set_fill_in_effect(WT_File& file, bool on)
{
    file.rendition().fill().set(on);
    file.desired_rendition().fill().set(on);
    file.desired_rendition().set_changed(0);
}

// The drawables of a whole stream with their points, "<id>:x,y x,y ...", one per object.
std::vector<std::string> drawables(std::string const& stream, Delivery const& delivery = deliveries()[2],
                                   WT_Result* end = nullptr)
{
    std::vector<std::string> out;
    Read_Log log = read_stream(stream, delivery, [&](WT_Object& object, WT_File&) {
        // Stays null for attributes and other objects, which are then passed over. The cast goes
        // through the concrete class, from which the compiler can convert to the point set base.
        WT_Point_Set const* set = nullptr;
        if (object.object_id() == WT_Object::Polyline_ID)
            set = &static_cast<WT_Polyline&>(object);
        else if (object.object_id() == WT_Object::Polygon_ID)
            set = &static_cast<WT_Polygon&>(object);
        if (!set)
            return;
        // Points are copied into text while the object is being delivered, so nothing refers to it
        // afterwards. In the expected texts 51 is a polygon and 52 a polyline.
        std::string text = std::to_string(object.object_id()) + ":";
        for (int i = 0; i < set->count(); ++i)
            text += (i ? " " : "") + std::to_string(set->points()[i].m_x) + "," + std::to_string(set->points()[i].m_y);
        out.push_back(text);
    });
    if (end)
        *end = log.end;
    return out;
}

// A version 6 stream around body.
std::string page(std::string const& body)
{
    // The header is 12 characters long. The tests of bad operands rely on that when they cut a
    // stream just after its body.
    return "(W2D V06.00)" + body + "(EndOfDWF)";
}

typedef std::vector<std::string> Texts;

// ---- the forms written ----

struct Form_Case {
    char const* name;
    Points points;
    bool binary;
    WT_Logical_Point start;
    std::string bytes; // hex, or the text itself for ASCII output
};

class PolylineForm : public ::testing::TestWithParam<Form_Case> {};

TEST_P(PolylineForm, WritesTheExpectedForm)
{
    Form_Case const& c = GetParam();
    std::string written = write_bytes(
        [&](WT_File& file) {
            // The first point is written relative to this position, so the same line gives other
            // bytes from another start.
            file.set_current_point(c.start);
            line(file, c.points);
        },
        c.binary);
    EXPECT_EQ(c.binary ? hex(written) : written, c.bytes);
}

// Two points use the line form, which has no count; one point or three use the list form. From
// (100, 0), the line (101, 2) to (98, 4) becomes the steps (1, 2) and (-3, 2), or 01 00 02 00 FD
// FF 02 00. If either step leaves the 16-bit range, both are written in 32 bits: -32769 is FF 7F
// FF FF.
INSTANTIATE_TEST_SUITE_P(
    Polyline, PolylineForm,
    ::testing::Values(
        Form_Case{"line_16", {{1, 2}, {-3, 4}}, true, {}, "0C 01 00 02 00 FC FF 02 00"},
        Form_Case{"line_16_relative_to_current", {{101, 2}, {98, 4}}, true, {100, 0}, "0C 01 00 02 00 FD FF 02 00"},
        Form_Case{"line_32_first_step_far", {{40000, 0}, {40001, 0}}, true, {},
                  "6C 40 9C 00 00 00 00 00 00 01 00 00 00 00 00 00 00"},
        Form_Case{"line_32_second_step_far", {{0, 0}, {0, -32769}}, true, {},
                  "6C 00 00 00 00 00 00 00 00 00 00 00 00 FF 7F FF FF"},
        Form_Case{"line_ascii", {{1, 2}, {-3, 4}}, false, {}, "\r\n   L 1,2 -3,4"},
        Form_Case{"list_16", {{1, 1}, {2, 2}, {3, 1}}, true, {}, "10 03 01 00 01 00 01 00 01 00 01 00 FF FF"},
        Form_Case{"single_point_list", {{5, 6}}, true, {}, "10 01 05 00 06 00"},
        Form_Case{"list_ascii", {{1, 1}, {2, 2}, {3, 1}}, false, {}, "\r\n   P 3 1,1 2,2 3,1"}),
    [](::testing::TestParamInfo<Form_Case> const& info) { return std::string(info.param.name); });

TEST(Polyline, EmptyIsRefusedAndWritesNothing)
{
    std::string written = write_bytes([](WT_File& file) {
        EXPECT_EQ(WT_Polyline().serialize(file), WT_Result::Bad_Usage);
        // A polygon written while fill is off normally puts a fill-on opcode first. The check for
        // an empty list has to come before that, or the output would not be empty.
        EXPECT_EQ(WT_Polygon().serialize(file), WT_Result::Bad_Usage);
    });
    EXPECT_EQ(written, "");
}

// ---- fill before the list opcodes ----

struct Fill_Case {
    char const* name;
    std::function<void(WT_File&)> body;
    std::string bytes; // hex
};

class FillBeforeLists : public ::testing::TestWithParam<Fill_Case> {};

TEST_P(FillBeforeLists, WritesFillOnlyWhereTheOpcodeNeedsIt)
{
    EXPECT_EQ(hex(write_bytes(GetParam().body)), GetParam().bytes);
}

// Three points need the list opcode, which polylines and polygons share. Two points make a line,
// whose opcode only polylines use, so no fill has to be settled for it.
const Points kTri = {{0, 0}, {1, 0}, {1, 1}};
const Points kTwo = {{0, 0}, {1, 0}};

// A reader takes a list for a polygon when fill is on and for a polyline when it is off. So a list
// polyline writes 66 (f) if fill is on, a polygon writes 46 (F) if it is off, and neither writes
// anything if the fill already suits it.
INSTANTIATE_TEST_SUITE_P(
    Polyline, FillBeforeLists,
    ::testing::Values(
        Fill_Case{"list_while_fill_on_writes_fill_off",
                  [](WT_File& f) { set_fill_in_effect(f, true); line(f, kTri); },
                  "66 10 03 00 00 00 00 01 00 00 00 00 00 01 00"},
        Fill_Case{"line_while_fill_on_leaves_fill", [](WT_File& f) { set_fill_in_effect(f, true); line(f, kTwo); },
                  "0C 00 00 00 00 01 00 00 00"},
        Fill_Case{"polygon_while_fill_off_writes_fill_on", [](WT_File& f) { polygon(f, kTri); },
                  "46 10 03 00 00 00 00 01 00 00 00 00 00 01 00"},
        Fill_Case{"polygon_while_fill_on_ignores_desired_off",
                  [](WT_File& f) {
                      // The fill in effect is on, which is what a polygon needs. A desired fill of
                      // off must not reach the stream here, or the list would read back as a
                      // polyline.
                      set_fill_in_effect(f, true);
                      f.desired_rendition().fill().set(false);
                      polygon(f, kTri);
                  },
                  "10 03 00 00 00 00 01 00 00 00 00 00 01 00"},
        // A fill-on meant for later objects is not written before a list, and stays pending.
        Fill_Case{"pending_fill_on_waits_for_the_polygon",
                  [](WT_File& f) {
                      // The stream's fill is still off, which suits the polyline, so its bytes
                      // start directly with the list opcode. The polygon then brings the fill-on
                      // opcode. Its first step is (-1, -1), FF FF FF FF, because the polyline
                      // ended on (1, 1).
                      f.desired_rendition().fill().set(true);
                      line(f, kTri);
                      polygon(f, kTri);
                  },
                  "10 03 00 00 00 00 01 00 00 00 00 00 01 00 46 10 03 FF FF FF FF 01 00 00 00 00 00 01 00"}),
    [](::testing::TestParamInfo<Fill_Case> const& info) { return std::string(info.param.name); });

TEST(Polyline, ListOpcodesReadByTheFillInEffect)
{
    // The same bytes give a polygon after F and a polyline after f. The line opcode gives a
    // polyline even with fill on, its steps (1, 0) and (1, 0) adding up to the points (1, 0) and
    // (2, 0).
    std::string const list = "P 3 0,0 1,0 1,1 ";
    EXPECT_EQ(drawables(page("F" + list)), (Texts{"51:0,0 1,0 1,1"}));
    EXPECT_EQ(drawables(page("f" + list)), (Texts{"52:0,0 1,0 1,1"}));
    EXPECT_EQ(drawables(page("F" + bytes_of({0x0C, 1, 0, 0, 0, 1, 0, 0, 0}))),
              (Texts{"52:1,0 2,0"}));
}

// ---- joining consecutive polylines ----

struct Merge_Case {
    char const* name;
    Points second;
    Texts read;
};

class Merging : public ::testing::TestWithParam<Merge_Case> {};

TEST_P(Merging, JoinsAtEitherEndOrWritesBoth)
{
    std::string stream = write_stream([&](WT_File& f) {
        line(f, {{0, 0}, {10, 0}});
        line(f, GetParam().second);
    });
    EXPECT_EQ(drawables(stream), GetParam().read);
}

// The held line runs from (0, 0) to (10, 0), and the shared point is written once. A second line
// that ends where the first one ends is turned round before it is added: (10, 10), (10, 0) adds
// (10, 10). One that touches the start goes in front, turned round if it begins there: (0, 0), (0,
// -7) puts (0, -7) first. With no shared end, both are written in their order.
INSTANTIATE_TEST_SUITE_P(
    Polyline, Merging,
    ::testing::Values(Merge_Case{"append", {{10, 0}, {10, 10}}, {"52:0,0 10,0 10,10"}},
                      Merge_Case{"append_reversed", {{10, 10}, {10, 0}}, {"52:0,0 10,0 10,10"}},
                      Merge_Case{"front", {{5, 5}, {0, 0}}, {"52:5,5 0,0 10,0"}},
                      Merge_Case{"front_reversed", {{0, 0}, {0, -7}}, {"52:0,-7 0,0 10,0"}},
                      Merge_Case{"disjoint", {{3, 3}, {4, 4}}, {"52:0,0 10,0", "52:3,3 4,4"}}),
    [](::testing::TestParamInfo<Merge_Case> const& info) { return std::string(info.param.name); });

TEST(Polyline, LongChainsGrowOwnedStorageAndBorrowedPointsStayUntouched)
{
    Points chain;
    std::string stream = write_stream([&](WT_File& f) {
        for (int i = 0; i < 100; ++i) {
            // Each line starts where the last one ended, so 100 lines join into one polyline of
            // 101 points. The array is gone after each pass, so the held line needs storage of its
            // own that grows with the chain.
            Points step = {{i, i % 2}, {i + 1, (i + 1) % 2}};
            line(f, step);
            // Joining must not write into the caller's array.
            EXPECT_EQ(step[0], WT_Logical_Point(i, i % 2));
        }
    });
    Texts read = drawables(stream);
    ASSERT_EQ(read.size(), 1u);
    std::string expect = "52:";
    for (int i = 0; i <= 100; ++i)
        expect += (i ? " " : "") + std::to_string(i) + "," + std::to_string(i % 2);
    EXPECT_EQ(read[0], expect);
}

TEST(Polyline, NoMergingWhenTheFileForbidsIt)
{
    std::string stream = write_stream([&](WT_File& f) {
        // Set before the first line, so that none is held back. The two lines share (10, 0) and
        // would otherwise be read back as one.
        f.heuristics().set_allow_drawable_merging(false);
        line(f, {{0, 0}, {10, 0}});
        line(f, {{10, 0}, {10, 10}});
    });
    EXPECT_EQ(drawables(stream), (Texts{"52:0,0 10,0", "52:10,0 10,10"}));
}

// Joined lines become a list; whatever fill the stream or a sync under way holds, they read
// back as polylines and every later object reads as what it was written as.
struct Joined_Fill_Case {
    char const* name;
    std::function<void(WT_File&)> before_flush; // runs with two joined lines held back
    Texts read;
};

class JoinedLinesAndFill : public ::testing::TestWithParam<Joined_Fill_Case> {};

TEST_P(JoinedLinesAndFill, ReadBackAsWritten)
{
    for (bool binary : {true, false}) {
        std::string stream = write_stream(
            [&](WT_File& f) {
                // The polygon leaves fill on in the stream, while the joined lines become a
                // three-point list that needs it off. Whatever flushes them has to settle the fill
                // first, or they would read back as a second polygon.
                polygon(f, kTri);
                line(f, {{0, 0}, {10, 0}});
                line(f, {{10, 0}, {10, 10}});
                GetParam().before_flush(f);
                // This polyline starts on (0, 0) like the held one, yet is expected to stay
                // separate: with three points it is a list and not a line. The polygon after it
                // needs fill on once more.
                line(f, {{0, 0}, {5, 0}, {5, 5}});
                polygon(f, kTri);
            },
            binary);
        EXPECT_EQ(drawables(stream), GetParam().read) << (binary ? "binary" : "ascii");
    }
}

// In the last two cases a changed attribute and a line that does not touch the held one force the
// flush while a sync is under way. The held lines must still come out before the line at 50,50,
// and the lists after it must find the right fill.
INSTANTIATE_TEST_SUITE_P(
    Polyline, JoinedLinesAndFill,
    ::testing::Values(
        Joined_Fill_Case{"flushed_by_the_next_list", [](WT_File&) {},
                         {"51:0,0 1,0 1,1", "52:0,0 10,0 10,10", "52:0,0 5,0 5,5", "51:0,0 1,0 1,1"}},
        Joined_Fill_Case{"flushed_by_a_fill_off_sync",
                         [](WT_File& f) {
                             f.desired_rendition().fill().set(false);
                             line(f, {{50, 50}, {60, 60}});
                         },
                         {"51:0,0 1,0 1,1", "52:0,0 10,0 10,10", "52:50,50 60,60", "52:0,0 5,0 5,5",
                          "51:0,0 1,0 1,1"}},
        Joined_Fill_Case{"flushed_by_a_colour_sync",
                         [](WT_File& f) {
                             f.desired_rendition().color().set(WT_RGBA32(1, 2, 3, 255));
                             line(f, {{50, 50}, {60, 60}});
                         },
                         {"51:0,0 1,0 1,1", "52:0,0 10,0 10,10", "52:50,50 60,60", "52:0,0 5,0 5,5",
                          "51:0,0 1,0 1,1"}}),
    [](::testing::TestParamInfo<Joined_Fill_Case> const& info) { return std::string(info.param.name); });

// Here fill starts off and the change to on is wanted only after the joined lines were given. If
// it reached the stream before them, their list would read as a polygon. The last list is a
// polyline too, so it must have fill off again even though on is desired.
TEST(Polyline, JoinedLinesWithFillOffThenAFillOnSyncKeepTheRenditionTrue)
{
    std::string stream = write_stream([&](WT_File& f) {
        line(f, {{0, 0}, {10, 0}});
        line(f, {{10, 0}, {10, 10}});
        f.desired_rendition().fill().set(true);
        line(f, {{50, 50}, {60, 60}});
        line(f, kTri);
    });
    EXPECT_EQ(drawables(stream), (Texts{"52:0,0 10,0 10,10", "52:50,50 60,60", "52:0,0 1,0 1,1"}));
}

// ---- reading back, at every delivery ----

class PolylineRoundTrip : public ::testing::TestWithParam<std::tuple<bool, Delivery>> {};

TEST_P(PolylineRoundTrip, EveryFormReadsBackItsAbsolutePoints)
{
    std::string stream = write_stream(
        [&](WT_File& f) {
            // Merging is off so that each call gives exactly one object to compare with.
            f.heuristics().set_allow_drawable_merging(false);
            line(f, {{1, 2}, {-3, 4}});
            line(f, {{40000, 0}, {40001, -70000}});
            line(f, {{0, 0}, {5, 0}, {5, 5}, {0, 5}, {-1, 2}});
            // The points lie far from the last position but close together, which in binary calls
            // for an origin before a 16-bit list. Reading must apply that origin to get the
            // absolute points back.
            line(f, {{2000000, 2000000}, {2000001, 2000001}, {2000002, 2000000}});
            polygon(f, {{0, 0}, {5, 0}, {5, 5}});
            line(f, {{7, 7}});
        },
        std::get<0>(GetParam()));
    WT_Result end;
    EXPECT_EQ(drawables(stream, std::get<1>(GetParam()), &end),
              (Texts{"52:1,2 -3,4", "52:40000,0 40001,-70000", "52:0,0 5,0 5,5 0,5 -1,2",
                     "52:2000000,2000000 2000001,2000001 2000002,2000000", "51:0,0 5,0 5,5", "52:7,7"}));
    // Reaching the end marker shows that each object took exactly its own operands. A wrong length
    // could otherwise pass unnoticed after the last drawable.
    EXPECT_EQ(end, WT_Result::End_Marker_Reached);
}

INSTANTIATE_TEST_SUITE_P(Polyline, PolylineRoundTrip, ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(deliveries())),
                         [](::testing::TestParamInfo<std::tuple<bool, Delivery>> const& info) {
                             return std::string(std::get<0>(info.param) ? "binary_" : "ascii_") +
                                    std::get<1>(info.param).name;
                         });

// ---- skipping ----

struct Skip_Case {
    char const* name;
    std::string operands; // after the opcode byte
    bool polygon;
};

class SkipOperands : public ::testing::TestWithParam<std::tuple<Skip_Case, Delivery>> {};

TEST_P(SkipOperands, LeavesTheNextOpcodeNext)
{
    Skip_Case const& c = std::get<0>(GetParam());
    // Each case string begins with the opcode itself, which next_opcode takes off before the
    // operands are skipped. The F added at the end must then be the next opcode, and it also ends
    // the last number of the ASCII forms.
    Bare_Reader reader(c.operands + "F", std::get<1>(GetParam()));
    WT_Opcode opcode;
    ASSERT_EQ(reader.next_opcode(opcode), WT_Result::Ok);
    WT_Polyline polyline;
    WT_Polygon polygon;
    // Only one side needs the cast: the other then converts to the common base, and the skip is
    // called through WT_Drawable for both classes.
    WT_Drawable& d = c.polygon ? static_cast<WT_Drawable&>(polygon) : polyline;
    ASSERT_EQ(reader.run([&] { return d.skip_operands(opcode, reader.file); }), WT_Result::Ok);
    WT_Opcode next;
    ASSERT_EQ(reader.next_opcode(next), WT_Result::Ok);
    EXPECT_EQ(next.token()[0], 'F');
}

// The lists are skipped as polygons without any fill being set on the reader, so skipping depends
// on the opcode and not on the fill. The 16-bit line has four 2-byte numbers and the 32-bit one
// four 4-byte numbers, with no count in either.
INSTANTIATE_TEST_SUITE_P(
    Polyline, SkipOperands,
    ::testing::Combine(::testing::Values(Skip_Case{"line_16", bytes_of({0x0C, 1, 0, 2, 0, 3, 0, 4, 0}), false},
                                         Skip_Case{"line_32", "l" + std::string(16, '\x01'), false},
                                         Skip_Case{"line_ascii", "L 1,2 30,-4", false},
                                         Skip_Case{"list_16", bytes_of({0x10, 2, 1, 0, 2, 0, 3, 0, 4, 0}), false},
                                         Skip_Case{"list_32", "p\x01" + std::string(8, '\x02'), true},
                                         Skip_Case{"list_ascii_polyline", "P 2 1,2 3,4", false},
                                         Skip_Case{"list_ascii_polygon", "P 2 1,2 3,4", true}),
                       ::testing::ValuesIn(deliveries())),
    [](::testing::TestParamInfo<std::tuple<Skip_Case, Delivery>> const& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// ---- bad input ----

struct Bad_Case {
    char const* name;
    std::string body;
    // The expected result also decides whether the test cuts the stream after the body.
    WT_Result end;
};

class BadOperands : public ::testing::TestWithParam<Bad_Case> {};

TEST_P(BadOperands, EndTheReadWithAResult)
{
    for (auto const& delivery : deliveries()) {
        WT_Result end;
        // For the truncated cases the trailer is cut off, keeping 12 header characters and the
        // body. With the trailer in place, its characters would be read as the missing operands.
        // Corrupt counts fail before the end matters, so those streams stay whole.
        drawables(page(GetParam().body).substr(0, GetParam().end == WT_Result::End_Of_Stream
                                                      ? 12 + GetParam().body.size()
                                                      : std::string::npos),
                  delivery, &end);
        EXPECT_EQ(end, GetParam().end) << delivery.name;
    }
}

// The negative count follows an F and so is read as a polygon, the zero count as a polyline. The
// bytes 00 FF FF claim 65791 points with only one number behind them, and the truncated line holds
// 3 of its 8 operand bytes.
INSTANTIATE_TEST_SUITE_P(
    Polyline, BadOperands,
    ::testing::Values(Bad_Case{"ascii_count_zero", "P 0 1,1 ", WT_Result::Corrupt_Data},
                      Bad_Case{"ascii_count_negative", "FP -3 1,1 ", WT_Result::Corrupt_Data},
                      Bad_Case{"truncated_list", bytes_of({'p', 5, 1, 0, 0, 0}), WT_Result::End_Of_Stream},
                      Bad_Case{"truncated_large_count", bytes_of({0x10, 0, 0xFF, 0xFF, 1, 0}), WT_Result::End_Of_Stream},
                      Bad_Case{"truncated_line", bytes_of({0x0C, 1, 0, 2}), WT_Result::End_Of_Stream}),
    [](::testing::TestParamInfo<Bad_Case> const& info) { return std::string(info.param.name); });

TEST(Polyline, OpcodesOfOtherClassesAreRefused)
{
    Bare_Reader reader(bytes_of({0x0C, 0, 0, 0, 0, 0, 0, 0, 0}), deliveries()[2]);
    WT_Opcode opcode;
    ASSERT_EQ(reader.next_opcode(opcode), WT_Result::Ok);
    WT_Polygon polygon;
    // The line opcode belongs to polylines alone. A polygon has to refuse it both when reading and
    // when skipping, and the same opcode object is used for the two calls.
    EXPECT_EQ(polygon.materialize(opcode, reader.file), WT_Result::Wrong_Opcode_Kind);
    EXPECT_EQ(polygon.skip_operands(opcode, reader.file), WT_Result::Wrong_Opcode_Kind);
}

TEST(Polyline, EachFormSeedsTheFuzzer)
{
    struct Seed {
        char const* name;
        bool binary;
        Points points;
        bool filled;
    };
    // The points are chosen to reach each form: a step of 299998 forces 32 bits, a start at 40000
    // with three close points brings an origin and a 16-bit list, and five ASCII points run on to
    // a second line.
    for (Seed const& s : {Seed{"polyline_line_16", true, {{1, 2}, {3, 4}}, false},
                          Seed{"polyline_line_32", true, {{1, 2}, {300000, 4}}, false},
                          Seed{"polyline_line_ascii", false, {{1, 2}, {3, 4}}, false},
                          Seed{"polyline_list_16", true, {{40000, 2}, {40003, 4}, {40004, 9}}, false},
                          Seed{"polyline_list_32", true, {{1, 2}, {3, 4}, {300000, 9}}, false},
                          Seed{"polyline_list_ascii", false, {{1, 2}, {3, 4}, {5, 9}, {6, 6}, {7, 1}}, false},
                          Seed{"polygon_list_16", true, {{1, 2}, {3, 4}, {5, 9}}, true},
                          Seed{"polygon_list_ascii", false, {{1, 2}, {3, 4}, {5, 9}}, true}}) {
        // Filled seeds are written as polygons, so their streams also hold the fill-on opcode that
        // the list needs.
        write_w2d_seed(s.name, write_stream([&](WT_File& f) { s.filled ? polygon(f, s.points) : line(f, s.points); },
                                            s.binary));
    }
}

} // namespace
