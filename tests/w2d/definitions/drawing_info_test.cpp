// Drawing info: the metadata items through both output forms, what their default actions
// leave in the rendition, the creator check, and plot info with its version-dependent forms
// and the paper-unit correction for old writers.
#include <gtest/gtest.h>

#include "tests/w2d/definitions/helpers.h"
#include "w2d/stream/drawing_info.h"
#include "w2d/stream/file.h"
#include "w2d/stream/plot_info.h"

using namespace w2d_defs_test;

namespace {

// ---- metadata items

TEST(Metadata, WrittenForms)
{
    // The expected text also fixes the quoting: a value with a space is quoted, a single word is
    // written bare, and an empty text that must be written becomes a pair of quotes.
    EXPECT_EQ(w2d_test::write_bytes([](WT_File& file) {
                  WT_Author author;
                  author.set(WT_String("Ann Lee"));
                  author.serialize(file);
                  WT_Title title;
                  title.set(WT_String("Plan"));
                  title.serialize(file);
                  EXPECT_EQ(WT_Subject().serialize(file), WT_Result::Ok); // empty: nothing
                  WT_Creation_Time(0, "").serialize(file);                  // always written
              }),
              "(Author 'Ann Lee')(Title Plan)(Created 0 '' '')");
}

TEST(Metadata, WrongOpcodeKindReadsNothing)
{
    // The leading C is read as a single-byte opcode, a kind that neither item accepts. The
    // parenthesised title behind it must still be unread after both attempts.
    w2d_test::Memory_Reader reader("C(Title x)", deliveries()[2]);
    WT_Opcode opcode;
    ASSERT_EQ(opcode.read_next(reader.file), WT_Result::Ok);
    ASSERT_EQ(opcode.type(), WT_Opcode::Single_Byte);
    // The snapshot is taken after the opcode was consumed, so it shows whether materialize itself
    // takes bytes before it refuses.
    std::string const before = reader.rest();
    EXPECT_EQ(WT_Title().materialize(opcode, reader.file), WT_Result::Wrong_Opcode_Kind);
    EXPECT_EQ(WT_Modification_Time().materialize(opcode, reader.file), WT_Result::Wrong_Opcode_Kind);
    EXPECT_EQ(reader.rest(), before);
}

class MetadataRoundTrip : public ::testing::TestWithParam<Trip> {};

// Every item written with a value of its own comes back and lands in the rendition.
TEST_P(MetadataRoundTrip, EveryItemComesBack)
{
    std::vector<std::string> written;
    // Writes one object of each metadata class and keeps its text form in written. Reading the
    // stream back must give the same texts in the same order, whether the stream was written as
    // text or binary.
    std::string stream = w2d_test::write_stream(
        [&](WT_File& file) {
            // Numbers the items in the order of the class list. The value texts and times are
            // derived from it, so reordering that list changes the values expected at the end of
            // this test.
            int n = 0;
// The base class is compared as a string at run time, so both branches are compiled for every
// class in the list. That is why the casts are reinterpret_cast: a static_cast to the unrelated
// base would not compile. An item whose base is not WT_Metadata_Time is treated as a string item.
#define WT_WRITE_ITEM(cls, base, id, name, kind)                                                                       \
    {                                                                                                                  \
        cls item;                                                                                                      \
        std::string value = std::string(name) + " value " + std::to_string(n);                                         \
        if (item.object_type() == WT_Object::Definition && std::string(#base) == "WT_Metadata_Time") {                 \
            WT_Metadata_Time& time = reinterpret_cast<WT_Metadata_Time&>(item);                                        \
            time.set(-5 - n, value.c_str());                                                                           \
            time.set_second_text(WT_String("b"));                                                                      \
        } else {                                                                                                       \
            reinterpret_cast<WT_Metadata_String&>(item).set(WT_String(value.c_str()));                                 \
        }                                                                                                              \
        EXPECT_EQ(item.serialize(file), WT_Result::Ok);                                                                \
        written.push_back(w2d_test::ascii_form(item));                                                                 \
        ++n;                                                                                                           \
    }
            WT_METADATA_CLASSES(WT_WRITE_ITEM)
#undef WT_WRITE_ITEM
        },
        GetParam().binary);
    // The name depends only on the output form, so trips that differ just in their delivery pass
    // the same name and the same kind of stream.
    w2d_test::write_w2d_seed(std::string("metadata_") + (GetParam().binary ? "binary" : "ascii"), stream);

    std::vector<std::string> read;
    // Both are overwritten at each object, so after the read they hold what the rendition
    // contained at the last one.
    std::string title, created;
    WT_Result end = w2d_test::read_stream(stream, GetParam().delivery, [&](WT_Object& object, WT_File& file) {
                        // Comparing text forms lets an object read from a binary stream be checked
                        // against the one that was written, without a comparison per class.
                        read.push_back(w2d_test::ascii_form(object));
                        WT_Drawing_Info const& info = file.rendition().drawing_info();
                        title = text_of(info.title().string());
                        created = std::to_string(info.creation_time().time()) + " " +
                                  text_of(info.creation_time().text()) + " " +
                                  text_of(info.creation_time().second_text());
                    }).end;
    // Reaching the end marker shows that no item left operands behind that would have derailed the
    // objects after it.
    EXPECT_EQ(end, WT_Result::End_Marker_Reached);
    // The header comes first; the trailer last.
    ASSERT_EQ(read.size(), written.size() + 2);
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(read[i + 1], written[i]);
    // Title is the ninth item, so n was 8. Creation time follows with n = 9, which makes its time
    // -5 - 9 = -14.
    EXPECT_EQ(title, "Title value 8");
    EXPECT_EQ(created, "-14 Created value 9 b");
}

INSTANTIATE_TEST_SUITE_P(Trips, MetadataRoundTrip, ::testing::ValuesIn(trips()), trip_name);

TEST(Metadata, DefaultActionSetsTheItemsBit)
{
    w2d_test::Memory_Reader reader("(Title Site)", deliveries()[2]);
    // Clearing the flags first means that any bit found afterwards was set by processing this one
    // item.
    reader.file.rendition().drawing_info().set_flags(0);
    ASSERT_EQ(reader.file.process_next_object(), WT_Result::Ok);
    WT_Drawing_Info const& info = reader.file.rendition().drawing_info();
    EXPECT_EQ(info.flags(), static_cast<WT_Unsigned_Integer32>(WT_Drawing_Info::Title_Bit));
    EXPECT_EQ(text_of(info.title().string()), "Site");
}

TEST(DrawingInfo, HeaderSetsEveryFlag)
{
    // Unlike the test above, this stream starts with a header, and the flags are not cleared. All
    // 32 bits must be set, not just the title's.
    Read_Back<WT_Title> back = read_back<WT_Title>(stream_of("(Title x)"), deliveries()[2], [](WT_File& file) {
        return std::to_string(file.rendition().drawing_info().flags());
    });
    EXPECT_EQ(back.rendition, std::to_string(0xFFFFFFFFu));
}

TEST(DrawingInfo, SerializeWritesFlaggedItemsInItsOrderAndClearsTheFlags)
{
    // The items are filled as title, author, creation time but come out as author, creation time,
    // title: the order belongs to serialize, not to the caller.
    WT_Drawing_Info info;
    info.title().set(WT_String("T"));
    info.author().set(WT_String("A"));
    info.creation_time().set(7, "c");
    std::string bytes = w2d_test::write_bytes([&](WT_File& file) { EXPECT_EQ(info.serialize(file), WT_Result::Ok); });
    EXPECT_EQ(bytes, "(Author A)(Created 7 c '')(Title T)");
    EXPECT_EQ(info.flags(), 0u);
    // Serializing clears the flags but not the values, so a copy made afterwards still has the
    // title.
    WT_Drawing_Info copy(info);
    EXPECT_EQ(text_of(copy.title().string()), "T");
}

// ---- the creator check

// The old writers' product tags, as bytes.
const unsigned char kTag1[] = {0x47, 0x65, 0x6E, 0x75, 0x69, 0x6E, 0x65, 0x20, 0x41, 0x75, 0x74, 0x6F, 0x43, 0x41,
                               0x44, 0x20, 0x32, 0x30, 0x30, 0x30, 0x69, 0x20, 0x28, 0x31, 0x35, 0x2E, 0x30, 0x35};
const unsigned char kTag2[] = {0x47, 0x65, 0x6E, 0x75, 0x69, 0x6E, 0x65, 0x20, 0x41, 0x75, 0x74, 0x6F, 0x43,
                               0x41, 0x44, 0x20, 0x32, 0x30, 0x30, 0x30, 0x20, 0x28, 0x31, 0x35, 0x2E, 0x30};
const unsigned char kTag3[] = {0x47, 0x65, 0x6E, 0x75, 0x69, 0x6E, 0x65, 0x20, 0x41, 0x75, 0x74, 0x6F,
                               0x43, 0x41, 0x44, 0x20, 0x32, 0x30, 0x30, 0x30, 0x69, 0x20, 0x28, 0x55};
// This tag has 23 bytes. The case with a tag cut short keeps 22 of them, so losing just the last
// byte must already prevent a match.
const unsigned char kTag4[] = {0x47, 0x65, 0x6E, 0x75, 0x69, 0x6E, 0x65, 0x20, 0x41, 0x75, 0x74, 0x6F,
                               0x43, 0x41, 0x44, 0x20, 0x32, 0x30, 0x30, 0x30, 0x20, 0x28, 0x54};

// The tags have no terminating zero, so the length must come from the array type. A plain pointer
// would lose it and does not compile here.
template <std::size_t N>
std::string tag(unsigned char const (&bytes)[N])
{
    return std::string(reinterpret_cast<char const*>(bytes), N);
}

// Only A to Z are changed, without the C library's locale-dependent functions, so the result is
// the same everywhere.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The quoted operand: quotes and backslashes escaped.
std::string quoted(std::string const& text)
{
    std::string q = "'";
    for (char c : text) {
        // The backslash goes in before the character it protects: it's becomes 'it\'s', and a
        // single backslash becomes two.
        if (c == '\'' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "'";
}

// Reads a complete stream around body and returns the flag as it stood at the last object
// delivered. The result is false if no object arrives.
bool compatibility_after(std::string const& body)
{
    bool flag = false;
    w2d_test::read_stream(stream_of(body), deliveries()[0],
                          [&](WT_Object&, WT_File& file) { flag = file.heuristics().compatibility(); });
    return flag;
}

TEST(CreatorCheck, OldWritersTagsSetTheCompatibilityFlag)
{
    // A whole tag anywhere in the creator text counts, even behind other words or with more text
    // after it. The match is case-sensitive, and the same text in a title has no effect.
    struct Case {
        char const* what;
        std::string body;
        bool expected;
    } const cases[] = {
        {"tag 2 and more", "(Creator " + quoted(tag(kTag2) + "s") + ")", true},
        {"tag 1", "(Creator " + quoted(tag(kTag1) + ")") + ")", true},
        {"tag 3", "(Creator " + quoted(tag(kTag3)) + ")", true},
        {"tag 4 inside the text", "(Creator " + quoted("Made by " + tag(kTag4) + "x) 2001") + ")", true},
        {"tag in another item", "(Title " + quoted(tag(kTag2) + "s") + ")", false},
        {"tag in lower case", "(Creator " + quoted(lower(tag(kTag2))) + ")", false},
        {"tag cut short", "(Creator " + quoted(tag(kTag4).substr(0, 22)) + ")", false},
        {"empty creator", "(Creator '')", false},
        {"other writer", "(Creator 'Plotter 7')", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(compatibility_after(c.body), c.expected) << c.what;
}

TEST(CreatorCheck, WideTextIsConvertedBeforeTheSearch)
{
    // The same tag behind characters the 8-bit code page has no room for.
    std::u16string wide = u"\u4E2D\u6587 ";
    // Each tag byte becomes one 16-bit character, so the tag itself survives conversion to 8 bits
    // even though the two characters ahead of it do not.
    for (unsigned char b : kTag3)
        wide += static_cast<char16_t>(b);
    WT_Creator creator;
    creator.set(wide.c_str());
    // No stream is opened here: the check is called directly and needs the file only for its
    // heuristics, where it leaves the flag.
    WT_File file;
    EXPECT_EQ(check_creator_compatibility(creator, file), WT_Result::Ok);
    EXPECT_TRUE(file.heuristics().compatibility());
    // Read from a stream in the string's wide form, too.
    std::string stream = w2d_test::write_stream([&](WT_File& out) { creator.serialize(out); });
    // Cuts the 12-byte header and the 10-byte trailer off the written stream, because
    // compatibility_after puts its own around the body. Leaving them in would nest one stream in
    // another.
    EXPECT_TRUE(compatibility_after(stream.substr(12, stream.size() - 12 - 10)));
}

// ---- plot info

std::string plot_body(char const* words)
{
    // The words supply everything up to the two corner points; the identity matrix is added
    // because these cases do not vary it.
    return std::string("(PlotInfo ") + words + " ((1 0 0)(0 1 0)(0 0 1)))";
}

// One plot info text, the stream version it is read under, and the fields expected from it. The
// version matters because it decides how the rotation operand is read.
struct Plot_Case {
    char const* what;
    int version;
    std::string body;
    bool show;
    int rotation;
    int units;
    double width, height;
};

class PlotInfoRead : public ::testing::TestWithParam<Plot_Case> {};

TEST_P(PlotInfoRead, ByTheStreamsVersion)
{
    Plot_Case const& c = GetParam();
    // Every case is repeated with each way of delivering the bytes, so the result must not depend
    // on where the input is split.
    for (Delivery const& d : deliveries()) {
        Read_Back<WT_Plot_Info> back = read_back<WT_Plot_Info>(stream_of(c.body, c.version), d);
        EXPECT_EQ(back.end, WT_Result::End_Marker_Reached) << d.name;
        // This has to be an ASSERT: the next line takes the first object, which must exist.
        ASSERT_EQ(back.objects.size(), 1u) << d.name;
        WT_Plot_Info const& p = back.objects[0];
        EXPECT_EQ(p.show(), c.show) << d.name;
        EXPECT_EQ(p.rotation(), c.rotation) << d.name;
        EXPECT_EQ(p.paper_units(), c.units) << d.name;
        EXPECT_DOUBLE_EQ(p.paper_width(), c.width) << d.name;
        EXPECT_DOUBLE_EQ(p.paper_height(), c.height) << d.name;
    }
}

// Version 600 carries the rotation as a number, rounded to the nearest quarter turn: 44 is below
// the midpoint 45 and gives 0, while 136 is above 135 and gives 180. Versions 36 and 40 carry a
// word, where flipped means 90 and another word 0. Version 38 has no rotation operand, so the
// units follow show or hide directly. Upper and lower case keywords are both accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlotInfoRead,
    ::testing::Values(Plot_Case{"current", 600, plot_body("SHOW 90 MM 297 210 5 5 292 205"), true, 90, 0, 297, 210},
                      Plot_Case{"no rotation at 38", 38, plot_body("hide mm 297 210 5 5 292 205"), false, 0, 0, 297, 210},
                      Plot_Case{"flipped at 36", 36, plot_body("show FLIPPED in 11 8.5 0 0 1 1"), true, 90, 1, 11, 8.5},
                      Plot_Case{"other word at 36", 36, plot_body("show upright mm 1 2 0 0 1 1"), true, 0, 0, 1, 2},
                      Plot_Case{"flipped at 40", 40, plot_body("show flipped in 1 2 0 0 1 1"), true, 90, 1, 1, 2},
                      Plot_Case{"100 rounds to 90", 600, plot_body("hide 100 in 1 2 0 0 1 1"), false, 90, 1, 1, 2},
                      Plot_Case{"136 rounds to 180", 600, plot_body("hide 136 in 1 2 0 0 1 1"), false, 180, 1, 1, 2},
                      Plot_Case{"44 rounds to 0", 600, plot_body("hide 44 in 1 2 0 0 1 1"), false, 0, 1, 1, 2},
                      Plot_Case{"cm means inches", 600, plot_body("hide 0 cm 1 2 0 0 1 1"), false, 0, 1, 1, 2}),
    [](::testing::TestParamInfo<Plot_Case> const& info) { return "case" + std::to_string(info.index); });

// The last four numbers are the expected results. The input is the same 11 by 8.5 sheet in each
// case, and only the writer and the unit word change.
struct Correction {
    char const* what;
    bool old_writer;
    char const* units;
    double width, height, upper_x, upper_y;
};

TEST(PlotInfo, OldWritersPaperIsCorrectedToMillimetres)
{
    // The correction needs both an old writer and millimetres. The sheet is then scaled by 25.4:
    // 11 gives 279.4 and 8.5 gives 215.9. The upper corner is not scaled but keeps its distance of
    // 0.25 from the sheet's edge: 279.4 - 0.25 = 279.15, where scaling 10.75 would give 273.05.
    Correction const cases[] = {
        {"old writer, mm", true, "mm", 279.4, 215.9, 279.15, 215.65},
        {"old writer, in", true, "in", 11, 8.5, 10.75, 8.25},
        {"other writer, mm", false, "mm", 11, 8.5, 10.75, 8.25},
    };
    for (Correction const& c : cases) {
        // The creator item stands ahead of the plot info, so its check has already run when the
        // plot info is read.
        std::string body = std::string(c.old_writer ? "(Creator " + quoted(tag(kTag2) + "s") + ")" : "(Creator x)") +
                           plot_body((std::string("show 0 ") + c.units + " 11 8.5 0.25 0.25 10.75 8.25").c_str());
        // The values are taken from the rendition, which is where the corrected paper must end up.
        Read_Back<WT_Plot_Info> back = read_back<WT_Plot_Info>(stream_of(body), deliveries()[0], [](WT_File& file) {
            WT_Plot_Info const& p = file.rendition().plot_info();
            char text[128];
            // Six significant digits hide the rounding left by the multiplication. Both sides go
            // through the same format, so they can be compared as text. Six such numbers with
            // their spaces fit well within 128 chars.
            std::snprintf(text, sizeof(text), "%.6g %.6g %.6g %.6g %.6g %.6g", p.paper_width(), p.paper_height(),
                          p.lower_left().m_x, p.lower_left().m_y, p.upper_right().m_x, p.upper_right().m_y);
            return std::string(text);
        });
        char expected[128];
        std::snprintf(expected, sizeof(expected), "%.6g %.6g %.6g %.6g %.6g %.6g", c.width, c.height, 0.25, 0.25,
                      c.upper_x, c.upper_y);
        EXPECT_EQ(back.rendition, expected) << c.what;
    }
}

// One target version and writer rotation, with the text they must produce.
struct Plot_Write {
    int version;
    int heuristics_rotation;
    char const* expected_start;
    int read_rotation; // what a reader of that version makes of it
};

TEST(PlotInfo, WrittenRotationByTargetVersionReadsBack)
{
    // Version 600 writes the angle, and 36 and 40 write flipped or normal. Version 38 has no place
    // for a rotation, so 90 is lost there and reads back as 0.
    Plot_Write const cases[] = {
        {600, 0, "(PlotInfo show 0 mm 297 210 ", 0},
        {600, 90, "(PlotInfo show 90 mm ", 90},
        {38, 90, "(PlotInfo show mm ", 0},
        {40, 90, "(PlotInfo show flipped mm ", 90},
        {40, 0, "(PlotInfo show normal mm ", 0},
        {36, 90, "(PlotInfo show flipped mm ", 90},
    };
    WT_Plot_Info info;
    info.show() = true;
    info.rotation() = 90; // not what is written: the writer's heuristics decide
    info.paper_units() = WT_Plot_Info::Millimeters;
    info.paper_width() = 297;
    info.paper_height() = 210;
    for (Plot_Write const& c : cases) {
        std::string stream = w2d_test::write_stream(
            [&](WT_File& file) {
                // Only the rotation differs between cases; it must be set before serialize, which
                // takes the angle from here.
                file.heuristics().set_transform(WT_Logical_Transform(0, 0, 1, 1, c.heuristics_rotation));
                EXPECT_EQ(info.serialize(file), WT_Result::Ok);
            },
            true, c.version);
        // The stream is written in binary mode, yet the plot info is still expected as readable
        // text. A search is used because the header precedes it and further operands follow.
        EXPECT_NE(stream.find(c.expected_start), std::string::npos) << c.version << ": " << stream;
        Read_Back<WT_Plot_Info> back = read_back<WT_Plot_Info>(stream, deliveries()[0]);
        EXPECT_EQ(back.end, WT_Result::End_Marker_Reached) << c.version;
        ASSERT_EQ(back.objects.size(), 1u) << c.version;
        EXPECT_EQ(back.objects[0].rotation(), c.read_rotation) << c.version;
        EXPECT_DOUBLE_EQ(back.objects[0].paper_width(), 297) << c.version;
        EXPECT_EQ(back.objects[0].paper_units(), WT_Plot_Info::Millimeters) << c.version;
    }
}

TEST(PlotInfo, DefaultsAndUnknownUnits)
{
    // The defaults describe a hidden 8.5 by 11 inch sheet with a margin of 0.25 on each side,
    // hence the upper corner at 8.25 and 10.75.
    EXPECT_EQ(w2d_test::write_bytes([](WT_File& file) { WT_Plot_Info().serialize(file); }),
              "(PlotInfo hide 0 in 8.5 11 0.25 0.25 8.25 10.75 ((1 0 0)(0 1 0)(0 0 1)))");
    WT_Plot_Info bad;
    // Nothing stops the caller from storing a unit that has no keyword, so it is serialize that
    // must refuse it.
    bad.paper_units() = 2;
    w2d_test::write_bytes([&](WT_File& file) { EXPECT_EQ(bad.serialize(file), WT_Result::Not_Supported); });
}

class PlotInfoRoundTrip : public ::testing::TestWithParam<Trip> {};

TEST_P(PlotInfoRoundTrip, FieldsComeBack)
{
    WT_Plot_Info info;
    info.show() = true;
    info.paper_units() = WT_Plot_Info::Millimeters;
    // The sizes and corners are exact in binary as well as in short decimal text, which is why
    // they can be compared with EXPECT_DOUBLE_EQ below.
    info.paper_width() = 420.5;
    info.paper_height() = 297.25;
    info.lower_left() = WT_Point2D(1.5, 2.5);
    info.upper_right() = WT_Point2D(400, 280);
    // Two elements away from the identity, one on the diagonal and one off it, so a matrix that
    // was skipped or read with rows and columns swapped is noticed.
    info.transform()(0, 0) = 0.001;
    info.transform()(2, 1) = 7.5;
    std::string stream = w2d_test::write_stream([&](WT_File& file) { info.serialize(file); }, GetParam().binary);
    w2d_test::write_w2d_seed(std::string("plot_info_") + (GetParam().binary ? "binary" : "ascii"), stream);
    Read_Back<WT_Plot_Info> back = read_back<WT_Plot_Info>(stream, GetParam().delivery);
    EXPECT_EQ(back.end, WT_Result::End_Marker_Reached);
    ASSERT_EQ(back.objects.size(), 1u);
    WT_Plot_Info const& p = back.objects[0];
    EXPECT_TRUE(p.show());
    EXPECT_EQ(p.paper_units(), WT_Plot_Info::Millimeters);
    EXPECT_DOUBLE_EQ(p.paper_width(), 420.5);
    EXPECT_DOUBLE_EQ(p.paper_height(), 297.25);
    EXPECT_DOUBLE_EQ(p.lower_left().m_y, 2.5);
    EXPECT_DOUBLE_EQ(p.upper_right().m_x, 400);
    // Decimal text carries the elements to within its eleven digits.
    for (unsigned row = 0; row < 3; ++row)
        for (unsigned column = 0; column < 3; ++column)
            EXPECT_NEAR(p.transform()(row, column), info.transform()(row, column), 1e-12) << row << column;
}

INSTANTIATE_TEST_SUITE_P(Trips, PlotInfoRoundTrip, ::testing::ValuesIn(trips()), trip_name);

TEST(PlotInfo, BadInput)
{
    // The first two bodies have a matrix that lacks its nested rows or its parentheses. The third
    // is the control: with the full matrix the same operands read through to the end marker. The
    // last announces a text far longer than the stream.
    struct Case {
        std::string body;
        WT_Result::Enum expected;
    } const cases[] = {
        {"(PlotInfo show 0 in 1 2 3 4 5 6 (1 0 0))", WT_Result::Corrupt_Data},
        {"(PlotInfo show 0 in 1 2 3 4 5 6 1 0 0)", WT_Result::Corrupt_Data},
        {"(PlotInfo show 0 in 1 2 3 4 5 6 ((1 0 0)(0 1 0)(0 0 1)))", WT_Result::End_Marker_Reached},
        {"(PlotInfo {\xFF\xFF\xFF\x7F", WT_Result::Corrupt_Data},
    };
    for (auto const& c : cases)
        for (Delivery const& d : deliveries())
            EXPECT_EQ(read_back<WT_Plot_Info>(stream_of(c.body), d).end, c.expected) << c.body << " " << d.name;
}

// A braced text length from the stream is checked before anything is allocated for it.
TEST(Definitions, HugeOrNegativeTextLengthsEndTheReadWithAResult)
{
    // The literal is split after 7F because a hex escape would otherwise swallow the a and b that
    // follow. The length is little-endian, so these bytes announce 2147483647 characters with only
    // a few bytes behind them.
    std::string const huge("{\xFF\xFF\xFF\x7F" "ab}", 8);
    // As a signed 32-bit number this length is -16, which a check against an upper limit alone
    // would let through.
    std::string const negative("{\xF0\xFF\xFF\xFF" "ab}", 8);
    // The bad lengths are placed in different operands, such as the second text of a creation time
    // or the third of an embed, so each place that reads a text has to refuse them.
    std::string const bodies[] = {
        "(Author " + huge + ")",           "(Author " + negative + ")",
        "(Title " + huge + ")",            "(Created 0 " + huge + " '')",
        "(NamedView 0,0 5,5 " + huge + ")", "(NamedView 0,0 5,5 " + negative + ")",
        "(Embed " + huge + " '' '' '')",   "(Embed 'image/png;' '' " + negative + " '')",
    };
    for (std::string const& body : bodies)
        for (Delivery const& d : deliveries())
            EXPECT_EQ(w2d_test::read_stream(stream_of(body), d).end, WT_Result::Corrupt_Data) << body << " " << d.name;
    // The control: a length of 2 followed by two 16-bit characters, 1 + 4 + 4 + 1 = 10 bytes with
    // the braces. The size is given because the bytes contain zeros. That this reads to the end
    // marker shows that the refusals above are due to the length and not to the braced form.
    std::string const sound("{\x02\0\0\0" "A\0B\0}", 10);
    for (std::string const& body : {"(Author " + sound + ")", "(NamedView 0,0 5,5 " + sound + ")",
                                    "(Embed 'image/png;' '' " + sound + " '')"})
        EXPECT_EQ(w2d_test::read_stream(stream_of(body), deliveries()[0]).end, WT_Result::End_Marker_Reached) << body;
}

} // namespace
