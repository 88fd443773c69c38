// Ellipses: the eight forms, the choice among them, the old end-angle rule, filled or
// outline by fill, transform, bounds and resumable reading.
#include <gtest/gtest.h>

#include <memory>

#include "tests/w2d/drawables/drawable_support.h"
#include "w2d/objects/ellipse.h"

using namespace w2d_test;
using namespace drawables_test;

namespace {

// The plain numbers of an ellipse, used both as input and as expected result. Angles count 65536
// to a full turn. The end is wider than the start because a full turn ends at 65536, and an arc
// across angle 0 ends beyond that, such as 70000.
struct Values {
    WT_Integer32 x, y, major, minor;
    WT_Unsigned_Integer16 start;
    WT_Unsigned_Integer32 end;
    WT_Unsigned_Integer16 tilt;
};

Values values_of(WT_Ellipse const& e)
{
    // The order must follow the declaration of Values, since the braces fill its members by
    // position and swapped radii would still compile.
    return {e.position().m_x, e.position().m_y, e.major(), e.minor(), e.start(), e.end(), e.tilt()};
}

// Compares field by field so that a failure names the field, while where names the case or the
// index of the shape.
void expect_values(WT_Ellipse const& e, Values const& v, std::string const& where)
{
    Values got = values_of(e);
    EXPECT_EQ(got.x, v.x) << where;
    EXPECT_EQ(got.y, v.y) << where;
    EXPECT_EQ(got.major, v.major) << where;
    EXPECT_EQ(got.minor, v.minor) << where;
    EXPECT_EQ(got.start, v.start) << where;
    EXPECT_EQ(got.end, v.end) << where;
    EXPECT_EQ(got.tilt, v.tilt) << where;
}

std::string written(WT_Ellipse const& e, bool binary)
{
    // The ellipse is passed as const, so one object can be written in both forms and the second
    // result does not depend on the first.
    return write_bytes([&](WT_File& file) { EXPECT_EQ(e.serialize(file), WT_Result::Ok); }, binary);
}

TEST(EllipseWrite, FormFollowsShapeAndNumbers)
{
    struct Case {
        char const* what;
        WT_Outline_Ellipse shape;
        std::string binary;
        std::string ascii;
    };
    // The constructor takes 16-bit angles, and an end not above the start gains a full turn: 60000
    // to 4464 is kept as 60000 to 4464 + 65536 = 70000. ASCII shows the wide value and binary its
    // low 16 bits, 4464 again. In the tilted circle the tilt of 16384 moves both angles, from 0
    // and 16384 to 16384 and 32768, and then needs no field of its own.
    Case cases[] = {
        // The exporter's circle: end 65536, written as an arc with equal angles.
        {"circle", WT_Outline_Ellipse(10, 20, 5, 5), bytes({0x92}) + le32(10) + le32(20) + le32(5) + le16(0) + le16(0),
         "\r\n   R 10,20 5"},
        // A circle's tilt turns its angles.
        {"tilted_arc", WT_Outline_Ellipse(10, 20, 5, 5, 0, 16384, 16384),
         bytes({0x92}) + le32(10) + le32(20) + le32(5) + le16(16384) + le16(32768), "\r\n   (Circle 10,20 5 16384,32768)"},
        // A full ellipse keeps 65536 in ASCII and its low 16 bits in binary.
        {"ellipse", WT_Outline_Ellipse(10, 20, 100, 50),
         bytes({'e'}) + le32(10) + le32(20) + le32(100) + le32(50) + le16(0) + le16(0) + le16(0),
         "\r\n   (Ellipse 10,20 100,50 0,65536 0)"},
        {"arc_across_zero", WT_Outline_Ellipse(-1, -2, 7, 3, 60000, 4464, 100),
         bytes({'e'}) + le32(-1) + le32(-2) + le32(7) + le32(3) + le16(60000) + le16(4464) + le16(100),
         "\r\n   (Ellipse -1,-2 7,3 60000,70000 100)"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(written(c.shape, true), c.binary) << c.what;
        EXPECT_EQ(written(c.shape, false), c.ascii) << c.what;
    }
}

TEST(EllipseWrite, WritersSetFillAsTheirClassNeeds)
{
    // The order matters. Fill is off at the start, so the first filled circle writes F, the second
    // finds fill already on and writes nothing extra, and the outline has to turn it off with f.
    std::string out = write_bytes([](WT_File& file) {
        WT_Filled_Ellipse(0, 0, 5, 5).serialize(file);
        WT_Filled_Ellipse(0, 0, 5, 5).serialize(file);
        WT_Outline_Ellipse(0, 0, 5, 5).serialize(file);
    });
    std::string circle = bytes({0x92}) + le32(0) + le32(0) + le32(5) + le16(0) + le16(0);
    EXPECT_EQ(out, "F" + circle + circle + "f" + circle);
}

// Circles with equal angles exist only as read from streams before 0.31.
TEST(EllipseWrite, OldFullCirclesUseTheCircleForms)
{
    struct Case {
        char const* what;
        std::string body;
        std::string binary;
    };
    // The small case fits 16 bits throughout. The centre is signed, so 100000 forces the 32-bit
    // form. A radius of 40000 is also written in 32 bits, although the 16-bit field can carry it
    // on reading.
    Case cases[] = {
        {"small", "R 10,20 5", bytes({0x12}) + le16(10) + le16(20) + le16(5)},
        {"far", "R 100000,20 5", bytes({'r'}) + le32(100000) + le32(20) + le32(5)},
        {"large_radius", "R 10,20 40000", bytes({'r'}) + le32(10) + le32(20) + le32(40000)},
        // A negative radius does not fit the unsigned 16-bit field.
        {"negative_radius", "R 10,20 -5", bytes({'r'}) + le32(10) + le32(20) + le32(-5)},
    };
    for (Case const& c : cases) {
        // Filled inside the callback, where the ellipse is at hand, and compared after the read.
        // If no ellipse arrives it stays empty and the comparison fails.
        std::string out;
        Read_Log log = read_each<WT_Ellipse>(framed(c.body, "(DWF V00.30)"), Delivery{"all", 0, false},
                                             [&](WT_Ellipse& e, WT_File&) {
                                                 // Both angles stay 0 under this old header. A newer
                                                 // header would give an end of 65536, and the binary
                                                 // writer would then choose the arc form 0x92
                                                 // instead.
                                                 EXPECT_EQ(e.start(), 0) << c.what;
                                                 EXPECT_EQ(e.end(), 0u) << c.what;
                                                 out = written(e, true);
                                                 EXPECT_EQ(written(e, false), "\r\n   " + c.body) << c.what;
                                             });
        EXPECT_EQ(log.end, WT_Result::End_Marker_Reached) << c.what;
        EXPECT_EQ(out, c.binary) << c.what;
    }
}

// ---- Reading ----

struct Read_Case {
    // Used in the seed name and in the test name, so it may hold only letters, digits and
    // underscores.
    char const* name;
    std::string body;
    // The version decides how end angles are understood, so the same body can appear with
    // different headers and expectations.
    char const* header;
    // Puts the fill opcode F before the body and selects the class the reader must produce.
    bool filled;
    Values expected;
};

class EllipseRead : public ::testing::TestWithParam<std::tuple<Read_Case, Delivery>> {};

TEST_P(EllipseRead, GivesTheShape)
{
    Read_Case const& c = std::get<0>(GetParam());
    std::string stream = framed((c.filled ? "F" : "") + c.body, c.header);
    write_w2d_seed(std::string("ellipse_") + c.name, stream);
    int seen = 0;
    Read_Log log = read_each<WT_Ellipse>(stream, std::get<1>(GetParam()), [&](WT_Ellipse& e, WT_File&) {
        ++seen;
        // Filled and outline ellipses share the same operand bytes. The fill state in force when
        // the shape is read decides which class comes back.
        EXPECT_EQ(e.object_id(), c.filled ? WT_Object::Filled_Ellipse_ID : WT_Object::Outline_Ellipse_ID);
        expect_values(e, c.expected, c.name);
    });
    EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
    // Needed because the checks above run only if an ellipse is delivered.
    EXPECT_EQ(seen, 1);
}

std::vector<Read_Case> read_cases()
{
    // The two old headers stand on either side of the change at 0.31. The body R -5,6 7 reads as
    // angles 0 and 0 under 0.30 but as 0 and 65536 under 0.31.
    char const* v6 = "(W2D V06.00)";
    char const* v30 = "(DWF V00.30)";
    char const* v31 = "(DWF V00.31)";
    // In circle_16 the centre is signed, so -3 survives, while the radius is unsigned: 40000 read
    // as signed would be -25536. Equal angles in a current stream mean a full turn, so 0 and 0
    // become 0 and 65536. The 0.30 arc ending at 200 must come back as 201. Operands beyond the
    // known ones, as in the last case, are passed over.
    return {
        {"circle_16", bytes({0x12}) + le16(-3) + le16(4) + le16(40000), v6, false, {-3, 4, 40000, 40000, 0, 65536, 0}},
        {"circle_32", bytes({'r'}) + le32(-300000) + le32(4) + le32(9), v6, true, {-300000, 4, 9, 9, 0, 65536, 0}},
        {"arc", bytes({0x92}) + le32(1) + le32(2) + le32(3) + le16(100) + le16(200), v6, false, {1, 2, 3, 3, 100, 200, 0}},
        {"arc_equal_angles", bytes({0x92}) + le32(1) + le32(2) + le32(3) + le16(0) + le16(0), v6, true,
         {1, 2, 3, 3, 0, 65536, 0}},
        {"ellipse", bytes({'e'}) + le32(5) + le32(6) + le32(70) + le32(30) + le16(60000) + le16(4464) + le16(7), v6, false,
         {5, 6, 70, 30, 60000, 70000, 7}},
        {"ascii_circle", "R -5,6 7", v6, false, {-5, 6, 7, 7, 0, 65536, 0}},
        {"ascii_circle_v31", "R -5,6 7", v31, false, {-5, 6, 7, 7, 0, 65536, 0}},
        {"ascii_circle_v30", "R -5,6 7", v30, true, {-5, 6, 7, 7, 0, 0, 0}},
        {"ascii_ellipse", "E 1,2 30,40", v6, true, {1, 2, 30, 40, 0, 65536, 0}},
        {"circle_arc", "(Circle 1,2 3 100,200)", v6, false, {1, 2, 3, 3, 100, 200, 0}},
        // An end below the start crosses angle 0.
        {"circle_arc_across_zero", "(Circle 1,2 3 60000,4464)", v6, false, {1, 2, 3, 3, 60000, 70000, 0}},
        // Before 0.31 the end angle was stored one short.
        {"circle_arc_v30", "(Circle 1,2 3 100,200)", v30, false, {1, 2, 3, 3, 100, 201, 0}},
        {"ellipse_arc", "(Ellipse 1,2 30,20 10,70000 5)", v6, true, {1, 2, 30, 20, 10, 70000, 5}},
        {"ellipse_extra_operands", "(Ellipse 1,2 30,20 10,20 5 (more))", v6, false, {1, 2, 30, 20, 10, 20, 5}},
    };
}

INSTANTIATE_TEST_SUITE_P(Forms, EllipseRead,
                         ::testing::Combine(::testing::ValuesIn(read_cases()), ::testing::ValuesIn(deliveries())),
                         [](::testing::TestParamInfo<std::tuple<Read_Case, Delivery>> const& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// What a writer produces, a reader gives back, in both forms and at every delivery size.
class EllipseRoundTrip : public ::testing::TestWithParam<std::tuple<bool, Delivery>> {};

TEST_P(EllipseRoundTrip, ReadsBackWhatWasWritten)
{
    const bool binary = std::get<0>(GetParam());
    // The ends are the values expected after reading. The last shape takes the position close to
    // the 32-bit limits and the tilt to 65535, the highest 16-bit value.
    std::vector<Values> shapes = {
        {10, 20, 5, 5, 0, 65536, 0},           {-70000, 3, 40000, 40000, 0, 65536, 0},
        {1, 2, 3, 3, 100, 200, 0},             {5, 6, 70, 30, 60000, 70000, 7},
        {-2000000000, 2000000000, 9, 8, 0, 65536, 65535},
    };
    std::string stream = write_stream(
        [&](WT_File& file) {
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                Values const& v = shapes[i];
                // Cuts the end to what the constructor accepts: 65536 becomes 0 and 70000 becomes
                // 4464. Both are then not above their start, so the constructor adds the full turn
                // back.
                auto end = static_cast<WT_Unsigned_Integer16>(v.end);
                // Odd entries are filled and even ones outline, so the fill state has to change
                // between neighbours. The reading side relies on the same rule to know which class
                // to expect.
                if (i % 2)
                    ASSERT_EQ(WT_Filled_Ellipse(v.x, v.y, v.major, v.minor, v.start, end, v.tilt).serialize(file), WT_Result::Ok);
                else
                    ASSERT_EQ(WT_Outline_Ellipse(v.x, v.y, v.major, v.minor, v.start, end, v.tilt).serialize(file), WT_Result::Ok);
            }
        },
        binary);
    write_w2d_seed(std::string("ellipse_round_trip_") + (binary ? "binary" : "ascii"), stream);
    std::size_t seen = 0;
    Read_Log log = read_each<WT_Ellipse>(stream, std::get<1>(GetParam()), [&](WT_Ellipse& e, WT_File&) {
        // Guards the index below. An extra ellipse fails here and leaves the callback before it
        // can read past shapes.
        ASSERT_LT(seen, shapes.size());
        EXPECT_EQ(e.object_id(), seen % 2 ? WT_Object::Filled_Ellipse_ID : WT_Object::Outline_Ellipse_ID);
        expect_values(e, shapes[seen], std::to_string(seen));
        ++seen;
    });
    EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
    EXPECT_EQ(seen, shapes.size());
}

INSTANTIATE_TEST_SUITE_P(Forms, EllipseRoundTrip, ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(deliveries())),
                         [](::testing::TestParamInfo<std::tuple<bool, Delivery>> const& info) {
                             return std::string(std::get<0>(info.param) ? "binary_" : "ascii_") + std::get<1>(info.param).name;
                         });

TEST(EllipseRead, BadOperandsAndASecondRead)
{
    struct Case {
        std::string body;
        WT_Result::Enum end;
    };
    // The first case is well formed and shows that the others fail because of their operands: a
    // negative start angle, a negative end angle, and a letter where the radius belongs.
    Case cases[] = {
        {"(Circle 1,2 3 100,200)", WT_Result::End_Marker_Reached},
        {"(Circle 1,2 3 -1,200)", WT_Result::Corrupt_Data},
        {"(Ellipse 1,2 3,4 5,-6 0)", WT_Result::Corrupt_Data},
        {"(Circle 1,2 x)", WT_Result::Corrupt_Data},
    };
    for (Case const& c : cases)
        EXPECT_EQ(read_stream(framed(c.body), Delivery{"all", 0, false}).end, c.end) << c.body;

    // Six operand bytes follow the opcode, and the text after them shows how far the reader went.
    Memory_Reader reader(bytes({0x12}) + le16(1) + le16(2) + le16(3) + "rest", Delivery{"all", 0, false});
    WT_Opcode opcode;
    ASSERT_EQ(opcode.read_next(reader.file), WT_Result::Ok);
    WT_Outline_Ellipse e;
    ASSERT_EQ(e.materialize(opcode, reader.file), WT_Result::Ok);
    // An ellipse that is already read refuses a second materialize and must take no bytes, so the
    // stream still stands at the same place afterwards.
    EXPECT_EQ(e.materialize(opcode, reader.file), WT_Result::Not_Supported);
    EXPECT_EQ(reader.rest(), "rest");
}

TEST(EllipseRead, SkippingConsumesExactlyTheOperands)
{
    // The plain ASCII forms end with a space, which keeps the marker byte added below apart from
    // the last number. The form in parentheses ends itself.
    std::string forms[] = {
        bytes({0x12}) + le16(1) + le16(2) + le16(3),
        bytes({'r'}) + le32(1) + le32(2) + le32(3),
        bytes({0x92}) + le32(1) + le32(2) + le32(3) + le16(4) + le16(5),
        bytes({'e'}) + le32(1) + le32(2) + le32(3) + le32(4) + le16(5) + le16(6) + le16(7),
        "R 1,2 3 ",
        "E 1,2 3,4 ",
        "(Ellipse 1,2 3,4 5,6 7)",
    };
    for (std::string const& form : forms) {
        for (Delivery const& d : deliveries()) {
            // The Z acts as a marker: reading one operand byte too few or too many makes the next
            // byte something else.
            Memory_Reader reader(form + "Z", d);
            WT_Opcode opcode;
            ASSERT_EQ(drive([&] { return opcode.read_next(reader.file); }), WT_Result::Ok);
            // Declared outside the lambda, so what the ellipse has taken in so far is kept if the
            // step has to run again on a small delivery.
            WT_Outline_Ellipse e;
            EXPECT_EQ(drive([&] { return e.skip_operands(opcode, reader.file); }), WT_Result::Ok) << form;
            // An ASCII number ends at the byte after it, which stays in the stream.
            EXPECT_EQ(drive([&] { return reader.file.skip_whitespace(); }), WT_Result::Ok);
            // Starts at 0 so that a failed read cannot pass for the marker.
            WT_Byte next = 0;
            EXPECT_EQ(drive([&] { return reader.file.read(next); }), WT_Result::Ok) << form;
            EXPECT_EQ(next, 'Z') << form << " " << d.name;
        }
    }
}

// ---- Geometry ----

TEST(EllipseGeometry, TransformScalesRadiiAndTurnsTheTilt)
{
    // Doubles both axes and turns by 90 degrees, which is 65536 / 4 = 16384 angle units.
    WT_Logical_Transform quarter(0, 0, 2.0, 2.0, 90);
    WT_Outline_Ellipse e(10, 20, 100, 50, 0, 0, 60000);
    e.transform(quarter);
    EXPECT_EQ(e.major(), 200);
    EXPECT_EQ(e.minor(), 100);
    // The sum 76384 does not fit 16 bits and wraps to 10848, which is the same direction one turn
    // earlier.
    EXPECT_EQ(e.tilt(), static_cast<WT_Unsigned_Integer16>(60000 + 16384));
    EXPECT_EQ(e.position(), WT_Logical_Point(10, 20).transform(quarter));
    e.transform(quarter); // once only
    EXPECT_EQ(e.major(), 200);

    // Writing with the file's transform leaves the object alone.
    WT_Outline_Ellipse fresh(10, 20, 100, 50);
    // The file's transform halves the numbers on the way out: the centre 10,20 becomes 5,10 and
    // the radii 100,50 become 50,25. Since it is applied while writing, the object must still
    // report 100 afterwards.
    std::string out = write_bytes([&](WT_File& file) {
        file.heuristics().set_apply_transform(true);
        file.heuristics().set_transform(WT_Logical_Transform(0, 0, 0.5, 0.5, 0));
        fresh.serialize(file);
    }, false);
    EXPECT_EQ(out, "\r\n   (Ellipse 5,10 50,25 0,65536 0)");
    EXPECT_EQ(fresh.major(), 100);
}

TEST(EllipseGeometry, AnglesAndBounds)
{
    // The start is 16384 / 65536 = 0.25 of a turn. The end of 0 lies below it and is taken as
    // 65536, so the fraction is 1 and the angle a full 2 pi, not 0.
    WT_Outline_Ellipse arc(0, 0, 10, 10, 16384, 0, 0);
    EXPECT_FLOAT_EQ(arc.start_fraction(), 0.25f);
    EXPECT_FLOAT_EQ(arc.end_fraction(), 1.0f);
    EXPECT_NEAR(arc.end_radian(), 6.283185308, 1e-6);

    WT_Outline_Ellipse circle(100, 100, 10, 10);
    WT_Logical_Box box = circle.bounds(nullptr);
    // The box reaches one unit further on the high side: 100 - 10 = 90 below, but 100 + 10 + 1 =
    // 111 above.
    EXPECT_EQ(box, WT_Logical_Box(90, 90, 111, 111));

    // A quarter arc from 0 to 90 degrees stays in the first quadrant.
    WT_Outline_Ellipse quarter(100, 100, 10, 10, 0, 16384, 0);
    // The limits leave one unit of slack for rounding. Bounds taken from the whole circle would
    // start at 90 and fail the two lower limits.
    WT_Logical_Box q = quarter.bounds(nullptr);
    EXPECT_GE(q.m_min.m_x, 99);
    EXPECT_GE(q.m_min.m_y, 99);
    EXPECT_LE(q.m_max.m_x, 111);
    EXPECT_LE(q.m_max.m_y, 111);

    // The angle comes first, then start and end in radians. Angles are compared modulo a turn:
    // -3.0 + 2 pi is about 3.28 and lies between 3 and 4, while 0.5 lies outside 1 to 2 with or
    // without a turn added.
    EXPECT_TRUE(WT_Ellipse::angle_in_arc(-3.0, 3.0, 4.0));
    EXPECT_FALSE(WT_Ellipse::angle_in_arc(0.5, 1.0, 2.0));
}

} // namespace
