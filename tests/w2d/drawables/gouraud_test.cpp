// Gouraud shapes: points interleaved with their colours in every form, the fill and version
// rules of the writers, resumable reading and skipping, hostile counts.
#include <gtest/gtest.h>

#include <vector>

#include "tests/w2d/drawables/drawable_support.h"
#include "w2d/objects/fill.h"
#include "w2d/objects/gouraud_shapes.h"
#include "w2d/objects/polymarker.h"

using namespace w2d_test;
using namespace drawables_test;

namespace {

// Vectors let the tests compare a whole range of points or colours with a single equality check.
typedef std::vector<WT_Logical_Point> Points;
typedef std::vector<WT_RGBA32> Colors;

// Two parallel arrays: colors[i] belongs to points[i]. They must have the same length, because
// write_shape passes only the number of points and the shape reads that many colours.
struct Vertices {
    Points points;
    Colors colors;
};

Vertices square()
{
    // The sixteen channel values all differ, so a swapped channel or a colour attached to the
    // wrong vertex shows up in the output.
    return {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
            {WT_RGBA32(1, 2, 3, 4), WT_RGBA32(5, 6, 7, 8), WT_RGBA32(9, 10, 11, 12), WT_RGBA32(13, 14, 15, 16)}};
}

// x grows by step while y cycles through five levels. A step of 3 keeps the differences within 16
// bits, and 100000 pushes them beyond.
Vertices many(int n, WT_Integer32 step)
{
    Vertices v;
    for (int i = 0; i < n; ++i) {
        v.points.push_back(WT_Logical_Point(i * step, (i % 5) * step));
        // The casts wrap on purpose-sized runs: at i = 299 the colour is 43, 129, 200, 212. That
        // covers the byte range without needing a table.
        v.colors.push_back(WT_RGBA32(static_cast<WT_Byte>(i), static_cast<WT_Byte>(i * 3), 200, static_cast<WT_Byte>(255 - i)));
    }
    return v;
}

template <class Shape>
WT_Result write_shape(WT_File& file, Vertices const& v)
{
    // The temporary shape borrows the arrays of v. It lives until serialize has returned, so
    // nothing is left pointing at them.
    return Shape(static_cast<WT_Integer32>(v.points.size()), v.points.data(), v.colors.data(), false).serialize(file);
}

std::string rgba_bytes(WT_RGBA32 const& c)
{
    // The order red, green, blue, alpha is the order expected in the stream, one byte each.
    return bytes({c.m_r, c.m_g, c.m_b, c.m_a});
}

TEST(GouraudWrite, BinaryPointsCarryTheirColours)
{
    Vertices v = square();
    std::string out = write_bytes([&](WT_File& file) { EXPECT_EQ(write_shape<WT_Gouraud_Polyline>(file, v), WT_Result::Ok); });
    std::string expected = bytes({0x11, 4});
    // Positions are stored as steps: from (10, 10) to (0, 10) is (-10, 0).
    Points relative{{0, 0}, {10, 0}, {0, 10}, {-10, 0}};
    // Each vertex is its step followed at once by its colour, 4 + 4 bytes. Storing all points
    // first and then all colours would give the same length but fail here.
    for (std::size_t i = 0; i < 4; ++i)
        expected += le16(relative[i].m_x) + le16(relative[i].m_y) + rgba_bytes(v.colors[i]);
    EXPECT_EQ(out, expected);

    // Far away: the 32-bit form.
    Vertices far{{{100000, 0}, {-100000, 0}}, {WT_RGBA32(1, 1, 1, 1), WT_RGBA32(2, 2, 2, 2)}};
    // The second step is -100000 - 100000 = -200000. It stays relative in the 32-bit form too, and
    // each vertex now takes 8 + 4 bytes.
    std::string strip = write_bytes([&](WT_File& file) { EXPECT_EQ(write_shape<WT_Gouraud_Polyline>(file, far), WT_Result::Ok); });
    EXPECT_EQ(strip, bytes({'q', 2}) + le32(100000) + le32(0) + rgba_bytes(far.colors[0]) + le32(-200000) + le32(0) +
                         rgba_bytes(far.colors[1]));
}

TEST(GouraudWrite, AsciiPutsThreeVerticesToALine)
{
    Vertices v = square();
    std::string out = write_bytes([&](WT_File& file) { EXPECT_EQ(write_shape<WT_Gouraud_Polyline>(file, v), WT_Result::Ok); }, false);
    // A line break comes before the first and the fourth vertex, so four vertices fill one line
    // and start another. Positions are absolute here, unlike in the binary form.
    EXPECT_EQ(out, "\r\n   (GourLine 4\r\n       0,0 1,2,3,4 10,0 5,6,7,8 10,10 9,10,11,12\r\n       0,10 13,14,15,16)");
}

TEST(GouraudWrite, FillAndVersionRules)
{
    Vertices v = square();
    std::string strip_16 = write_bytes([&](WT_File& file) { write_shape<WT_Gouraud_Polytriangle>(file, v); });
    // Leaves the bare strip, so that the checks below can put the expected attribute in front
    // themselves.
    strip_16 = strip_16.substr(1); // after the fill-on attribute
    // Strip and line differ only in the opcode. Replacing the first byte with 0x11 turns one
    // expectation into the other.
    std::string line_16 = bytes({0x11}) + strip_16.substr(1);

    // A strip needs fill on, a line fill off; each writes the attribute it needs first.
    EXPECT_EQ(write_bytes([&](WT_File& file) { write_shape<WT_Gouraud_Polytriangle>(file, v); }), "F" + strip_16);
    // strip_16 was cut from this writer's own output, so comparing against it cannot prove the
    // opcode. This line does.
    EXPECT_EQ(strip_16[0], 0x07);
    EXPECT_EQ(write_bytes([&](WT_File& file) {
                  // Sets the state the file takes as already written. The line must then turn fill
                  // off, whereas with the starting state, as in the check further down, it writes
                  // no attribute.
                  file.rendition().fill().set(true);
                  write_shape<WT_Gouraud_Polyline>(file, v);
              }),
              "f" + line_16);
    EXPECT_EQ(write_bytes([&](WT_File& file) { write_shape<WT_Gouraud_Polyline>(file, v); }), line_16);

    // Colour is not synced: every vertex has its own.
    EXPECT_EQ(write_bytes([&](WT_File& file) {
                  // A pending colour that other drawables would write first. With fill already on
                  // there is nothing left to sync, so the output must be the bare strip.
                  file.desired_rendition().color() = WT_Color(9, 9, 9);
                  file.rendition().fill().set(true);
                  write_shape<WT_Gouraud_Polytriangle>(file, v);
              }),
              strip_16);

    // Older targets do not know the strip: nothing at all is written.
    EXPECT_EQ(write_bytes([&](WT_File& file) { EXPECT_EQ(write_shape<WT_Gouraud_Polytriangle>(file, v), WT_Result::Ok); },
                          true, 599),
              "");

    // Two vertices: the held drawable goes out, nothing else.
    std::string held = write_bytes([](WT_File& file) {
        Points p{{1, 1}};
        // Calling dump directly gives the bytes of the marker without going through the merging
        // that would hold it back, which makes them usable as the expectation.
        WT_Polymarker(1, p.data(), false).dump(file);
    });
    // Declared before the file, so it is destroyed after the file that is attached to it.
    Memory_Stream stream;
    WT_File file;
    attach(file, stream);
    // With merging allowed the file keeps the marker back, as the empty stream after its serialize
    // confirms.
    file.heuristics().set_allow_drawable_merging(true);
    Points p{{1, 1}};
    ASSERT_EQ(WT_Polymarker(1, p.data(), false).serialize(file), WT_Result::Ok);
    EXPECT_EQ(stream.written, "");
    // Two vertices cannot make a triangle. The call still succeeds and sends out the held marker,
    // but adds neither a strip nor the fill attribute.
    Vertices two{{{0, 0}, {1, 1}}, {WT_RGBA32(), WT_RGBA32()}};
    ASSERT_EQ(write_shape<WT_Gouraud_Polytriangle>(file, two), WT_Result::Ok);
    EXPECT_EQ(stream.written, held);
}

struct Trip {
    char const* name;
    // Selects the class for writing and the class that must come back: the triangle strip if true,
    // the polyline if false.
    bool strip;
    Vertices vertices;
    bool binary;
};

class GouraudRoundTrip : public ::testing::TestWithParam<std::tuple<Trip, Delivery>> {};

TEST_P(GouraudRoundTrip, ReadsBackWhatWasWritten)
{
    Trip const& c = std::get<0>(GetParam());
    std::string stream = write_stream(
        [&](WT_File& file) {
            WT_Result r = c.strip ? write_shape<WT_Gouraud_Polytriangle>(file, c.vertices)
                                  : write_shape<WT_Gouraud_Polyline>(file, c.vertices);
            ASSERT_EQ(r, WT_Result::Ok);
        },
        c.binary);
    // The prefix is needed because trips() uses the same names for strips and lines, and their
    // seeds would otherwise collide.
    write_w2d_seed(std::string(c.strip ? "gouraud_polytriangle_" : "gouraud_polyline_") + c.name, stream);
    int seen = 0;
    Read_Log log = read_stream(stream, std::get<1>(GetParam()), [&](WT_Object& object, WT_File&) {
        WT_Gouraud_Point_Set* set = nullptr;
        // Casts to the exact class and not to the shared base, so a strip that came back as a line
        // would not be counted and seen would stay 0.
        if (c.strip)
            set = dynamic_cast<WT_Gouraud_Polytriangle*>(&object);
        else
            set = dynamic_cast<WT_Gouraud_Polyline*>(&object);
        // Other objects in the stream, such as the fill attribute a strip needs, are passed over.
        if (!set)
            return;
        ++seen;
        EXPECT_EQ(Points(set->points(), set->points() + set->count()), c.vertices.points);
        EXPECT_EQ(Colors(set->colors(), set->colors() + set->count()), c.vertices.colors);
    });
    EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
    EXPECT_EQ(seen, 1);
}

std::vector<Trip> trips()
{
    std::vector<Trip> all;
    // Two shapes, two forms and three vertex sets give 12 trips. The 300 vertices are more than
    // one count byte holds, and the far set has steps beyond 16 bits.
    for (bool strip : {true, false})
        for (bool binary : {true, false}) {
            all.push_back({binary ? "square_binary" : "square_ascii", strip, square(), binary});
            all.push_back({binary ? "far_binary" : "far_ascii", strip, many(7, 100000), binary});
            all.push_back({binary ? "many_binary" : "many_ascii", strip, many(300, 3), binary});
        }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Forms, GouraudRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(trips()), ::testing::ValuesIn(deliveries())),
                         [](::testing::TestParamInfo<std::tuple<Trip, Delivery>> const& info) {
                             Trip const& c = std::get<0>(info.param);
                             // The strip_ or line_ prefix keeps the generated names unique, which
                             // the test framework requires.
                             return std::string(c.strip ? "strip_" : "line_") + c.name + "_" + std::get<1>(info.param).name;
                         });

