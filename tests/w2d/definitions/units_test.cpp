// Units: the transform and its cached inverse, the stream form under the writer's transform,
// and what reading leaves in the rendition.
#include <gtest/gtest.h>

#include "tests/w2d/definitions/helpers.h"
#include "w2d/stream/file.h"
#include "w2d/stream/units.h"

using namespace w2d_defs_test;

namespace {

// A default WT_Matrix is the identity, so only the first three diagonal entries need setting and
// (3, 3) stays 1. scale_matrix(2) is ((2 0 0 0)(0 2 0 0)(0 0 2 0)(0 0 0 1)).
WT_Matrix scale_matrix(double s)
{
    WT_Matrix m;
    m(0, 0) = s;
    m(1, 1) = s;
    m(2, 2) = s;
    return m;
}

WT_Units named_units(char const* name, WT_Matrix const& transform)
{
    WT_Units units;
    units.set_units(WT_String(name));
    units.set_transform(transform);
    return units;
}

// Reading a spelled-out identity must give the same object as default construction, so the two can
// stand for each other.
TEST(Units, DefaultEqualsTheIdentityLineRead)
{
    std::string body = "(Units '' ((1 0 0 0)(0 1 0 0)(0 0 1 0)(0 0 0 1)))";
    Read_Back<WT_Units> back = read_back<WT_Units>(stream_of(body), deliveries()[0]);
    // ASSERT rather than EXPECT: it leaves the test at once, so objects[0] is not touched on an
    // empty vector.
    ASSERT_EQ(back.objects.size(), 1u);
    EXPECT_TRUE(back.objects[0] == WT_Units());
    // A find result of 0 means the text starts this way; an empty name is written as a pair of
    // quotes and not left out.
    EXPECT_EQ(w2d_test::ascii_form(WT_Units()).find("(Units ''"), 0u);
}

// Equality takes in both parts: the name, compared with case, and the transform. The same name
// with another scale is still unequal.
TEST(Units, NamesDifferingInCaseAreUnequal)
{
    EXPECT_TRUE(named_units("Meters", WT_Matrix()) != named_units("meters", WT_Matrix()));
    EXPECT_TRUE(named_units("mm", scale_matrix(2)) != named_units("mm", WT_Matrix()));
    EXPECT_TRUE(named_units("mm", scale_matrix(2)) == named_units("mm", scale_matrix(2)));
}

// The transform leads from application to stream, and the way back uses its inverse. With scale 2,
// stream 10 becomes 5 in the application, and application 1.5 becomes 3 in the stream.
TEST(Units, ConversionsBetweenApplicationAndStream)
{
    WT_Units units = named_units("ft", scale_matrix(2));
    WT_Point3D app = units.transform_to_application(WT_Point3D(10, -4, 6));
    EXPECT_DOUBLE_EQ(app.m_x, 5);
    EXPECT_DOUBLE_EQ(app.m_y, -2);
    EXPECT_DOUBLE_EQ(app.m_z, 3);
    WT_Point3D from_logical = units.transform_to_application(WT_Logical_Point(8, 2));
    EXPECT_DOUBLE_EQ(from_logical.m_x, 4);
    EXPECT_DOUBLE_EQ(from_logical.m_y, 1);
    WT_Point3D stream = units.transform_to_stream(WT_Point3D(1.5, 2, 0));
    EXPECT_DOUBLE_EQ(stream.m_x, 3);
    EXPECT_DOUBLE_EQ(stream.m_y, 4);

    // Logical points hold integers, and the fraction is cut towards zero: 2.9 gives 2 and -2.9
    // gives -2, where rounding down would give -3.
    WT_Logical_Point truncated = WT_Units().transform_to_logical(WT_Point3D(2.9, -2.9, 0));
    EXPECT_EQ(truncated, WT_Logical_Point(2, -2));
}

TEST(Units, InverseFollowsANewTransform)
{
    WT_Units units = named_units("ft", scale_matrix(2));
    EXPECT_DOUBLE_EQ(units.transform_to_application(WT_Point3D(4, 4, 4)).m_x, 2);
    // The call before this one has already used the inverse for scale 2. After the change 4 must
    // map to 4 / 4 = 1; a stale inverse would still give 2.
    units.set_transform(scale_matrix(4));
    EXPECT_DOUBLE_EQ(units.transform_to_application(WT_Point3D(4, 4, 4)).m_x, 1);
    WT_Units copy(units);
    // The copy must carry the inverse of scale 4: 8 / 4 = 2. An inverse left at scale 2 would give
    // 4, and an identity one 8.
    EXPECT_DOUBLE_EQ(copy.transform_to_application(WT_Point3D(8, 0, 0)).m_x, 2);
}

// One row of writer settings and the exact text they lead to. The test body does not read what; it
// only labels the row in the table.
struct Written {
    char const* what;
    bool apply_transform;
    bool rotate_units;
    WT_Logical_Transform transform;
    char const* expected;
};

class UnitsWritten : public ::testing::TestWithParam<Written> {};

// The units written are default ones with an identity matrix, so whatever else shows up in the
// output matrix comes from the heuristics of the file.
TEST_P(UnitsWritten, UnderTheWritersTransform)
{
    Written const& w = GetParam();
    std::string bytes = w2d_test::write_bytes([&](WT_File& file) {
        file.heuristics().set_apply_transform(w.apply_transform);
        file.heuristics().set_rotate_units(w.rotate_units);
        file.heuristics().set_transform(w.transform);
        EXPECT_EQ(WT_Units().serialize(file), WT_Result::Ok);
    });
    EXPECT_EQ(bytes, w.expected);
}

// The quarter turn enters the matrix even with apply_transform off; only rotate_units holds it
// back. Translation sits in the last row, so the turned x is 2147483647 - y: y = 0 lands on
// 2147483647 and y = 2147483647 on 0, which keeps nonnegative coordinates nonnegative. In the last
// case the offset 10, 20 goes in as it is, not multiplied by the scales 2 and 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnitsWritten,
    ::testing::Values(
        Written{"plain", false, true, WT_Logical_Transform(), "(Units '' ((1 0 0 0)(0 1 0 0)(0 0 1 0)(0 0 0 1)))"},
        Written{"quarter turn", false, true, WT_Logical_Transform(0, 0, 1, 1, 90),
                "(Units '' ((0 1 0 0)(-1 0 0 0)(0 0 1 0)(2147483647 0 0 1)))"},
        Written{"quarter turn, units not rotated", false, false, WT_Logical_Transform(0, 0, 1, 1, 90),
                "(Units '' ((1 0 0 0)(0 1 0 0)(0 0 1 0)(0 0 0 1)))"},
        Written{"offset and scale", true, true, WT_Logical_Transform(10, 20, 2, 3, 0),
                "(Units '' ((2 0 0 0)(0 3 0 0)(0 0 1 0)(10 20 0 1)))"}),
    [](::testing::TestParamInfo<Written> const& info) { return "case" + std::to_string(info.index); });

