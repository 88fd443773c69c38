// Point lists: the choice of stream form, the count encoding, the origin that makes a 16-bit
// list possible, the ASCII layout, resumed reads and bad counts.
#include <gtest/gtest.h>

#include "tests/w2d/geometry/geometry_support.h"
#include "w2d/objects/origin.h"
#include "w2d/objects/point_set.h"

using namespace w2d_test;
using namespace geometry_test;

namespace {

typedef std::vector<WT_Logical_Point> Points;

// The three opcodes are handed to serialize in the order ASCII, 32-bit, 16-bit. The set picks one
// of them by the form it writes.
const WT_Byte Op_16 = 0x10;
const WT_Byte Op_32 = 'p';
const char Op_Ascii = 'P';

std::string write_set(Points const& points, bool binary, WT_Logical_Point start = WT_Logical_Point(),
                      WT_Logical_Point* end = nullptr)
{
    // The current point is set before serializing because binary points are written as steps, the
    // first one from the current point. The set only borrows the caller's points, and end receives
    // the position the writer believes it has reached.
    return write_bytes(
        [&](WT_File& file) {
            file.set_current_point(start);
            WT_Point_Set set(static_cast<WT_Integer32>(points.size()), points.data(), false);
            EXPECT_EQ(set.serialize(file, Op_Ascii, Op_32, Op_16), WT_Result::Ok);
            if (end)
                *end = file.current_point();
        },
        binary);
}

// Reads one list the way the stream presents it: an origin moves the current point first.
WT_Result read_set(Bare_Reader& reader, WT_Point_Set& set)
{
    for (;;) {
        WT_Opcode opcode;
        WT_Result result = reader.next_opcode(opcode);
        if (result != WT_Result::Ok)
            return result;
        switch (opcode.token()[0]) {
        case 'O': {
            // The origin lives outside the lambda, so if run calls it more than once, reading goes
            // on in the same object.
            WT_Origin origin;
            if ((result = reader.run([&] { return origin.materialize(opcode, reader.file); })) != WT_Result::Ok)
                return result;
            // Processing is what moves the file's current point. Without it, a 16-bit list after
            // an origin at (40000, 5) would be read as steps from the old position.
            WT_Origin::default_process(origin, reader.file);
            continue;
        }
        case Op_16: return reader.run([&] { return set.materialize_16(reader.file); });
        case Op_32: return reader.run([&] { return set.materialize_32(reader.file); });
        case Op_Ascii: return reader.run([&] { return set.materialize_ascii(reader.file); });
        default: return WT_Result::Unknown_Opcode;
        }
    }
}

// Each step is (step, -1), so for the small steps used here no step inside the list forces the
// 32-bit form.
Points line_of(int n, int step)
{
    Points p;
    for (int i = 0; i < n; ++i)
        p.emplace_back(i * step, -i);
    return p;
}

// ---- which binary form is written ----

struct Form_Case {
    char const* name;
    Points points;
    std::string bytes; // hex
};

class BinaryForm : public ::testing::TestWithParam<Form_Case> {};

TEST_P(BinaryForm, WritesTheExpectedBytesAndEndsOnTheLastPoint)
{
    // The writer must end on the last absolute point, even after an origin and a list of steps,
    // because the next object is written relative to it.
    WT_Logical_Point end;
    std::string written = write_set(GetParam().points, true, WT_Logical_Point(), &end);
    EXPECT_EQ(hex(written), GetParam().bytes);
    EXPECT_EQ(end, GetParam().points.back());
}

// Coordinates are little-endian steps: 100 is 64 00 and -200 is 38 FF. With a far first point, two
// points take 18 bytes in 32-bit form against 19 for an origin plus a 16-bit list. With three
// points it is 26 against 23, and the origin form appears, its first step being 0,0. An origin
// only helps with the first point: one later step of 32768 puts the whole list into 32 bits, while
// -32768 still fits as 00 80.
INSTANTIATE_TEST_SUITE_P(
    PointSet, BinaryForm,
    ::testing::Values(
        Form_Case{"one_point_in_reach", {{100, -200}}, "10 01 64 00 38 FF"},
        Form_Case{"two_points_far_first_32_bit_without_origin",
                  {{40000, 0}, {40001, 0}},
                  "70 02 40 9C 00 00 00 00 00 00 01 00 00 00 00 00 00 00"},
        Form_Case{"three_points_far_first_origin_then_16_bit",
                  {{40000, 5}, {40001, 5}, {40001, 6}},
                  "4F 40 9C 00 00 05 00 00 00 10 03 00 00 00 00 01 00 00 00 00 00 01 00"},
        Form_Case{"one_step_of_32768_makes_all_32_bit",
                  {{0, 0}, {32768, 0}, {32768, 1}},
                  "70 03 00 00 00 00 00 00 00 00 00 80 00 00 00 00 00 00 00 00 00 00 01 00 00 00"},
        Form_Case{"step_of_minus_32768_fits", {{0, 0}, {-32768, 0}}, "10 02 00 00 00 00 00 80 00 00"}),
    [](::testing::TestParamInfo<Form_Case> const& info) { return std::string(info.param.name); });

struct Count_Case {
    int count;
    std::string prefix; // hex of the first bytes
};

class CountEncoding : public ::testing::TestWithParam<Count_Case> {};

TEST_P(CountEncoding, CountsAtTheEncodingEdges)
{
    // All points are equal, so each step is zero and only the count decides between the forms.
    std::string written = write_set(Points(static_cast<std::size_t>(GetParam().count)), true);
    // Hex text of n bytes has 3n - 1 characters, so dividing by 3 and adding 1 gives n back: "10
    // FF" has 5 characters and stands for 2 bytes.
    std::string head = hex(written.substr(0, GetParam().prefix.size() / 3 + 1));
    EXPECT_EQ(head, GetParam().prefix);
}

// A count up to 255 takes one byte. A zero byte announces a 16-bit count that is stored less 256,
// so 256 is 00 00 00 and 65791 = 256 + 65535 is 00 FF FF. 65792 no longer fits, and the text
// begins "P 65792 0,0".
INSTANTIATE_TEST_SUITE_P(PointSet, CountEncoding,
                         ::testing::Values(Count_Case{255, "10 FF"}, Count_Case{256, "10 00 00 00"},
                                           Count_Case{65791, "10 00 FF FF"},
                                           // Beyond the binary count: the ASCII form, without line breaks.
                                           Count_Case{65792, "50 20 36 35 37 39 32 20 30 2C 30"}));

TEST(PointSet, AsciiLayoutFourPointsToALine)
{
    // The text holds absolute coordinates, unlike the binary forms, which hold steps. Nine points
    // give two full lines and a third with one point, continuation lines being indented by seven
    // spaces.
    Points points = line_of(9, 10);
    std::string text = write_set(points, false);
    EXPECT_EQ(text, "\r\n   P 9 0,0 10,-1 20,-2 30,-3"
                    "\r\n       40,-4 50,-5 60,-6 70,-7"
                    "\r\n       80,-8");
}

TEST(PointSet, AsciiInABinaryStreamHasNoLineBreaks)
{
    // 70000 is above the largest binary count of 65791, so the list falls back to ASCII inside a
    // binary stream.
    Points points(70000, WT_Logical_Point(1, 2));
    std::string written = write_set(points, true);
    ASSERT_EQ(written.substr(0, 12), "P 70000 1,2 ");
    EXPECT_EQ(written.find('\r'), std::string::npos);
    // Each point takes four characters with its leading space, and the first of those spaces is at
    // index 7. After four points, at index 23, four spaces stand where the line break would be, so
    // a reader still sees plain white space.
    EXPECT_EQ(written.substr(7 + 4 * 4, 8), "    1,2 ");
}

TEST(PointSet, EmptySetIsRefusedAndWritesNothing)
{
    std::string written = write_bytes([](WT_File& file) {
        WT_Point_Set empty;
        // An empty list has no valid encoding: a binary count byte of zero announces the longer
        // count, and a reader rejects an ASCII count of zero. The refusal has to come before any
        // byte is written.
        EXPECT_EQ(empty.serialize(file, Op_Ascii, Op_32, Op_16), WT_Result::Bad_Usage);
    });
    EXPECT_EQ(written, "");
}

TEST(PointSet, BorrowedPointsStayAsTheCallerGaveThem)
{
    // These points need an origin and a 16-bit list, the form in which the written values differ
    // from the given ones. Turning them into steps inside the caller's array would show up in the
    // comparison with original, or in a different second stream.
    Points points = {{40000, 5}, {40001, 5}, {40001, 6}};
    Points original = points;
    WT_Point_Set set(3, points.data(), false);
    std::string first = write_bytes([&](WT_File& file) { set.serialize(file, Op_Ascii, Op_32, Op_16); });
    std::string second = write_bytes([&](WT_File& file) { set.serialize(file, Op_Ascii, Op_32, Op_16); });
    EXPECT_EQ(first, second);
    EXPECT_EQ(points, original);
    EXPECT_FALSE(set.relative());
    // Zero allocated points means the set still refers to the caller's array and has taken no
    // storage of its own.
    EXPECT_EQ(set.allocated(), 0);
}

// ---- writing then reading, at every delivery size ----

struct List_Case {
    char const* name;
    Points points;
    WT_Logical_Point start;
};

std::vector<List_Case> const& lists()
{
    // The step from -2000000000 to 2000000000 is 4000000000, too large for a signed 32-bit number.
    // It wraps to -294967296, and adding that with the same wrap gives 2000000000 again. The list
    // of 300 points uses the long count, 300 - 256 = 44.
    static const std::vector<List_Case> all = {
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {0, 0}},
        {"single_point_far_from_current", {{-2000000000, 7}}, {5, 5}},
        {"wrap_around_steps", {{-2000000000, 0}, {2000000000, 0}, {-2000000000, 2147483647}}, {0, 0}},
        {"far_start_small_steps", {{1000000, 1000000}, {1000001, 1000002}, {1000003, 999999}}, {0, 0}},
        {"count_escape", line_of(300, 3), {0, 0}},
    };
    return all;
}

