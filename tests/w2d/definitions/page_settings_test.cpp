// Named views (written once per stream, kept in the drawing's list) and the page-settings
// attributes: view, background, plot optimized, inked area and pen-pattern options.
#include <functional>

#include <gtest/gtest.h>

#include "tests/w2d/definitions/helpers.h"
#include "w2d/objects/named_view.h"
#include "w2d/objects/page_attributes.h"
#include "w2d/objects/polyline.h"
#include "w2d/stream/file.h"

using namespace w2d_defs_test;

namespace {

// Joins the names in list order with a semicolon after each, so a comparison shows order and count
// as well as the names. The cast is unchecked and relies on the list holding named views only.
std::string names(WT_Named_View_List const& list)
{
    std::string text;
    for (WT_Item* item = list.head(); item; item = item->next())
        text += text_of(static_cast<WT_Named_View*>(item)->name()) + ";";
    return text;
}

// ---- named views

TEST(NamedView, WrittenOnceUntilChanged)
{
    // The second serialize writes nothing, because the view remembers that it has been written;
    // set_name clears that and the third call writes again. The last view is a new object with its
    // own flag. Its corners are given as 30,40 and 10,20 and come out with the smaller ones first.
    // A name is quoted only where it needs it, as Plan B does for its blank.
    std::string bytes = w2d_test::write_bytes([](WT_File& file) {
        WT_Named_View view(WT_Logical_Box(10, 20, 30, 40), "Plan");
        view.serialize(file);
        view.serialize(file);
        view.set_name("Plan B");
        view.serialize(file);
        WT_Named_View(WT_Logical_Box(30, 40, 10, 20), "N").serialize(file);
    });
    EXPECT_EQ(bytes, "(NamedView 10,20 30,40 Plan)(NamedView 10,20 30,40 'Plan B')(NamedView 10,20 30,40 N)");
}

// Assigning an equal view must not cause a second write, so the flag stays set although the source
// was never written. When only the box differs, by a single coordinate here, the flag is cleared
// and the next serialize writes the view again.
TEST(NamedView, AssignmentKeepsTheWrittenFlagOfAnEqualView)
{
    w2d_test::write_bytes([](WT_File& file) {
        WT_Named_View target(WT_Logical_Box(0, 0, 1, 1), "A");
        target.serialize(file);
        target = WT_Named_View(WT_Logical_Box(0, 0, 1, 1), "A");
        EXPECT_TRUE(target.written());
        target = WT_Named_View(WT_Logical_Box(0, 0, 1, 2), "A");
        EXPECT_FALSE(target.written());
        // Two default views are unequal, so comparing with a default view cannot be used to find
        // out whether a view has been filled in.
        EXPECT_FALSE(WT_Named_View() == WT_Named_View());
    });
}

TEST(NamedView, ListFindCopyAndWrite)
{
    WT_Named_View_List list;
    for (char const* name : {"North", "East", "West"})
        list.add(WT_Named_View(WT_Logical_Box(0, 0, 5, 5), name));
    EXPECT_NE(list.find_by_name("East"), nullptr);
    EXPECT_EQ(list.find_by_name("east"), nullptr);
    EXPECT_EQ(WT_Named_View_List().find_by_name("East"), nullptr);
    WT_Named_View_List copy;
    copy.set(list);
    // set fills the copy in reverse order: North, East, West becomes West, East, North. Code that
    // depends on the order must not take a copied list for the original.
    EXPECT_EQ(names(copy), "West;East;North;");
    EXPECT_EQ(occurrences(w2d_test::write_bytes([&](WT_File& file) { list.serialize(file); }), "(NamedView"), 3);
    // add_item takes a pointer to a view made with new, which this test does not delete
    // afterwards, and puts it at the head, while add above appends. A null pointer leaves the list
    // as it was.
    list.add_item(new WT_Named_View(WT_Logical_Box(1, 1, 2, 2), "Head"));
    list.add_item(nullptr);
    EXPECT_EQ(names(list), "Head;North;East;West;");
}

class NamedViewRoundTrip : public ::testing::TestWithParam<Trip> {};

TEST_P(NamedViewRoundTrip, BoxAndNameComeBackIntoTheRenditionsList)
{
    std::string stream = w2d_test::write_stream(
        [](WT_File& file) {
            WT_Named_View(WT_Logical_Box(0, 0, 100, 50), "Front Elevation").serialize(file);
            WT_Named_View(WT_Logical_Box(-5, -6, 7, 8), u"\u00C9tage").serialize(file);
        },
        GetParam().binary);
    w2d_test::write_w2d_seed(std::string("named_view_") + (GetParam().binary ? "binary" : "ascii"), stream);
    // The callback runs after each view and overwrites the previous note, so what remains is the
    // count after the second view. A 2 shows that reading also put the views into the rendition's
    // own list and did not merely hand them out as objects.
    Read_Back<WT_Named_View> back = read_back<WT_Named_View>(stream, GetParam().delivery, [](WT_File& file) {
        return std::to_string(file.rendition().drawing_info().named_views().count());
    });
    EXPECT_EQ(back.end, WT_Result::End_Marker_Reached);
    ASSERT_EQ(back.objects.size(), 2u);
    EXPECT_TRUE(back.objects[0] == WT_Named_View(WT_Logical_Box(0, 0, 100, 50), "Front Elevation"));
    // The name starts with a letter outside ASCII and the box has negative corners, so this view
    // covers 16-bit text and signed coordinates in both output forms.
    EXPECT_TRUE(back.objects[1] == WT_Named_View(WT_Logical_Box(-5, -6, 7, 8), u"\u00C9tage"));
    EXPECT_EQ(back.rendition, "2");
}

INSTANTIATE_TEST_SUITE_P(Trips, NamedViewRoundTrip, ::testing::ValuesIn(trips()), trip_name);

// Read under the logical transform each coordinate becomes (c + offset) x scale; a sum or a
// product beyond int32 saturates.
struct Transformed_View {
    char const* name;
    WT_Logical_Transform transform;
    WT_Logical_Box box;
};

class NamedViewUnderTransform : public ::testing::TestWithParam<Transformed_View> {};

TEST_P(NamedViewUnderTransform, CornersOffsetScaledAndSaturated)
{
    // The corners are chosen so that a shift of 1,000 takes x below and y above the int32 range.
    // The minimum is -2147483648, so x has only 648 to spare, and y has 647 below the maximum.
    std::string const stream = stream_of("(NamedView -2147483000,2147483000 1000,2000000000 'v')");
    for (Delivery const& d : deliveries()) {
        // The reader is built here and not through read_back because the transform has to be set
        // before the first object is read; read_back gives access to the file only once an object
        // has been processed.
        w2d_test::Memory_Reader reader(stream, d, false);
        reader.file.heuristics().set_apply_transform(true);
        reader.file.heuristics().set_transform(GetParam().transform);
        // Kept outside the lambda so that the box is still there if drive calls the lambda again
        // after a result other than Ok.
        WT_Logical_Box read;
        WT_Result end = w2d_test::drive([&] {
            WT_Result r;
            while ((r = reader.file.process_next_object()) == WT_Result::Ok)
                if (auto* view = dynamic_cast<WT_Named_View*>(reader.file.current_object()))
                    read = *view->view();
            return r;
        });
        EXPECT_EQ(end, WT_Result::End_Marker_Reached) << d.name;
        EXPECT_EQ(read, GetParam().box) << d.name;
    }
}

// Saturation happens after the sum and again after the product. With offset -1000, x becomes
// -2147484000 and is held at -2147483648; half of that is -1073741824, where scaling the unlimited
// sum would give -1073742000. For y the limit 2147483647 halves to 1073741823.5 and loses its
// fraction. The minimum is spelt -2147483647 - 1 because 2147483648 does not fit an int before the
// minus sign is applied.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedViewUnderTransform,
    ::testing::Values(
        Transformed_View{"identity", WT_Logical_Transform(), WT_Logical_Box(-2147483000, 2147483000, 1000, 2000000000)},
        Transformed_View{"sum_saturates", WT_Logical_Transform(-1000, 1000, 1.0, 1.0, 0),
                         WT_Logical_Box(-2147483647 - 1, 2147483647, 0, 2000001000)},
        Transformed_View{"sum_saturates_then_scales", WT_Logical_Transform(-1000, 1000, 0.5, 0.5, 0),
                         WT_Logical_Box(-1073741824, 1073741823, 0, 1000000500)},
        Transformed_View{"product_saturates", WT_Logical_Transform(0, 0, 2.0, -2.0, 0),
                         WT_Logical_Box(-2147483647 - 1, -2147483647 - 1, 2000, -2147483647 - 1)}),
    [](::testing::TestParamInfo<Transformed_View> const& info) { return std::string(info.param.name); });

