// Opcode tokens in their three forms, the header label and option mode.
#include <gtest/gtest.h>

#include "tests/w2d/support/stream_helpers.h"

using namespace w2d_test;

namespace {

// Feeds short byte strings to the opcode reader and checks the token's type, its text, the
// parenthesis depth and the byte left for the next read. The first table covers the header label,
// the ASCII, single-byte and binary forms, and option mode. The second reads an opcode and then
// skips to the parenthesis that closes it, using the depth the opcode recorded. Both tables run
// under several delivery patterns with the same expectations, so a token split between deliveries
// must read like a whole one.
struct Case {
    char const* name;
    bool header;      // the first opcode of a stream
    // Changes what a plain byte means: with it a closing parenthesis and a bare word are tokens of
    // their own, without it the parenthesis is corrupt and a letter such as C is a single-byte
    // opcode.
    bool option_mode;
    std::string input;
    WT_Result::Enum result;
    WT_Opcode::WT_Type type;
    std::string token;  // on Ok
    char next;          // byte left for the next read on Ok (0: none)
    int depth_change;   // paren depth after minus before, on Ok
};

// A header label ends behind its V and leaves the digits; later in a stream the same text is an
// ordinary name that ends before the space. A name holds at most 39 characters besides its
// parenthesis, and a brace, a high byte or a vertical tab behind it is corrupt. In option mode the
// closing parenthesis is reported but left unread, hence the ')' as its next byte. Rows with zero
// bytes give their length, since a literal alone would end at the first zero.
const Case kCases[] = {
    {"header_w2d", true, false, "(W2D V06.00)", WT_Result::Ok, WT_Opcode::Extended_ASCII, "(W2D V", '0', 1},
    {"header_dwf", true, false, "(DWF V00.55)", WT_Result::Ok, WT_Opcode::Extended_ASCII, "(DWF V", '0', 1},
    {"header_after_space_is_bad", true, false, " (W2D V06.00)", WT_Result::Bad_Header, WT_Opcode::Single_Byte, "", 0, 0},
    {"header_garbage", true, false, "GARBAGE", WT_Result::Bad_Header, WT_Opcode::Single_Byte, "", 0, 0},
    {"header_lower_case", true, false, "(w2d V06.00)", WT_Result::Bad_Header, WT_Opcode::Single_Byte, "", 0, 0},
    {"label_later_is_a_name", false, false, "(W2D V06.00)", WT_Result::Ok, WT_Opcode::Extended_ASCII, "(W2D", ' ', 1},
    {"name_then_space", false, false, "(Color 1,2,3,4)", WT_Result::Ok, WT_Opcode::Extended_ASCII, "(Color", ' ', 1},
    {"name_then_paren", false, false, "(Color)", WT_Result::Ok, WT_Opcode::Extended_ASCII, "(Color", ')', 1},
    {"white_space_skipped", false, false, " \r\n\t(Color)", WT_Result::Ok, WT_Opcode::Extended_ASCII, "(Color", ')', 1},
    {"name_of_39", false, false, "(" + std::string(39, 'a') + " ", WT_Result::Ok, WT_Opcode::Extended_ASCII,
     "(" + std::string(39, 'a'), ' ', 1},
    {"name_of_40_too_long", false, false, "(" + std::string(40, 'a') + " ", WT_Result::Corrupt_Data,
     WT_Opcode::Extended_ASCII, "", 0, 0},
    {"name_then_brace", false, false, "(Color{", WT_Result::Corrupt_Data, WT_Opcode::Extended_ASCII, "", 0, 0},
    {"name_then_high_byte", false, false, "(Color\x80", WT_Result::Corrupt_Data, WT_Opcode::Extended_ASCII, "", 0, 0},
    {"name_then_vertical_tab", false, false, "(Color\x0B", WT_Result::Corrupt_Data, WT_Opcode::Extended_ASCII, "", 0, 0},
    {"close_outside_option_mode", false, false, ")", WT_Result::Corrupt_Data, WT_Opcode::Single_Byte, "", 0, 0},
    {"single_byte", false, false, "C 5", WT_Result::Ok, WT_Opcode::Single_Byte, "C", ' ', 0},
    {"single_brace_close", false, false, "}", WT_Result::Ok, WT_Opcode::Single_Byte, "}", 0, 0},
    {"single_high_byte", false, false, "\x92", WT_Result::Ok, WT_Opcode::Single_Byte, "\x92", 0, 0},
    {"binary", false, false, std::string("{\x06\0\0\0\x01\0!", 8), WT_Result::Ok, WT_Opcode::Extended_Binary, "{", '!', 0},
    {"binary_truncated", false, false, std::string("{\x06\0", 3), WT_Result::End_Of_Stream, WT_Opcode::Extended_Binary, "", 0, 0},
    {"option_close_paren", false, true, ")x", WT_Result::Ok, WT_Opcode::Close_Paren, "", ')', 0},
    {"option_bare_token", false, true, "bevel)", WT_Result::Ok, WT_Opcode::Bare_Token, "bevel", ')', 0},
    {"option_group", false, true, "(height 5)", WT_Result::Ok, WT_Opcode::Extended_ASCII, "(height", ' ', 1},
};

class OpcodeRead : public ::testing::TestWithParam<std::tuple<Case, Delivery>> {};

TEST_P(OpcodeRead, ReadsToken)
{
    Case const& c = std::get<0>(GetParam());
    // The last argument is false for header cases, which leaves the header still to be read; the
    // others start behind it.
    Memory_Reader reader(c.input, std::get<1>(GetParam()), !c.header);
    // Taken before the read, because an opening parenthesis raises the file's depth while the
    // opcode keeps the depth from before it.
    WT_Integer32 depth = reader.file.paren_depth();
    WT_Opcode opcode;
    // The opcode lives outside the lambda, so repeated calls continue with the same object when a
    // delivery ends inside the token.
    WT_Result result = drive([&] { return opcode.read_next(reader.file, c.option_mode); });
    EXPECT_EQ(result, c.result);
    // Failing rows end here; their type, token and next byte are fillers.
    if (c.result != WT_Result::Ok)
        return;
    EXPECT_EQ(opcode.type(), c.type);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(opcode.token()), opcode.token_length()), c.token);
    EXPECT_EQ(reader.file.paren_depth() - depth, c.depth_change);
    EXPECT_EQ(opcode.paren_depth(), depth);
    WT_Byte next = 0;
    WT_Result after = drive([&] { return reader.file.read_byte(next); });
    if (c.next) {
        ASSERT_EQ(after, WT_Result::Ok);
        EXPECT_EQ(next, static_cast<WT_Byte>(c.next));
    } else {
        EXPECT_EQ(after, WT_Result::End_Of_Stream);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OpcodeRead, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(deliveries())),
                         [](::testing::TestParamInfo<std::tuple<Case, Delivery>> const& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

TEST(OpcodeBinary, SizeAndIdComeFromTheToken)
{
    // Both fields are little-endian: 10 20 00 00 is the size 0x2010, and 23 01 is the id 0x0123.
    Memory_Reader reader(std::string("{\x10\x20\0\0\x23\x01", 7), Delivery{"all", 0, false});
    WT_Opcode opcode;
    ASSERT_EQ(opcode.read_next(reader.file), WT_Result::Ok);
    EXPECT_EQ(opcode.binary_size(), 0x2010);
    EXPECT_EQ(opcode.binary_id(), 0x123);
}

TEST(OpcodeHeader, W2dLabelMarksTheHeuristics)
{
    for (bool w2d : {false, true}) {
        // The label alone is enough, as the opcode ends at the V and the version digits are not
        // needed.
        Memory_Reader reader(w2d ? "(W2D V" : "(DWF V", Delivery{"all", 0, false}, false);
        WT_Opcode opcode;
        ASSERT_EQ(opcode.read_next(reader.file), WT_Result::Ok);
        EXPECT_EQ(reader.file.heuristics().w2d_header(), w2d);
        EXPECT_TRUE(reader.file.header_read());
    }
}

// Skipping to the closing parenthesis honours quotes, escapes, nesting and binary blocks.
struct Skip_Case {
    char const* name;
    std::string operands; // after "(Name"
    WT_Result::Enum result;
    char next;
};

// A parenthesis counts only outside quotes and binary data. In binary_block the size 3 covers
// three parentheses, and the fourth, written as \x29, is the closing one. In escaped_quote the
// backslash keeps the string open, so the parenthesis behind it is still text. Block sizes of 0
// and -1 are corrupt.
const Skip_Case kSkips[] = {
    {"plain", " 1 2 3)X", WT_Result::Ok, 'X'},
    {"nested", " (a (b)) c)X", WT_Result::Ok, 'X'},
    {"quoted_paren", " 'a)b')X", WT_Result::Ok, 'X'},
    {"escaped_quote", " 'a\\')b')X", WT_Result::Ok, 'X'},
    {"binary_block", std::string(" {\x03\0\0\0)))\x29X", 11), WT_Result::Ok, 'X'},
    {"zero_block", std::string(" {\0\0\0\0)X", 9), WT_Result::Corrupt_Data, 0},
    {"negative_block", std::string(" {\xFF\xFF\xFF\xFF)X", 9), WT_Result::Corrupt_Data, 0},
    {"unclosed", " 1 2", WT_Result::End_Of_Stream, 0},
};

class SkipToClosingParen : public ::testing::TestWithParam<std::tuple<Skip_Case, Delivery>> {};

TEST_P(SkipToClosingParen, StopsBehindItsOwnParenthesis)
{
    Skip_Case const& c = std::get<0>(GetParam());
    // Keeping the skipped bytes must not change where the skip ends or what it returns, so both
    // ways run on a new reader.
    for (bool collect : {false, true}) {
        Memory_Reader reader("(Name" + c.operands, std::get<1>(GetParam()));
        WT_Opcode opcode;
        ASSERT_EQ(drive([&] { return opcode.read_next(reader.file); }), WT_Result::Ok);
        std::vector<WT_Byte> kept;
        // The vector is also outside the lambda: over several calls the bytes must add up without
        // gaps or repeats.
        WT_Result result = drive([&] { return reader.file.skip_to_closing_paren(opcode.paren_depth(), collect ? &kept : nullptr); });
        EXPECT_EQ(result, c.result) << collect;
        if (c.result != WT_Result::Ok)
            continue;
        EXPECT_EQ(reader.file.paren_depth(), opcode.paren_depth());
        if (collect) {
            // Cuts off the X alone, so the closing parenthesis belongs to the kept bytes: for
            // plain they are " 1 2 3)".
            std::string expected = c.operands.substr(0, c.operands.size() - 1);
            EXPECT_EQ(std::string(kept.begin(), kept.end()), expected);
        }
        WT_Byte next = 0;
        ASSERT_EQ(drive([&] { return reader.file.read_byte(next); }), WT_Result::Ok);
        EXPECT_EQ(next, static_cast<WT_Byte>(c.next));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SkipToClosingParen,
                         ::testing::Combine(::testing::ValuesIn(kSkips), ::testing::ValuesIn(deliveries())),
                         [](::testing::TestParamInfo<std::tuple<Skip_Case, Delivery>> const& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

} // namespace
