// The factory and the opcode statistics: which class each opcode builds and where it counts.
#include <gtest/gtest.h>

#include <memory>

#include "tests/w2d/support/stream_helpers.h"

using namespace w2d_test;

namespace {

// Checks how an opcode read from a stream is turned into an object and which statistics counter it
// raises. The table cases read one opcode, ask it to create its object and then compare the
// result, the class and the whole counter array. Further tests cover option tokens, the initial
// state of a colour map and the byte totals, which are credited only when a following opcode is
// counted. The last ones cover counter names and the file modes in which statistics exist.
struct Case {
    char const* name;
    std::string opcode;
    WT_Result::Enum result;
    int object_id; // -1: no object
    int index;     // statistics index counted (-1: nothing)
};

// Single bytes count under their own value, even when no class exists: "}" counts at 125. Names
// must match in full and in case, so "(color " and "(Colors " become Unknown objects at 292. Low
// binary opcodes follow from 292: 1 gives 293, 5 gives 297 and 0x0A gives 302, though the last has
// no class of its own. Block references do not follow their opcode value: 0x0150 is 336 but counts
// at 350.
const Case kCases[] = {
    {"color_rgba_byte", "\x03", WT_Result::Ok, WT_Object::Color_ID, 3},
    {"color_index_byte", "c", WT_Result::Ok, WT_Object::Color_ID, 'c'},
    {"bezier_is_unknown", "B", WT_Result::Ok, WT_Object::Unknown_ID, 'B'},
    {"unknown_byte", "}", WT_Result::Unknown_Opcode, -1, 125},
    {"nul_is_white_space", std::string("\0\x03", 2), WT_Result::Ok, WT_Object::Color_ID, 3},
    {"byte_without_class", "\x01", WT_Result::Unknown_Opcode, -1, 1},
    {"color_name", "(Color ", WT_Result::Ok, WT_Object::Color_ID, 260},
    {"color_name_lower_case", "(color ", WT_Result::Ok, WT_Object::Unknown_ID, 292},
    {"color_name_longer", "(Colors ", WT_Result::Ok, WT_Object::Unknown_ID, 292},
    {"color_map_name", "(ColorMap ", WT_Result::Ok, WT_Object::Color_Map_ID, 261},
    {"trailer", "(EndOfDWF)", WT_Result::Ok, WT_Object::End_Of_DWF_ID, 272},
    {"paren_alone", "( ", WT_Result::Ok, WT_Object::Unknown_ID, 292},
    {"user_data_name", "(UserData ", WT_Result::Ok, WT_Object::UserData_ID, 355},
    {"metadata_name", "(Author ", WT_Result::Ok, WT_Object::Author_ID, 256},
    {"color_map_binary", std::string("{\x06\0\0\0\x01\0", 7), WT_Result::Ok, WT_Object::Color_Map_ID, 293},
    {"user_data_binary", std::string("{\x06\0\0\0\x62\x01", 7), WT_Result::Ok, WT_Object::UserData_ID, 354},
    {"image_binary", std::string("{\x06\0\0\0\x05\0", 7), WT_Result::Ok, WT_Object::Image_ID, 297},
    {"block_ref_binary_shares_index", std::string("{\x06\0\0\0\x50\x01", 7), WT_Result::Ok, WT_Object::BlockRef_ID, 350},
    {"unknown_binary", std::string("{\x06\0\0\0\x0A\0", 7), WT_Result::Ok, WT_Object::Unknown_ID, 302},
};

class Factory : public ::testing::TestWithParam<Case> {};

TEST_P(Factory, BuildsTheClassAndCountsIt)
{
    Case const& c = GetParam();
    Memory_Reader reader(c.opcode, Delivery{"all", 0, false});
    WT_Opcode opcode;
    // Reading the opcode must come first and succeed, as create_object works from what it stored.
    ASSERT_EQ(opcode.read_next(reader.file), WT_Result::Ok);
    WT_Result result;
    // The caller owns the returned object, so it goes straight into a unique_ptr; the status comes
    // back separately through the result reference.
    std::unique_ptr<WT_Object> object(opcode.create_object(reader.file.rendition(), result, reader.file));
    EXPECT_EQ(result, c.result);
    // A null object is mapped to -1, so cases with and without an object share one comparison.
    EXPECT_EQ(object ? static_cast<int>(object->object_id()) : -1, c.object_id);
    WT_Opcode_Statistics* statistics = reader.file.opcode_statistics();
    ASSERT_NE(statistics, nullptr);
    // Walks the whole array rather than the expected slot, so a second counter raised by mistake
    // fails as well.
    for (int i = 0; i < WT_Opcode_Statistics::kIndexCount; ++i)
        EXPECT_EQ(statistics->m_counts[i], i == c.index ? 1u : 0u) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, Factory, ::testing::ValuesIn(kCases),
                         [](::testing::TestParamInfo<Case> const& info) { return std::string(info.param.name); });

TEST(FactoryOptionTokens, BareTokensAndClosingParenthesesBuildNothing)
{
    for (char const* input : {"bevel ", ")"}) {
        Memory_Reader reader(input, Delivery{"all", 0, false});
        WT_Opcode opcode;
        // The second argument makes read_next accept option tokens, here a bare word and a closing
        // parenthesis. They are valid to read but stand for no object, hence Not_Supported instead
        // of Unknown_Opcode.
        ASSERT_EQ(opcode.read_next(reader.file, true), WT_Result::Ok);
        WT_Result result;
        EXPECT_EQ(opcode.create_object(reader.file.rendition(), result, reader.file), nullptr);
        EXPECT_EQ(result, WT_Result::Not_Supported);
    }
}

// The factory sees just the opcode name, so the map has no entries yet. Its incarnation of -2
// differs from the -1 of a built-in palette and from the numbers a file hands out, which start at
// 1.
TEST(FactoryColorMap, ExtendedColorMapStartsEmpty)
{
    Memory_Reader reader("(ColorMap ", Delivery{"all", 0, false});
    WT_Opcode opcode;
    ASSERT_EQ(opcode.read_next(reader.file), WT_Result::Ok);
    WT_Result result;
    std::unique_ptr<WT_Object> object(opcode.create_object(reader.file.rendition(), result, reader.file));
    ASSERT_TRUE(object);
    EXPECT_EQ(static_cast<WT_Color_Map&>(*object).size(), 0);
    EXPECT_EQ(static_cast<WT_Color_Map&>(*object).incarnation(), -2);
}

// Each opcode is credited with the bytes up to the next opcode when that one is counted.
TEST(OpcodeStatistics, BytesAreCreditedToThePreviousOpcode)
{
    std::string stream = "(W2D V06.00)" + std::string("\x03\x01\x02\x03\x04", 5) + "c\x07" + "(EndOfDWF)";
    Read_Log log = read_stream(stream, Delivery{"all", 0, false}, [](WT_Object& object, WT_File& file) {
        WT_Opcode_Statistics const& s = *file.opcode_statistics();
        // At the trailer the three earlier opcodes have their totals: 12 bytes for the header, 5
        // for the RGBA colour and 2 for the indexed one. The trailer is counted but has 0 bytes,
        // since no later opcode has closed its span.
        if (object.object_id() == WT_Object::End_Of_DWF_ID) {
            EXPECT_EQ(s.m_counts[268], 1u);
            EXPECT_EQ(s.m_counts[3], 1u);
            EXPECT_EQ(s.m_counts[99], 1u);
            EXPECT_EQ(s.m_counts[272], 1u);
            EXPECT_EQ(s.m_byte_totals[268], 12u);
            EXPECT_EQ(s.m_byte_totals[3], 5u);
            EXPECT_EQ(s.m_byte_totals[99], 2u);
            EXPECT_EQ(s.m_byte_totals[272], 0u);
        }
    });
    // Reaching the end marker also shows that the trailer arrived; without it the checks inside
    // the callback would be passed over silently.
    EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
}

TEST(OpcodeStatistics, NamesFollowTheCounters)
{
    WT_Opcode_Statistics s(nullptr);
    EXPECT_STREQ(s.name(76), "SBAO_DRAW_LINE");
    // A valid index without a name gives an empty string, while an index out of range gives a null
    // pointer.
    EXPECT_STREQ(s.name(0), "");
    EXPECT_EQ(s.name(400), nullptr);
    EXPECT_STREQ(s.name(268), "EXAO_DEFINE_DWF_HEADER");
    EXPECT_STREQ(s.name(292), "EXAO_UNKNOWN");
    EXPECT_STREQ(s.name(312), "EXAO_SET_OPTIMIZED_FOR_PLOTTING"); // "(PlotOptimized"
    EXPECT_STREQ(s.name(334), "EXAO_FILETIME");                   // "(Time"
    EXPECT_STREQ(s.name(350), "EXBO_BLOCKREF");                   // binary block references
    EXPECT_STREQ(s.name(354), "EXBO_USERDATA");
    EXPECT_STREQ(s.name(367), "EXAO_GOURAUD_POLYLINE"); // "(GourLine"
    s.count(260);
    // -1 asks for the opcode counted last, here 260.
    EXPECT_STREQ(s.name(-1), "EXAO_SET_COLOR");
}

// Uses one file object through a write and a read session. The pointer is null until a read-mode
// open and null again after close, so totals have to be fetched before closing.
TEST(OpcodeStatistics, OnlyReadModesKeepStatistics)
{
    Memory_Stream stream;
    WT_File file;
    attach(file, stream);
    EXPECT_EQ(file.opcode_statistics(), nullptr);
    file.set_file_mode(WT_File::File_Write);
    ASSERT_EQ(file.open(), WT_Result::Ok);
    EXPECT_EQ(file.opcode_statistics(), nullptr);
    file.close();
    file.set_file_mode(WT_File::File_Read);
    ASSERT_EQ(file.open(), WT_Result::Ok);
    EXPECT_NE(file.opcode_statistics(), nullptr);
    file.close();
    EXPECT_EQ(file.opcode_statistics(), nullptr);
}

} // namespace