// ---- view

TEST(View, WrittenNormalisedAndUnderTheWritersTransform)
{
    EXPECT_EQ(w2d_test::ascii_form(WT_View(WT_Logical_Box(100, 50, 0, 0))), "(View 0,0 100,50)");
    std::string bytes = w2d_test::write_bytes([](WT_File& file) {
        // Under the quarter turn the box, 10 wide and 20 high, is written 20 wide and 10 high. It
        // lies at the top of the x range: 2147483647 - 20 = 2147483627. The transform has to be
        // set before serialize, which applies it while writing.
        file.heuristics().set_apply_transform(true);
        file.heuristics().set_transform(WT_Logical_Transform(0, 0, 1, 1, 90));
        WT_View(WT_Logical_Box(0, 0, 10, 20)).serialize(file);
    });
    EXPECT_EQ(bytes, "(View 2147483627,0 2147483647,10)");
}

// The stream holds a bare name in place of the box, so a reader can resolve it only if the named
// view came earlier. sync therefore writes the named view before the first reference to it and not
// again on later ones.
TEST(View, NamedReferencesWriteEachNamedViewOnceAndReadBack)
{
    WT_Logical_Box const boxes[2] = {WT_Logical_Box(0, 0, 10, 10), WT_Logical_Box(1, 1, 2, 2)};
    char const* const names[2] = {"Detail A", "Detail B"};
    std::string stream = w2d_test::write_stream([&](WT_File& file) {
        for (int i = 0; i < 2; ++i)
            file.desired_rendition().drawing_info().named_views().add(WT_Named_View(boxes[i], names[i]));
        // The four rounds go A, B, A, B. Box and name change together each time, which matters
        // because a view that differs only in its name counts as unchanged and would not be
        // written. The result is two named views and two references to each.
        for (int round = 0; round < 4; ++round) {
            WT_View& view = file.desired_rendition().page_settings().view();
            view.set(boxes[round % 2]);
            view.set_named(WT_String(names[round % 2]));
            EXPECT_EQ(file.desired_rendition().sync(file, 0), WT_Result::Ok);
        }
        // A name the desired rendition does not hold.
        WT_View& view = file.desired_rendition().page_settings().view();
        view.set(WT_Logical_Box(5, 5, 6, 6));
        view.set_named(WT_String("Nowhere"));
        // The box differs from the last one, so sync does try to write the view, finds no such
        // name in the desired list and fails. The name must not reach the stream, as the count
        // below checks.
        EXPECT_EQ(file.desired_rendition().sync(file, 0), WT_Result::Item_Not_Found);
    });
    EXPECT_EQ(occurrences(stream, "(NamedView"), 2) << stream;
    EXPECT_EQ(occurrences(stream, "(View 'Detail A')"), 2) << stream;
    EXPECT_EQ(occurrences(stream, "Nowhere"), 0) << stream;
    w2d_test::write_w2d_seed("view_named", stream);
    for (Delivery const& d : deliveries()) {
        Read_Back<WT_View> back = read_back<WT_View>(stream, d);
        EXPECT_EQ(back.end, WT_Result::End_Marker_Reached) << d.name;
        ASSERT_EQ(back.objects.size(), 4u) << d.name;
        for (int i = 0; i < 4; ++i) {
            // The box is not in the view's own text; it comes from the named view read earlier, so
            // this checks the lookup as well as the name.
            EXPECT_TRUE(back.objects[i].view_box() == boxes[i % 2]) << d.name << i;
            EXPECT_EQ(text_of(back.objects[i].name()), names[i % 2]) << d.name << i;
        }
    }
}

