// Colours and colour maps: every read form, the index search on writing, the default palettes.
#include <gtest/gtest.h>

#include "tests/w2d/support/stream_helpers.h"
#include "w2d/objects/page_attributes.h"
#include "w2d/objects/polymarker.h"

using namespace w2d_test;

namespace {

// Drives colours and colour maps through the W2D reader and writer and compares results with fixed
// tables. Reading tests wrap opcodes in a header and trailer, feed the stream under different
// deliveries and look at the rendition from a callback. Writing tests serialize in binary and
// ASCII mode and compare raw bytes, or read the stream back. The remaining tests call the map
// directly for nearest-colour search, equality, index limits and the built-in palettes, whose
// entries explain the indexes the writing tests expect.
WT_Logical_Point const kOrigin(0, 0);

struct Read_Case {
    char const* name;
    // Strings with embedded NUL bytes are built with an explicit length, since a bare literal
    // would end at the first NUL.
    std::string objects; // between header and trailer
    WT_Result::Enum end;
    WT_RGBA32 rgba;      // of the colour in effect at the end
    // -1 when the colour in effect has no index. "(Color 3)" also ends at -1: the extended form
    // looks the entry up and keeps just its RGBA value.
    WT_Integer32 index;
};

// A binary map is a brace, a four-byte length, a two-byte opcode, a count byte, the entries and a
// closing brace. The length covers what follows it: 0x44 is 68 = 2 + 1 + 16 * 4 + 1. A count byte
// of 0 means 256 entries, so that length is 0x0404 = 1028. An index past a 16-entry map, such as
// 200, is kept and gives 0,0,0,0 in the single-byte form, while "(Color 256)" is corrupt.
const Read_Case kReads[] = {
    {"rgba_byte", "\x03\x01\x02\x03\x04", WT_Result::End_Marker_Reached, WT_RGBA32(1, 2, 3, 4), -1},
    {"index_byte", "c\x0C", WT_Result::End_Marker_Reached, WT_RGBA32(0, 0, 102), 12},
    {"index_decimal", "C 12 ", WT_Result::End_Marker_Reached, WT_RGBA32(0, 0, 102), 12},
    {"index_beyond_map", std::string("{\x44\0\0\0\x01\0\x10", 8) + std::string(64, '\x11') + "}c\xC8",
     WT_Result::End_Marker_Reached, WT_RGBA32(0, 0, 0, 0), 200},
    {"index_negative", "C -1 ", WT_Result::Corrupt_Data, WT_RGBA32(), 0},
    {"extended_rgba", "(Color 255,0,0,255)", WT_Result::End_Marker_Reached, WT_RGBA32(255, 0, 0), -1},
    {"extended_index", "(Color 3)", WT_Result::End_Marker_Reached, WT_RGBA32(128, 128, 0), -1},
    {"extended_index_beyond_map", "(Color 256)", WT_Result::Corrupt_Data, WT_RGBA32(), 0},
    {"extended_extra_operands", "(Color 1,2,3,4 (more) 'x)')", WT_Result::End_Marker_Reached, WT_RGBA32(1, 2, 3, 4), -1},
    {"extended_truncated", "(Color 1,2,", WT_Result::Corrupt_Data, WT_RGBA32(), 0},
    {"map_then_index", "(ColorMap 2 1,2,3,4 5,6,7,8)c\x01", WT_Result::End_Marker_Reached, WT_RGBA32(5, 6, 7, 8), 1},
    {"map_binary_256", std::string("{\x04\x04\0\0\x01\0\0", 8) + std::string(1024, '\x22') + "}c\xFF",
     WT_Result::End_Marker_Reached, WT_RGBA32(0x22, 0x22, 0x22, 0x22), 255},
    {"map_binary_unclosed", std::string("{\x0C\0\0\0\x01\0\x02", 8) + std::string(8, '\x01') + ")",
     WT_Result::Corrupt_Data, WT_RGBA32(), 0},
    {"map_ascii_count_over", "(ColorMap 65536 1,2,3,4)", WT_Result::Corrupt_Data, WT_RGBA32(), 0},
    {"map_ascii_count_negative", "(ColorMap -1)", WT_Result::Corrupt_Data, WT_RGBA32(), 0},
    {"map_ascii_count_unbacked", "(ColorMap 65535 1,2,3,4)", WT_Result::Corrupt_Data, WT_RGBA32(), 0},
};

class ColorRead : public ::testing::TestWithParam<std::tuple<Read_Case, Delivery>> {};

// The callback overwrites in_effect at each object, the trailer included, so what remains is the
// colour at the end of the stream.
TEST_P(ColorRead, ColourInEffect)
{
    Read_Case const& c = std::get<0>(GetParam());
    std::string stream = "(W2D V06.00)" + c.objects + "(EndOfDWF)";
    WT_Color in_effect;
    Read_Log log = read_stream(stream, std::get<1>(GetParam()), [&](WT_Object&, WT_File& file) {
        // The cast selects const access to the rendition, so that looking at the colour goes
        // through no mutable accessor.
        in_effect = static_cast<WT_File const&>(file).rendition().color();
    });
    EXPECT_EQ(log.end, c.end);
    // Rows that end in Corrupt_Data hold WT_RGBA32() and 0 merely to fill the columns, so the
    // comparison stops here for them.
    if (c.end != WT_Result::End_Marker_Reached)
        return;
    EXPECT_EQ(in_effect.rgba(), c.rgba);
    EXPECT_EQ(in_effect.index(), c.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColorRead, ::testing::Combine(::testing::ValuesIn(kReads), ::testing::ValuesIn(deliveries())),
                         [](::testing::TestParamInfo<std::tuple<Read_Case, Delivery>> const& info) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores; joining the case name and the delivery name keeps the
                             // combinations apart.
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Passes the same streams as the reading cases, corrupt ones included, to the seed writer, so a
// row added to kReads becomes a seed too.
TEST(ColorRead, SeedsTheCorpus)
{
    for (Read_Case const& c : kReads)
        write_w2d_seed(std::string("color_") + c.name, "(W2D V06.00)" + c.objects + "(EndOfDWF)");
}

// An empty map in a stream older than 0.25 has no entry 0 for the background: reading goes on.
TEST(ColorRead, EmptyMapInAnOldStreamIsAResultNotAnException)
{
    for (Delivery const& d : deliveries()) {
        Read_Log log = read_stream("(DWF V00.24)(ColorMap 0)c\x03(EndOfDWF)", d);
        EXPECT_EQ(log.end, WT_Result::End_Marker_Reached) << d.name;
        // Header, map, colour and trailer make four objects. The check is fatal because the next
        // lines index into the list.
        ASSERT_EQ(log.objects.size(), 4u);
        EXPECT_EQ(log.objects[1], "6 (ColorMap 0)");
        EXPECT_EQ(log.objects[2], "5 C 3");
    }
}

// Below version 0.25 a stream has no background opcode: entry 0 of a map read is the
// background, through the file's background action.
struct Background_Case {
    char const* name;
    std::string stream;
    WT_RGBA32 background;
    // Counts explicit Background opcodes as well as those raised by a map, so the empty-map case
    // expects 1 from its "(Background 1,2,3,4)" and none from the map.
    int background_actions;
};

class ColorMapBackground : public ::testing::TestWithParam<std::tuple<Background_Case, Delivery>> {};

// A free function serves as the action and cannot capture a local, so the count lives in a global.
int g_background_actions = 0;

// Counts, then forwards to the default processing; without that call the background would never
// reach the rendition that the test compares.
WT_Result counting_background_action(WT_Background& background, WT_File& file)
{
    ++g_background_actions;
    return WT_Background::default_process(background, file);
}

TEST_P(ColorMapBackground, EntryZeroBelowVersion25)
{
    Background_Case const& c = std::get<0>(GetParam());
    Memory_Reader reader(c.stream, std::get<1>(GetParam()), false);
    reader.file.set_background_action(counting_background_action);
    // The parameterised runs share one process, so a count left from the previous run would be
    // added to this one.
    g_background_actions = 0;
    // The loop leaves at the first result other than Ok, whether end marker or error. The reader
    // is captured by reference, so its position outlives a single call of the lambda.
    WT_Result result = drive([&] {
        WT_Result r;
        while ((r = reader.file.process_next_object()) == WT_Result::Ok) {
        }
        return r;
    });
    EXPECT_EQ(result, WT_Result::End_Marker_Reached);
    EXPECT_EQ(reader.file.rendition().page_settings().background().color().rgba(), c.background);
    EXPECT_EQ(g_background_actions, c.background_actions);
}

// In the binary case the entry bytes 07 08 09 FF are blue, green, red, alpha and give 9,8,7,255,
// while the ASCII form of the same version already lists red first. At version 0.25 the same map
// leaves the background at 0,0,0,255 and runs no action.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorMapBackground,
    ::testing::Combine(
        ::testing::Values(
            Background_Case{"version_24", "(DWF V00.24)(ColorMap 2 9,8,7,255 1,2,3,4)(EndOfDWF)", WT_RGBA32(9, 8, 7, 255), 1},
            // Streams older than 0.33 put blue first.
            Background_Case{"version_24_binary",
                            std::string("(DWF V00.24){\x0C\0\0\0\x01\0\x02\x07\x08\x09\xFF\x01\x02\x03\x04}(EndOfDWF)", 39),
                            WT_RGBA32(9, 8, 7, 255), 1},
            Background_Case{"version_25", "(DWF V00.25)(ColorMap 2 9,8,7,255 1,2,3,4)(EndOfDWF)", WT_RGBA32(0, 0, 0, 255), 0},
            Background_Case{"version_24_empty_map", "(DWF V00.24)(Background 1,2,3,4)(ColorMap 0)(EndOfDWF)",
                            WT_RGBA32(1, 2, 3, 4), 1}),
        ::testing::ValuesIn(deliveries())),
    [](::testing::TestParamInfo<std::tuple<Background_Case, Delivery>> const& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

struct Write_Case {
    char const* name;
    WT_Color color;
    // Governs whether a colour given as RGBA may be replaced by an index. It does not affect a
    // colour built from an index, which is written as one even when this is false.
    bool allow_indexed;
    std::string binary;
    std::string ascii;
    // Selects the palette that is searched; a case that leaves it out uses the 600 palette.
    int target = 600;
};

std::vector<Write_Case> const& writes()
{
    // Pure red shows how the match modes differ. The exact cube search finds nothing and falls
    // back to RGBA, the nearest search gives 190 (0xBE), the lower of the two red entries 190 and
    // 249, and the direct cube mode gives 180 (0xB4), although that entry is 204,204,102 in the
    // default palette.
    static const std::vector<Write_Case> all = {
        {"plain_rgba", WT_Color(1, 2, 3, 4), true, "\x03\x01\x02\x03\x04", "\r\n(Color 1,2,3,4)"},
        {"cube_exact_misses", WT_Color(255, 0, 0, 255, WT_Color::Match_Cube_Exact), true, std::string("\x03\xFF\0\0\xFF", 5),
         "\r\n(Color 255,0,0,255)"},
        {"nearest_finds_190", WT_Color(255, 0, 0, 255, WT_Color::Match_Nearest), true, "c\xBE", "\r\nC 190"},
        {"cube_direct_180", WT_Color(255, 0, 0, 255, WT_Color::Match_Cube_Direct), true, "c\xB4", "\r\nC 180"},
        {"exact_black_is_0", WT_Color(0, 0, 0, 255, WT_Color::Match_Exact), true, std::string("c\0", 2), "\r\nC 0"},
        {"indexed_colours_off", WT_Color(255, 0, 0, 255, WT_Color::Match_Nearest), false, std::string("\x03\xFF\0\0\xFF", 5),
         "\r\n(Color 255,0,0,255)"},
        {"own_index_kept", WT_Color(7, WT_Color_Map(38)), false, "c\x07", "\r\nC 7"},
        // An old target indexes its own palette, where red is entry 1, and brings no map.
        {"nearest_in_the_old_palette", WT_Color(255, 0, 0, 255, WT_Color::Match_Nearest), true, "c\x01", "\r\nC 1", 37},
    };
    return all;
}

class ColorWrite : public ::testing::TestWithParam<Write_Case> {};

TEST_P(ColorWrite, FormsAndIndexSearch)
{
    for (bool binary : {true, false}) {
        std::string bytes = write_bytes(
            [&](WT_File& f) {
                f.heuristics().set_allow_indexed_colors(GetParam().allow_indexed);
                // A fatal assertion is possible here because the lambda returns void. It leaves
                // just the lambda, so the byte comparison below still runs.
                ASSERT_EQ(GetParam().color.serialize(f), WT_Result::Ok);
            },
            binary, GetParam().target);
        std::string expected = binary ? GetParam().binary : GetParam().ascii;
        EXPECT_EQ(bytes, expected) << binary;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ColorWrite, ::testing::ValuesIn(writes()),
                         [](::testing::TestParamInfo<Write_Case> const& info) { return std::string(info.param.name); });

// The first indexed colour must be preceded by the two-entry map, as a reader would otherwise look
// index 1 up in its default palette. The second colour finds the map already in effect and adds
// two bytes.
TEST(ColorWrite, IndexedColourBringsAChangedMapFirst)
{
    std::string bytes = write_bytes([](WT_File& f) {
        WT_RGBA32 entries[2] = {WT_RGBA32(1, 1, 1), WT_RGBA32(255, 0, 0)};
        f.desired_rendition().color_map().set(2, entries, f);
        WT_Color(255, 0, 0, 255, WT_Color::Match_Nearest).serialize(f);
        WT_Color(255, 0, 0, 255, WT_Color::Match_Nearest).serialize(f); // map already written
    });
    // The literal is split before the second c because a hex escape swallows following hex digits,
    // and c is one. The 21 bytes are a 17-byte map block and two 2-byte colours; its length 0x0C
    // is 2 + 1 + 8 + 1.
    EXPECT_EQ(bytes, std::string("{\x0C\0\0\0\x01\0\x02\x01\x01\x01\xFF\xFF\0\0\xFF}c\x01" "c\x01", 21));
}

// A colour written for a target reads back as asked or as its nearest entry in the palette
// of that target's readers.
TEST(ColorWrite, NearestColourReadsBackAtEveryTarget)
{
    struct Case {
        int target;
        WT_RGBA32 asked, read;
    };
    // Green 0,128,0 comes back unchanged at target 600, but the palette for target 37 has no such
    // entry and its nearest is 0,114,0.
    Case const cases[] = {
        {600, WT_RGBA32(255, 0, 0), WT_RGBA32(255, 0, 0)},  {37, WT_RGBA32(255, 0, 0), WT_RGBA32(255, 0, 0)},
        {600, WT_RGBA32(0, 128, 0), WT_RGBA32(0, 128, 0)},  {37, WT_RGBA32(0, 128, 0), WT_RGBA32(0, 114, 0)},
        {37, WT_RGBA32(0, 0, 255), WT_RGBA32(0, 0, 255)},   {55, WT_RGBA32(128, 0, 0), WT_RGBA32(128, 0, 0)},
    };
    for (Case const& c : cases)
        for (bool binary : {true, false}) {
            std::string stream = write_stream(
                [&](WT_File& f) {
                    WT_Color(c.asked, WT_Color::Match_Nearest).serialize(f);
                    // Gives the reader a drawable after the colour, so the callback has a point at
                    // which to sample the colour in effect.
                    WT_Polymarker(1, &kOrigin, true).serialize(f);
                },
                binary, c.target);
            WT_RGBA32 read;
            Read_Log log = read_stream(stream, deliveries()[2], [&](WT_Object& o, WT_File& file) {
                if (o.object_id() == WT_Object::Polymarker_ID)
                    read = static_cast<WT_File const&>(file).rendition().color().rgba();
            });
            EXPECT_EQ(log.end, WT_Result::End_Marker_Reached) << c.target;
            EXPECT_EQ(read, c.read) << c.target << " " << binary;
            // The default palette is known to the target's readers and must not be written in
            // either form. The next check looks for the start of a 256-entry binary block, whose
            // length bytes 04 04 00 00 stand for 1028.
            EXPECT_EQ(stream.find("(ColorMap"), std::string::npos) << c.target;
            EXPECT_EQ(stream.find(std::string("{\x04\x04\0\0\x01\0", 7)), std::string::npos) << c.target;
        }
}

// A map of the writer's own survives a change of target.
TEST(ColorWrite, TargetVersionKeepsTheWritersOwnMap)
{
    WT_File f;
    WT_RGBA32 entries[2] = {WT_RGBA32(1, 1, 1), WT_RGBA32(255, 0, 0)};
    f.desired_rendition().color_map().set(2, entries, f);
    // A change of target swaps in another default palette of 256 entries; a size of 2 afterwards
    // shows that the map set above was left alone.
    f.heuristics().set_target_version(37, &f);
    EXPECT_EQ(f.desired_rendition().color_map().size(), 2);
}

// A colour goes out when it differs from the one in effect and its bit is in the mask. White is
// the starting colour, so the first sync is silent; the third is silent because the second put
// 1,2,3 into effect. The final 4,5,6 stays pending under Fill_Bit.
TEST(ColorWrite, SyncWritesOnlyAChange)
{
    std::string bytes = write_bytes([](WT_File& f) {
        f.desired_rendition().color() = WT_Color(255, 255, 255); // what is in effect already
        EXPECT_EQ(f.desired_rendition().sync(f, WT_Attribute_State::Color_Bit), WT_Result::Ok);
        f.desired_rendition().color() = WT_Color(1, 2, 3);
        EXPECT_EQ(f.desired_rendition().sync(f, WT_Attribute_State::Color_Bit), WT_Result::Ok);
        EXPECT_EQ(f.desired_rendition().sync(f, WT_Attribute_State::Color_Bit), WT_Result::Ok);
        f.desired_rendition().color() = WT_Color(4, 5, 6);
        EXPECT_EQ(f.desired_rendition().sync(f, WT_Attribute_State::Fill_Bit), WT_Result::Ok); // not in the mask
    });
    // The last byte is the alpha of 255 that a three-component colour receives.
    EXPECT_EQ(bytes, "\x03\x01\x02\x03\xFF");
}

TEST(ColorMapWrite, FormsOfBothOutputs)
{
    WT_File scratch;
    WT_RGBA32 entries[5] = {WT_RGBA32(1, 2, 3, 4), WT_RGBA32(5, 6, 7, 8), WT_RGBA32(0, 0, 0, 0), WT_RGBA32(9, 9, 9, 9),
                            WT_RGBA32(10, 11, 12, 13)};
    WT_Color_Map map(5, entries, scratch);
    // ASCII output puts four entries on a line, so the fifth starts a new one.
    EXPECT_EQ(write_bytes([&](WT_File& f) { map.serialize(f); }, false),
              "\r\n(ColorMap 5\r\n\t1,2,3,4 5,6,7,8 0,0,0,0 9,9,9,9\r\n\t10,11,12,13)");
    // Five entries give the length 0x18: 24 = 2 for the opcode + 1 for the count + 20 for the
    // entries + 1 for the brace.
    EXPECT_EQ(write_bytes([&](WT_File& f) { map.serialize(f); }, true).substr(0, 8), std::string("{\x18\0\0\0\x01\0\x05", 8));
    WT_Color_Map full(38);
    std::string binary = write_bytes([&](WT_File& f) { full.serialize(f); }, true);
    // The size check is fatal so that reading the count byte at offset 7 stays within the string:
    // it follows the brace, four length bytes and two opcode bytes.
    ASSERT_EQ(binary.size(), 1u + 4 + 2 + 1 + 1024 + 1);
    EXPECT_EQ(binary[7], '\0'); // 256 entries: count byte 0
}

TEST(ColorMapRoundTrip, BinaryAndAscii)
{
    WT_File scratch;
    std::vector<WT_RGBA32> entries;
    // The casts wrap modulo 256, so the values repeat after 256 entries: entry 299 is
    // 43,129,45,212, the same as entry 43.
    for (int i = 0; i < 300; ++i)
        entries.push_back(WT_RGBA32(static_cast<WT_Byte>(i), static_cast<WT_Byte>(i * 3), static_cast<WT_Byte>(i * 7),
                                    static_cast<WT_Byte>(255 - i)));
    // The counts straddle the limit of the one-byte count: 256 is stored as 0, and 300 does not
    // fit in it, yet must survive a round trip with binary output on.
    for (int count : {1, 256, 300}) {
        WT_Color_Map map(count, entries.data(), scratch);
        for (bool binary : {true, false}) {
            std::string stream = write_stream([&](WT_File& f) { map.serialize(f); }, binary);
            for (Delivery const& d : deliveries()) {
                // Starts as a full default palette, so a stream that delivers no map cannot pass
                // the comparison by leaving an empty one.
                WT_Color_Map got(38);
                Read_Log log = read_stream(stream, d, [&](WT_Object& o, WT_File&) {
                    if (o.object_id() == WT_Object::Color_Map_ID)
                        got = static_cast<WT_Color_Map&>(o);
                });
                EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
                EXPECT_TRUE(got == map) << count << binary << d.name;
                EXPECT_EQ(got.size(), count);
            }
        }
    }
}

// Entries 3 and 7, 10,0,0 and 0,10,0, are equally far from black, and the lower index must win. An
// empty map has no closest entry and gives -1, while entry() past the end gives opaque black.
TEST(ColorMapSearch, ClosestPrefersTheLowestIndexOfATie)
{
    WT_File scratch;
    WT_RGBA32 entries[8] = {WT_RGBA32(200, 200, 200), WT_RGBA32(200, 200, 200), WT_RGBA32(200, 200, 200),
                            WT_RGBA32(10, 0, 0),      WT_RGBA32(200, 200, 200), WT_RGBA32(200, 200, 200),
                            WT_RGBA32(200, 200, 200), WT_RGBA32(0, 10, 0)};
    WT_Color_Map map(8, entries, scratch);
    EXPECT_EQ(map.closest_index(WT_Color(0, 0, 0)), 3);
    EXPECT_EQ(WT_Color_Map(0, entries, scratch).closest_index(WT_Color(0, 0, 0)), -1);
    EXPECT_EQ(map.entry(9), WT_RGBA32(0, 0, 0, 255));
}

// Two maps built from the same entries get different incarnations and still compare equal. With
// size 0 the entries passed in play no part, and a map never equals an object of another class.
TEST(ColorMapEquality, IncarnationSizeAndEntries)
{
    WT_File scratch;
    WT_RGBA32 entries[2] = {WT_RGBA32(1, 2, 3), WT_RGBA32(4, 5, 6)};
    WT_Color_Map a(2, entries, scratch), b(2, entries, scratch);
    EXPECT_NE(a.incarnation(), b.incarnation());
    EXPECT_TRUE(a == b);
    WT_RGBA32 other[2] = {WT_RGBA32(1, 2, 3), WT_RGBA32(4, 5, 7)};
    EXPECT_FALSE(a == WT_Color_Map(2, other, scratch));
    EXPECT_TRUE(WT_Color_Map(0, entries, scratch) == WT_Color_Map(0, other, scratch));
    EXPECT_FALSE(a == WT_Color(1, 2, 3));
}

// Valid indexes run from 0 to size - 1, so in a one-entry map 1 is the first that throws. The
// exception is the bare WT_Result::Enum value.
TEST(ColorMisuse, IndexOutsideTheMapThrows)
{
    WT_File scratch;
    WT_RGBA32 entries[1] = {WT_RGBA32(1, 2, 3)};
    WT_Color_Map map(1, entries, scratch);
    EXPECT_THROW(WT_Color(1, map), WT_Result::Enum);
    EXPECT_THROW(WT_Color(-1, map), WT_Result::Enum);
    EXPECT_EQ(WT_Color(0, map).rgba(), WT_RGBA32(1, 2, 3));
}

struct Palette_Case {
    int version;
    int index;
    WT_RGBA32 rgba;
};

class DefaultPalette : public ::testing::TestWithParam<Palette_Case> {};

TEST_P(DefaultPalette, Entry)
{
    WT_Color_Map map(GetParam().version);
    // Fatal because the entry is then taken by plain indexing, up to 255.
    ASSERT_EQ(map.size(), 256);
    // The built-in palettes carry -1, whichever version selects them.
    EXPECT_EQ(map.incarnation(), -1);
    EXPECT_EQ(map.map()[GetParam().index], GetParam().rgba);
}

// Versions 37 and 38 sit on either side of the palette change. Red occurs twice in both, at 1 and
// 10 in the old and at 190 and 249 in the new, which is why the nearest search in the writing
// tests gives 1 and 190.
INSTANTIATE_TEST_SUITE_P(
    Entries, DefaultPalette,
    ::testing::Values(Palette_Case{38, 0, WT_RGBA32(0, 0, 0)}, Palette_Case{38, 9, WT_RGBA32(166, 202, 240)},
                      Palette_Case{38, 180, WT_RGBA32(204, 204, 102)}, Palette_Case{38, 190, WT_RGBA32(255, 0, 0)},
                      Palette_Case{38, 227, WT_RGBA32(13, 13, 13)}, Palette_Case{38, 245, WT_RGBA32(255, 255, 255)},
                      Palette_Case{38, 246, WT_RGBA32(255, 251, 240)}, Palette_Case{38, 249, WT_RGBA32(255, 0, 0)},
                      Palette_Case{600, 255, WT_RGBA32(255, 255, 255)}, Palette_Case{37, 1, WT_RGBA32(255, 0, 0)},
                      Palette_Case{37, 10, WT_RGBA32(255, 0, 0)}, Palette_Case{37, 11, WT_RGBA32(255, 127, 127)},
                      Palette_Case{37, 20, WT_RGBA32(255, 63, 0)}, Palette_Case{37, 21, WT_RGBA32(255, 159, 127)},
                      Palette_Case{37, 130, WT_RGBA32(0, 255, 255)}, Palette_Case{37, 139, WT_RGBA32(57, 114, 114)},
                      Palette_Case{37, 250, WT_RGBA32(84, 84, 84)}, Palette_Case{37, 255, WT_RGBA32(255, 255, 255)}));

} // namespace
