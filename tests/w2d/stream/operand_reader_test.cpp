// The operand readers, each case fed 1 byte, 7 bytes and everything per call: the value, the
// result, and the byte left for the next reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/w2d/support/stream_helpers.h"

using namespace w2d_test;

namespace {

// Runs the file's operand readers over a table of inputs and checks value, result and the byte
// left behind. A table row names a reader, run calls it and turns its value into text, and
// check_case compares that text and then reads one more byte. The same check runs on plain input
// and on input inside a compressed block, under several delivery patterns. The tests after it call
// the file directly for what a table row cannot express: byte order by version, pending skips,
// waiting for data, bytes put back, and negative or huge sizes.
enum Reader {
    Ascii,
    Uint32,
    Uint16,
    Int16,
    Double,
    Point,
    Box,
    Color,
    Rgba,
    Hex3,
    String,
    Count,
    Int32,
    Rgba_Binary
};

// Runs one reader to completion and formats its value.
std::string run(Reader reader, WT_File& file, WT_Result& result)
{
    // The values become text so that one table column can hold numbers, points, colors and
    // strings. The text is also filled after a failure, when check_case ignores it.
    char text[128] = "";
    switch (reader) {
    // Spaces are allowed before and after the sign, so "  -  42)" gives -42. The first byte that
    // is not a digit ends the number and stays unread; "12" at the end of the data is
    // End_Of_Stream, because more digits could have followed.
    case Ascii: {
        WT_Integer32 v = 0;
        result = drive([&] { return file.read_ascii(v); });
        std::snprintf(text, sizeof text, "%d", v);
        break;
    }
    case Uint32: {
        WT_Unsigned_Integer32 v = 0;
        result = drive([&] { return file.read_ascii_uint32(v); });
        std::snprintf(text, sizeof text, "%u", v);
        break;
    }
    // Out of range is corrupt, not wrapped: 65535 is taken, 65536 and -1 are refused.
    case Uint16: {
        WT_Unsigned_Integer16 v = 0;
        result = drive([&] { return file.read_ascii_uint16(v); });
        std::snprintf(text, sizeof text, "%u", v);
        break;
    }
    // The lowest value taken is -32767; -32768 is refused although the type could hold it.
    case Int16: {
        WT_Integer16 v = 0;
        result = drive([&] { return file.read_ascii_int16(v); });
        std::snprintf(text, sizeof text, "%d", v);
        break;
    }
    // A comma works as the decimal point, so "1,5" and "1.5" are the same number. An oversized
    // exponent is no error and gives infinity, printed as inf, but a sign without a digit is
    // corrupt.
    case Double: {
        double v = 0;
        result = drive([&] { return file.read_ascii_double(v); });
        std::snprintf(text, sizeof text, "%.10g", v);
        break;
    }
    // The comma has to follow the first number directly: "5 ,17" is corrupt.
    case Point: {
        WT_Logical_Point p;
        result = drive([&] { return file.read_ascii_point(p); });
        std::snprintf(text, sizeof text, "%d,%d", p.m_x, p.m_y);
        break;
    }
    case Box: {
        WT_Logical_Box b;
        result = drive([&] { return file.read_ascii_box(b); });
        std::snprintf(text, sizeof text, "%d,%d %d,%d", b.m_min.m_x, b.m_min.m_y, b.m_max.m_x, b.m_max.m_y);
        break;
    }
    // A single number is an index into the color map, four are the components themselves. The
    // printed index tells them apart: "12" ends in #12 with the color looked up, "255,0,0,255" in
    // #-1. Both an index and a component of 256 are corrupt.
    case Color: {
        WT_Color c;
        result = drive([&] { return file.read_ascii_color(c, true); });
        std::snprintf(text, sizeof text, "%d,%d,%d,%d #%d", c.rgba().m_r, c.rgba().m_g, c.rgba().m_b, c.rgba().m_a,
                      c.index());
        break;
    }
    // Takes the four components and no index, so "3)" is corrupt here.
    case Rgba: {
        WT_RGBA32 c;
        result = drive([&] { return file.read_ascii_rgba(c); });
        std::snprintf(text, sizeof text, "%d,%d,%d,%d", c.m_r, c.m_g, c.m_b, c.m_a);
        break;
    }
    // Digits may be of either case, with spaces between the pairs.
    case Hex3: {
        WT_Byte b[3] = {};
        result = drive([&] { return file.read_hex(3, b); });
        std::snprintf(text, sizeof text, "%02x%02x%02x", b[0], b[1], b[2]);
        break;
    }
    case String: {
        // The maximum of 16 leaves room for 15 characters: 0123456789abcde is taken, one more is
        // corrupt, and the quotes do not count.
        std::string s;
        result = drive([&] { return file.read_ascii_string(s, 16); });
        return s;
    }
    // A byte other than 0 is the count itself. After a 0, two little-endian bytes follow and 256
    // is added: 00 00 00 gives 256 and 00 FF FF gives 65535 + 256 = 65791.
    case Count: {
        WT_Integer32 v = 0;
        result = drive([&] { return file.read_count(v); });
        std::snprintf(text, sizeof text, "%d", v);
        break;
    }
    // Four little-endian bytes in two's complement: FE FF FF FF is -2.
    case Int32: {
        WT_Integer32 v = 0;
        result = drive([&] { return file.read_int32(v); });
        std::snprintf(text, sizeof text, "%d", v);
        break;
    }
    case Rgba_Binary: {
        WT_RGBA32 c;
        result = drive([&] { return file.read_rgba(c); });
        std::snprintf(text, sizeof text, "%d,%d,%d,%d", c.m_r, c.m_g, c.m_b, c.m_a);
        break;
    }
    }
    return text;
}

struct Case {
    char const* name;
    Reader reader;
    std::string input;
    WT_Result::Enum result;
    char const* value; // checked on Ok
    char next;         // the byte the next read sees on Ok (0: the stream has ended)
};

const Case kCases[] = {
    {"signed_with_spaces", Ascii, "  -  42)", WT_Result::Ok, "-42", ')'},
    {"plus_sign", Ascii, "+7 ", WT_Result::Ok, "7", ' '},
    {"letter_is_corrupt", Ascii, "x1 ", WT_Result::Corrupt_Data, "", 0},
    {"number_at_end_waits_for_a_terminator", Ascii, "12", WT_Result::End_Of_Stream, "", 0},
    {"uint32_full_range", Uint32, "4294967295,", WT_Result::Ok, "4294967295", ','},
    {"uint32_refuses_sign", Uint32, "-1 ", WT_Result::Corrupt_Data, "", 0},
    {"uint16_top", Uint16, "65535 ", WT_Result::Ok, "65535", ' '},
    {"uint16_over", Uint16, "65536 ", WT_Result::Corrupt_Data, "", 0},
    {"uint16_negative", Uint16, "-1 ", WT_Result::Corrupt_Data, "", 0},
    {"int16_lowest_taken", Int16, "-32767 ", WT_Result::Ok, "-32767", ' '},
    {"int16_refuses_minus_32768", Int16, "-32768 ", WT_Result::Corrupt_Data, "", 0},
    {"double_comma", Double, "1,5 ", WT_Result::Ok, "1.5", ' '},
    {"double_point", Double, "1.5 ", WT_Result::Ok, "1.5", ' '},
    {"double_leading_point", Double, ".25 ", WT_Result::Ok, "0.25", ' '},
    {"double_integer_exponent", Double, "2e3 ", WT_Result::Ok, "2000", ' '},
    {"double_negative_exponent", Double, "-4.5E-1 ", WT_Result::Ok, "-0.45", ' '},
    {"double_huge_exponent_is_infinite", Double, "1e999999 ", WT_Result::Ok, "inf", ' '},
    {"double_needs_a_digit", Double, "- x", WT_Result::Corrupt_Data, "", 0},
    {"point", Point, "-5,17)", WT_Result::Ok, "-5,17", ')'},
    {"point_no_space_before_comma", Point, "5 ,17)", WT_Result::Corrupt_Data, "", 0},
    {"box", Box, "1,2  3,4)", WT_Result::Ok, "1,2 3,4", ')'},
    {"color_index", Color, "12 ", WT_Result::Ok, "0,0,102,255 #12", ' '},
    {"color_rgba", Color, "255,0,0,255)", WT_Result::Ok, "255,0,0,255 #-1", ')'},
    {"color_component_over_255", Color, "256,0,0,255)", WT_Result::Corrupt_Data, "", 0},
    {"color_index_beyond_map", Color, "256)", WT_Result::Corrupt_Data, "", 0},
    {"color_negative_index", Color, "-1)", WT_Result::Corrupt_Data, "", 0},
    {"color_missing_comma", Color, "1,2 3,4)", WT_Result::Corrupt_Data, "", 0},
    {"rgba_refuses_index", Rgba, "3)", WT_Result::Corrupt_Data, "", 0},
    {"hex_mixed_case_and_spaces", Hex3, "0a F0 7B)", WT_Result::Ok, "0af07b", ')'},
    {"hex_bad_digit", Hex3, "0aG0", WT_Result::Corrupt_Data, "", 0},
    {"string_escaped_quote", String, "'it\\'s')", WT_Result::Ok, "it's", ')'},
    {"string_token_ends_at_paren", String, "Title)", WT_Result::Ok, "Title", ')'},
    {"string_token_ends_at_space", String, "  Title x", WT_Result::Ok, "Title", ' '},
    {"string_empty_quotes", String, "'')", WT_Result::Ok, "", ')'},
    {"string_double_quotes_keep_spaces", String, "\"a b\")", WT_Result::Ok, "a b", ')'},
    {"string_quote_inside_token", String, "ab'c)", WT_Result::Corrupt_Data, "", 0},
    {"string_brace", String, "a{b)", WT_Result::Corrupt_Data, "", 0},
    {"string_paren_inside_token", String, "a(b)", WT_Result::Corrupt_Data, "", 0},
    {"string_over_maximum", String, "'0123456789abcdefXYZ'", WT_Result::Corrupt_Data, "", 0},
    {"string_unterminated", String, "'abc", WT_Result::End_Of_Stream, "", 0},
    {"string_escapes_in_a_token", String, "a\\ b\\\\c d", WT_Result::Ok, "a b\\c", ' '},
    {"string_token_at_the_maximum", String, "0123456789abcde)", WT_Result::Ok, "0123456789abcde", ')'},
    {"string_token_one_over", String, "0123456789abcdef)", WT_Result::Corrupt_Data, "", 0},
    {"string_quoted_at_the_maximum", String, "'0123456789abcde')", WT_Result::Ok, "0123456789abcde", ')'},
    {"string_quoted_one_over", String, "'0123456789abcdef')", WT_Result::Corrupt_Data, "", 0},
    {"string_quote_in_double_quotes", String, "\"it's\" x", WT_Result::Ok, "it's", ' '},
    {"count_single_byte", Count, std::string("\xFF", 1), WT_Result::Ok, "255", 0},
    {"count_extended_lowest", Count, std::string("\0\0\0", 3), WT_Result::Ok, "256", 0},
    {"count_extended_highest", Count, std::string("\0\xFF\xFF", 3), WT_Result::Ok, "65791", 0},
    {"count_truncated", Count, std::string("\0\x01", 2), WT_Result::End_Of_Stream, "", 0},
    {"int32_little_endian", Int32, std::string("\xFE\xFF\xFF\xFF!", 5), WT_Result::Ok, "-2", '!'},
    {"int32_truncated", Int32, std::string("\x01\x02\x03", 3), WT_Result::End_Of_Stream, "", 0},
    {"rgba_new_stream_order", Rgba_Binary, "\x01\x02\x03\x04", WT_Result::Ok, "1,2,3,4", 0},
};

class OperandReader : public ::testing::TestWithParam<std::tuple<Case, Delivery>> {};

// Runs the case's reader on file, placed at the case's input: value, result, next byte.
void check_case(Case const& c, WT_File& file)
{
    // Nothing has read a header on the plain road, so the revision is set by hand. Below 0.33 the
    // binary color row would come out as 3,2,1,4 and not 1,2,3,4.
    file.rendition().drawing_info().set_major_revision(6); // a current stream for byte order
    WT_Result result;
    std::string value = run(c.reader, file, result);
    EXPECT_EQ(result, c.result);
    // After a failure the value and the position are not compared.
    if (c.result != WT_Result::Ok)
        return;
    EXPECT_EQ(value, c.value);
    // Shows that the reader stopped in time: after "+7 " the space must still be there, and where
    // the row has 0 the data must be used up.
    WT_Byte next = 0;
    WT_Result after = drive([&] { return file.read_byte(next); });
    if (c.next) {
        EXPECT_EQ(after, WT_Result::Ok);
        EXPECT_EQ(next, static_cast<WT_Byte>(c.next));
    } else {
        EXPECT_EQ(after, WT_Result::End_Of_Stream);
    }
}

TEST_P(OperandReader, ReadsValueResultAndLeavesTheRest)
{
    Memory_Reader reader(std::get<0>(GetParam()).input, std::get<1>(GetParam()));
    check_case(std::get<0>(GetParam()), reader.file);
}

INSTANTIATE_TEST_SUITE_P(Cases, OperandReader, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(deliveries())),
                         [](::testing::TestParamInfo<std::tuple<Case, Delivery>> const& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// The same readers inside a zlib block, where a whole delivery serves them from the decoded
// bytes and smaller ones from the byte-by-byte road: same value, same result, same next byte.
// A stream whose body is a zlib block holding bytes.
std::string stream_with_block_of(std::string const& bytes)
{
    return write_stream([&](WT_File& file) {
        file.heuristics().set_allow_data_compression(true);
        // The size is passed along, so bytes of value 0 inside the input are written too.
        file.write(static_cast<int>(bytes.size()), bytes.data());
    });
}

// Reads up to and with the block's marker, so the next read is the block's first byte.
WT_Result read_into_the_block(WT_File& file)
{
    // Before the first read there is no current object, hence the null test. The loop passes the
    // header and stops as soon as the marker is current, before anything of the block is consumed.
    // Any other ending is returned for the caller's assertion.
    while (!file.current_object() || file.current_object()->object_id() != WT_Object::Compression_Marker_ID) {
        WT_Result result = drive([&] { return file.process_next_object(); });
        if (result != WT_Result::Ok)
            return result;
    }
    return WT_Result::Ok;
}

class OperandReaderCompressed : public ::testing::TestWithParam<std::tuple<Case, Delivery>> {};

// The cases that do not depend on where the stream ends: the block goes on past the input.
std::vector<Case> block_cases()
{
    // Rows that expect End_Of_Stream drop out, and so do successful ones without a next byte, such
    // as count_single_byte, because the trailer follows them in the block. Corrupt rows stay,
    // since their own bytes decide the result.
    std::vector<Case> cases;
    for (Case const& c : kCases)
        if (c.result != WT_Result::End_Of_Stream && (c.result != WT_Result::Ok || c.next))
            cases.push_back(c);
    return cases;
}

TEST_P(OperandReaderCompressed, ReadsAsInAPlainStream)
{
    // False, because this is a complete stream whose header has yet to be read.
    Memory_Reader reader(stream_with_block_of(std::get<0>(GetParam()).input), std::get<1>(GetParam()), false);
    ASSERT_EQ(read_into_the_block(reader.file), WT_Result::Ok);
    check_case(std::get<0>(GetParam()), reader.file);
}

INSTANTIATE_TEST_SUITE_P(Cases, OperandReaderCompressed,
                         ::testing::Combine(::testing::ValuesIn(block_cases()), ::testing::ValuesIn(deliveries())),
                         [](::testing::TestParamInfo<std::tuple<Case, Delivery>> const& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Streams older than 0.33 store blue first.
TEST(OperandReaderVersions, RgbaByteOrderFollowsTheStreamVersion)
{
    // The two versions lie on either side of the change. The bytes 1 2 3 4 read as 3,2,1,4 at 0.32
    // and as 1,2,3,4 at 0.33, so red and blue change places while alpha stays last.
    for (int version : {32, 33}) {
        Memory_Reader reader("\x01\x02\x03\x04", Delivery{"all", 0, false});
        reader.file.rendition().drawing_info().set_major_revision(0);
        reader.file.rendition().drawing_info().set_minor_revision(version);
        WT_RGBA32 c;
        ASSERT_EQ(reader.file.read_rgba(c), WT_Result::Ok);
        EXPECT_EQ(c, version >= 33 ? WT_RGBA32(1, 2, 3, 4) : WT_RGBA32(3, 2, 1, 4)) << version;
    }
}

// A skip is pending until the next read, which lands behind it.
TEST(OperandReaderPath, SkipThenReadLandsBehindTheSkippedBytes)
{
    std::string bytes(100, 'a');
    bytes += "Z!";
    for (Delivery const& d : deliveries()) {
        Memory_Reader reader(bytes, d);
        // Called once, without drive: it returns Ok although the smaller deliveries have not
        // brought 100 bytes yet. The read that follows does the waiting.
        ASSERT_EQ(reader.file.skip(100), WT_Result::Ok);
        WT_Byte b = 0;
        ASSERT_EQ(drive([&] { return reader.file.read_byte(b); }), WT_Result::Ok) << d.name;
        EXPECT_EQ(b, 'Z') << d.name;
        // 100 skipped bytes and the one read.
        EXPECT_EQ(reader.file.read_position(), 101u);
    }
}

TEST(OperandReaderPath, FourByteReadOverOneByteDeliveriesWaitsThreeTimes)
{
    // Repeats the call by hand, because drive would hide the waiting. Three calls gain one byte
    // each and ask for more, the fourth completes the four, so the bytes already received must
    // survive between calls.
    Memory_Reader reader("ABCD", Delivery{"one_byte", 1, false});
    WT_Byte b[4];
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reader.file.read(4, b), WT_Result::Need_More_Data);
    ASSERT_EQ(reader.file.read(4, b), WT_Result::Ok);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 4), "ABCD");
}

TEST(OperandReaderPath, PutBackBytesComeOutFirstAndInOrder)
{
    Memory_Reader reader("CD", Delivery{"all", 0, false});
    WT_Byte b[4];
    // Put back before anything was read, so the read of four has to cross from these two bytes
    // into the stream.
    ASSERT_EQ(reader.file.put_back(2, "AB"), WT_Result::Ok);
    ASSERT_EQ(reader.file.read(4, b), WT_Result::Ok);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 4), "ABCD");
}

