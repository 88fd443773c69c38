// Embeds, embedded fonts and the trusted font list: both forms where there are two, resumable
// reading, refused values and malformed input.
#include <gtest/gtest.h>

#include <memory>

#include "tests/w2d/definitions/helpers.h"
#include "w2d/objects/embed.h"
#include "w2d/objects/embedded_font.h"
#include "w2d/stream/file.h"

using namespace w2d_defs_test;

namespace {

// ---- embeds

WT_Embed embed_of(WT_File& file, char const* mime, char const* description, char const* filename, char const* url)
{
    // The one mime argument fills three of the embed's six texts (type, subtype and options), so
    // these four setters cover the whole object. Their results are not checked here, so a refused
    // value would only show in the caller's comparison.
    WT_Embed embed;
    embed.set_whole_mime_type(mime, file);
    embed.set_description(description, file);
    embed.set_filename(filename, file);
    embed.set_url(url, file);
    return embed;
}

// The slash and the semicolon are written even with nothing around them, so an embed without texts
// starts with '/;'. A quote or a backslash inside a text gets a backslash in front of it. A blank
// stands before the closing parenthesis when there is a url and is absent when the url is empty,
// so the expected strings differ in more than their texts.
TEST(Embed, WrittenForms)
{
    struct Case {
        char const* mime;
        char const* description;
        char const* filename;
        char const* url;
        char const* expected;
    } const cases[] = {
        {"image/png", "Logo", "logo.png", "", "(Embed 'image/png;' 'Logo' 'logo.png' '')"},
        {"", "", "", "", "(Embed '/;' '' '' '')"},
        {"text/plain;charset=ascii", "it's", "a\\b", "http://x", "(Embed 'text/plain;charset=ascii' 'it\\'s' 'a\\\\b' 'http://x' )"},
    };
    for (Case const& c : cases) {
        std::string bytes = w2d_test::write_bytes([&](WT_File& file) {
            EXPECT_EQ(embed_of(file, c.mime, c.description, c.filename, c.url).serialize(file), WT_Result::Ok);
        });
        EXPECT_EQ(bytes, c.expected);
    }
}

// The slash may come after the semicolon: in a;b/c the type ends at the semicolon, the options run
// from there to the slash, and the rest, c, is the subtype. A text with no separator is all type,
// and a null pointer is accepted and gives three empty texts.
TEST(Embed, WholeMimeTypeSplits)
{
    WT_File file;
    struct Case {
        char const* text;
        char const* type;
        char const* subtype;
        char const* options;
    } const cases[] = {
        {"text/html;charset=utf-8", "text", "html", "charset=utf-8"},
        {"application", "application", "", ""},
        {"a;b/c", "a", "c", "b"},
        {nullptr, "", "", ""},
    };
    for (Case const& c : cases) {
        WT_Embed embed;
        EXPECT_EQ(embed.set_whole_mime_type(c.text, file), WT_Result::Ok);
        EXPECT_EQ(text_of(embed.mime_type()), c.type);
        EXPECT_EQ(text_of(embed.mime_subtype()), c.subtype);
        EXPECT_EQ(text_of(embed.mime_options()), c.options);
    }
}

// a and b are built separately from the same texts and must still be equal, so equality cannot
// rest on identity alone. Case counts: Logo against logo in the description is enough to make two
// embeds differ.
TEST(Embed, EqualityByIncarnationOrTexts)
{
    WT_File file;
    WT_Embed a = embed_of(file, "image/png", "Logo", "logo.png", "");
    WT_Embed b = embed_of(file, "image/png", "Logo", "logo.png", "");
    EXPECT_TRUE(a == b);
    WT_Embed c = embed_of(file, "image/png", "logo", "logo.png", "");
    EXPECT_FALSE(a == c);
    WT_Embed copy(c);
    EXPECT_TRUE(copy == c);
}

class EmbedRoundTrip : public ::testing::TestWithParam<Trip> {};

TEST_P(EmbedRoundTrip, SixTextsComeBack)
{
    WT_File scratch;
    WT_Embed const expected = embed_of(scratch, "model/vnd.x;v=2", "Pump 'A' \\ rev", "pump.x", "http://host/p q");
    std::string stream = w2d_test::write_stream([&](WT_File& file) { expected.serialize(file); }, GetParam().binary);
    // The seed name holds the output form but not the delivery, so trips that differ only in
    // delivery pass the same name.
    w2d_test::write_w2d_seed(std::string("embed_") + (GetParam().binary ? "binary" : "ascii"), stream);
    Read_Back<WT_Embed> back = read_back<WT_Embed>(stream, GetParam().delivery);
    EXPECT_EQ(back.end, WT_Result::End_Marker_Reached);
    ASSERT_EQ(back.objects.size(), 1u);
    EXPECT_TRUE(back.objects[0] == expected);
    // The whole mime type goes out as one text, so this checks that the reader splits it again at
    // the semicolon.
    EXPECT_EQ(text_of(back.objects[0].mime_options()), "v=2");
    EXPECT_EQ(text_of(back.objects[0].description()), "Pump 'A' \\ rev");
}

INSTANTIATE_TEST_SUITE_P(Trips, EmbedRoundTrip, ::testing::ValuesIn(trips()), trip_name);

// ---- embedded fonts

struct Font_Copy {
    WT_Integer32 request = 0;
    int privilege = 0;
    int charset = 0;
    std::string data, face, logfont;
    bool owns = false;
};

// Copies the three buffers into strings while the font is still at hand, so later checks do not
// depend on the life of its buffers. A null buffer is paired with length 0, whatever length the
// font reports, so nothing is read through the null pointer. The owns flag is taken from the font
// itself, since a copy of the font could answer differently.
Font_Copy copy_of(WT_Embedded_Font const& font)
{
    Font_Copy c;
    c.request = font.request_type();
    c.privilege = font.privilege();
    c.charset = font.character_set_type();
    c.data.assign(reinterpret_cast<char const*>(font.data()), font.data() ? font.data_size() : 0);
    c.face.assign(reinterpret_cast<char const*>(font.face_name()), font.face_name() ? font.face_name_length() : 0);
    c.logfont.assign(reinterpret_cast<char const*>(font.logfont_name()),
                     font.logfont_name() ? font.logfont_name_length() : 0);
    c.owns = font.owns_buffers();
    return c;
}

struct Font_Read {
    std::vector<Font_Copy> fonts;
    WT_Result end = WT_Result::Ok;
};

Font_Read read_fonts(std::string const& stream, Delivery const& delivery)
{
    Font_Read read;
    // The callback sees each object the reader processes, and the cast drops those that are not
    // embedded fonts. Fonts read before a failure stay in the result next to the failing end
    // value.
    read.end = w2d_test::read_stream(stream, delivery, [&](WT_Object& object, WT_File&) {
                   if (auto* font = dynamic_cast<WT_Embedded_Font*>(&object))
                       read.fonts.push_back(copy_of(*font));
               }).end;
    return read;
}

// Byte i is (i * 31 + seed) mod 256, so seed 3 starts 3, 34, 65. As 31 is odd, all 256 values turn
// up before the sequence repeats: 256 bytes or more contain zeros, quotes and braces, which only a
// reader that goes by the lengths gets past.
std::string bytes_of(int n, int seed)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>((i * 31 + seed) & 0xFF);
    return s;
}