// Only the end result is compared. A reference by name needs a named view of that name earlier in
// the stream; an empty name is not looked up and does not fail. A box with one corner missing is
// corrupt.
TEST(View, Reading)
{
    struct Case {
        char const* body;
        WT_Result::Enum expected;
    } const cases[] = {
        {"(View 'Detail A')", WT_Result::Corrupt_Data},                                // no named view at all
        {"(NamedView 0,0 5,5 B)(View 'Detail A')", WT_Result::Corrupt_Data},           // not that name
        {"(NamedView 0,0 5,5 B)(View '')", WT_Result::End_Marker_Reached},             // empty name: box kept
        {"(View 1,2 3,4)", WT_Result::End_Marker_Reached},
        {"(View 1,2)", WT_Result::Corrupt_Data},
    };
    for (auto const& c : cases)
        for (Delivery const& d : deliveries())
            EXPECT_EQ(read_back<WT_View>(stream_of(c.body), d).end, c.expected) << c.body << " " << d.name;
}

// The second sync compares the desired view with the one in effect, and that comparison goes by
// the box. With the box unchanged it returns Ok and writes nothing, so the new name alone does not
// reach the stream.
TEST(View, DifferingOnlyInNameIsNotWrittenAgain)
{
    std::string bytes = w2d_test::write_bytes([](WT_File& file) {
        file.desired_rendition().page_settings().view() = WT_View(WT_Logical_Box(0, 0, 4, 4));
        file.desired_rendition().sync(file, 0);
        WT_View& view = file.desired_rendition().page_settings().view();
        view.set_named(WT_String("Other"));
        EXPECT_EQ(file.desired_rendition().sync(file, 0), WT_Result::Ok);
    });
    EXPECT_EQ(bytes, "(View 0,0 4,4)");
}

