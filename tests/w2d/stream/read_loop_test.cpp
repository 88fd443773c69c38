// The read loop end to end: header recognition, objects through the factory, resuming at any
// delivery size, the trailer.
#include <gtest/gtest.h>

#include "tests/w2d/support/stream_helpers.h"
#include "w2d/objects/color.h"
#include "w2d/objects/unknown.h"

using namespace w2d_test;

namespace {

// Mixes objects written by their own classes with raw opcode bytes, so the loop meets known and
// unknown opcodes in one stream. With the header and trailer that write_stream adds, reading it
// gives seven objects.
std::string sample_stream()
{
    return write_stream([](WT_File& file) {
        WT_Color(255, 0, 0, 255).serialize(file);
        file.write_bytes(2, reinterpret_cast<WT_Byte const*>("c\x05"));
        file.write_string("(Color 1,2,3,4)");
        file.write_string("(Mystery 1 (two) 'x)y' {");
        // The count 3, low byte first, covers '(', '}' and ')'. They are data, so the opcode ends
        // only at the ')' written after the block.
        WT_Byte block[7] = {3, 0, 0, 0, '(', '}', ')'};
        file.write_bytes(7, block);
        file.write_string(")");
        WT_Byte data[2] = {0xAB, 0xCD};
        WT_UserData(WT_String("notes"), 2, data, true).serialize(file);
    });
}

class ReadLoop : public ::testing::TestWithParam<Delivery> {};

TEST_P(ReadLoop, SameObjectsAtEveryDeliverySize)
{
    std::string stream = sample_stream();
    write_w2d_seed("sample_binary", stream);
    // The undivided read is the reference: a resume error at a smaller delivery shows as a
    // differing object list.
    Read_Log whole = read_stream(stream, Delivery{"all", 0, false});
    Read_Log log = read_stream(stream, GetParam());
    EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
    EXPECT_EQ(log.objects, whole.objects);
    ASSERT_EQ(whole.objects.size(), 7u);
    EXPECT_EQ(whole.objects[0], "16 (W2D V06.00)");
    EXPECT_EQ(whole.objects[1], "5 (Color 255,0,0,255)");
    EXPECT_EQ(whole.objects[2], "5 C 5");
    EXPECT_EQ(whole.objects[3], "5 (Color 1,2,3,4)");
    EXPECT_EQ(whole.objects[4], "0 (Mystery 1 (two) 'x)y' {" + std::string("\x03\0\0\0", 4) + "(}))");
    EXPECT_EQ(whole.objects[6], "19 (EndOfDWF)\r\n");
    if (GetParam().pause) {
        // Shows that the pauses reached the loop, so the equal lists above were really read with
        // interruptions.
        EXPECT_GT(log.need_more_data, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Deliveries, ReadLoop, ::testing::ValuesIn(deliveries()),
                         [](::testing::TestParamInfo<Delivery> const& info) { return std::string(info.param.name); });

} // namespace
