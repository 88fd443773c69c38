// Header and trailer: the forms written for each target version and the results of reading.
#include <gtest/gtest.h>

#include "tests/w2d/support/stream_helpers.h"

using namespace w2d_test;

namespace {

// Reads and writes the two ends of a stream and checks what they carry. A table of short streams
// is read under several delivery patterns, comparing the result that ended the reading and the
// version the header left in the drawing info; the same strings are saved as seeds. Further reads
// check what the header sets in the rendition: the drawing info flags and the color map of two old
// versions. In the other direction, streams without content are written for several targets and
// compared at both ends, and a last test looks for a font that target 41 gets and target 42 does
// not.
struct Read_Case {
    char const* name;
    std::string stream;
    WT_Result::Enum end;
    // Compared when reading ends at the trailer or runs out of data; 0 then means that no header
    // was completed.
    int version; // recorded on success
};

// The version is major times 100 plus minor, so V07.10 gives 710 and V00.55 gives 55. The DWF
// label is taken at 5.99 and refused at 6.00. In the last row neither the quoted parenthesis nor
// the nested group ends the trailer.
const Read_Case kReads[] = {
    {"w2d_current", "(W2D V06.00)(EndOfDWF)", WT_Result::End_Marker_Reached, 600},
    {"w2d_later_version", "(W2D V07.10)(EndOfDWF)", WT_Result::End_Marker_Reached, 710},
    {"dwf_old", "(DWF V00.55)(EndOfDWF)", WT_Result::End_Marker_Reached, 55},
    {"dwf_599", "(DWF V05.99)(EndOfDWF)", WT_Result::End_Marker_Reached, 599},
    {"dwf_600_refused", "(DWF V06.00)(EndOfDWF)", WT_Result::Version_Not_Supported, 600},
    {"digit_missing", "(DWF V0.55)(EndOfDWF)", WT_Result::Bad_Header, 0},
    {"no_closing_paren", "(W2D V06.00 (EndOfDWF)", WT_Result::Bad_Header, 0},
    {"garbage", "PK\x03\x04 not a stream", WT_Result::Bad_Header, 0},
    {"leading_space", " (W2D V06.00)(EndOfDWF)", WT_Result::Bad_Header, 0},
    {"empty", "", WT_Result::End_Of_Stream, 0},
    {"truncated_label", "(W2D", WT_Result::End_Of_Stream, 0},
    {"no_trailer", "(W2D V06.00)", WT_Result::End_Of_Stream, 600},
    {"trailer_with_operands", "(W2D V06.00)(EndOfDWF 'x)' (y))", WT_Result::End_Marker_Reached, 600},
};

class HeaderRead : public ::testing::TestWithParam<std::tuple<Read_Case, Delivery>> {};

TEST_P(HeaderRead, RecognisesTheHeader)
{
    Read_Case const& c = std::get<0>(GetParam());
    int version = 0;
    Read_Log log = read_stream(c.stream, std::get<1>(GetParam()), [&](WT_Object& object, WT_File& file) {
        if (object.object_id() == WT_Object::DWF_Header_ID)
            version = file.rendition().drawing_info().decimal_revision();
    });
    EXPECT_EQ(log.end, c.end);
    // End_Of_Stream is included because data can run out behind a good header: no_trailer expects
    // 600, while empty leaves the initial 0.
    if (c.end == WT_Result::End_Marker_Reached || c.end == WT_Result::End_Of_Stream) {
        EXPECT_EQ(version, c.version);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderRead, ::testing::Combine(::testing::ValuesIn(kReads), ::testing::ValuesIn(deliveries())),
                         [](::testing::TestParamInfo<std::tuple<Read_Case, Delivery>> const& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

TEST(HeaderRead, SeedsTheCorpus)
{
    for (Read_Case const& c : kReads)
        write_w2d_seed(std::string("header_") + c.name, c.stream);
}

TEST(HeaderRead, HeaderSetsEveryDrawingInfoFlag)
{
    read_stream("(W2D V06.00)(EndOfDWF)", Delivery{"all", 0, false}, [](WT_Object&, WT_File& file) {
        EXPECT_EQ(file.rendition().drawing_info().flags(), 0xFFFFFFFFu);
    });
}

TEST(HeaderRead, OldVersionsGetTheirDefaultColorMap)
{
    for (int version : {37, 38}) {
        char stream[32];
        std::snprintf(stream, sizeof stream, "(DWF V00.%02d)(EndOfDWF)", version);
        WT_Color_Map expected(version);
        read_stream(stream, Delivery{"all", 0, false}, [&](WT_Object& object, WT_File& file) {
            if (object.object_id() != WT_Object::DWF_Header_ID)
                return;
            WT_Color_Map const& map = static_cast<WT_File const&>(file).rendition().color_map();
            // Has to stop before entry 1 is read from a shorter map. A failed assertion leaves the
            // lambda, not the test, so the loop goes on.
            ASSERT_EQ(map.size(), 256);
            EXPECT_EQ(map.map()[1], expected.map()[1]) << version;
        });
    }
}

struct Write_Case {
    int target;
    std::string header;
};

class HeaderWrite : public ::testing::TestWithParam<Write_Case> {};

TEST_P(HeaderWrite, LabelAndVersionFollowTheTarget)
{
    for (bool binary : {true, false}) {
        std::string stream = write_stream([](WT_File&) {}, binary, GetParam().target);
        std::string trailer = binary ? "(EndOfDWF)\r\n" : "\r\n(EndOfDWF)\r\n";
        // Block-structured targets (55 to 599) put their directory between the two.
        EXPECT_EQ(stream.substr(0, GetParam().header.size()), GetParam().header);
        // Guards the substr below: for a stream shorter than the trailer the unsigned subtraction
        // would wrap and substr would throw.
        ASSERT_GE(stream.size(), GetParam().header.size() + trailer.size());
        EXPECT_EQ(stream.substr(stream.size() - trailer.size()), trailer);
        bool block_structured = GetParam().target >= 55 && GetParam().target < 600;
        // Outside that range nothing may stand between the two: a binary stream for 600 is exactly
        // 12 + 12 = 24 bytes, since the assertion above has ruled out fewer.
        EXPECT_EQ(stream.size() > GetParam().header.size() + trailer.size(), block_structured);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, HeaderWrite,
                         ::testing::Values(Write_Case{600, "(W2D V06.00)"}, Write_Case{599, "(DWF V05.99)"},
                                           Write_Case{41, "(DWF V00.41)"}, Write_Case{710, "(W2D V07.10)"}));

} // namespace

namespace {

TEST(HeaderWrite, OldTargetsStartWithCourier)
{
    std::string stream = write_stream(
        [](WT_File& f) {
            // Marks the font so that sync writes it; the run for 42 below syncs without a mark and
            // must leave no courier.
            f.desired_rendition().mark(WT_Attribute_State::Font_Bit);
            EXPECT_EQ(f.desired_rendition().sync(f, WT_Attribute_State::Font_Bit), WT_Result::Ok);
        },
        false, 41);
    EXPECT_EQ(stream.rfind("(DWF V00.41)", 0), 0u);
    EXPECT_NE(stream.find("courier"), std::string::npos) << stream;
    std::string current = write_stream(
        [](WT_File& f) { EXPECT_EQ(f.desired_rendition().sync(f, WT_Attribute_State::Font_Bit), WT_Result::Ok); },
        false, 42);
    EXPECT_EQ(current.find("courier"), std::string::npos) << current;
}

} // namespace