// ---- plot optimized, pen-pattern options

TEST(PlotOptimized, NumbersRead)
{
    struct Case {
        char const* body;
        bool expected;
    } const cases[] = {{"(PlotOptimized 5)", true}, {"(PlotOptimized -1)", false}, {"(PlotOptimized 0)", false}};
    for (auto const& c : cases)
        for (Delivery const& d : deliveries()) {
            Read_Back<WT_Plot_Optimized> back = read_back<WT_Plot_Optimized>(stream_of(c.body), d);
            ASSERT_EQ(back.objects.size(), 1u) << c.body;
            EXPECT_EQ(back.objects[0].plot_optimized(), c.expected) << c.body;
        }
    EXPECT_EQ(w2d_test::ascii_form(WT_Plot_Optimized(true)), "(PlotOptimized 1)");
}

TEST(PenPatOptions, DefaultsWrittenAndFlagsRead)
{
    EXPECT_EQ(w2d_test::ascii_form(WT_PenPat_Options()), "(PenPat_Options 1 1 1 0 )");
    for (Delivery const& d : deliveries()) {
        // Reading must also mark the attribute as changed in the rendition's page settings. The
        // callback returns the masked bit as text, which is 16 when it is set and 0 when reading
        // left it alone.
        Read_Back<WT_PenPat_Options> back =
            read_back<WT_PenPat_Options>(stream_of("(PenPat_Options 0 7 -2 1 )"), d, [](WT_File& file) {
                return std::to_string(file.rendition().page_settings().changed() & WT_Page_Settings::PenPat_Options_Bit);
            });
        ASSERT_EQ(back.objects.size(), 1u);
        // The flags follow the same rule as the plot optimized number: 7 counts as true and -2 as
        // false, so 0 7 -2 1 reads as false, true, false, true.
        EXPECT_TRUE(back.objects[0] == WT_PenPat_Options(false, true, false, true)) << d.name;
        EXPECT_EQ(back.rendition, "16");
    }
}

// ---- background and inked area: streams before 600 only