class RoundTrip : public ::testing::TestWithParam<std::tuple<List_Case, bool, Delivery>> {};

TEST_P(RoundTrip, ReadsBackTheAbsolutePoints)
{
    List_Case const& list = std::get<0>(GetParam());
    bool binary = std::get<1>(GetParam());
    WT_Logical_Point end;
    // A number ends at the byte after it: the next opcode in a stream.
    std::string bytes = write_set(list.points, binary, list.start, &end) + " ";
    Bare_Reader reader(bytes, std::get<2>(GetParam()));
    // The reader has to start from the writer's current point, or the steps of a binary list would
    // give shifted points.
    reader.file.set_current_point(list.start);
    WT_Point_Set set;
    ASSERT_EQ(read_set(reader, set), WT_Result::Ok);
    ASSERT_EQ(set.count(), static_cast<WT_Integer32>(list.points.size()));
    EXPECT_EQ(Points(set.points(), set.points() + set.count()), list.points);
    // The set must come back absolute, with the steps already summed up, and with storage for
    // exactly the points it holds.
    EXPECT_FALSE(set.relative());
    EXPECT_EQ(set.allocated(), set.count());
    // Writer and reader agree on where the next relative point starts.
    EXPECT_EQ(reader.file.current_point(), end);
}

INSTANTIATE_TEST_SUITE_P(PointSet, RoundTrip,
                         ::testing::Combine(::testing::ValuesIn(lists()), ::testing::Bool(),
                                            ::testing::ValuesIn(deliveries())),
                         [](::testing::TestParamInfo<std::tuple<List_Case, bool, Delivery>> const& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_binary_" : "_ascii_") + std::get<2>(info.param).name;
                         });

