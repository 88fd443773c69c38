// Embedded font streams: each header version, XORed data, and the streams that must not load.
#include "platform/gdi/embedded_font.h"
#include "platform/gdi/text_measure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/platform/gdi/font_width.h"
#include "tests/support/eot_stream.h"
#include "tests/support/seeds.h"

namespace {

// The tests need this font to be installed. DejaVu Sans must be available as well, since the width
// checks compare the two.
const char* const kMonoFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// A file that can't be opened gives an empty string rather than an error here; the loading tests
// then fail at their own checks.
std::string mono_bytes()
{
    std::ifstream in(kMonoFile, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// at is the read position and never passes the end of bytes. It isn't rewound, so each load needs
// a new stream.
struct Memory_Stream {
    std::string bytes;
    size_t at = 0;
    size_t chunk = 0; // most bytes handed over per call (0: as asked)
};

// The reader that the font loader calls back. It hands over the least of what is left, what was
// asked for and the chunk limit: with 20 bytes left, 16 asked and a chunk of 7, it gives 7. At the
// end it returns 0.
unsigned long read_memory(void* stream, void* buffer, unsigned long size)
{
    auto* s = static_cast<Memory_Stream*>(stream);
    size_t n = s->bytes.size() - s->at;
    if (n > size)
        n = size;
    if (s->chunk && n > s->chunk)
        n = s->chunk;
    std::memcpy(buffer, s->bytes.data() + s->at, n);
    s->at += n;
    return static_cast<unsigned long>(n);
}

using gdi_test::width_in;

// The monospaced face loaded under a proportional face's name shows in the measurer.
bool mono_in_place(const char16_t* face) { return width_in(face, u"iiii") == width_in(face, u"WWWW"); }

// Passes the stream's address through the loader to read_memory, which gets it back as its first
// argument. The family name is optional, and no buffer length is passed with it, so the caller
// must supply enough room. Only the returned code is kept; privilege and status are dropped.
long load(Memory_Stream& stream, void** handle, char16_t* family = nullptr)
{
    unsigned long privilege = 0;
    unsigned long status = 0;
    return gdi::TTLoadEmbeddedFont(handle, gdi::TTLOAD_PRIVATE, &privilege, gdi::LICENSE_PREVIEWPRINT, &status,
                                   &read_memory, &stream, family, nullptr, nullptr);
}

struct Good_Case {
    const char* name;
    uint32_t version;
    uint32_t flags;
    size_t chunk;
};

class Embedded_Font_Loads : public ::testing::TestWithParam<Good_Case> {};

// The monospaced font is loaded under the name of a proportional one. Equal widths for "iiii" and
// "WWWW" then prove that the loaded face is in use, and unequal widths after deletion prove that
// the installed one is back.
TEST_P(Embedded_Font_Loads, AsAPrivateFaceUntilDeleted)
{
    const Good_Case& c = GetParam();
    tsf_test::Eot_Fields fields;
    fields.family = u"DejaVu Sans";
    fields.version = c.version;
    fields.flags = c.flags;
    Memory_Stream stream{tsf_test::eot_stream(mono_bytes(), fields), 0, c.chunk};
    tsf_test::write_fuzz_seed("embedded_font", c.name, stream.bytes);
    // Checked before loading, because the later width check would mean nothing if the name already
    // gave a monospaced face.
    ASSERT_FALSE(mono_in_place(u"DejaVu Sans"));

    void* handle = nullptr;
    char16_t family[32] = {};
    ASSERT_EQ(load(stream, &handle, family), gdi::E_NONE);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(std::u16string(family), u"DejaVu Sans");
    EXPECT_TRUE(mono_in_place(u"DejaVu Sans"));

    unsigned long status = 1;
    EXPECT_EQ(gdi::TTDeleteEmbeddedFont(handle, 0, &status), gdi::E_NONE);
    EXPECT_FALSE(mono_in_place(u"DejaVu Sans"));
}

// The cases vary the version, the flags and the read size. In the last one no read gives more than
// 7 bytes, so the loader has to go on reading until it has what it asked for.
INSTANTIATE_TEST_SUITE_P(Streams, Embedded_Font_Loads,
                         ::testing::Values(Good_Case{"Version1", 0x00010000, 0, 0},
                                           Good_Case{"Version2_1", 0x00020001, 0, 0},
                                           Good_Case{"Version2_2", 0x00020002, 0, 0},
                                           Good_Case{"Xored", 0x00020001, 0x10000000, 0},
                                           Good_Case{"SubsetInSmallReads", 0x00020002, 0x1, 7}),
                         [](const ::testing::TestParamInfo<Good_Case>& info) { return info.param.name; });

// Holds a function instead of the finished stream, so the font file is read when the test runs and
// not while the cases are being listed. The lambdas below capture nothing, which lets them convert
// to this plain pointer.
struct Bad_Case {
    const char* name;
    std::string (*stream)(const std::string& font);
};

// The defaults let a bad case name just the field it changes, so a refusal can be traced to that
// field.
tsf_test::Eot_Fields fields_with(uint32_t flags, uint32_t version = 0x00020001, uint16_t magic = 0x504C)
{
    tsf_test::Eot_Fields fields;
    fields.flags = flags;
    fields.version = version;
    fields.magic = magic;
    return fields;
}

class Embedded_Font_Refused : public ::testing::TestWithParam<Bad_Case> {};

TEST_P(Embedded_Font_Refused, WithAStatusAndNoHandle)
{
    const std::string bytes = GetParam().stream(mono_bytes());
    // Only the seed is cut to 4096 bytes; the loader below gets the whole stream.
    tsf_test::write_fuzz_seed("embedded_font", GetParam().name, bytes.substr(0, 4096));
    Memory_Stream stream{bytes};
    // Any non-null address will do here: it shows that a failed load sets the handle to null
    // itself.
    void* handle = &stream;
    EXPECT_NE(load(stream, &handle), gdi::E_NONE);
    EXPECT_EQ(handle, nullptr);
}

// The cases fail at different depths: a header field that isn't accepted, a stream that ends
// within the header or 10 bytes before its end, and a complete stream whose font data is empty or
// is just 2000 letters. In the last case the font is good but has no family name to load it under.
INSTANTIATE_TEST_SUITE_P(
    Streams, Embedded_Font_Refused,
    ::testing::Values(
        Bad_Case{"Compressed", [](const std::string& f) { return tsf_test::eot_stream(f, fields_with(0x4)); }},
        Bad_Case{"BadMagic", [](const std::string& f) { return tsf_test::eot_stream(f, fields_with(0, 0x00020001, 0x1234)); }},
        Bad_Case{"UnknownVersion", [](const std::string& f) { return tsf_test::eot_stream(f, fields_with(0, 0x00030000)); }},
        Bad_Case{"ShortHeader", [](const std::string& f) { return tsf_test::eot_stream(f).substr(0, 40); }},
        Bad_Case{"ShortData", [](const std::string& f) {
            const std::string s = tsf_test::eot_stream(f);
            return s.substr(0, s.size() - 10);
        }},
        Bad_Case{"NoFontData", [](const std::string&) { return tsf_test::eot_stream(""); }},
        Bad_Case{"NotAFont", [](const std::string&) { return tsf_test::eot_stream(std::string(2000, 'x')); }},
        Bad_Case{"NoFamily", [](const std::string& f) {
            tsf_test::Eot_Fields fields;
            fields.family = u"";
            return tsf_test::eot_stream(f, fields);
        }}),
    [](const ::testing::TestParamInfo<Bad_Case>& info) { return info.param.name; });

// A handle left null by a failed load must give an error here and not be followed.
TEST(Embedded_Font, DeletingNoHandleFails)
{
    unsigned long status = 0;
    EXPECT_NE(gdi::TTDeleteEmbeddedFont(nullptr, 0, &status), gdi::E_NONE);
}

} // namespace