TEST(Background, IndexedOrComponents)
{
    WT_Color_Map map(600);
    WT_Background indexed(WT_Color(3, map));
    EXPECT_EQ(w2d_test::write_bytes([&](WT_File& file) { indexed.serialize(file); }, true, 55), "(Background 3)");
    std::string components = w2d_test::write_bytes(
        [&](WT_File& file) {
            file.heuristics().set_allow_indexed_colors(false);
            indexed.serialize(file);
        },
        true, 55);
    EXPECT_EQ(components.find("(Background "), 0u);
    EXPECT_NE(components.find(","), std::string::npos) << components;
    w2d_test::write_bytes([&](WT_File& file) { EXPECT_EQ(indexed.serialize(file), WT_Result::Bad_Usage); });
}

// An area without points writes nothing and still succeeds, so a caller need not test for it
// first. Once there are points, the default version is refused. Two empty areas are equal, unlike
// two default named views.
TEST(InkedArea, NothingWithoutPointsAndNotAt600)
{
    WT_Logical_Point const corners[4] = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
    EXPECT_EQ(w2d_test::write_bytes([](WT_File& file) { EXPECT_EQ(WT_Inked_Area().serialize(file), WT_Result::Ok); },
                                    true, 55),
              "");
    EXPECT_EQ(w2d_test::write_bytes([&](WT_File& file) { WT_Inked_Area(corners).serialize(file); }, true, 55),
              "(InkedArea 0,0 10,0 10,5 0,5)");
    w2d_test::write_bytes([&](WT_File& file) { EXPECT_EQ(WT_Inked_Area(corners).serialize(file), WT_Result::Bad_Usage); });
    EXPECT_TRUE(WT_Inked_Area() == WT_Inked_Area());
    EXPECT_FALSE(WT_Inked_Area(corners) == WT_Inked_Area());
}

// A version-600 stream carries neither: a desired change fails the next write once, with
// nothing of it written, and the write after goes through.
struct Dropped_Setting {
    char const* name;
    std::function<void(WT_Page_Settings&)> change;
    WT_Result::Enum first_write;
};

class PageSettingsAt600 : public ::testing::TestWithParam<Dropped_Setting> {};

// The polyline first brings the desired page settings into effect, which is where the failure
// arises. The failed attempt uses up the change, so the same polyline succeeds the second time.
// When both settings are changed, one failure has to clear both, or the second write would fail
// too.
TEST_P(PageSettingsAt600, ChangeFailsTheNextWriteOnce)
{
    WT_Logical_Point const line[2] = {{0, 0}, {10, 10}};
    std::string bytes = w2d_test::write_bytes([&](WT_File& file) {
        GetParam().change(file.desired_rendition().page_settings());
        EXPECT_EQ(WT_Polyline(2, line, true).serialize(file), GetParam().first_write);
        EXPECT_EQ(WT_Polyline(2, line, true).serialize(file), WT_Result::Ok);
        EXPECT_EQ(WT_Named_View(WT_Logical_Box(0, 0, 1, 1), "v").serialize(file), WT_Result::Ok);
    });
    EXPECT_EQ(bytes.find("(Background"), std::string::npos);
    EXPECT_EQ(bytes.find("(InkedArea"), std::string::npos);
    // Without this, the two checks for missing text would also pass on empty output; it shows that
    // the file still writes after the failure.
    EXPECT_NE(bytes.find("(NamedView"), std::string::npos);
}

// Kept at namespace scope so that the lambdas below can use it without a capture; they are written
// outside any function and have no locals to capture.
WT_Logical_Point const kCorners[4] = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};

// The last row assigns a default background, which equals the one in effect. It is no change, so
// there is nothing to refuse and the first write succeeds. The other rows must fail, even though
// both settings share a single write in the third.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageSettingsAt600,
    ::testing::Values(
        Dropped_Setting{"background",
                        [](WT_Page_Settings& s) { s.background() = WT_Background(WT_Color(1, 2, 3)); },
                        WT_Result::Bad_Usage},
        Dropped_Setting{"inked_area", [](WT_Page_Settings& s) { s.inked_area() = WT_Inked_Area(kCorners); },
                        WT_Result::Bad_Usage},
        Dropped_Setting{"both",
                        [](WT_Page_Settings& s) {
                            s.background() = WT_Background(WT_Color(1, 2, 3));
                            s.inked_area() = WT_Inked_Area(kCorners);
                        },
                        WT_Result::Bad_Usage},
        Dropped_Setting{"background_as_in_effect", [](WT_Page_Settings& s) { s.background() = WT_Background(); },
                        WT_Result::Ok}),
    [](::testing::TestParamInfo<Dropped_Setting> const& info) { return std::string(info.param.name); });

