// The toolkit's LZ coder: its token format is shared with other writers, so the encoder's
// bytes are checked exactly, and the decoder must refuse matches outside its history.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/w2d/compression/coder_helpers.h"
#include "w2d/stream/dictionary.h"
#include "w2d/stream/lz_compressor.h"
#include "w2d/stream/lz_decompressor.h"

namespace {

using compression_test::bytes;
using compression_test::decode;
using compression_test::encode;
using compression_test::hex;

const std::string kLZMarker = bytes({0x7B, 0, 0, 0, 0, 0x10, 0});
const std::string kEnd = bytes({0x00, '}'});

// n bytes in which no four-byte run repeats and none occurs in the dictionary.
std::string unrepeating(int n)
{
    std::string s;
    for (int k = 0; int(s.size()) < n; ++k) {
        s += char(0x80 + k % 128);
        s += char(0x01 + k / 128);
    }
    s.resize(std::size_t(n));
    return s;
}

std::string range(int first, int last)
{
    std::string s;
    for (int b = first; b <= last; ++b)
        s += char(b);
    return s;
}

struct Encoding {
    char const* name;
    int version;
    std::string content;
    std::string tokens;  // what follows the marker
};

class LZEncoding : public ::testing::TestWithParam<Encoding> {};

TEST_P(LZEncoding, WritesExactTokens)
{
    Encoding const& e = GetParam();
    std::string const block = encode<WT_LZ_Compressor>(e.version, e.content);
    ASSERT_EQ(block.substr(0, 7), kLZMarker);
    EXPECT_EQ(hex(block.substr(7)), hex(e.tokens));
}

// Offset of the dictionary's first byte seen from the end of a history primed with all of it.
const int kDictionaryStart = WT_Compression_Dictionary::Size - 1;

INSTANTIATE_TEST_SUITE_P(
    Tokens, LZEncoding,
    ::testing::Values(
        Encoding{"nothing", 38, "", kEnd},
        // each byte a literal: low bits 15 and the extension 5
        Encoding{"twenty_literals", 38, range(0xC8, 0xDB), bytes({0x0F, 0x05}) + range(0xC8, 0xDB) + kEnd},
        // the second run is a match still open when the input ends; stop writes it with its
        // five literals
        Encoding{"open_match_at_stop", 38, "ABCDEABCDE", "\x25" "ABCDE" + bytes({0x04, 0x00}) + kEnd},
        // from version 37 the history holds the dictionary's opening names
        Encoding{"dictionary_names_from_37", 37, "(DashPattern",
                 bytes({0x90, kDictionaryStart & 0xFF, kDictionaryStart >> 8}) + kEnd},
        // below 23 offsets are positions from the oldest byte of an unprimed history
        Encoding{"absolute_offsets_below_23", 22, "ABCDEABCDE", "\x25" "ABCDE" + bytes({0x00, 0x00}) + kEnd}),
    [](::testing::TestParamInfo<Encoding> const& info) { return std::string(info.param.name); });

TEST(LZEncoder, LeavesTheOpeningNamesOutBelow37)
{
    std::string const block = encode<WT_LZ_Compressor>(36, "(DashPattern");
    ASSERT_GT(block.size(), 7u);
    EXPECT_NE(block[7] & 0x0F, 0) << "expected literals first: " << hex(block);
}

TEST(LZEncoder, WritesA270LiteralRunAsSoonAsItIsFull)
{
    compression_test::Memory_File m(38);
    WT_LZ_Compressor coder(m.file);
    ASSERT_EQ(coder.start(), WT_Result::Ok);
    // the 270th byte becomes a literal once three more stand behind it
    std::string const content = unrepeating(273);
    ASSERT_EQ(coder.compress(int(content.size()), content.data()), WT_Result::Ok);
    std::string const run = bytes({0x0F, 0xFF}) + content.substr(0, 270);
    EXPECT_EQ(hex(m.stream.written.substr(7)), hex(run));
    ASSERT_EQ(coder.stop(), WT_Result::Ok);
    EXPECT_EQ(hex(m.stream.written.substr(7)), hex(run + bytes({0x03}) + content.substr(270) + kEnd));
}

TEST(LZEncoder, CapsAMatchAt273)
{
    std::string const unit = unrepeating(280);
    std::string const block = encode<WT_LZ_Compressor>(38, unit + unit);
    // 270 literals, then ten literals carried by the token of a 273-byte match 279 back
    std::string const first_match = bytes({0xFA}) + unit.substr(270, 10) + bytes({0xFF, 0x17, 0x01});
    ASSERT_GT(block.size(), 7u + 272 + first_match.size());
    EXPECT_EQ(hex(block.substr(7 + 272, first_match.size())), hex(first_match));
    compression_test::Decoded const d = decode<WT_LZ_Decompressor>(38, block.substr(7), {"all", 0, false}, 4096);
    EXPECT_EQ(d.end, WT_Result::End_Of_Compressed_Block);
    EXPECT_EQ(d.bytes, unit + unit);
}

// Content of every kind the stream carries: opcode text, binary runs, long repeats, and
// more than the 64 KiB history so that old bytes leave it.
std::string mixed_content(std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    static char const* const words[] = {"(Color ", "255,0,0,255)", "(Layer 3 'walls')", " 1234,5678", "\x10\x03\x00"};
    std::string s;
    while (s.size() < size) {
        switch (rng() % 4) {
        case 0: s += words[rng() % 5]; break;
        case 1: s += char(rng()); break;
        case 2: s.append(rng() % 300, char('a' + rng() % 3)); break;
        default: s += s.substr(s.size() / 2, rng() % 64); break;
        }
    }
    s.resize(size);
    return s;
}

struct RoundTrip {
    char const* name;
    int version;
    std::size_t size;
    std::size_t piece;  // bytes handed to the encoder per call; 0 all at once
    int want;           // bytes asked of the decoder per call
};

class LZRoundTrip : public ::testing::TestWithParam<std::tuple<RoundTrip, w2d_test::Delivery>> {};

TEST_P(LZRoundTrip, DecodesWhatWasEncoded)
{
    RoundTrip const& t = std::get<0>(GetParam());
    w2d_test::Delivery const& delivery = std::get<1>(GetParam());
    std::string const content = mixed_content(t.size, unsigned(t.size + t.piece));
    std::string const block = encode<WT_LZ_Compressor>(t.version, content, t.piece);
    ASSERT_EQ(block.substr(0, 5), kLZMarker.substr(0, 5));
    compression_test::Decoded const d = decode<WT_LZ_Decompressor>(t.version, block.substr(7), delivery, t.want);
    EXPECT_EQ(d.end, WT_Result::End_Of_Compressed_Block);
    EXPECT_TRUE(d.bytes == content) << "decoded " << d.bytes.size() << " of " << content.size() << " bytes";
    EXPECT_EQ(d.rest, "}");
}

INSTANTIATE_TEST_SUITE_P(
    Contents, LZRoundTrip,
    ::testing::Combine(::testing::Values(RoundTrip{"small_whole", 38, 3000, 0, 5},
                                         RoundTrip{"small_bytewise", 38, 3000, 1, 1},
                                         RoundTrip{"beyond_history_pieces", 38, 150000, 997, 4096},
                                         RoundTrip{"old_priming", 36, 20000, 13, 64},
                                         RoundTrip{"unprimed_absolute", 22, 150000, 0, 512}),
                       ::testing::ValuesIn(w2d_test::deliveries())),
    [](::testing::TestParamInfo<std::tuple<RoundTrip, w2d_test::Delivery>> const& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

TEST(LZEncoder, PiecesMayEncodeDifferentlyButDecodeAlike)
{
    std::string const content = mixed_content(5000, 7);
    std::string const whole = encode<WT_LZ_Compressor>(38, content);
    std::string const bytewise = encode<WT_LZ_Compressor>(38, content, 1);
    for (std::string const& block : {whole, bytewise}) {
        compression_test::Decoded const d = decode<WT_LZ_Decompressor>(38, block.substr(7), {"all", 0, false}, 100);
        EXPECT_EQ(d.end, WT_Result::End_Of_Compressed_Block);
        EXPECT_TRUE(d.bytes == content);
    }
}

struct Decoding {
    char const* name;
    int version;
    std::string data;    // what follows the marker
    WT_Result end;
    std::string bytes;   // delivered before the end
};

class LZDecoding : public ::testing::TestWithParam<std::tuple<Decoding, w2d_test::Delivery>> {};

TEST_P(LZDecoding, EndsAsExpected)
{
    Decoding const& c = std::get<0>(GetParam());
    compression_test::Decoded const d = decode<WT_LZ_Decompressor>(c.version, c.data, std::get<1>(GetParam()), 3);
    EXPECT_EQ(d.end, c.end);
    EXPECT_EQ(hex(d.bytes), hex(c.bytes));
}

// Offset back from the newest byte to the "(Color " among the dictionary's opcode names.
int color_name_offset(int literals_after)
{
    std::string const dictionary(reinterpret_cast<char const*>(WT_Compression_Dictionary::bytes()),
                                 std::size_t(WT_Compression_Dictionary::Size));
    return int(dictionary.size() - dictionary.find("(Color ") - 1) + literals_after;
}

const int kColor = color_name_offset(0);

INSTANTIATE_TEST_SUITE_P(
    Tokens, LZDecoding,
    ::testing::Combine(
        ::testing::Values(
            Decoding{"end_token", 38, kEnd, WT_Result::End_Of_Compressed_Block, ""},
            Decoding{"literals_then_end", 38, bytes({0x03, 'a', 'b', 'c'}) + kEnd, WT_Result::End_Of_Compressed_Block, "abc"},
            // control: a match copying opcode text out of the primed dictionary
            Decoding{"match_into_dictionary", 38, bytes({0x40, kColor & 0xFF, kColor >> 8}) + kEnd,
                     WT_Result::End_Of_Compressed_Block, "(Color "},
            Decoding{"offset_before_the_history", 38, bytes({0x10, 0xFF, 0xFF}) + kEnd, WT_Result::Corrupt_Data, ""},
            Decoding{"length_past_the_end", 38, bytes({0x11, 'a', 0x00, 0x00}) + kEnd, WT_Result::Corrupt_Data, "a"},
            Decoding{"long_match_past_the_end", 38, bytes({0xF0, 0xFF, 0x00, 0x01}) + kEnd, WT_Result::Corrupt_Data, ""},
            // below 23 nothing is primed and the offset is a position from the oldest byte
            Decoding{"absolute_control", 22, bytes({0x14, 'a', 'b', 'c', 'd', 0x00, 0x00}) + kEnd,
                     WT_Result::End_Of_Compressed_Block, "abcdabcd"},
            Decoding{"absolute_past_the_end", 22, bytes({0x14, 'a', 'b', 'c', 'd', 0x01, 0x00}) + kEnd,
                     WT_Result::Corrupt_Data, "abcd"},
            Decoding{"nothing_primed_below_23", 22, bytes({0x40, kColor & 0xFF, kColor >> 8}) + kEnd,
                     WT_Result::Corrupt_Data, ""},
            Decoding{"truncated_literals", 38, bytes({0x05, 'a', 'b'}), WT_Result::End_Of_Stream, "ab"},
            Decoding{"truncated_offset", 38, bytes({0x40, 0x01}), WT_Result::End_Of_Stream, ""},
            Decoding{"empty", 38, "", WT_Result::End_Of_Stream, ""}),
        ::testing::ValuesIn(w2d_test::deliveries())),
    [](::testing::TestParamInfo<std::tuple<Decoding, w2d_test::Delivery>> const& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

} // namespace