TEST(GouraudRead, SkippingConsumesExactlyTheOperands)
{
    std::string colour = bytes({1, 2, 3, 4});
    // The g form has a zero count byte and a 16-bit 0, which means 0 + 256 vertices of 8 + 4 bytes
    // each. The last form carries an extra nested operand that skipping has to pass over as well.
    std::string forms[] = {
        bytes({0x07, 2}) + le16(1) + le16(2) + colour + le16(3) + le16(4) + colour,
        bytes({'q', 1}) + le32(1) + le32(2) + colour,
        bytes({'g', 0}) + le16(0) + std::string(256 * 12, '\x01'),
        "(Gouraud 2 1,2 1,2,3,4 3,4 5,6,7,8)",
        "(GourLine 1 1,2 1,2,3,4 (nested))",
    };
    for (std::string const& form : forms)
        for (Delivery const& d : deliveries()) {
            Memory_Reader reader(form + "Z", d);
            WT_Opcode opcode;
            ASSERT_EQ(drive([&] { return opcode.read_next(reader.file); }), WT_Result::Ok);
            WT_Gouraud_Polytriangle strip;
            WT_Gouraud_Polyline line;
            // The object must match the opcode of the form. Eight characters are enough to tell
            // (Gouraud from (GourLine, and the conditional needs both sides as the common base.
            WT_Object& shape = form[0] == 0x07 || form[0] == 'g' || form.compare(0, 8, "(Gouraud") == 0
                                   ? static_cast<WT_Object&>(strip)
                                   : static_cast<WT_Object&>(line);
            EXPECT_EQ(drive([&] { return shape.skip_operands(opcode, reader.file); }), WT_Result::Ok) << form.substr(0, 12);
            WT_Byte next = 0;
            EXPECT_EQ(drive([&] { return reader.file.read(next); }), WT_Result::Ok);
            // No whitespace is skipped first, since the binary forms have a fixed length and the
            // ASCII ones end at their parenthesis. The message shows 12 bytes at most because one
            // form is 3076 bytes long.
            EXPECT_EQ(next, 'Z') << form.substr(0, 12) << " " << d.name;
        }
}