// The result points into s, so the string must outlive every font built from it; a temporary would
// leave the font with a dangling pointer.
WT_Byte const* raw(std::string const& s)
{
    return reinterpret_cast<WT_Byte const*>(s.data());
}

TEST(EmbeddedFont, BinaryRecordFramesItsSize)
{
    std::string const data = bytes_of(1000, 3), face = "Arial", logfont = bytes_of(92, 7);
    WT_Embedded_Font font(1, 2, 1, 1000, raw(data), 5, raw(face), 92, raw(logfont));
    std::string bytes = w2d_test::write_bytes([&](WT_File& file) { EXPECT_EQ(font.serialize(file), WT_Result::Ok); });
    // One byte for the opening brace and four for the size field, which counts everything after
    // itself: opcode 2, request 4, privilege 1, character set 1, three lengths 12, buffers 1000 +
    // 5 + 92 and closing brace 1, together 1,118. A new field in the record changes this sum and
    // the size bytes below.
    ASSERT_EQ(bytes.size(), 1u + 4 + 1118);
    EXPECT_EQ(bytes.substr(0, 7), std::string("{\x5E\x04\0\0\x3E\x01", 7)); // 1,118 and 318
    EXPECT_EQ(bytes.back(), '}');
    // A font built from the caller's pointers only borrows them, unlike one read from a stream,
    // which the round trip below expects to own its buffers.
    EXPECT_FALSE(font.owns_buffers());
}

