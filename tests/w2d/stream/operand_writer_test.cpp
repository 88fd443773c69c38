// The writers: exact bytes in binary and in extended ASCII output.
#include <gtest/gtest.h>

#include <clocale>

#include "tests/w2d/support/stream_helpers.h"

using namespace w2d_test;

namespace {

struct Case {
    char const* name;
    bool binary;
    std::function<void(WT_File&)> write;
    std::string expected;
};

std::vector<Case> const& cases()
{
    static const WT_Logical_Point points[2] = {WT_Logical_Point(1, -2), WT_Logical_Point(30, 4)};
    static const std::vector<Case> all = {
        {"ascii_int", true, [](WT_File& f) { f.write_ascii(-42); }, "-42"},
        {"ascii_uint", true, [](WT_File& f) { f.write_ascii_uint32(4294967295u); }, "4294967295"},
        {"ascii_double_tenth", true, [](WT_File& f) { f.write_ascii_double(0.1); }, "0.1"},
        {"ascii_double_exponent", true, [](WT_File& f) { f.write_ascii_double(1e20); }, "1e+20"},
        {"padded_int", true, [](WT_File& f) { f.write_padded_ascii(-42); }, "-0000000042"},
        {"padded_uint", true, [](WT_File& f) { f.write_padded_ascii_uint32(7); }, "00000000007"},
        {"padded_double", true, [](WT_File& f) { f.write_padded_ascii_double(1.5); }, "000000001.5"},
        {"padded_int16", true, [](WT_File& f) { f.write_padded_ascii_int16(-3); }, "    -3"},
        {"point", true, [](WT_File& f) { f.write_ascii_point(points[0]); }, "1,-2"},
        {"points", true, [](WT_File& f) { f.write_ascii_points(2, points); }, "1,-2 30,4"},
        {"padded_points", true, [](WT_File& f) { f.write_padded_ascii_points(1, points); }, "00000000001,-0000000002"},
        {"rgba_ascii", true, [](WT_File& f) { f.write_ascii_rgba(WT_RGBA32(1, 2, 3, 4)); }, "1,2,3,4"},
        {"rgba_binary", true, [](WT_File& f) { f.write_rgba(WT_RGBA32(1, 2, 3, 4)); }, "\x01\x02\x03\x04"},
        {"hex_byte", true, [](WT_File& f) { f.write_hex_byte(0xA5); }, "A5"},
        {"count_255", true, [](WT_File& f) { f.write_count(255); }, "\xFF"},
        {"count_256", true, [](WT_File& f) { f.write_count(256); }, std::string("\0\0\0", 3)},
        {"count_65791", true, [](WT_File& f) { f.write_count(65791); }, std::string("\0\xFF\xFF", 3)},
        {"int16", true, [](WT_File& f) { f.write_int16(-2); }, "\xFE\xFF"},
        {"int32", true, [](WT_File& f) { f.write_int32(0x01020304); }, "\x04\x03\x02\x01"},
        {"points_binary", true, [](WT_File& f) { f.write_points(1, points); },
         std::string("\x01\0\0\0\xFE\xFF\xFF\xFF", 8)},
        {"quoted_plain_word", true, [](WT_File& f) { f.write_quoted_string("Plan"); }, "Plan"},
        {"quoted_forced", true, [](WT_File& f) { f.write_quoted_string("Plan", true); }, "'Plan'"},
        {"quoted_space", true, [](WT_File& f) { f.write_quoted_string("Ann Lee"); }, "'Ann Lee'"},
        {"quoted_escapes", true, [](WT_File& f) { f.write_quoted_string("a\\b'c"); }, "'a\\\\b\\'c'"},
        {"quoted_brace", true, [](WT_File& f) { f.write_quoted_string("{x}"); }, "'{x}'"},
        {"quoted_empty", true, [](WT_File& f) { f.write_quoted_string(""); }, "''"},
        {"quoted_leading_double_quote", true, [](WT_File& f) { f.write_quoted_string("\"x"); }, "'\"x'"},
        {"unicode_binary", true, [](WT_File& f) { f.write_quoted_unicode(u"A\u00e9"); },
         std::string("{\x02\0\0\0A\0\xE9\0}", 10)},
        {"unicode_ascii", false, [](WT_File& f) { f.write_quoted_unicode(u"A\u00e9"); }, "\"004100E9\""},
        {"indent_binary_is_nothing", true, [](WT_File& f) { f.set_tab_level(2); f.write_indent(); }, ""},
        {"indent_ascii", false, [](WT_File& f) { f.set_tab_level(2); f.write_indent(); }, "\r\n  "},
        {"geometry_indent_ascii", false, [](WT_File& f) { f.set_tab_level(1); f.write_geometry_indent(); }, "\r\n    "},
        {"hex_31_bytes", false,
         [](WT_File& f) {
             std::vector<WT_Byte> b(31, 0x0F);
             f.write_hex(31, b.data());
         },
         "\r\n\t" + std::string(60, ' ').replace(0, 60, [] {
             std::string s;
             for (int i = 0; i < 30; ++i)
                 s += "0F";
             return s;
         }()) + "\r\n\t0F"},
    };
    return all;
}

class OperandWriter : public ::testing::TestWithParam<Case> {};

TEST_P(OperandWriter, WritesExactBytes)
{
    EXPECT_EQ(write_bytes(GetParam().write, GetParam().binary), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, OperandWriter, ::testing::ValuesIn(cases()),
                         [](::testing::TestParamInfo<Case> const& info) { return std::string(info.param.name); });

// Numbers written are read back to the same value.
TEST(OperandWriterRoundTrip, DoublesSurviveWriteAndRead)
{
    for (double v : {0.1, 1e20, -2.5e-7, 123456789.125, 0.0}) {
        std::string text = write_bytes([&](WT_File& f) { f.write_ascii_double(v); }) + " ";
        Memory_Reader reader(text, Delivery{"all", 0, false});
        double back = -1;
        ASSERT_EQ(reader.file.read_ascii_double(back), WT_Result::Ok) << text;
        EXPECT_NEAR(back, v, std::abs(v) * 1e-10) << text;
    }
}

TEST(OperandWriterLocale, DecimalPointStaysAPointUnderACommaLocale)
{
    char const* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    std::string text = write_bytes([](WT_File& f) { f.write_ascii_double(1.5); });
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, "1.5") << (switched ? "comma locale" : "no comma locale installed");
}

TEST(OperandWriterRelative, RelativeCoordinatesWrapAndTrackTheCurrentPoint)
{
    WT_File file;
    EXPECT_EQ(file.to_relative(WT_Logical_Point(10, 20)), WT_Logical_Point(10, 20));
    EXPECT_EQ(file.to_relative(WT_Logical_Point(5, 25)), WT_Logical_Point(-5, 5));
    file.set_current_point(WT_Logical_Point(0x7FFFFFFF, 0));
    EXPECT_EQ(file.from_relative(WT_Logical_Point(1, 0)), WT_Logical_Point(static_cast<WT_Integer32>(0x80000000u), 0));
}

} // namespace
