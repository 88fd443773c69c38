// A whole page of colours, colour maps, layers, nodes, polylines and polygons: written, read
// back and written again from what was read, byte for byte, plain and compressed.
#include <gtest/gtest.h>

#include "tests/w2d/geometry/geometry_support.h"
#include "w2d/objects/layer.h"
#include "w2d/objects/polyline.h"

using namespace w2d_test;
using namespace geometry_test;

namespace {

// The page an exporter might write: colour and layer changes between short drawables.
void fill_page(WT_File& f)
{
    // The last entry is translucent and has four equal bytes, the others differ in each channel.
    // Four entries match the index i % 4 used for mapped colours below, so no index falls outside
    // the map.
    WT_RGBA32 const palette[4] = {WT_RGBA32(255, 0, 0, 255), WT_RGBA32(0, 128, 0, 255), WT_RGBA32(1, 2, 3, 255),
                                  WT_RGBA32(9, 9, 9, 9)};
    f.desired_rendition().color_map() = WT_Color_Map(4, palette, f);
    for (int i = 0; i < 60; ++i) {
        // A new layer every five steps, numbered 1, 2, 3 in turn. A number keeps its name when it
        // comes back: i = 10 and i = 25 both give layer 3 with "Third layer".
        if (i % 5 == 0)
            f.desired_rendition().layer() = WT_Layer(f, 1 + i / 5 % 3, i / 5 % 3 == 2 ? "Third layer" : "L");
        // Nodes 0 to 3 in turn. As 7 is odd, i and i / 7 are both even or both odd, so nodes 0 and
        // 2 are always "node" and nodes 1 and 3 always have the empty name.
        if (i % 7 == 0)
            f.desired_rendition().object_node() = WT_Object_Node(f, i / 7 % 4, i % 2 ? "" : "node");
        // One step in three sets a direct colour, one an index into the map, and the third changes
        // nothing, so its drawable keeps the colour in effect. The largest i here is 57, and 57 *
        // 4 = 228 still fits a byte.
        if (i % 3 == 0)
            f.desired_rendition().color() = WT_Color(WT_Byte(i * 4), WT_Byte(255 - i), 7, 255, WT_Color::Match_None);
        else if (i % 3 == 1)
            f.desired_rendition().color() = WT_Color(i % 4, f.desired_rendition().color_map());
        // Neighbouring bases differ by at least 70000 in y, more than a 16-bit step can hold,
        // while most steps inside a drawable are small. The page therefore mixes near and far
        // points.
        WT_Logical_Point const base(i * 1000, (i % 9) * 70000);
        // Of the 60 steps, 6 write a polygon (0, 11, ..., 55), 13 write a pair of lines (multiples
        // of 4 except 0 and 44) and 41 write one polyline. The count checked after reading depends
        // on this split.
        if (i % 11 == 0) {
            WT_Logical_Point p[4] = {base, {base.m_x + 5, base.m_y}, {base.m_x + 5, base.m_y + 5}, base};
            WT_Polygon(4, p, false).serialize(f);
        } else if (i % 4 == 0) {
            // Two lines that join when merging is allowed.
            WT_Logical_Point a[2] = {base, {base.m_x + 10, base.m_y}};
            WT_Logical_Point b[2] = {a[1], {base.m_x + 10, base.m_y + 40000}};
            WT_Polyline(2, a, false).serialize(f);
            WT_Polyline(2, b, false).serialize(f);
        } else {
            // Odd steps use all three points, with a last step of -100002 in y that needs 32 bits.
            // Even steps use the first two, which lie close together.
            WT_Logical_Point p[3] = {base, {base.m_x - 3, base.m_y + 2}, {base.m_x + 1, base.m_y - 100000}};
            WT_Polyline(i % 2 ? 3 : 2, p, false).serialize(f);
        }
    }
}

// Writes back what a reader delivers: attributes through their sync (so the writer's
// rendition follows the stream), drawables through serialize. Origins, the header and the
// trailer are the writer's own.
void copy_object(WT_Object& object, WT_File& to)
{
    // These objects must not be copied, or the second stream would hold them twice. The
    // compression marker belongs here too, since the target file is given its own compression
    // setting.
    switch (object.object_id()) {
    case WT_Object::Origin_ID:
    case WT_Object::DWF_Header_ID:
    case WT_Object::End_Of_DWF_ID:
    case WT_Object::Compression_Marker_ID:
        return;
    default:
        break;
    }
    WT_Result r = object.object_type() == WT_Object::Attribute ? static_cast<WT_Attribute&>(object).sync(to)
                                                                 : object.serialize(to);
    EXPECT_EQ(r, WT_Result::Ok) << object.object_id();
}

struct Page_Mode {
    char const* name;
    bool binary;
    bool compressed;
};

class Page : public ::testing::TestWithParam<std::tuple<Page_Mode, Delivery>> {};

TEST_P(Page, RewritesByteForByte)
{
    Page_Mode const mode = std::get<0>(GetParam());
    auto writer = [&](std::function<void(WT_File&)> const& body) {
        return write_stream(
            [&](WT_File& f) {
                f.heuristics().set_allow_data_compression(mode.compressed);
                body(f);
            },
            mode.binary);
    };
    std::string const first = writer(fill_page);
    int drawables = 0;
    std::string second;
    {
        // The stream is declared before the file attached to it, so it is destroyed after the
        // file.
        Memory_Stream out;
        WT_File to;
        attach(to, out);
        to.heuristics().set_allow_binary_data(mode.binary);
        to.set_file_mode(WT_File::File_Write);
        ASSERT_EQ(to.open(), WT_Result::Ok);
        to.heuristics().set_allow_data_compression(mode.compressed);
        Read_Log log = read_stream(first, std::get<1>(GetParam()), [&](WT_Object& object, WT_File&) {
            // Origins report themselves as drawables, but they depend on how a list was encoded
            // and not on what the page holds, so they are left out of the count.
            drawables += object.object_type() == WT_Object::Drawable && object.object_id() != WT_Object::Origin_ID;
            copy_object(object, to);
        });
        EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
        // Closing comes before the bytes are taken: the trailer is not copied from the first
        // stream, so the writer has to add it itself.
        to.close();
        second = out.written;
    }
    EXPECT_EQ(drawables, 60); // each pair of joined lines reads back as one
    // Equal sizes are asserted first because the loop below indexes both strings up to the length
    // of the first.
    ASSERT_EQ(second.size(), first.size());
    std::size_t at = 0;
    while (at < first.size() && first[at] == second[at])
        ++at;
    // On a mismatch the message shows 48 bytes of each stream, starting 16 before the first
    // difference.
    EXPECT_EQ(at, first.size()) << hex(first.substr(at > 16 ? at - 16 : 0, 48)) << "\n" << hex(second.substr(at > 16 ? at - 16 : 0, 48));
}

INSTANTIATE_TEST_SUITE_P(Geometry, Page,
                         ::testing::Combine(::testing::Values(Page_Mode{"binary", true, false},
                                                              Page_Mode{"ascii", false, false},
                                                              Page_Mode{"compressed", true, true}),
                                            ::testing::ValuesIn(deliveries())),
                         [](::testing::TestParamInfo<std::tuple<Page_Mode, Delivery>> const& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// A plain test may share the name Page with the fixture, as the parameterized suite is registered
// as Geometry/Page.
TEST(Page, SeedsTheFuzzer)
{
    for (bool compressed : {false, true}) {
        write_w2d_seed(compressed ? "page_compressed" : "page_plain", write_stream([&](WT_File& f) {
                           f.heuristics().set_allow_data_compression(compressed);
                           fill_page(f);
                       }));
    }
}

} // namespace