// Each row breaks one value and leaves the other two acceptable: privilege 0 and 5, character set
// 4 and 0, request 0x100 and 0. The round trip below uses privilege 4 and character set 3, so the
// upper limits are tested from both sides. The check must come before the first byte goes out, or
// the output would not be empty.
TEST(EmbeddedFont, InvalidValuesWriteNothing)
{
    std::string const data = "x";
    struct Case {
        WT_Integer32 request;
        WT_Byte privilege, charset;
    } const cases[] = {{1, 0, 1}, {1, 5, 1}, {1, 2, 4}, {1, 2, 0}, {0x100, 2, 1}, {0, 2, 1}};
    for (Case const& c : cases) {
        std::string bytes = w2d_test::write_bytes([&](WT_File& file) {
            WT_Embedded_Font font(c.request, c.privilege, c.charset, 1, raw(data), 1, raw(data), 1, raw(data));
            EXPECT_EQ(font.serialize(file), WT_Result::Not_Supported);
        });
        EXPECT_EQ(bytes, "");
    }
}

struct Font_Trip {
    char const* what;
    bool binary;
    std::string data, face, logfont;
};

class EmbeddedFontRoundTrip : public ::testing::TestWithParam<Font_Trip> {};

TEST_P(EmbeddedFontRoundTrip, ValuesAndBuffersComeBack)
{
    Font_Trip const& t = GetParam();
    // The font borrows the parameter's strings, which live as long as the test. Sizes come from
    // the strings and not from a terminator, so data with zero bytes in it keeps its full length.
    WT_Embedded_Font const font(0x81, 4, 3, static_cast<WT_Integer32>(t.data.size()), raw(t.data),
                                static_cast<WT_Integer32>(t.face.size()), raw(t.face),
                                static_cast<WT_Integer32>(t.logfont.size()), raw(t.logfont));
    std::string stream = w2d_test::write_stream([&](WT_File& file) { EXPECT_EQ(font.serialize(file), WT_Result::Ok); },
                                                t.binary);
    w2d_test::write_w2d_seed(std::string("embedded_font_") + t.what, stream);
    // One written stream is read at every delivery, so a reader that loses its place when input
    // arrives in pieces fails here with the delivery's name in the message.
    for (Delivery const& d : deliveries()) {
        Font_Read read = read_fonts(stream, d);
        EXPECT_EQ(read.end, WT_Result::End_Marker_Reached) << d.name;
        ASSERT_EQ(read.fonts.size(), 1u) << d.name;
        Font_Copy const& c = read.fonts[0];
        EXPECT_EQ(c.request, 0x81);
        EXPECT_EQ(c.privilege, 4);
        EXPECT_EQ(c.charset, 3);
        EXPECT_EQ(c.data, t.data) << d.name;
        EXPECT_EQ(c.face, t.face) << d.name;
        EXPECT_EQ(c.logfont, t.logfont) << d.name;
        EXPECT_TRUE(c.owns);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmbeddedFontRoundTrip,
    ::testing::Values(Font_Trip{"binary", true, bytes_of(300, 1), "Times New Roman", bytes_of(92, 2)},
                      Font_Trip{"ascii", false, "FONTDATA(with)parens'", "Courier", bytes_of(5000, 5)},
                      Font_Trip{"ascii_empty", false, "", "", ""},
                      // Raw bytes in the text form cannot start with white space: written as a record.
                      Font_Trip{"ascii_leading_space", false, std::string(" \0x", 3), "\tFace", "\x01"}),
    [](::testing::TestParamInfo<Font_Trip> const& info) { return std::string(info.param.what); });

// what is free text with blanks, which a test name may not hold, so the instantiation names its
// cases by index instead.
struct Font_Bad {
    char const* what;
    std::string body;
    WT_Result::Enum expected;
};

class EmbeddedFontBadInput : public ::testing::TestWithParam<Font_Bad> {};

// Only the end result is compared. The first row is well formed and must reach the end marker,
// which shows that the text rows after it fail because of the one thing each changes.
TEST_P(EmbeddedFontBadInput, FailsCleanly)
{
    for (Delivery const& d : deliveries())
        EXPECT_EQ(read_fonts(stream_of(GetParam().body), d).end, GetParam().expected) << d.name;
}

// Builds the start of a binary record around the given fields. The size is their length plus two
// for the opcode, so 15 bytes of fields give 17. It is copied in the machine's own byte order,
// which matches the stream's order on a little-endian machine.
std::string binary_font(std::string const& fields)
{
    std::string size(4, '\0');
    WT_Integer32 n = static_cast<WT_Integer32>(fields.size() + 2);
    std::memcpy(&size[0], &n, 4);
    return "{" + size + std::string("\x3E\x01", 2) + fields;
}

// The binary literals are given with a length because they contain zero bytes, at which a plain C
// string would stop. The literal is split before abc because a hex escape takes in every hex digit
// that follows, and a, b and c are hex digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmbeddedFontBadInput,
    ::testing::Values(
        Font_Bad{"ascii control", "(Embedded_Font 1 2 1 2 ab 1 F (2 0A0B))", WT_Result::End_Marker_Reached},
        Font_Bad{"ascii logfont without parenthesis", "(Embedded_Font 1 2 1 2 ab 1 F 2 0A0B)", WT_Result::Corrupt_Data},
        Font_Bad{"ascii privilege too large", "(Embedded_Font 1 70000 1 2 ab 1 F (2 0A0B))", WT_Result::Corrupt_Data},
        Font_Bad{"ascii negative data size", "(Embedded_Font 1 2 1 -5 ab 1 F (2 0A0B))", WT_Result::Corrupt_Data},
        Font_Bad{"ascii bad hex", "(Embedded_Font 1 2 1 2 ab 1 F (2 0AZZ))", WT_Result::Corrupt_Data},
        Font_Bad{"binary without brace",
                 binary_font(std::string("\x01\0\0\0\x02\x01\x01\0\0\0a\x01\0\0\0F\0\0\0\0X", 20)),
                 WT_Result::Corrupt_Data},
        Font_Bad{"binary negative face length",
                 binary_font(std::string("\x01\0\0\0\x02\x01\x01\0\0\0a\xFF\xFF\xFF\xFF", 15)),
                 WT_Result::Corrupt_Data},
        // A size of 2 GB from the stream reads up to the stream's end, not into memory first.
        Font_Bad{"binary huge data size", binary_font(std::string("\x01\0\0\0\x02\x01\xFF\xFF\xFF\x7F" "abc", 13)),
                 WT_Result::End_Of_Stream}),
    [](::testing::TestParamInfo<Font_Bad> const& info) { return "case" + std::to_string(info.index); });