// The failure arrives as a thrown WT_Result::Enum, not as a return value. It is caught inside the
// lambda, so write_bytes itself finishes normally.
TEST(Units, RotationOffAQuarterTurnThrows)
{
    w2d_test::write_bytes([](WT_File& file) {
        file.heuristics().set_transform(WT_Logical_Transform(0, 0, 1, 1, 45));
        EXPECT_THROW(WT_Units().serialize(file), WT_Result::Enum);
    });
}

class UnitsRoundTrip : public ::testing::TestWithParam<Trip> {};

TEST_P(UnitsRoundTrip, NameAndTransformComeBackAndLandInTheRendition)
{
    // 0.25, 100.5 and -7 are exact in binary and short in decimal, so the text form can carry them
    // without loss.
    WT_Matrix m = scale_matrix(0.25);
    m(3, 0) = 100.5;
    m(3, 1) = -7;
    WT_Units units = named_units("decimal feet", m);
    std::string stream = w2d_test::write_stream([&](WT_File& file) { units.serialize(file); }, GetParam().binary);
    w2d_test::write_w2d_seed(std::string("units_") + (GetParam().binary ? "binary" : "ascii"), stream);

    Read_Back<WT_Units> back = read_back<WT_Units>(stream, GetParam().delivery, [](WT_File& file) {
        WT_Drawing_Info const& info = file.rendition().drawing_info();
        // ascii() may give null, and building a std::string from null is undefined, so an empty
        // string takes its place.
        return std::string(info.units().units().ascii() ? info.units().units().ascii() : "") + " " +
               std::to_string(info.flags() & WT_Drawing_Info::Units_Bit);
    });
    EXPECT_EQ(back.end, WT_Result::End_Marker_Reached);
    ASSERT_EQ(back.objects.size(), 1u);
    EXPECT_TRUE(back.objects[0] == units);
    // The number is the masked Units_Bit; had reading not set that flag, the text would end in 0.
    EXPECT_EQ(back.rendition, "decimal feet 1024");
}

INSTANTIATE_TEST_SUITE_P(Trips, UnitsRoundTrip, ::testing::ValuesIn(trips()), trip_name);

struct Bad {
    char const* what;
    char const* body;
    WT_Result::Enum expected;
    bool truncated = false; // no trailer: the stream ends after the body
};

class UnitsBadInput : public ::testing::TestWithParam<Bad> {};

// Each body runs through every delivery and must end with the same result, so the way the bytes
// arrive may not change the outcome.
TEST_P(UnitsBadInput, FailsCleanly)
{
    for (Delivery const& d : deliveries())
        EXPECT_EQ(read_back<WT_Units>(GetParam().truncated ? header(600) + GetParam().body : stream_of(GetParam().body), d).end,
                  GetParam().expected)
            << d.name;
}

// The control row has a well-formed matrix, which ties the other failures to their damage. The two
// cut matrices differ in what follows: with a trailer its bytes turn up where numbers belong,
// giving Corrupt_Data, and without one the input just runs out, giving End_Of_Stream.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnitsBadInput,
    ::testing::Values(Bad{"control", "(Units m ((1 0 0 0)(0 1 0 0)(0 0 1 0)(0 0 0 1)))", WT_Result::End_Marker_Reached},
                      Bad{"matrix without parenthesis", "(Units m 1 0 0 0)", WT_Result::Corrupt_Data},
                      Bad{"row without parenthesis", "(Units m (1 0 0 0))", WT_Result::Corrupt_Data},
                      Bad{"trailer inside the matrix", "(Units m ((1 0 0", WT_Result::Corrupt_Data},
                      Bad{"stream ends in the matrix", "(Units m ((1 0 0 ", WT_Result::End_Of_Stream, true},
                      Bad{"huge braced name", "(Units {\xFF\xFF\xFF\x7F", WT_Result::Corrupt_Data}),
    [](::testing::TestParamInfo<Bad> const& info) { return "case" + std::to_string(info.index); });

} // namespace