TEST(PointSet, LargestBinaryAndLongerAsciiListsReadBack)
{
    // 65791 is the last count with a binary form and 70000 is written as ASCII. The added space
    // ends the last ASCII number; the binary list is complete without it.
    for (int n : {65791, 70000}) {
        Points points = line_of(n, 1);
        std::string bytes = write_set(points, true) + " ";
        Bare_Reader reader(bytes, Delivery{"all", 0, false});
        WT_Point_Set set;
        ASSERT_EQ(read_set(reader, set), WT_Result::Ok) << n;
        EXPECT_EQ(Points(set.points(), set.points() + set.count()), points) << n;
    }
}

TEST(PointSet, TransformAppliedOnceWhenAsked)
{
    Points points = {{10, 20}, {30, 40}};
    // A quarter turn takes (x, y) to (-y, x), and here x also comes out with 2147483647 added:
    // (10, 20) becomes (-20, 10), written as 2147483627,10. Turning twice would give other
    // numbers, so the text shows that the transform ran once.
    WT_Logical_Transform quarter(0, 0, 1.0, 1.0, 90);
    std::string bytes = write_bytes([&](WT_File& file) {
        file.heuristics().set_apply_transform(true);
        file.heuristics().set_transform(quarter);
        WT_Point_Set set(2, points.data(), true);
        set.serialize(file, Op_Ascii, Op_32, Op_16);
    }, false);
    EXPECT_EQ(bytes, "\r\n   P 2 2147483627,10 2147483607,30");
}