// ---- trusted font list

std::string names(WT_Trusted_Font_List const& list)
{
    // Writes each entry as name, #, index and semicolon, in list order, so one string comparison
    // covers the names, their order, their indexes and their number. The cast is unchecked and
    // relies on the list holding trusted font items only.
    std::string text;
    for (WT_Item* item = list.head(); item; item = item->next()) {
        auto* font = static_cast<WT_Trusted_Font_Item*>(item);
        text += text_of(font->name()) + "#" + std::to_string(font->index()) + ";";
    }
    return text;
}

WT_Trusted_Font_List list_of(std::vector<char const*> const& fonts)
{
    WT_Trusted_Font_List list;
    WT_Integer32 index = 1;
    for (char const* name : fonts) {
        // The item is gone at the end of each pass, so the list can only work if add takes a copy.
        // Indexes start at 1, which lets the tests tell a set index from the 0 that reading gives.
        WT_Trusted_Font_Item item;
        item.set(index++, name);
        list.add(item);
    }
    return list;
}

// Names are quoted even when they have no blank in them. Two blanks separate neighbours and one
// stands before the closing parenthesis, which an empty list has as well.
TEST(TrustedFontList, WrittenForm)
{
    EXPECT_EQ(w2d_test::write_bytes([](WT_File& file) { list_of({"Arial", "Times New Roman"}).serialize(file); }),
              "(TrustedFontList 'Arial'  'Times New Roman' )");
    EXPECT_EQ(w2d_test::write_bytes([](WT_File& file) { WT_Trusted_Font_List().serialize(file); }),
              "(TrustedFontList )");
}