// Inside a zlib block: bytes just read go back in front of the rest, and so do bytes the
// stream never held there.
TEST(OperandReaderPath, PutBackInsideACompressedBlockComesOutFirstAndInOrder)
{
    std::string const stream = stream_with_block_of("ABCDEFGH");
    for (Delivery const& d : deliveries()) {
        Memory_Reader reader(stream, d, false);
        ASSERT_EQ(read_into_the_block(reader.file), WT_Result::Ok) << d.name;
        WT_Unsigned_Integer32 const start = reader.file.read_position();
        WT_Byte b[4] = {};
        ASSERT_EQ(drive([&] { return reader.file.read(3, b); }), WT_Result::Ok) << d.name;
        ASSERT_EQ(reader.file.put_back(2, "BC"), WT_Result::Ok);
        // Three bytes read and two put back leave the position one behind the start.
        EXPECT_EQ(reader.file.read_position(), start + 1) << d.name;
        ASSERT_EQ(drive([&] { return reader.file.read(3, b); }), WT_Result::Ok) << d.name;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 3), "BCD") << d.name;
        // These bytes differ from the ones just read, yet they move the position back by two all
        // the same. From start + 4 it goes to start + 2, and the read of x, y, E and F ends at
        // start + 6.
        ASSERT_EQ(reader.file.put_back(2, "xy"), WT_Result::Ok);
        ASSERT_EQ(drive([&] { return reader.file.read(4, b); }), WT_Result::Ok) << d.name;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 4), "xyEF") << d.name;
        EXPECT_EQ(reader.file.read_position(), start + 6) << d.name;
    }
}