// ---- bad input ----

struct Bad_Case {
    char const* name;
    char opcode;
    std::string operands;
    WT_Result::Enum expected;
    int allocation_limit; // most points a failed read may hold
};

class BadLists : public ::testing::TestWithParam<std::tuple<Bad_Case, Delivery>> {};

TEST_P(BadLists, FailCleanlyWithoutAllocatingFromTheCount)
{
    Bad_Case const& c = std::get<0>(GetParam());
    Bare_Reader reader(std::string(1, c.opcode) + c.operands, std::get<1>(GetParam()));
    WT_Point_Set set;
    // The limit on storage is checked after success and failure alike. A count read from the
    // stream is only a claim, and memory should follow the points that really arrive.
    EXPECT_EQ(read_set(reader, set), c.expected);
    EXPECT_LE(set.allocated(), c.allocation_limit);
}

// Gives x and then y as four little-endian bytes each. The values are shifted as unsigned numbers,
// so negative coordinates give their two's complement bytes.
std::string point32(int x, int y)
{
    std::string s;
    for (WT_Unsigned_Integer32 v : {static_cast<WT_Unsigned_Integer32>(x), static_cast<WT_Unsigned_Integer32>(y)})
        for (int k = 0; k < 4; ++k)
            s += static_cast<char>((v >> (8 * k)) & 0xFF);
    return s;
}

