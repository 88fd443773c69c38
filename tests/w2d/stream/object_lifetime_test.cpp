// The file's objects between reads: one deleted makes room for the next of its class, which
// must still read as a fresh object; with deferred deletion the application keeps them all.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "tests/w2d/support/stream_helpers.h"
#include "w2d/objects/color.h"
#include "w2d/objects/contour_set.h"
#include "w2d/objects/ellipse.h"
#include "w2d/objects/image.h"
#include "w2d/objects/polyline.h"
#include "w2d/objects/polytriangle.h"
#include "w2d/objects/text.h"
#include "w2d/objects/unknown.h"

using namespace w2d_test;

namespace {

// Writes streams of known objects, reads them back and compares the ASCII forms of what was read
// with those of newly built objects. The object lists are built afresh for writing and for the
// expectation, so neither use can affect the other. One test reads runs of a class, another mixes
// classes, a third takes ownership of the objects and looks at them after the file is closed, and
// the last lets actions alter the lines they receive. The first three strip the header and the
// trailer from the forms before comparing. The point array is shared, with offsets into it giving
// lines of different content.
const WT_Logical_Point kPoints[] = {{10, 20}, {-30, 40}, {50, -60}, {70, 80}, {-90, -100}};

// Runs of one class with different contents, broken by other classes.
std::vector<std::unique_ptr<WT_Object>> sample_objects()
{
    std::vector<std::unique_ptr<WT_Object>> objects;
    // Five points, then two, then three: points left over from the longer line would show in the
    // forms of the shorter ones.
    objects.emplace_back(new WT_Polyline(5, kPoints, true));
    objects.emplace_back(new WT_Polyline(2, kPoints + 1, true));
    objects.emplace_back(new WT_Polyline(3, kPoints + 2, true));
    objects.emplace_back(new WT_Color(1, 2, 3, 255));
    objects.emplace_back(new WT_Color(200, 100, 50, 255));
    objects.emplace_back(new WT_Polyline(2, kPoints, true));
    objects.emplace_back(new WT_Polyline(4, kPoints + 1, true));
    return objects;
}

std::string sample_stream()
{
    return write_stream([](WT_File& file) {
        // Merging could join neighbouring polylines into one, and the objects read would no longer
        // match expected_forms one to one.
        file.heuristics().set_allow_drawable_merging(false);
        for (auto const& object : sample_objects())
            object->serialize(file);
        // Written as plain text because no object class stands behind this name. Two in a row give
        // such objects a run of their own, and expected_forms wants their text back unchanged.
        file.write_string("(Mystery one)(Mystery two three)");
    });
}

std::vector<std::string> expected_forms()
{
    std::vector<std::string> forms;
    for (auto const& object : sample_objects())
        forms.push_back(ascii_form(*object));
    forms.push_back("(Mystery one)");
    forms.push_back("(Mystery two three)");
    return forms;
}

class ObjectLifetime : public ::testing::TestWithParam<Delivery> {};

// The ASCII forms of the objects read (without their ids).
std::vector<std::string> forms_of(Read_Log const& log)
{
    std::vector<std::string> forms;
    // An entry is an id, a space and the form, so the cut is at the first space. Without a space,
    // npos + 1 wraps to 0 and the entire entry is kept.
    for (std::string const& entry : log.objects)
        forms.push_back(entry.substr(entry.find(' ') + 1));
    return forms;
}

// The objects between the header and the trailer, in their ASCII forms.
std::vector<std::string> body(std::vector<std::string> const& forms)
{
    // Needs at least two entries, or the range would be invalid; the callers assert that first.
    return std::vector<std::string>(forms.begin() + 1, forms.end() - 1);
}

TEST_P(ObjectLifetime, ObjectsOfOneClassInARowReadAsFreshObjects)
{
    std::string stream = sample_stream();
    write_w2d_seed("object_runs_binary", stream);
    Read_Log log = read_stream(stream, GetParam());
    EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
    std::vector<std::string> const forms = forms_of(log);
    ASSERT_GE(forms.size(), 2u);
    EXPECT_EQ(body(forms), expected_forms());
}

// Whole delivery: with deferred deletion an object cut short is not continued.
TEST(ObjectLifetimeDeferred, DeferredDeletionLeavesEveryObjectToTheApplication)
{
    std::string stream = sample_stream();
    Memory_Stream memory(stream);
    WT_File file;
    attach(file, memory);
    file.set_file_mode(WT_File::File_Read);
    file.heuristics().set_deferred_delete(true);
    ASSERT_EQ(file.open(), WT_Result::Ok);
    std::vector<std::unique_ptr<WT_Object>> owned;
    WT_Result result = WT_Result::Ok;
    // Bounds the loop by the stream's size, so a reader that keeps returning Ok without advancing
    // fails the result check below instead of hanging the test.
    for (std::size_t guard = 0; guard < stream.size(); ++guard) {
        result = file.process_next_object();
        WT_Object* object = file.current_object();
        // The current object can be null or still the one from the previous call, and owning a
        // pointer twice would delete it twice. The object is taken before the result is looked at,
        // so one that arrives together with the final result is kept as well; body later strips
        // the trailer from the end.
        if (object && (owned.empty() || owned.back().get() != object))
            owned.emplace_back(object);
        if (result != WT_Result::Ok)
            break;
    }
    EXPECT_EQ(result, WT_Result::End_Marker_Reached);
    file.close();
    // Read after all the others, each object is still the one it was read as.
    std::set<WT_Object*> distinct;
    std::vector<std::string> forms;
    for (auto const& object : owned) {
        distinct.insert(object.get());
        forms.push_back(ascii_form(*object));
    }
    EXPECT_EQ(distinct.size(), owned.size());
    ASSERT_GE(forms.size(), 2u);
    EXPECT_EQ(body(forms), expected_forms());
}

// Each class keeps one finished instance while other classes come between: the next of its
// class carries nothing of the one before (more points, more contours, text, pixels).
TEST_P(ObjectLifetime, ClassesInterleavedReadAsFreshObjects)
{
    static WT_Byte const pixels[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    static WT_Integer32 const two[2] = {3, 2};
    auto objects = [] {
        std::vector<std::unique_ptr<WT_Object>> list;
        list.emplace_back(new WT_Polytriangle(5, kPoints, true));
        list.emplace_back(new WT_Text(WT_Logical_Point(5, 6), WT_String("first text")));
        list.emplace_back(new WT_Outline_Ellipse(1, 2, 30, 10, 100, 2000, 300));
        list.emplace_back(new WT_Image(2, 2, WT_Image::RGB, 7, nullptr, sizeof(pixels), pixels, WT_Logical_Point(0, 0),
                                       WT_Logical_Point(2, 2), true));
        list.emplace_back(new WT_Polyline(5, kPoints, true));
        // The second round carries less than the first: three points after five, a one-character
        // text after a longer one, an ellipse without the last three arguments, one pixel after
        // four. Whatever stayed from the first round would show here.
        list.emplace_back(new WT_Polytriangle(3, kPoints + 2, true));
        list.emplace_back(new WT_Text(WT_Logical_Point(-7, 8), WT_String("2")));
        list.emplace_back(new WT_Outline_Ellipse(3, 4, 5, 5));
        list.emplace_back(new WT_Image(1, 1, WT_Image::RGB, 8, nullptr, 3, pixels + 3, WT_Logical_Point(1, 1),
                                       WT_Logical_Point(3, 3), true));
        list.emplace_back(new WT_Polyline(2, kPoints + 3, true));
        return list;
    };
    std::string const stream = write_stream([&objects](WT_File& file) {
        file.heuristics().set_allow_drawable_merging(false);
        for (auto const& object : objects())
            object->serialize(file);
        // Contour sets take the file in their constructor, so they are made here and not in the
        // list. The counts 3 and 2 add up to the five points; the second set gives no contour
        // counts.
        WT_Contour_Set(file, 2, two, 5, kPoints, true).serialize(file);
        WT_Polyline(3, kPoints, true).serialize(file);
        WT_Contour_Set(file, 4, kPoints + 1).serialize(file);
    });
    write_w2d_seed("object_classes_interleaved", stream);
    std::vector<std::string> expected;
    {
        // Serves as a constructor argument for the contour sets and is not opened.
        WT_File file;
        for (auto const& object : objects())
            expected.push_back(ascii_form(*object));
        expected.push_back(ascii_form(WT_Contour_Set(file, 2, two, 5, kPoints, true)));
        expected.push_back(ascii_form(WT_Polyline(3, kPoints, true)));
        expected.push_back(ascii_form(WT_Contour_Set(file, 4, kPoints + 1)));
    }
    Read_Log log = read_stream(stream, GetParam());
    EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
    std::vector<std::string> const forms = forms_of(log);
    ASSERT_GE(forms.size(), 2u);
    EXPECT_EQ(body(forms), expected);
}

// What an action leaves on a line (its bounds asked for, borrowed points put in) is gone
// from the next line of its class.
struct Lines_Seen {
    std::vector<WT_Logical_Box> boxes;
    std::vector<WT_Integer32> counts;
};
// Global because an action receives just the line and the file. Polylines and polygons append to
// the same vectors in reading order, and the test clears them before it reads.
Lines_Seen g_lines_seen;

template <class T>
WT_Result record_and_change_line(T& line, WT_File&)
{
    // Static because the line is given these points without a copy and may still refer to them
    // after the action returns.
    static WT_Logical_Point const borrowed[3] = {{-500, -500}, {900, 900}, {0, 0}};
    // Count and bounds are recorded before the change, so they show the line as the reader
    // delivered it, along with anything an earlier action left behind.
    g_lines_seen.counts.push_back(line.count());
    g_lines_seen.boxes.push_back(line.bounds(nullptr));
    line.set(3, borrowed, false);
    // Asks for the bounds of the borrowed points, -500,-500 to 900,900, so that a box kept by the
    // object would be wrong for the next line.
    line.bounds(nullptr);
    return WT_Result::Ok;
}

TEST(ObjectLifetimeActions, ActionChangesDoNotReachTheNextLine)
{
    std::string const stream = write_stream([](WT_File& file) {
        file.heuristics().set_allow_drawable_merging(false);
        WT_Polyline(2, kPoints, true).serialize(file);
        WT_Polyline(3, kPoints + 2, true).serialize(file);
        file.desired_rendition().fill().set(true);
        WT_Polygon(3, kPoints, true).serialize(file);
        WT_Polygon(4, kPoints + 1, true).serialize(file);
    });
    g_lines_seen = Lines_Seen();
    Memory_Stream memory(stream);
    WT_File file;
    attach(file, memory);
    file.set_polyline_action(record_and_change_line<WT_Polyline>);
    file.set_polygon_action(record_and_change_line<WT_Polygon>);
    file.set_file_mode(WT_File::File_Read);
    ASSERT_EQ(file.open(), WT_Result::Ok);
    WT_Result result = WT_Result::Ok;
    for (std::size_t guard = 0; guard < stream.size() && result == WT_Result::Ok; ++guard)
        result = file.process_next_object();
    EXPECT_EQ(result, WT_Result::End_Marker_Reached);
    file.close();
    // Two polylines, then two polygons. The borrowed array also has three points, so for the lines
    // of three the boxes below are what tells a leftover apart.
    EXPECT_EQ(g_lines_seen.counts, (std::vector<WT_Integer32>{2, 3, 3, 4}));
    auto box = [](WT_Integer32 x0, WT_Integer32 y0, WT_Integer32 x1, WT_Integer32 y1) {
        return WT_Logical_Box(WT_Logical_Point(x0, y0), WT_Logical_Point(x1, y1));
    };
    // Worked out from kPoints: the first line is (10,20) and (-30,40), so its box runs from -30,20
    // to 10,40. The second and fourth lines both contain (70,80) and (-90,-100), which gives them
    // the same box.
    std::vector<WT_Logical_Box> const expected = {box(-30, 20, 10, 40), box(-90, -100, 70, 80), box(-30, -60, 50, 40),
                                                  box(-90, -100, 70, 80)};
    ASSERT_EQ(g_lines_seen.boxes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(g_lines_seen.boxes[i].minpt(), expected[i].minpt()) << i;
        EXPECT_EQ(g_lines_seen.boxes[i].maxpt(), expected[i].maxpt()) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Deliveries, ObjectLifetime, ::testing::ValuesIn(deliveries()),
                         [](::testing::TestParamInfo<Delivery> const& info) { return std::string(info.param.name); });

} // namespace