class GouraudBadInput : public ::testing::TestWithParam<Bad_Input> {};

TEST_P(GouraudBadInput, FailsCleanly)
{
    expect_read_end(GetParam());
}

// A count must be at least 1, so zero is refused as well as negative numbers. In count_huge the
// closing parenthesis comes where the second vertex should start, which ends the read long before
// the claimed count. The binary case claims 65791 vertices and gives one position, so the reader
// runs through the trailer to the end of the stream.
INSTANTIATE_TEST_SUITE_P(
    Cases, GouraudBadInput,
    ::testing::Values(Bad_Input{"control", "(Gouraud 1 1,2 1,2,3,4)", WT_Result::End_Marker_Reached},
                      Bad_Input{"count_zero", "(Gouraud 0)", WT_Result::Corrupt_Data},
                      Bad_Input{"count_negative", "(GourLine -3 1,2 1,2,3,4)", WT_Result::Corrupt_Data},
                      // Two billion vertices claimed, one given: storage follows what arrives.
                      Bad_Input{"count_huge", "(GourLine 2000000000 1,2 1,2,3,4)", WT_Result::Corrupt_Data},
                      Bad_Input{"colour_missing", "(Gouraud 1 1,2)", WT_Result::Corrupt_Data},
                      Bad_Input{"binary_vertices_missing", bytes({'g', 0}) + le16(65535) + le32(1) + le32(2),
                                WT_Result::End_Of_Stream}),
    bad_input_name);

