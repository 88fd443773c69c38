// The preset dictionary: zlib names it by its Adler-32, so one wrong byte makes every zlib
// block of other writers unreadable, and LZ blocks copy from any of its bytes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <zlib.h>

#include "w2d/stream/dictionary.h"

namespace {

// The length is passed explicitly, so zero bytes inside the dictionary stay in the string. Nothing
// checks the range, so offset plus length must stay within the stored bytes.
std::string dictionary_text(int offset, int length)
{
    return std::string(reinterpret_cast<char const*>(WT_Compression_Dictionary::bytes()) + offset, std::size_t(length));
}

// One colour-map entry as stored: blue, green, red, alpha.
std::string entry(int r, int g, int b)
{
    // The braces build a string of exactly four chars, zeros included: entry(165, 0, 0) gives 00
    // 00 A5 FF.
    return std::string{char(b), char(g), char(r), char(255)};
}

TEST(Dictionary, ZlibIsGivenTheBytesWhoseAdlerNamesTheDictionary)
{
    // With a null buffer adler32 returns its starting value, which the next call then extends over
    // the data.
    uLong adler = adler32(0L, Z_NULL, 0);
    adler = adler32(adler, WT_Compression_Dictionary::bytes(), WT_Compression_Dictionary::Zlib_Size);
    EXPECT_EQ(adler, 0x5CBC15B9u);
    EXPECT_EQ(WT_Compression_Dictionary::Zlib_Size, WT_Compression_Dictionary::Stored_Size - 2048);
    // Reading index Size is deliberate: one zero byte must be stored directly behind the
    // dictionary's last byte.
    EXPECT_EQ(WT_Compression_Dictionary::bytes()[WT_Compression_Dictionary::Size], 0);
}

struct Landmark {
    char const* what;
    int offset;
    std::string bytes;
};

class DictionaryLandmarks : public ::testing::TestWithParam<Landmark> {};

TEST_P(DictionaryLandmarks, HoldsItsBytes)
{
    Landmark const& l = GetParam();
    EXPECT_EQ(dictionary_text(l.offset, int(l.bytes.size())), l.bytes) << l.what;
}

// The explicit 8 is needed because the bytes contain zeros; built as a C string it would end after
// three.
const std::string kColorMapOpcode("\x7B\x04\x04\x00\x00\x01\x00\x00", 8);

// The offsets chain together. The opcode at 65 takes 8 bytes, so entry 0 lies at 73, and 256
// entries of 4 bytes end at 1097, where names resume. The digits run 10003 bytes from 1464 to the
// opcode at 11467, and table A's 1024 bytes lead from 11475 to table B at 12499.
INSTANTIATE_TEST_SUITE_P(
    Layout, DictionaryLandmarks,
    ::testing::Values(
        Landmark{"opening names", 0, "(DashPattern (LineStyle (Copyright (Keywords (Viewport (CodePage "},
        Landmark{"first colour map opcode", 65, kColorMapOpcode},
        Landmark{"default palette entry 1", 73 + 4, entry(128, 0, 0)},
        Landmark{"default palette entry 255", 73 + 255 * 4, entry(255, 255, 255)},
        Landmark{"opcode names after the map", 1097, "(NamedView (Author (Background "},
        Landmark{"embed", 1221, "(Embed 'image/vnd.dwg;' '"},
        Landmark{"url opening", 1436, "'http://"},
        Landmark{"between the hosts", 1451, "')'ftp://"},
        Landmark{"digits begin", 1464, "00001000200030004000"},
        Landmark{"digits end with their own start", 11462, "99000"},
        Landmark{"second colour map opcode", 11467, kColorMapOpcode},
        Landmark{"table A entry 0", 11475, entry(255, 255, 255)},
        Landmark{"table A entry 11", 11475 + 11 * 4, entry(255, 127, 127)},
        Landmark{"table A entry 12", 11475 + 12 * 4, entry(165, 0, 0)},
        Landmark{"table A entry 255", 11475 + 255 * 4, entry(179, 179, 179)},
        Landmark{"table B entry 0", 12499, entry(0, 0, 0)},
        Landmark{"table B entry 11", 12499 + 11 * 4, entry(255, 127, 127)},
        Landmark{"table B entry 12", 12499 + 12 * 4, entry(204, 0, 0)},
        Landmark{"table B entry 255", 12499 + 255 * 4, entry(255, 255, 255)}),
    [](::testing::TestParamInfo<Landmark> const& info) {
        std::string name;
        // GoogleTest accepts only letters, digits and underscores here and needs unique names, so
        // two landmarks must not differ in punctuation alone.
        for (char c : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(Dictionary, EveryFourDigitNumberOccursOnceInTheDigits)
{
    // 10000 overlapping four-digit windows need 10000 + 3 digits.
    std::string const digits = dictionary_text(1464, 10003);
    std::set<std::string> seen;
    for (std::size_t i = 0; i + 4 <= digits.size(); ++i) {
        ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(digits[i])));
        EXPECT_TRUE(seen.insert(digits.substr(i, 4)).second) << digits.substr(i, 4) << " twice";
    }
    // With no window repeated, 10000 distinct ones cover every number from 0000 to 9999.
    EXPECT_EQ(seen.size(), 10000u);
}

} // namespace