// The two control cases show that the helper accepts good lists. The ASCII list claims 2000000000
// points but may hold at most 4 after two have arrived, and the binary one claims 65791 and may
// hold at most 1024. A short binary count such as 5 may be allocated in full. Strings with zero
// bytes are built with an explicit length, since a plain literal would end at the first zero.
INSTANTIATE_TEST_SUITE_P(
    PointSet, BadLists,
    ::testing::Combine(
        ::testing::Values(
            Bad_Case{"ascii_control", 'P', " 2 1,2 3,4 ", WT_Result::Ok, 2},
            Bad_Case{"ascii_count_zero", 'P', " 0 1,2 ", WT_Result::Corrupt_Data, 0},
            Bad_Case{"ascii_count_negative", 'P', " -3 1,2 ", WT_Result::Corrupt_Data, 0},
            Bad_Case{"ascii_missing_comma", 'P', " 2 1,2 3 4 ", WT_Result::Corrupt_Data, 2},
            Bad_Case{"ascii_huge_count_truncated", 'P', " 2000000000 1,2 3,4 ", WT_Result::End_Of_Stream, 4},
            Bad_Case{"binary_control", 'p', "\x02" + point32(1, 2) + point32(3, 4), WT_Result::Ok, 2},
            Bad_Case{"binary_truncated", 'p', "\x05" + point32(1, 2) + point32(3, 4), WT_Result::End_Of_Stream, 5},
            Bad_Case{"binary_largest_count_truncated", 'p', std::string("\0\xFF\xFF", 3) + point32(1, 2),
                     WT_Result::End_Of_Stream, 1024},
            Bad_Case{"binary_count_cut", 'p', std::string("\0\xFF", 2), WT_Result::End_Of_Stream, 0},
            Bad_Case{"binary_16_truncated", 0x10, std::string("\x03\x01\x00\x02\x00", 5), WT_Result::End_Of_Stream, 3}),
        ::testing::ValuesIn(deliveries())),
    [](::testing::TestParamInfo<std::tuple<Bad_Case, Delivery>> const& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// ---- skipping ----

struct Skip_Case {
    char const* name;
    Points points;
    bool binary;
};

class Skip : public ::testing::TestWithParam<std::tuple<Skip_Case, Delivery>> {};

TEST_P(Skip, ConsumesExactlyTheList)
{
    Skip_Case const& c = std::get<0>(GetParam());
    // The Z stands for the next opcode: skipping one byte too few or too many would leave
    // something else in its place. It also ends the last number of an ASCII list.
    std::string bytes = write_set(c.points, c.binary) + "Z";
    Bare_Reader reader(bytes, std::get<1>(GetParam()));
    WT_Opcode opcode;
    ASSERT_EQ(reader.next_opcode(opcode), WT_Result::Ok);
    // The writer may put an origin before a 16-bit list. Its operands are two 32-bit numbers, so 8
    // bytes are passed over before the list's own opcode is read.
    if (opcode.token()[0] == 'O') {
        ASSERT_EQ(reader.run([&] { return reader.file.skip(8); }), WT_Result::Ok);
        ASSERT_EQ(reader.next_opcode(opcode), WT_Result::Ok);
    }
    WT_Point_Set set;
    // Starting from a failure makes the assertion below catch an opcode that none of the cases
    // handles.
    WT_Result result = WT_Result::Unknown_Opcode;
    switch (opcode.token()[0]) {
    case Op_16: result = reader.run([&] { return set.skip_16(reader.file); }); break;
    case Op_32: result = reader.run([&] { return set.skip_32(reader.file); }); break;
    case Op_Ascii: result = reader.run([&] { return set.skip_ascii(reader.file); }); break;
    }
    ASSERT_EQ(result, WT_Result::Ok);
    ASSERT_EQ(reader.next_opcode(opcode), WT_Result::Ok);
    EXPECT_EQ(opcode.token()[0], 'Z');
}

// Five ASCII points cross a line break, which comes after the fourth. The second list gets an
// origin, and the step of 70000 forces the third into 32 bits.
INSTANTIATE_TEST_SUITE_P(
    PointSet, Skip,
    ::testing::Combine(::testing::Values(Skip_Case{"ascii", {{1, 2}, {3, 4}, {-5, 6}, {7, 8}, {9, 10}}, false},
                                         Skip_Case{"origin_and_16_bit", {{40000, 5}, {40001, 5}, {40009, 9}}, true},
                                         Skip_Case{"32_bit", {{0, 0}, {70000, 0}}, true}),
                       ::testing::ValuesIn(deliveries())),
    [](::testing::TestParamInfo<std::tuple<Skip_Case, Delivery>> const& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

TEST(PointSet, SkipAfterAPartlyReadAsciiListReadsOnlyTheRest)
{
    Bare_Reader reader(" 3 1,1 2,2 3,3 Z", Delivery{"all", 0, false});
    // Deliver the count and the first point only, then the rest.
    reader.stream.data = " 3 1,1 ";
    WT_Point_Set set;
    // The call is made directly and not through reader.run, so the shortage comes back to the
    // test. The set keeps the count and the first point it has already read.
    EXPECT_EQ(set.materialize_ascii(reader.file), WT_Result::End_Of_Stream);
    // Reading goes on from the position already reached, so the longer text has to begin with the
    // same bytes as the shorter one.
    reader.stream.data = " 3 1,1 2,2 3,3 Z";
    // The skip must go on with the two points that are left. Starting afresh would take the 2 of
    // "2,2" for a count.
    ASSERT_EQ(set.skip_ascii(reader.file), WT_Result::Ok);
    WT_Opcode opcode;
    ASSERT_EQ(reader.next_opcode(opcode), WT_Result::Ok);
    EXPECT_EQ(opcode.token()[0], 'Z');
}

} // namespace