TEST(GouraudRead, OtherOpcodesAreRefused)
{
    // The first form belongs to the polyline and the second starts with a brace opcode. Neither is
    // one the strip reads.
    for (std::string const& form : {std::string("(GourLine 1 1,2 1,2,3,4)"), std::string("{") + le32(2) + le16(1)}) {
        Memory_Reader reader(form, Delivery{"all", 0, false});
        WT_Opcode opcode;
        ASSERT_EQ(opcode.read_next(reader.file), WT_Result::Ok);
        WT_Gouraud_Polytriangle strip;
        // The kind is checked against the object's own class, so a line's operands are not taken
        // for a strip even though both are laid out alike.
        EXPECT_EQ(strip.materialize(opcode, reader.file), WT_Result::Wrong_Opcode_Kind);
    }
}

TEST(GouraudSet, CopiedOrBorrowed)
{
    Vertices v = square();
    WT_Gouraud_Polyline borrowed(4, v.points.data(), v.colors.data(), false);
    // The same address proves that nothing was copied, so the caller's arrays have to outlive a
    // borrowed shape.
    EXPECT_EQ(borrowed.colors(), v.colors.data());
    WT_Gouraud_Polyline copied(4, v.points.data(), v.colors.data(), true);
    EXPECT_NE(copied.colors(), v.colors.data());
    EXPECT_EQ(Colors(copied.colors(), copied.colors() + 4), v.colors);
    // A constructor has no result to return, so a null colour array with a count of 4 is reported
    // by throwing the result code itself.
    EXPECT_THROW(WT_Gouraud_Polyline(4, v.points.data(), nullptr, true), WT_Result::Enum);
}

} // namespace
