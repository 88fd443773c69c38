// Viewports: name, clipping contour and units through both output forms and the old
// point-list form, what the renditions keep, and malformed input.
#include <gtest/gtest.h>

#include "tests/w2d/definitions/helpers.h"
#include "w2d/objects/contour_set.h"
#include "w2d/objects/viewport.h"
#include "w2d/stream/file.h"

using namespace w2d_defs_test;

namespace {

// The outline is not closed by repeating its first point: four corners, four points.
const WT_Logical_Point kSquare[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
// The points of both outlines lie end to end; kTwoCounts splits them, the first three to one
// outline and the next three to the other.
const WT_Logical_Point kTwoOutlines[] = {{0, 0}, {500, 0}, {500, 400}, {10, 10}, {40, 10}, {40, 30}};
const WT_Integer32 kTwoCounts[] = {3, 3};

// Only x and y are scaled; z keeps the 1 of the identity.
WT_Units units_named(char const* name, double scale)
{
    WT_Units units;
    units.set_units(WT_String(name));
    WT_Matrix m;
    m(0, 0) = scale;
    m(1, 1) = scale;
    units.set_transform(m);
    return units;
}

// A viewport of two outlines, with units.
WT_Viewport clipping(WT_File& file)
{
    // The per-outline counts must add up to the total passed, here 3 + 3 = 6. This set is local
    // while the viewport outlives the function, so the viewport cannot depend on it staying alive.
    WT_Contour_Set outlines(file, 2, kTwoCounts, 6, kTwoOutlines, true);
    WT_Viewport viewport(file, WT_String("Sheet A"), outlines);
    // viewport_units() is an option and a WT_Units at once; units_part() picks out the WT_Units
    // half so that plain units can be assigned to it.
    viewport.viewport_units().units_part() = units_named("mm", 0.5);
    return viewport;
}

class ViewportRoundTrip : public ::testing::TestWithParam<Trip> {};

// The viewport is built with a scratch file and written to another, so nothing in its output may
// depend on the file it was made with.
TEST_P(ViewportRoundTrip, NameContourAndUnitsComeBackAndLandInTheRendition)
{
    WT_File scratch;
    WT_Viewport const expected = clipping(scratch);
    std::string stream = w2d_test::write_stream([&](WT_File& file) { EXPECT_EQ(expected.serialize(file), WT_Result::Ok); },
                                                GetParam().binary);
    w2d_test::write_w2d_seed(std::string("viewport_") + (GetParam().binary ? "binary" : "ascii"), stream);

    Read_Back<WT_Viewport> back = read_back<WT_Viewport>(stream, GetParam().delivery, [&](WT_File& file) {
        // The cast picks the comparison through the WT_Attribute base, handing the expected
        // viewport over as a plain attribute.
        return std::string(file.rendition().viewport() == static_cast<WT_Attribute const&>(expected) ? "kept" : "lost");
    });
    EXPECT_EQ(back.end, WT_Result::End_Marker_Reached);
    ASSERT_EQ(back.objects.size(), 1u);
    WT_Viewport const& read = back.objects[0];
    EXPECT_TRUE(read == expected);
    // The contour is null for a viewport without one, so this has to stop the test before the
    // pointer is used.
    ASSERT_NE(read.contour(), nullptr);
    EXPECT_EQ(read.contour()->contours(), 2);
    EXPECT_EQ(read.fields_defined() & WT_Viewport::Units_Defined, WT_Viewport::Units_Defined);
    EXPECT_TRUE(read.viewport_units() == expected.viewport_units());
    EXPECT_EQ(back.rendition, "kept");
}

INSTANTIATE_TEST_SUITE_P(Trips, ViewportRoundTrip, ::testing::ValuesIn(trips()), trip_name);

// With no contour, neither name nor outline is written. Reading the bare opcode must succeed and
// leave a null contour and an empty name.
TEST(Viewport, WithoutContourIsTheBareOpcodeAndReadsBackEmpty)
{
    EXPECT_EQ(w2d_test::ascii_form(WT_Viewport()), "(Viewport)");
    for (Delivery const& d : deliveries()) {
        Read_Back<WT_Viewport> back = read_back<WT_Viewport>(stream_of("(Viewport)"), d);
        EXPECT_EQ(back.end, WT_Result::End_Marker_Reached) << d.name;
        ASSERT_EQ(back.objects.size(), 1u) << d.name;
        EXPECT_EQ(back.objects[0].contour(), nullptr);
        EXPECT_EQ(back.objects[0].name().length(), 0);
    }
}

// The viewport is text even in a binary file, so serialize has to change the output settings on
// the way. The checks right after it make sure that binary output is allowed again and the tab
// level is back at 2; otherwise later objects would come out in the wrong form.
TEST(Viewport, BinaryFileWritesItAsTextAndGoesBackToBinary)
{
    WT_File* seen = nullptr;
    std::string bytes = w2d_test::write_bytes([&](WT_File& file) {
        // Kept only to show that the lambda ran. The pointer is compared with null afterwards and
        // not followed, as the file need not exist by then.
        seen = &file;
        WT_Viewport viewport(file, "v", 4, kSquare);
        file.set_tab_level(2);
        EXPECT_EQ(viewport.serialize(file), WT_Result::Ok);
        EXPECT_TRUE(file.heuristics().allow_binary_data());
        EXPECT_EQ(file.tab_level(), 2);
        // A drawable after it is binary again.
        WT_Contour_Set(file, 4, kSquare).serialize(file);
    });
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(bytes.find("(Viewport v "), 0u) << bytes;
    EXPECT_NE(bytes.find("(Contour 1 4 0,0 100,0 100,100 0,100) )"), std::string::npos) << bytes;
    // The contour closes right after 0,100 with no space, so the first space and parenthesis
    // together end the viewport. The space is at end and the parenthesis at end + 1, which puts
    // the first byte of the next object at end + 2.
    std::string::size_type end = bytes.find(" )");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(bytes[end + 2], '\x0B'); // the 16-bit contour opcode
}

// Serialize compares the units with those of the viewport in file.rendition(). Of three writes
// only the second finds a difference, hence one group in the output.
TEST(Viewport, UnitsGroupOnlyWhenTheyDifferFromTheViewportInEffect)
{
    std::string bytes = w2d_test::write_bytes([&](WT_File& file) {
        WT_Viewport viewport(file, "v", 4, kSquare);
        EXPECT_EQ(viewport.serialize(file), WT_Result::Ok); // default units: no group
        viewport.viewport_units().units_part() = units_named("in", 2);
        EXPECT_EQ(viewport.serialize(file), WT_Result::Ok);
        // Edits the rendition in place, so the units that called for a group one write earlier are
        // now the ones in effect.
        file.rendition().viewport().viewport_units().units_part() = units_named("in", 2);
        EXPECT_EQ(viewport.serialize(file), WT_Result::Ok); // now equal to the one in effect
    });
    EXPECT_EQ(occurrences(bytes, "(Units"), 1) << bytes;
    // The group starts on a line of its own, indented by five spaces.
    EXPECT_NE(bytes.find("\n     (Units in "), std::string::npos) << bytes;
}

TEST(Viewport, SameViewportSetTwiceIsWrittenOnce)
{
    std::string bytes = w2d_test::write_bytes([&](WT_File& file) {
        WT_Viewport viewport(file, "v", 4, kSquare);
        // The second pass sets the same viewport again, and its sync must succeed without writing.
        for (int i = 0; i < 2; ++i) {
            file.desired_rendition().viewport() = viewport;
            EXPECT_EQ(file.desired_rendition().sync(file, WT_Attribute_State::Viewport_Bit), WT_Result::Ok);
        }
        // An equal viewport of another incarnation is not written either.
        file.desired_rendition().viewport() = WT_Viewport(file, "v", 4, kSquare);
        EXPECT_EQ(file.desired_rendition().sync(file, WT_Attribute_State::Viewport_Bit), WT_Result::Ok);
        // Only the name differs, and that is enough for a second viewport in the output. The total
        // of 2 is this one and the first of the loop.
        file.desired_rendition().viewport() = WT_Viewport(file, "w", 4, kSquare);
        EXPECT_EQ(file.desired_rendition().sync(file, WT_Attribute_State::Viewport_Bit), WT_Result::Ok);
    });
    EXPECT_EQ(occurrences(bytes, "(Viewport"), 2) << bytes;
}

class ViewportOldForm : public ::testing::TestWithParam<Delivery> {};

// Targets before 42 get bare points in place of a nested contour, which leaves room for one
// outline: the second triangle is dropped, while name and units are kept. The name is quoted
// because it contains a space.
TEST_P(ViewportOldForm, TargetBefore42WritesTheFirstOutlineAsAPointList)
{
    WT_File scratch;
    WT_Viewport const two = clipping(scratch);
    std::string stream = w2d_test::write_stream([&](WT_File& file) { two.serialize(file); }, false, 41);
    EXPECT_EQ(stream.find("(Contour"), std::string::npos) << stream;
    EXPECT_NE(stream.find("(Viewport 'Sheet A'"), std::string::npos) << stream;
    w2d_test::write_w2d_seed("viewport_point_list", stream);

    Read_Back<WT_Viewport> back = read_back<WT_Viewport>(stream, GetParam());
    EXPECT_EQ(back.end, WT_Result::End_Marker_Reached);
    ASSERT_EQ(back.objects.size(), 1u);
    WT_Contour_Set const* outline = back.objects[0].contour();
    ASSERT_NE(outline, nullptr);
    ASSERT_EQ(outline->contours(), 1);
    // Three points, not six: the first outline alone, read back as a contour set with a single
    // contour.
    ASSERT_EQ(outline->total_points(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(outline->points()[i], kTwoOutlines[i]);
    EXPECT_EQ(back.objects[0].name(), WT_String("Sheet A"));
    EXPECT_TRUE(back.objects[0].viewport_units() == two.viewport_units());
}

INSTANTIATE_TEST_SUITE_P(Deliveries, ViewportOldForm, ::testing::ValuesIn(deliveries()),
                         [](::testing::TestParamInfo<Delivery> const& info) { return std::string(info.param.name); });

// The unnamed namespace keeps this type local to its source file, so it does not clash with the
// Read_Case of the URL tests, which has other fields.
struct Read_Case {
    char const* what;
    char const* body;
    WT_Result::Enum expected;
    bool units = false; // the viewport read holds units named m
};

class ViewportRead : public ::testing::TestWithParam<Read_Case> {};

// Rows that fail are judged by their end result alone. The units are looked at only where a row
// asks for it, after making sure exactly one viewport was read.
TEST_P(ViewportRead, Reads)
{
    for (Delivery const& d : deliveries()) {
        Read_Back<WT_Viewport> back = read_back<WT_Viewport>(stream_of(GetParam().body), d);
        EXPECT_EQ(back.end, GetParam().expected) << d.name;
        if (GetParam().units) {
            ASSERT_EQ(back.objects.size(), 1u) << d.name;
            EXPECT_EQ(back.objects[0].viewport_units().units(), WT_String("m")) << d.name;
        }
    }
}

// The place of an unknown name decides: after the contour it is an option and is skipped whole,
// nested parentheses included, so the units behind it are still read. Where the contour belongs,
// an unknown opcode or a known object of another kind is corrupt data. The last row declares
// 2000000000 contours but supplies data for one, and must be refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewportRead,
    ::testing::Values(
        Read_Case{"unknown option skipped, units read",
                  "(Viewport v (Contour 1 3 0,0 1,0 1,1) (Other (1 2) x) "
                  "(Units m ((1 0 0 0)(0 1 0 0)(0 0 1 0)(0 0 0 1))))",
                  WT_Result::End_Marker_Reached, true},
        Read_Case{"nested object not a contour", "(Viewport v (Color 1 2 3 255))", WT_Result::Corrupt_Data},
        Read_Case{"nested unknown opcode", "(Viewport v (Nothing 1))", WT_Result::Corrupt_Data},
        Read_Case{"contour cut off by the trailer", "(Viewport v (Contour 1 3 0,0 1,0", WT_Result::Corrupt_Data},
        Read_Case{"huge contour count", "(Viewport v (Contour 2000000000 3 0,0 1,0 1,1))", WT_Result::Corrupt_Data}),
    [](::testing::TestParamInfo<Read_Case> const& info) { return "case" + std::to_string(info.index); });

// Assignment is not a full overwrite: a source without units leaves those of the target alone. So
// target = plain still has ft, while target = with_units replaces them with mm.
TEST(Viewport, CopiesKeepUnitsOnlyWhenTheSourceHeldThem)
{
    WT_File file;
    WT_Viewport with_units = clipping(file);
    WT_Viewport target(file, "t", 4, kSquare);
    target.viewport_units().units_part() = units_named("ft", 3);
    WT_Viewport plain(file, "p", 4, kSquare);
    target = plain; // the plain one holds no units: the target's stay
    EXPECT_EQ(target.viewport_units().units(), WT_String("ft"));
    target = with_units;
    EXPECT_EQ(target.viewport_units().units(), WT_String("mm"));
    EXPECT_TRUE(target == with_units);
    WT_Viewport copy(with_units);
    EXPECT_TRUE(copy == with_units);
    ASSERT_NE(copy.contour(), nullptr);
    // Equal content at different addresses: the copy has a contour of its own and does not share
    // the source's pointer.
    EXPECT_NE(copy.contour(), with_units.contour());
}

} // namespace

namespace {

// The class derives from both WT_Option and WT_Units. The object type depends on the base asked,
// Option or Definition, while the object id is the same through both.
TEST(ViewportUnitsOption, AnOptionThroughOneBaseAndUnitsThroughTheOther)
{
    WT_Viewport_Option_Viewport_Units option;
    WT_Option& as_option = option;
    WT_Units& as_units = option;
    EXPECT_EQ(as_option.object_type(), WT_Object::Option);
    EXPECT_EQ(as_units.object_type(), WT_Object::Definition);
    EXPECT_EQ(as_option.object_id(), WT_Object::Viewport_Option_Viewport_Units_ID);
    EXPECT_EQ(as_units.object_id(), WT_Object::Viewport_Option_Viewport_Units_ID);
    w2d_test::write_bytes([&](WT_File& file) {
        // Writing works only through the units side. Through the option base the same object
        // refuses with Bad_Usage, so a caller holding a WT_Option reference has to go by way of
        // WT_Units.
        EXPECT_EQ(as_option.serialize(file), WT_Result::Bad_Usage);
        EXPECT_EQ(as_units.serialize(file), WT_Result::Ok);
    });
}

} // namespace