struct Page_Trip {
    char const* what;
    int version;
    bool binary;
};

class PageSettingsRoundTrip : public ::testing::TestWithParam<Page_Trip> {};

// The attributes are set together on the desired settings and written by one sync. Background and
// inked area are set only below version 600, because at 600 they would make that sync fail.
TEST_P(PageSettingsRoundTrip, EveryAttributeComesBackIntoThePageSettings)
{
    Page_Trip const& t = GetParam();
    WT_Logical_Point const corners[4] = {{-1, -2}, {300, 0}, {300, 200}, {0, 200}};
    bool const old = t.version < 600;
    std::string stream = w2d_test::write_stream(
        [&](WT_File& file) {
            WT_Page_Settings& desired = file.desired_rendition().page_settings();
            desired.view() = WT_View(WT_Logical_Box(-10, -20, 1000, 500));
            desired.plot_optimized() = WT_Plot_Optimized(true);
            // These flags differ from the default 1 1 1 0 in three places, so the attribute counts
            // as changed and is written, and a reader that skipped it would be noticed.
            desired.penpat_options() = WT_PenPat_Options(false, true, false, true);
            if (old) {
                desired.background() = WT_Background(WT_Color(10, 20, 30, 255));
                desired.inked_area() = WT_Inked_Area(corners);
            }
            EXPECT_EQ(file.desired_rendition().sync(file, 0), WT_Result::Ok);
        },
        t.binary, t.version);
    w2d_test::write_w2d_seed(std::string("page_settings_") + t.what, stream);
    for (Delivery const& d : deliveries()) {
        WT_Page_Settings read;
        WT_Result end = w2d_test::read_stream(stream, d, [&](WT_Object&, WT_File& file) {
                            // Overwritten after every object, so it ends as the state after the
                            // last one. It is a copy of the rendition's settings and not of the
                            // objects read, which shows that each attribute was merged without
                            // losing the earlier ones.
                            read = file.rendition().page_settings();
                        }).end;
        EXPECT_EQ(end, WT_Result::End_Marker_Reached) << d.name;
        EXPECT_TRUE(read.view().view_box() == WT_Logical_Box(-10, -20, 1000, 500)) << d.name;
        EXPECT_TRUE(read.plot_optimized().plot_optimized()) << d.name;
        EXPECT_TRUE(read.penpat_options() == WT_PenPat_Options(false, true, false, true)) << d.name;
        if (old) {
            EXPECT_TRUE(read.background().color() == WT_Color(10, 20, 30, 255)) << d.name;
            EXPECT_TRUE(read.inked_area() == WT_Inked_Area(corners)) << d.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PageSettingsRoundTrip,
                         ::testing::Values(Page_Trip{"binary", 600, true}, Page_Trip{"ascii", 600, false},
                                           Page_Trip{"old_binary", 55, true}, Page_Trip{"old_ascii", 55, false}),
                         [](::testing::TestParamInfo<Page_Trip> const& info) { return std::string(info.param.what); });

// The bodies are an area with three points where four are written, a letter in place of a flag, a
// letter in place of a number, and a colour with two components. They are read as version 55,
// which can carry the background and the inked area, so a refusal comes from the operands and not
// from the version.
TEST(PageSettings, MalformedOperands)
{
    char const* const bodies[] = {"(InkedArea 0,0 1,1 2,2)", "(PenPat_Options 1 x 1 0)", "(PlotOptimized x)",
                                  "(Background 1,2)"};
    for (char const* body : bodies)
        for (Delivery const& d : deliveries())
            EXPECT_EQ(w2d_test::read_stream(stream_of(body, 55), d).end, WT_Result::Corrupt_Data) << body << d.name;
}

} // namespace
