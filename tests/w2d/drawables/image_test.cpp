// Images: every format in both forms at every delivery size, the Group 3X coder and its
// malformed data, byte order of RGBA pixels, corners, and hostile sizes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "tests/w2d/drawables/drawable_support.h"
#include "w2d/objects/group3x.h"
#include "w2d/objects/image.h"
#include "w2d/objects/png_group4_image.h"
#include "w2d/objects/polyline.h"

using namespace w2d_test;
using namespace drawables_test;

namespace {

// Builds image objects from small byte vectors, converts or serializes them, and compares the
// result with expected bytes or with what a reader returns. Bit codes are packed by one helper,
// colour maps live in a holder beside the file they are built with, and images are copied out as
// byte vectors before comparison. Round trips go from an image through a written stream, which is
// read back under the chosen delivery and checked in a callback; a counter proves that the
// callback ran. Tables of cases drive the malformed-input, round-trip and bounds tests.
// Conversions work in place, so a test that needs the earlier bytes must copy them first.
typedef std::vector<WT_Byte> Bytes;

// Codes given most significant bit first, packed lowest bit first as the stream holds them.
Bytes pack(std::vector<std::string> const& codes)
{
    // The codes "10", "1001", "01" give the bits 1,0,1,0,0,1,0,1 in stream order; the first bit is
    // worth 1 and the last 128, so the byte is 0xA5.
    Bytes out;
    int bit = 0;
    for (std::string const& code : codes)
        for (char c : code) {
            // A byte is added when its first bit arrives, so no codes give no bytes, a multiple of
            // eight bits leaves no empty byte at the end, and unused high bits of the last byte
            // stay 0.
            if (bit == 0)
                out.push_back(0);
            if (c == '1')
                out.back() = static_cast<WT_Byte>(out.back() | (1 << bit));
            // Wraps from 7 to 0 and is not reset between codes, so a code may straddle two bytes.
            bit = (bit + 1) & 7;
        }
    return out;
}

std::vector<WT_RGBA32> two_colours()
{
    // The order matters: index 0 is white and index 1 black, matching a clear and a set bit in the
    // bitonal rows.
    return {WT_RGBA32(255, 255, 255), WT_RGBA32(0, 0, 0)};
}

struct Map_Holder {
    // Must be declared before the map: members are built in this order and the map's constructor
    // is given the file. Destruction runs the other way, so the map goes first.
    WT_File file;
    std::unique_ptr<WT_Color_Map> map;
    explicit Map_Holder(std::vector<WT_RGBA32> const& entries)
        : map(new WT_Color_Map(static_cast<WT_Integer32>(entries.size()), entries.data(), file))
    {
    }
};

// An image of the given format owning copies of data and map.
std::unique_ptr<WT_Image> image_of(int rows, int columns, int format, Bytes const& data,
                                   WT_Color_Map const* map = nullptr,
                                   WT_Logical_Point min_corner = WT_Logical_Point(10, 20),
                                   WT_Logical_Point max_corner = WT_Logical_Point(110, 220))
{
    // The final true asks for copies, which callers rely on: many pass a temporary byte vector
    // that is gone before the image is used. Rows and columns are narrowed to 16 bits, so 65535 is
    // the largest count that survives.
    return std::unique_ptr<WT_Image>(new WT_Image(static_cast<WT_Unsigned_Integer16>(rows),
                                                  static_cast<WT_Unsigned_Integer16>(columns),
                                                  static_cast<WT_Byte>(format), 77, map,
                                                  static_cast<WT_Integer32>(data.size()), data.data(), min_corner,
                                                  max_corner, true));
}

Bytes data_of(WT_Image_Base const& image)
{
    // Returns a copy, so the bytes stay valid after a later conversion replaces the image's data.
    return Bytes(image.data(), image.data() + image.data_size());
}

// ---- Group 3X coding ----

TEST(Group3X, BitonalRowsAreCodedAsTheirRuns)
{
    Map_Holder two(two_colours());
    struct Case {
        char const* what;
        int columns;
        Bytes row;
        Bytes coded;
    };
    // 2600 is a multiple of 8, so 325 bytes hold the row without padding.
    Bytes wide(2600 / 8, 0);
    // In these rows "00" is the mode of a row coded by itself, and runs then alternate from white.
    // 0xA0 gives white 0, black 1, white 1, black 1. In the last case 226 bytes hold 1808 bits for
    // 1803 pixels; the five padding bits are set, yet the expected black run is 1800, so the coder
    // must stop at the column count.
    std::vector<Case> cases = {
        // Pixels 1, 0, 1: an empty white run first; the last run keeps its terminating code.
        {"starts_black", 3, {0xA0}, pack({"00", "00110101", "010", "000111", "010"})},
        // 2600 white: the 2560 extended make-up code, then the terminating code of 40.
        {"extended_makeup", 2600, wide, pack({"00", "000000011111", "00101001"})},
        // 128 white: the make-up code alone, the row ends there.
        {"makeup_only", 128, Bytes(16, 0), pack({"00", "10010"})},
        // 1800 black after 3 white: white 3, black extended 1792, black terminating 8.
        {"black_extended", 1803, [] {
             Bytes r((1803 + 7) / 8, 0xFF);
             r[0] = 0x1F;
             return r;
         }(),
         pack({"00", "1000", "00000001000", "000101"})},
    };
    for (Case const& c : cases) {
        // Conversion changes the image in place, so each case needs a fresh one.
        auto image = image_of(1, c.columns, WT_Image::Bitonal_Mapped, c.row, two.map.get());
        ASSERT_EQ(image->convert_bitonal_to_group_3X(), WT_Result::Ok) << c.what;
        EXPECT_EQ(image->format(), WT_Image::Group3X_Mapped) << c.what;
        EXPECT_EQ(data_of(*image), c.coded) << c.what;
    }
}

TEST(Group3X, CodedRowsDecodeToPackedAndToMappedRows)
{
    Map_Holder two(two_colours());
    // Row 0 uncoded (1, 0, 0, 1); row 1 coded white 1, black 2, white 1, then combined
    // with row 0 by exclusive-or (a delta row): 1, 1, 1, 1.
    Bytes coded = pack({"10", "1001", "01", "000111", "11", "000111"});
    // Row 1 decodes to 0,1,1,0 before the exclusive-or with 1,0,0,1. The packed result therefore
    // has 0x90 for row 0 and 0xF0 for row 1, with the four padding bits clear.
    auto packed = image_of(2, 4, WT_Image::Group3X_Mapped, coded, two.map.get());
    ASSERT_EQ(packed->convert_group_3X_to_bitonal(), WT_Result::Ok);
    EXPECT_EQ(packed->format(), WT_Image::Bitonal_Mapped);
    EXPECT_EQ(data_of(*packed), (Bytes{0x90, 0xF0}));

    // Starts again from the coded bytes, because the first image now holds the bitonal form.
    auto mapped = image_of(2, 4, WT_Image::Group3X_Mapped, coded, two.map.get());
    ASSERT_EQ(mapped->convert_group_3X_to_mapped(), WT_Result::Ok);
    EXPECT_EQ(mapped->format(), WT_Image::Mapped);
    EXPECT_EQ(data_of(*mapped), (Bytes{1, 0, 0, 1, 1, 1, 1, 1}));

    // Ten columns: packed rows of two bytes, mapped rows of ten.
    auto ten = image_of(3, 10, WT_Image::Bitonal_Mapped, Bytes{0xFF, 0xC0, 0, 0, 0xAA, 0x80}, two.map.get());
    ASSERT_EQ(ten->convert_bitonal_to_group_3X(), WT_Result::Ok);
    // Must be made before the next conversion, while the first image still holds the coded bytes.
    auto ten_mapped = image_of(3, 10, WT_Image::Group3X_Mapped, data_of(*ten), two.map.get());
    ASSERT_EQ(ten->convert_group_3X_to_bitonal(), WT_Result::Ok);
    EXPECT_EQ(data_of(*ten), (Bytes{0xFF, 0xC0, 0, 0, 0xAA, 0x80}));
    ASSERT_EQ(ten_mapped->convert_group_3X_to_mapped(), WT_Result::Ok);
    // Mapped rows take one byte per pixel without padding, so 3 rows of 10 make 30 bytes and the
    // last row starts at offset 20.
    EXPECT_EQ(ten_mapped->data_size(), 30);
    EXPECT_EQ(Bytes(ten_mapped->data() + 20, ten_mapped->data() + 30), (Bytes{1, 0, 1, 0, 1, 0, 1, 0, 1, 0}));
}

TEST(Group3X, RandomImagesSurviveCodingAndDecoding)
{
    Map_Holder two(two_colours());
    // A fixed seed makes the noise rows the same in every run, so a failure can be repeated.
    std::mt19937 random(5);
    // The widths sit on both sides of the limits: 8 for a packed byte, 64 for the first make-up
    // code and 2560 for the largest. A solid row of 5200 needs 2560 twice, with 80 pixels left
    // over.
    for (int columns : {1, 7, 8, 63, 64, 65, 1000, 2559, 2560, 2561, 5200}) {
        const int rows = 5;
        const int stride = (columns + 7) / 8;
        Bytes bitonal(static_cast<std::size_t>(rows * stride));
        // The row number modulo 3 picks the content: rows 0 and 3 are white, 1 and 4 black, and 2
        // is noise.
        for (std::size_t i = 0; i < bitonal.size(); ++i) {
            // Long runs and noise alike; padding bits stay clear.
            const int kind = static_cast<int>(i / static_cast<std::size_t>(stride)) % 3;
            bitonal[i] = kind == 0 ? 0 : kind == 1 ? 0xFF : static_cast<WT_Byte>(random());
        }
        // Clears the padding, since whole bytes are compared at the end. For 65 columns one pixel
        // is left in the last byte and the mask is 0x80; for 7 columns it is 0xFE. Widths
        // divisible by 8 must be skipped: a shift by 8 would give the mask 0 and wipe eight real
        // pixels.
        for (int r = 0; r < rows; ++r)
            if (columns % 8)
                bitonal[static_cast<std::size_t>(r * stride + stride - 1)] &=
                    static_cast<WT_Byte>(0xFF << (8 - columns % 8));
        auto image = image_of(rows, columns, WT_Image::Bitonal_Mapped, bitonal, two.map.get());
        ASSERT_EQ(image->convert_bitonal_to_group_3X(), WT_Result::Ok) << columns;
        ASSERT_EQ(image->convert_group_3X_to_bitonal(), WT_Result::Ok) << columns;
        EXPECT_EQ(data_of(*image), bitonal) << columns;
    }
}

TEST(Group3X, ConversionsRefuseTheWrongImage)
{
    Map_Holder two(two_colours());
    Map_Holder three({WT_RGBA32(1, 1, 1), WT_RGBA32(2, 2, 2), WT_RGBA32(3, 3, 3)});
    // Group 3X has two colours, so a map of three entries is refused, as is a missing map. With a
    // proper map but no data the fault lies in the data, and the result changes to Corrupt_Data.
    EXPECT_EQ(image_of(1, 8, WT_Image::Bitonal_Mapped, Bytes{0}, three.map.get())->convert_bitonal_to_group_3X(),
              WT_Result::Bad_Usage);
    EXPECT_EQ(image_of(1, 8, WT_Image::Bitonal_Mapped, Bytes{0})->convert_bitonal_to_group_3X(), WT_Result::Bad_Usage);
    EXPECT_EQ(image_of(1, 8, WT_Image::Bitonal_Mapped, Bytes{}, two.map.get())->convert_bitonal_to_group_3X(),
              WT_Result::Corrupt_Data);
    EXPECT_EQ(image_of(1, 8, WT_Image::RGB, Bytes(24))->convert_bitonal_to_group_3X(), WT_Result::Bad_Usage);
    // Both decoders check the source format; RGB data of the right length for 1 by 3 pixels is
    // still refused.
    EXPECT_EQ(image_of(1, 3, WT_Image::RGB, Bytes(9))->convert_group_3X_to_bitonal(), WT_Result::Bad_Usage);
    EXPECT_EQ(image_of(1, 3, WT_Image::RGB, Bytes(9))->convert_group_3X_to_mapped(), WT_Result::Bad_Usage);
    // Already in the wanted format: nothing to do.
    EXPECT_EQ(image_of(1, 3, WT_Image::Group3X_Mapped, Bytes{1}, two.map.get())->convert_bitonal_to_group_3X(),
              WT_Result::Ok);
    EXPECT_EQ(image_of(1, 3, WT_Image::Mapped, Bytes{0, 1, 0}, two.map.get())->convert_group_3X_to_mapped(),
              WT_Result::Ok);
}

TEST(Group3X, EmptyRowsAndMisuse)
{
    WT_Byte* code = nullptr;
    // Starts at -1 so that a size left unset by the encoder would show.
    WT_Integer32 size = -1;
    // A null source is accepted here because rows of zero columns have no pixels to read.
    ASSERT_EQ(WT_Group3X::encode(nullptr, 3, 0, code, size), WT_Result::Ok);
    Bytes coded(code, code + size);
    // The coder hands over a buffer that the caller must release with free, not delete.
    std::free(code);
    // An empty row still costs its two mode bits, so three rows take six bits, packed into one
    // byte.
    EXPECT_EQ(coded, pack({"00", "00", "00"}));
    WT_Byte* rows = nullptr;
    // The size goes in as the coded length and comes back as the decoded length, which is 0 for
    // rows without columns.
    ASSERT_EQ(WT_Group3X::decode(coded.data(), size, 3, 0, true, rows, size), WT_Result::Ok);
    EXPECT_EQ(size, 0);
    std::free(rows);
    // With 8 columns there are pixels to read, so the same null source becomes an error.
    EXPECT_EQ(WT_Group3X::encode(nullptr, 1, 8, code, size), WT_Result::Bad_Usage);
    EXPECT_EQ(WT_Group3X::decode(coded.data(), 1, 1, -1, false, rows, size), WT_Result::Bad_Usage);
    // After a refused decode the output pointer must be null, not the buffer released above, so a
    // caller that frees it does no harm.
    EXPECT_EQ(rows, nullptr);
}

struct Bad_Code {
    // Also becomes the last part of the test name, so it must be unique and use just letters,
    // digits and underscores.
    char const* name;
    int rows;
    int columns;
    Bytes coded;
};

class Group3XBadData : public ::testing::TestWithParam<Bad_Code> {};

TEST_P(Group3XBadData, IsCorruptAndLeavesTheImageAlone)
{
    Map_Holder two(two_colours());
    Bad_Code const& c = GetParam();
    // Runs both decoders on the same data, since they produce different row layouts but must agree
    // on what is malformed.
    for (bool packed : {true, false}) {
        auto image = image_of(c.rows, c.columns, WT_Image::Group3X_Mapped, c.coded, two.map.get());
        EXPECT_EQ(packed ? image->convert_group_3X_to_bitonal() : image->convert_group_3X_to_mapped(),
                  WT_Result::Corrupt_Data);
        // A failed conversion must keep both the format and the coded bytes; changing one without
        // the other would leave data that no longer matches its format.
        EXPECT_EQ(image->format(), WT_Image::Group3X_Mapped);
        EXPECT_EQ(data_of(*image), c.coded);
    }
}

// Row modes are "00" coded, "01" coded as a delta, "10" uncoded, while "11" is invalid. A delta in
// row 0 has no earlier row to combine with. In data_ends_in_a_row, mode and white 4 use six bits,
// and the two left in the byte cannot complete row 1. In uncoded_row_cut_short, one byte leaves
// six bits after the mode for 20 pixels.
INSTANTIATE_TEST_SUITE_P(
    Cases, Group3XBadData,
    ::testing::Values(Bad_Code{"invalid_mode", 1, 4, pack({"11", "0000"})},
                      Bad_Code{"delta_row_first", 1, 4, pack({"01", "000111", "11", "000111"})},
                      // White 5 in a row of 4.
                      Bad_Code{"run_longer_than_row", 1, 4, pack({"00", "1100"})},
                      // A make-up code of 64 in a row of 10.
                      Bad_Code{"makeup_longer_than_row", 1, 10, pack({"00", "11011"})},
                      Bad_Code{"data_ends_in_a_row", 2, 4, pack({"00", "1011"})},
                      Bad_Code{"uncoded_row_cut_short", 1, 20, pack({"10", "1010"})},
                      // Zero bits never form a code: more than 13 of them are refused.
                      Bad_Code{"no_code_in_13_bits", 1, 4, Bytes{0, 0, 0, 0}},
                      Bad_Code{"no_data", 1, 4, Bytes{}},
                      // Half a gigabyte of rows claimed, one byte of code: output grows row by row.
                      Bad_Code{"huge_image_little_code", 65535, 65535, pack({"00", "10011011"})}),
    [](::testing::TestParamInfo<Bad_Code> const& info) { return std::string(info.param.name); });

// ---- Writing ----

TEST(ImageWrite, BinaryLayoutAndSizeField)
{
    // RGB: 12 data bytes make the size 43.
    std::string rgb = write_bytes([](WT_File& file) {
        auto image = image_of(2, 2, WT_Image::RGB, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        ASSERT_EQ(image->serialize(file), WT_Result::Ok);
    });
    // The size counts everything after its own field: format 2, columns and rows 4, corners 16,
    // identifier 4, data length 4, data 12 and the closing brace 1, which makes 43.
    EXPECT_EQ(rgb, "{" + le32(43) + le16(6) + le16(2) + le16(2) + le32(10) + le32(20) + le32(100) + le32(200) +
                       le32(77) + le32(12) + bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) + "}");

    // Mapped with a map of 4 entries: size 60, the map's count byte and entries before the data.
    Map_Holder four({WT_RGBA32(1, 2, 3, 4), WT_RGBA32(5, 6, 7, 8), WT_RGBA32(9, 9, 9), WT_RGBA32(0, 0, 0)});
    std::string mapped = write_bytes([&](WT_File& file) {
        auto image = image_of(3, 4, WT_Image::Mapped, Bytes(12, 2), four.map.get());
        ASSERT_EQ(image->serialize(file), WT_Result::Ok);
    });
    // Stops here if the output is too short, because substr throws when its start lies past the
    // end.
    ASSERT_GE(mapped.size(), 37u);
    // 60 is the 43 of the same 12-byte layout plus one count byte and 4 entries of 4 bytes.
    EXPECT_EQ(mapped.substr(1, 6), le32(60) + le16(5));
    // Offset 31 follows the brace 1, size 4, format 2, columns and rows 4, corners 16 and
    // identifier 4. There stand the count 4 and the first entry, red first and alpha last.
    EXPECT_EQ(mapped.substr(31, 5), bytes({4, 1, 2, 3, 4}));
    EXPECT_EQ(mapped.size(), 1 + 4 + 60u);
}

TEST(ImageWrite, RgbaPixelsTravelRedFirstInBinaryAndInMemoryOrderInAscii)
{
    // Memory order blue 1, green 2, red 3, alpha 4.
    Bytes pixel{1, 2, 3, 4};
    std::string binary = write_bytes([&](WT_File& file) { image_of(1, 1, WT_Image::RGBA, pixel)->serialize(file); });
    // The last five bytes are the one pixel and the closing brace; blue and red have changed
    // places, green and alpha have not.
    EXPECT_EQ(binary.substr(binary.size() - 5), bytes({3, 2, 1, 4}) + "}");
    // The trailing false selects the ASCII form.
    std::string ascii =
        write_bytes([&](WT_File& file) { image_of(1, 1, WT_Image::RGBA, pixel)->serialize(file); }, false);
    EXPECT_NE(ascii.find("(Image 'RGBA' 77 1,1 10,20 110,220 (4 "), std::string::npos) << ascii;
    EXPECT_NE(ascii.find("\t01020304))"), std::string::npos) << ascii;

    // Both forms must give back the same memory order, so the reader has to undo the exchange for
    // binary and leave ASCII alone.
    for (bool b : {true, false}) {
        Bytes back;
        read_each<WT_Image>(framed(b ? binary : ascii), Delivery{"all", 0, false},
                            [&](WT_Image& image, WT_File&) { back = data_of(image); });
        EXPECT_EQ(back, pixel) << b;
    }
}

TEST(ImageWrite, BitonalImagesAreWrittenAsGroup3X)
{
    Map_Holder two(two_colours());
    std::string out = write_bytes([&](WT_File& file) {
        auto image = image_of(1, 3, WT_Image::Bitonal_Mapped, Bytes{0xA0}, two.map.get());
        ASSERT_EQ(image->serialize(file), WT_Result::Ok);
        EXPECT_EQ(image->format(), WT_Image::Bitonal_Mapped); // the writer's image is left alone
    });
    Bytes coded = pack({"00", "00110101", "010", "000111", "010"});
    // The format id follows the brace and the four size bytes. It is 3, for Group 3X, although the
    // image itself is bitonal.
    EXPECT_EQ(out.substr(5, 2), le16(3));
    // The codes add up to 22 bits, hence three bytes, and the closing brace makes four.
    EXPECT_EQ(out.substr(out.size() - 4), std::string(coded.begin(), coded.end()) + "}");
}

TEST(ImageWrite, RefusesImagesItCannotWrite)
{
    Map_Holder three({WT_RGBA32(1, 1, 1), WT_RGBA32(2, 2, 2), WT_RGBA32(3, 3, 3)});
    struct Case {
        char const* what;
        std::unique_ptr<WT_Image> image;
        WT_Result::Enum expected;
    };
    // A plain array is used because the cases hold unique_ptr members: a vector filled from a
    // braced list would have to copy them. In the last case 2 by 2 RGBA pixels need 16 bytes and
    // just 12 are given.
    Case cases[] = {
        {"group3x_without_map", image_of(1, 3, WT_Image::Group3X_Mapped, Bytes{1}), WT_Result::Write_Failed},
        {"mapped_without_map", image_of(1, 3, WT_Image::Mapped, Bytes{0, 0, 0}), WT_Result::Write_Failed},
        {"bitonal_three_entries", image_of(1, 3, WT_Image::Bitonal_Mapped, Bytes{0}, three.map.get()),
         WT_Result::Bad_Usage},
        {"unknown_format", image_of(1, 3, 9, Bytes{0}), WT_Result::Not_Supported},
        {"rgba_short", image_of(2, 2, WT_Image::RGBA, Bytes(12)), WT_Result::Bad_Usage},
    };
    for (Case& c : cases) {
        std::string out = write_bytes([&](WT_File& file) { EXPECT_EQ(c.image->serialize(file), c.expected) << c.what; });
        // The refusal must come before the opening brace is written; otherwise the stream would
        // hold the start of an object that has no end.
        EXPECT_EQ(out.find('{'), std::string::npos) << c.what;
    }
}

TEST(ImageWrite, RotatedTransformSwapsTheCorners)
{
    // A half turn reverses both axes, so the transformed minimum corner has the larger coordinates
    // and the two corners must change roles.
    WT_Logical_Transform const half_turn(0, 0, 1.0, 1.0, 180);
    WT_Logical_Point const a = WT_Logical_Point(10, 20).transform(half_turn);
    WT_Logical_Point const b = WT_Logical_Point(30, 50).transform(half_turn);
    // The pixel vector is a temporary that ends with this statement, so the image must copy it, as
    // the final true requests.
    WT_Image image(1, 1, WT_Image::RGB, 0, nullptr, 3, Bytes{1, 2, 3}.data(), WT_Logical_Point(10, 20),
                   WT_Logical_Point(30, 50), true);
    image.transform(half_turn);
    EXPECT_EQ(image.min_corner(), b);
    EXPECT_EQ(image.max_corner(), a);
    // If this second call took effect, another half turn would bring the corners back to 10,20 and
    // 30,50.
    image.transform(half_turn); // once only
    EXPECT_EQ(image.min_corner(), b);
    // At 45 degrees the sides are no longer parallel to the axes, so two corners cannot describe
    // the result. What is thrown is the enum value, not a WT_Result object.
    EXPECT_THROW(WT_Image(1, 1, WT_Image::RGB, 0, nullptr, 0, nullptr, WT_Logical_Point(), WT_Logical_Point(), true)
                     .transform(WT_Logical_Transform(0, 0, 1.0, 1.0, 45)),
                 WT_Result::Enum);
}

// ---- Round trips ----

struct Image_Case {
    std::string name;
    int rows;
    int columns;
    int format;
    Bytes data;
    // Left empty, it means that the image has no map and that the reader must return none.
    std::vector<WT_RGBA32> map;
    bool binary;
    int read_format; // what comes back (a bitonal image travels as Group 3X)
};

class ImageRoundTrip : public ::testing::TestWithParam<std::tuple<Image_Case, Delivery>> {};

TEST_P(ImageRoundTrip, ReadsBackWhatWasWritten)
{
    Image_Case const& c = std::get<0>(GetParam());
    // The holder is built even for cases without a map; the two colours then just fill it, and the
    // next line passes null to the image instead.
    Map_Holder holder(c.map.empty() ? two_colours() : c.map);
    WT_Color_Map const* map = c.map.empty() ? nullptr : holder.map.get();
    std::string stream = write_stream(
        [&](WT_File& file) {
            // Corners away from the origin, so relative corners show.
            auto image = image_of(c.rows, c.columns, c.format, c.data, map, WT_Logical_Point(-5000, 7),
                                  WT_Logical_Point(70000, 90000));
            ASSERT_EQ(image->serialize(file), WT_Result::Ok);
        },
        c.binary);
    // The name leaves out the delivery, because the stream is the same however it is later
    // delivered.
    write_w2d_seed("image_" + c.name, stream);
    int seen = 0;
    Read_Log log = read_each<WT_Image>(stream, std::get<1>(GetParam()), [&](WT_Image& image, WT_File&) {
        // Counted before the checks: if no image were read, the callback would not run and its
        // checks could not fail.
        ++seen;
        EXPECT_EQ(image.format(), c.read_format);
        EXPECT_EQ(image.rows(), c.rows);
        EXPECT_EQ(image.columns(), c.columns);
        EXPECT_EQ(image.identifier(), 77);
        EXPECT_EQ(image.min_corner(), WT_Logical_Point(-5000, 7));
        EXPECT_EQ(image.max_corner(), WT_Logical_Point(70000, 90000));
        if (c.map.empty()) {
            EXPECT_EQ(image.color_map(), nullptr);
        } else {
            // A failed ASSERT leaves just this callback, so the checks on the end of the stream
            // and on the count still run.
            ASSERT_NE(image.color_map(), nullptr);
            ASSERT_EQ(image.color_map()->size(), static_cast<WT_Integer32>(c.map.size()));
            for (std::size_t i = 0; i < c.map.size(); ++i)
                EXPECT_EQ(image.color_map()->map()[i], c.map[i]) << i;
        }
        // A bitonal image comes back coded, so it is decoded in place before its bytes can be
        // compared with the original. The group3x case skips this and compares the coded bytes
        // themselves.
        if (c.format == WT_Image::Bitonal_Mapped) {
            ASSERT_EQ(image.convert_group_3X_to_bitonal(), WT_Result::Ok);
        }
        EXPECT_EQ(data_of(image), c.data);
    });
    EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
    EXPECT_EQ(seen, 1);
}

std::vector<Image_Case> image_cases()
{
    std::vector<WT_RGBA32> four = {WT_RGBA32(1, 2, 3, 4), WT_RGBA32(5, 6, 7, 8), WT_RGBA32(9, 9, 9),
                                   WT_RGBA32(0, 0, 0, 0)};
    // 256 entries is the edge case for the count byte, which cannot hold that number.
    std::vector<WT_RGBA32> full(256);
    for (int i = 0; i < 256; ++i)
        full[static_cast<std::size_t>(i)] = WT_RGBA32(static_cast<WT_Byte>(i), static_cast<WT_Byte>(255 - i), 7, 200);
    // 24 bytes for 2 by 3 pixels; the values run from 0 to 253 without repeating, so channels or
    // pixels in the wrong place show up.
    Bytes rgba;
    for (int i = 0; i < 4 * 6; ++i)
        rgba.push_back(static_cast<WT_Byte>(i * 11));
    Bytes jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 0xFF, 0xD9};
    // 3600 bytes, enough for a delivery in small pieces to split the pixel data; the values wrap
    // at 256.
    Bytes big_rgb(3 * 40 * 30);
    for (std::size_t i = 0; i < big_rgb.size(); ++i)
        big_rgb[i] = static_cast<WT_Byte>(i * 7);
    // Three rows of 11 columns take two bytes each, and the low five bits of every second byte are
    // padding. They must be clear to survive the comparison after decoding.
    Bytes bitonal{0xA0, 0x40, 0xFF, 0xE0, 0x00, 0x00};
    std::vector<Image_Case> cases;
    for (bool binary : {true, false}) {
        char const* form = binary ? "binary" : "ascii";
        auto add = [&](std::string name, int rows, int columns, int format, Bytes const& data,
                       std::vector<WT_RGBA32> const& map, int read_format) {
            // The suffix keeps the names of the binary and ASCII variants apart.
            cases.push_back({name + "_" + form, rows, columns, format, data, map, binary, read_format});
        };
        add("bitonal", 3, 11, WT_Image::Bitonal_Mapped, bitonal, two_colours(), WT_Image::Group3X_Mapped);
        add("group3x", 1, 3, WT_Image::Group3X_Mapped, pack({"00", "00110101", "010", "000111", "010"}),
            two_colours(), WT_Image::Group3X_Mapped);
        add("indexed", 2, 3, WT_Image::Indexed, Bytes{0, 1, 2, 3, 4, 5}, {}, WT_Image::Indexed);
        add("mapped", 3, 4, WT_Image::Mapped, Bytes(12, 2), four, WT_Image::Mapped);
        // The pixels use indices 0 and 255, the first and last entries of the full map.
        add("mapped_256", 1, 2, WT_Image::Mapped, Bytes{0, 255}, full, WT_Image::Mapped);
        add("rgb", 30, 40, WT_Image::RGB, big_rgb, {}, WT_Image::RGB);
        add("rgba", 2, 3, WT_Image::RGBA, rgba, {}, WT_Image::RGBA);
        add("jpeg", 8, 8, WT_Image::JPEG, jpeg, {}, WT_Image::JPEG);
        add("empty_jpeg", 0, 0, WT_Image::JPEG, Bytes{}, {}, WT_Image::JPEG);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(image_cases()), ::testing::ValuesIn(deliveries())),
                         [](::testing::TestParamInfo<std::tuple<Image_Case, Delivery>> const& info) {
                             // Joins the case and delivery names, which keeps the names of the
                             // crossed tests distinct, as the test framework requires.
                             return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

TEST(ImageRead, CannotBeSkipped)
{
    WT_Image image;
    WT_File file;
    WT_Opcode opcode;
    // The file is not opened and the opcode is empty, so the refusal cannot depend on reading
    // operands.
    EXPECT_EQ(image.skip_operands(opcode, file), WT_Result::Not_Supported);
}

// ---- Bad input, each beside an honest stream of the same shape ----

class ImageBadInput : public ::testing::TestWithParam<Bad_Input> {};

TEST_P(ImageBadInput, FailsCleanly)
{
    expect_read_end(GetParam());
}

// The binary form from the columns on, after "{", the size and the format id.
std::string binary_image(int format, std::string const& rest, int size_field = -1)
{
    // The remainder starts after the format id, so 2 is added for it. For the control case the
    // remainder is 32 bytes, with data and closing brace, and the size is 34. A size_field of 0 or
    // more replaces this sum, which lets a case declare a false size.
    return "{" + le32(size_field >= 0 ? size_field : static_cast<long long>(rest.size()) + 2) + le16(format) +
           rest;
}

std::string corners_and_id()
{
    // Corners 0,0 and 1,1, then identifier 5: 20 bytes in the order of the binary layout.
    return le32(0) + le32(0) + le32(1) + le32(1) + le32(5);
}

// Keywords are case sensitive. The bitonal format is refused in both forms, since such images
// travel as Group 3X. In binary_size_beyond_opcode, 34 is the honest size for three bytes of data,
// so a claim of 3000000 cannot fit. In binary_data_short, 31 bytes of fixed fields and closing
// brace plus 1000 of data agree, so the failure is the end of the stream.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageBadInput,
    ::testing::Values(
        Bad_Input{"control_ascii", "(Image 'RGB' 1 1,1 0,0 1,1 (3 0A0B0C))", WT_Result::End_Marker_Reached},
        Bad_Input{"unknown_keyword", "(Image 'rgb' 1 1,1 0,0 1,1 (3 0A0B0C))", WT_Result::Unknown_Format},
        Bad_Input{"bitonal_keyword", "(Image 'bitonal' 1 8,1 0,0 1,1 (1 00))", WT_Result::Corrupt_Data},
        Bad_Input{"missing_comma", "(Image 'RGB' 1 1;1 0,0 1,1 (3 0A0B0C))", WT_Result::Corrupt_Data},
        Bad_Input{"missing_paren", "(Image 'RGB' 1 1,1 0,0 1,1 3 0A0B0C)", WT_Result::Corrupt_Data},
        Bad_Input{"negative_size", "(Image 'RGB' 1 1,1 0,0 1,1 (-3 0A0B0C))", WT_Result::Corrupt_Data},
        Bad_Input{"ascii_data_short", "(Image 'RGB' 1 1,1 0,0 1,1 (6 0A0B0C))", WT_Result::Corrupt_Data},
        // A size of two gigabytes with three bytes behind it: read as it comes, never allocated.
        Bad_Input{"ascii_huge_size", "(Image 'JPEG' 1 1,1 0,0 1,1 (2147483647 0A0B0C", WT_Result::Corrupt_Data},
        Bad_Input{"control_binary", binary_image(6, le16(1) + le16(1) + corners_and_id() + le32(3) + "abc}"),
                  WT_Result::End_Marker_Reached},
        Bad_Input{"binary_bitonal", binary_image(2, le16(8) + le16(1) + corners_and_id() + le32(1) + "a}"),
                  WT_Result::Corrupt_Data},
        Bad_Input{"binary_not_closed", binary_image(6, le16(1) + le16(1) + corners_and_id() + le32(3) + "abc]"),
                  WT_Result::Corrupt_Data},
        // The data would run past the end the size field declares.
        Bad_Input{"binary_size_beyond_opcode",
                  binary_image(6, le16(1) + le16(1) + corners_and_id() + le32(3000000) + "abc}", 34),
                  WT_Result::Corrupt_Data},
        Bad_Input{"binary_negative_size", binary_image(6, le16(1) + le16(1) + corners_and_id() + le32(-1) + "}"),
                  WT_Result::Corrupt_Data},
        // Honest size fields, but the stream ends inside the data.
        Bad_Input{"binary_data_short",
                  binary_image(8, le16(1) + le16(1) + corners_and_id() + le32(1000) + "abc", 1000 + 31),
                  WT_Result::End_Of_Stream}),
    bad_input_name);

// ---- PNG and Group 4 images ----

std::unique_ptr<WT_PNG_Group4_Image> png_of(int format, Bytes const& data, WT_Color_Map const* map = nullptr)
{
    // Rows 4 and columns 6 differ so that an exchange of the two shows, and the negative
    // identifier and corner test the handling of signs.
    return std::unique_ptr<WT_PNG_Group4_Image>(new WT_PNG_Group4_Image(
        4, 6, static_cast<WT_Byte>(format), -3, map, static_cast<WT_Integer32>(data.size()), data.data(),
        WT_Logical_Point(-1, -2), WT_Logical_Point(300, 400), true));
}

Bytes counting(int n)
{
    // Each byte equals its own position, up to 255, so a lost or moved byte is visible in the
    // comparison.
    Bytes b(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<WT_Byte>(i);
    return b;
}

TEST(PngGroup4Write, SizeFieldAndHexLines)
{
    std::string binary = write_bytes([](WT_File& file) { ASSERT_EQ(png_of(12, counting(100))->serialize(file), WT_Result::Ok); });
    // 100 data bytes plus 31 for the fixed fields and the closing brace.
    EXPECT_EQ(binary.substr(0, 7), "{" + le32(131) + le16(12));
    // Columns come before rows in the stream, although the constructor takes rows first.
    EXPECT_EQ(binary.substr(7, 4), le16(6) + le16(4));
    EXPECT_EQ(binary.size(), 1 + 4 + 131u);

    std::string ascii =
        write_bytes([](WT_File& file) { ASSERT_EQ(png_of(12, counting(100))->serialize(file), WT_Result::Ok); }, false);
    EXPECT_NE(ascii.find("(Group4PNGImage 'PNG' -3 6,4 -1,-2 300,400 (100 "), std::string::npos) << ascii;
    std::vector<std::size_t> lines;
    // Each line of hex digits starts with a tab, so the tab positions give the number of lines and
    // where each one begins.
    for (std::size_t at = ascii.find('\t'); at != std::string::npos; at = ascii.find('\t', at + 1))
        lines.push_back(at);
    // Must stop the test on failure, since the next check reads the fourth position.
    ASSERT_EQ(lines.size(), 4u);
    // The last line holds bytes 90 to 99, so the three before it carry 30 bytes each.
    EXPECT_EQ(ascii.substr(lines[3] + 1), "5A5B5C5D5E5F60616263))");
}

TEST(PngGroup4Write, MappedGroup4CarriesItsMap)
{
    std::vector<WT_RGBA32> entries(256, WT_RGBA32(1, 2, 3));
    Map_Holder full(entries);
    std::string binary =
        write_bytes([&](WT_File& file) { ASSERT_EQ(png_of(13, counting(5), full.map.get())->serialize(file), WT_Result::Ok); });
    // The map takes a count byte and 256 entries of 4 bytes, hence 1025; with 5 data bytes and 31
    // fixed ones the size is 1061.
    EXPECT_EQ(binary.substr(1, 4), le32(1025 + 5 + 31));
    EXPECT_EQ(static_cast<unsigned char>(binary[31]), 0u); // 256 entries: count byte 0
    std::string ascii = write_bytes(
        [&](WT_File& file) { ASSERT_EQ(png_of(13, counting(5), full.map.get())->serialize(file), WT_Result::Ok); }, false);
    // The ASCII form states the map's length too, and the number is the one for the binary layout,
    // 1025.
    EXPECT_NE(ascii.find("300,400 1025 "), std::string::npos) << ascii.substr(0, 80);
    EXPECT_NE(ascii.find("(ColorMap"), std::string::npos);

    std::string refused = write_bytes([&](WT_File& file) { EXPECT_EQ(png_of(13, counting(5))->serialize(file), WT_Result::Write_Failed); });
    // Without its map format 13 is refused before anything at all is written.
    EXPECT_TRUE(refused.empty());
}

struct Png_Case {
    char const* name;
    int format;
    // Set for format 13, which cannot be written without a map; formats 9 and 12 are read back
    // without one.
    bool with_map;
    bool binary;
};

class PngGroup4RoundTrip : public ::testing::TestWithParam<std::tuple<Png_Case, Delivery>> {};

TEST_P(PngGroup4RoundTrip, ReadsBackWhatWasWritten)
{
    Png_Case const& c = std::get<0>(GetParam());
    Map_Holder holder({WT_RGBA32(9, 8, 7, 6), WT_RGBA32(1, 2, 3, 4), WT_RGBA32(0, 0, 0)});
    // Seventy bytes need three ASCII lines, of 30, 30 and 10, so the reader has to join data
    // across line breaks.
    Bytes data = counting(70);
    std::string stream = write_stream(
        [&](WT_File& file) {
            ASSERT_EQ(png_of(c.format, data, c.with_map ? holder.map.get() : nullptr)->serialize(file), WT_Result::Ok);
        },
        c.binary);
    write_w2d_seed(std::string("png_group4_image_") + c.name, stream);
    int seen = 0;
    Read_Log log =
        read_each<WT_PNG_Group4_Image>(stream, std::get<1>(GetParam()), [&](WT_PNG_Group4_Image& image, WT_File&) {
            ++seen;
            EXPECT_EQ(image.format(), c.format);
            EXPECT_EQ(image.rows(), 4);
            EXPECT_EQ(image.columns(), 6);
            EXPECT_EQ(image.identifier(), -3);
            EXPECT_EQ(image.min_corner(), WT_Logical_Point(-1, -2));
            EXPECT_EQ(image.max_corner(), WT_Logical_Point(300, 400));
            EXPECT_EQ(data_of(image), data);
            if (c.with_map) {
                ASSERT_NE(image.color_map(), nullptr);
                ASSERT_EQ(image.color_map()->size(), 3);
                EXPECT_EQ(image.color_map()->map()[0], WT_RGBA32(9, 8, 7, 6));
            } else {
                EXPECT_EQ(image.color_map(), nullptr);
            }
        });
    EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
    EXPECT_EQ(seen, 1);
}

std::vector<Png_Case> png_cases()
{
    // Format ids 9, 12 and 13 each appear in binary and ASCII form.
    return {{"group4_binary", 9, false, true}, {"png_binary", 12, false, true}, {"group4x_binary", 13, true, true},
            {"group4_ascii", 9, false, false}, {"png_ascii", 12, false, false}, {"group4x_ascii", 13, true, false}};
}

INSTANTIATE_TEST_SUITE_P(Formats, PngGroup4RoundTrip,
                         ::testing::Combine(::testing::ValuesIn(png_cases()), ::testing::ValuesIn(deliveries())),
                         [](::testing::TestParamInfo<std::tuple<Png_Case, Delivery>> const& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

TEST(PngGroup4Read, KeywordsAndTransform)
{
    struct Case {
        std::string body;
        WT_Result::Enum end;
        int format;
    };
    // The keyword may stand with or without quotes, but its case must match. The last case has a
    // correct size and complete data, and fails on its closing bracket alone.
    Case cases[] = {
        {"(Group4PNGImage 'Group4' 1 2,2 0,0 5,5 (2 0102))", WT_Result::End_Marker_Reached, 9},
        {"(Group4PNGImage Group4 1 2,2 0,0 5,5 (2 0102))", WT_Result::End_Marker_Reached, 9},
        {"(Group4PNGImage 'png' 1 2,2 0,0 5,5 (2 0102))", WT_Result::Unknown_Format, -1},
        {"(Group4PNGImage 'PNG' 1 2;2 0,0 5,5 (2 0102))", WT_Result::Corrupt_Data, -1},
        {"{" + le32(31 + 2) + le16(12) + le16(2) + le16(2) + corners_and_id() + le32(2) + "ab]",
         WT_Result::Corrupt_Data, -1},
    };
    for (Case const& c : cases) {
        // Stays -1 unless an image reaches the callback, so the check below also proves that a
        // malformed object is not handed over.
        int format = -1;
        Read_Log log = read_each<WT_PNG_Group4_Image>(framed(c.body), Delivery{"all", 0, false},
                                                      [&](WT_PNG_Group4_Image& image, WT_File&) { format = image.format(); });
        EXPECT_EQ(log.end, c.end) << c.body;
        EXPECT_EQ(format, c.format) << c.body;
    }

    // Read with a quarter-turn transform: corners transformed and paired once.
    std::string stream = framed("(Group4PNGImage 'PNG' 1 2,2 10,20 30,50 (2 0102))");
    // The stream is declared before the file, so it outlives the file that reads from it.
    Memory_Stream memory(stream);
    WT_File file;
    attach(file, memory);
    // The transform must be set before reading starts, because it is applied to objects as they
    // are read.
    file.heuristics().set_apply_transform(true);
    file.heuristics().set_transform(WT_Logical_Transform(0, 0, 1.0, 1.0, 90));
    file.set_file_mode(WT_File::File_Read);
    ASSERT_EQ(file.open(), WT_Result::Ok);
    WT_Result result;
    // The loop stops at the first result other than Ok, which is kept for the check after it. The
    // cast picks out the image from the other objects in the stream.
    while ((result = file.process_next_object()) == WT_Result::Ok)
        if (auto* image = dynamic_cast<WT_PNG_Group4_Image*>(file.current_object())) {
            WT_Logical_Point a = WT_Logical_Point(10, 20).transform(WT_Logical_Transform(0, 0, 1.0, 1.0, 90));
            WT_Logical_Point b = WT_Logical_Point(30, 50).transform(WT_Logical_Transform(0, 0, 1.0, 1.0, 90));
            // The quarter turn takes 10,20 to -20,10 and 30,50 to -50,30. The least x then comes
            // from one corner and the least y from the other, so the box runs from -50,10 to
            // -20,30.
            EXPECT_EQ(image->min_corner(), WT_Logical_Point(b.m_x, a.m_y));
            EXPECT_EQ(image->max_corner(), WT_Logical_Point(a.m_x, b.m_y));
        }
    EXPECT_EQ(result, WT_Result::End_Marker_Reached);
    file.close();
}

// ---- bounds ----

// At line weight 10 a PNG or Group 4 image is widened by half the weight, as a polyline over
// its corners is; an image keeps its corners.
struct Bounds_Case {
    char const* name;
    // Builds a fresh object between the two corners on each call, so the test can measure with and
    // without a file on separate objects.
    std::function<std::unique_ptr<WT_Drawable>(WT_Logical_Point, WT_Logical_Point)> make;
    // Expected bounds, used for both x and y because the test's corners lie on the diagonal.
    WT_Integer32 low, high;
};

class DrawableBounds : public ::testing::TestWithParam<Bounds_Case> {};

TEST_P(DrawableBounds, LineWeightWidening)
{
    WT_File file;
    // Half of 10 is 5, so corners 100 and 200 become 95 and 205 where the weight counts. The file
    // need not be open; it just supplies the rendition.
    file.rendition().line_weight().set(10);
    std::unique_ptr<WT_Drawable> drawable = GetParam().make(WT_Logical_Point(100, 100), WT_Logical_Point(200, 200));
    WT_Logical_Box box = drawable->bounds(&file);
    EXPECT_EQ(box.m_min, WT_Logical_Point(GetParam().low, GetParam().low));
    EXPECT_EQ(box.m_max, WT_Logical_Point(GetParam().high, GetParam().high));
    // Without a file there is no weight to widen by.
    std::unique_ptr<WT_Drawable> plain = GetParam().make(WT_Logical_Point(100, 100), WT_Logical_Point(200, 200));
    EXPECT_EQ(plain->bounds(nullptr), WT_Logical_Box(100, 100, 200, 200));
}

std::unique_ptr<WT_Drawable> png_between(int format, WT_Logical_Point a, WT_Logical_Point b)
{
    // The content does not matter for the bounds. The vector ends with this function, so the image
    // needs its own copy.
    Bytes data = counting(4);
    return std::unique_ptr<WT_Drawable>(new WT_PNG_Group4_Image(
        1, 1, static_cast<WT_Byte>(format), 0, nullptr, static_cast<WT_Integer32>(data.size()), data.data(), a, b, true));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawableBounds,
    ::testing::Values(
        Bounds_Case{"polyline",
                    [](WT_Logical_Point a, WT_Logical_Point b) {
                        // This array is gone when the lambda returns, so the polyline must copy
                        // the points, as the final true requests.
                        WT_Logical_Point const points[2] = {a, b};
                        return std::unique_ptr<WT_Drawable>(new WT_Polyline(2, points, true));
                    },
                    95, 205},
        Bounds_Case{"png", [](WT_Logical_Point a, WT_Logical_Point b) { return png_between(12, a, b); }, 95, 205},
        Bounds_Case{"group4", [](WT_Logical_Point a, WT_Logical_Point b) { return png_between(9, a, b); }, 95, 205},
        Bounds_Case{"image",
                    [](WT_Logical_Point a, WT_Logical_Point b) {
                        // The pointer is converted to the base type, because the table's factories
                        // share one return type.
                        return std::unique_ptr<WT_Drawable>(image_of(1, 1, WT_Image::RGB, Bytes(3, 0), nullptr, a, b));
                    },
                    100, 200}),
    [](::testing::TestParamInfo<Bounds_Case> const& info) { return std::string(info.param.name); });

} // namespace