TEST(OperandReaderPath, NegativeCountsAreRefused)
{
    // Refused at the first call, so no drive is needed; taken as unsigned, such a count would be
    // huge.
    Memory_Reader reader("abc", Delivery{"all", 0, false});
    WT_Byte b[1];
    EXPECT_EQ(reader.file.read(-1, b), WT_Result::Corrupt_Data);
    EXPECT_EQ(reader.file.skip(-5), WT_Result::Corrupt_Data);
    std::vector<WT_Byte> v;
    EXPECT_EQ(reader.file.read_byte_block(-1, v), WT_Result::Corrupt_Data);
}

// A size taken from the stream never decides an allocation by itself.
TEST(OperandReaderPath, HugeBlockSizeEndsAtTheStreamEnd)
{
    Memory_Reader reader(std::string(10, 'x'), Delivery{"all", 0, false});
    std::vector<WT_Byte> v;
    // Claims 2147483632 bytes where ten exist. The result is the ordinary end of the data, and the
    // capacity limit of 1 MiB shows that the buffer was not reserved at the claimed size.
    EXPECT_EQ(drive([&] { return reader.file.read_byte_block(0x7FFFFFF0, v); }), WT_Result::End_Of_Stream);
    EXPECT_LE(v.capacity(), 1u << 20);
}

// Raw bytes pushed back come before the stream, then the stream's own actions return.
TEST(OperandReaderPath, RawPushBackServesItsBytesThenTheStream)
{
    for (Delivery const& d : deliveries()) {
        Memory_Reader reader("cd", d);
        ASSERT_EQ(reader.file.push_back_raw(2, "ab"), WT_Result::Ok);
        std::string got;
        // Single bytes make the change of source fall between two reads, after b and before c.
        for (int i = 0; i < 4; ++i) {
            WT_Byte b = 0;
            ASSERT_EQ(drive([&] { return reader.file.read_byte(b); }), WT_Result::Ok) << d.name;
            got += static_cast<char>(b);
        }
        EXPECT_EQ(got, "abcd") << d.name;
        // Checked once the stream's own bytes have been read: its read action must be back in
        // place by then.
        EXPECT_EQ(reader.file.stream_read_action(), memory_read);
    }
}

} // namespace