TEST(TrustedFontList, LookupsAndEquality)
{
    WT_Trusted_Font_List list = list_of({"Arial", "Courier"});
    // The wanted item has index 0 while the list's Courier has 2, so the search must go by name
    // alone. It respects case and gives -1 when nothing matches, whereas find_by_index gives a
    // null pointer.
    WT_Trusted_Font_Item wanted(0, WT_String("Courier"));
    EXPECT_EQ(list.index_of(wanted), 2);
    EXPECT_EQ(list.index_of(WT_Trusted_Font_Item(0, WT_String("courier"))), -1);
    EXPECT_EQ(text_of(list.find_by_index(1)->name()), "Arial");
    EXPECT_EQ(list.find_by_index(9), nullptr);
    WT_Trusted_Font_List other = list_of({"Arial", "Courier"});
    EXPECT_TRUE(list == other);
    // Same names in another order, then a shorter list: order and length both count.
    EXPECT_FALSE(list == list_of({"Courier", "Arial"}));
    EXPECT_FALSE(list == list_of({"Arial"}));
}

class TrustedFontListRoundTrip : public ::testing::TestWithParam<Trip> {};

TEST_P(TrustedFontListRoundTrip, NamesComeBackWithIndexZero)
{
    WT_Trusted_Font_List const list = list_of({"Arial", "Times New Roman", "it's"});
    std::string stream = w2d_test::write_stream([&](WT_File& file) { list.serialize(file); }, GetParam().binary);
    w2d_test::write_w2d_seed(std::string("trusted_font_list_") + (GetParam().binary ? "binary" : "ascii"), stream);
    std::vector<std::string> read;
    WT_Result end = w2d_test::read_stream(stream, GetParam().delivery, [&](WT_Object& object, WT_File&) {
                        if (auto* fonts = dynamic_cast<WT_Trusted_Font_List*>(&object))
                            read.push_back(names(*fonts));
                    }).end;
    EXPECT_EQ(end, WT_Result::End_Marker_Reached);
    ASSERT_EQ(read.size(), 1u);
    // The list went out with indexes 1, 2 and 3, but the written form holds names only, so they
    // all come back as 0. Comparing the lists themselves would mix that loss up with a wrong name.
    EXPECT_EQ(read[0], "Arial#0;Times New Roman#0;it's#0;");
}

INSTANTIATE_TEST_SUITE_P(Trips, TrustedFontListRoundTrip, ::testing::ValuesIn(trips()), trip_name);

// An empty list, as written, reads back empty; an empty quoted name is still a name.
TEST(TrustedFontList, BareTokensEmptyListsAndAnOverlongName)
{
    for (Delivery const& d : deliveries()) {
        std::vector<std::string> read;
        WT_Result end = w2d_test::read_stream(
                            stream_of("(TrustedFontList Arial  'B C')(TrustedFontList)(TrustedFontList )"
                                      "(TrustedFontList '' )(TrustedFontList  '' 'x')"),
                            d,
                                              [&](WT_Object& object, WT_File&) {
                                                  if (auto* fonts = dynamic_cast<WT_Trusted_Font_List*>(&object))
                                                      read.push_back(names(*fonts));
                                              })
                            .end;
        EXPECT_EQ(end, WT_Result::End_Marker_Reached) << d.name;
        // Stops the test unless all five lists came through, since the checks below index into the
        // vector.
        ASSERT_EQ(read.size(), 5u) << d.name;
        EXPECT_EQ(read[0], "Arial#0;B C#0;") << d.name;
        EXPECT_EQ(read[1], "") << d.name;
        EXPECT_EQ(read[2], "") << d.name;
        EXPECT_EQ(read[3], "#0;") << d.name;
        EXPECT_EQ(read[4], "#0;x#0;") << d.name;
    }
    std::string const huge = "(TrustedFontList '" + std::string(70000, 'x') + "')";
    // Tried at one delivery only; the subscript needs deliveries() to return at least three
    // entries.
    EXPECT_EQ(w2d_test::read_stream(stream_of(huge), deliveries()[2]).end, WT_Result::Corrupt_Data);
}

} // namespace
