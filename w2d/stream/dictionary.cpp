#include "w2d/stream/dictionary.h"

#include <array>
#include <cstring>
#include <vector>

#include "w2d/objects/color.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void append_text(Bytes& out, const char* text)
{
    out.insert(out.end(), text, text + std::strlen(text));
}

void append_bytes(Bytes& out, std::initializer_list<std::uint8_t> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// An extended binary colour-map opcode up to its entries: size 1,028, id 1, 256 entries.
void append_color_map_opcode(Bytes& out)
{
    append_bytes(out, {0x7B, 0x04, 0x04, 0x00, 0x00, 0x01, 0x00, 0x00});
}

// Entries travel blue, green, red, alpha, as they are held.
void append_entries(Bytes& out, WT_RGBA32 const* map)
{
    for (int i = 0; i < 256; ++i)
        append_bytes(out, {map[i].m_b, map[i].m_g, map[i].m_r, map[i].m_a});
}

typedef WT_Byte Levels[5][5];
typedef WT_Byte Rgb[3];

// A hue table: ten fixed entries, the hues from the shades' levels, six greys.
void append_hue_table(Bytes& out, Rgb const (&first)[10], Levels const& full, Levels const& pale, Rgb const (&last)[6])
{
    WT_RGBA32 map[256];
    for (int i = 0; i < 10; ++i)
        map[i] = WT_RGBA32(first[i][0], first[i][1], first[i][2]);
    WT_Color_Map::fill_hue_entries(map, full, pale);
    for (int i = 0; i < 6; ++i)
        map[250 + i] = WT_RGBA32(last[i][0], last[i][1], last[i][2]);
    append_entries(out, map);
}

// Lexicographically least de Bruijn sequence of order 4 over the ten digits: the Lyndon words
// whose length divides 4, in order, then its first three digits again, so that every
// four-digit string occurs exactly once.
void append_four_digit_numbers(Bytes& out)
{
    const int k = 10, n = 4;
    const std::size_t start = out.size();
    std::array<int, n + 1> a{};
    int p = 1;
    for (;;) {
        if (n % p == 0)
            for (int i = 1; i <= p; ++i)
                out.push_back(std::uint8_t('0' + a[i]));
        // next Lyndon word (prefix-periodic extension, then increment)
        for (int i = p + 1; i <= n; ++i)
            a[i] = a[i - p];
        int j = n;
        while (j > 0 && a[j] == k - 1)
            --j;
        if (j == 0)
            break;
        ++a[j];
        p = j;
    }
    for (int i = 0; i < 3; ++i)
        out.push_back(out[start + i]);
}

Bytes build()
{
    Bytes out;
    out.reserve(WT_Compression_Dictionary::Stored_Size);
    append_text(out, "(DashPattern (LineStyle (Copyright (Keywords (Viewport (CodePage ");
    append_color_map_opcode(out);
    append_entries(out, WT_Color_Map(38).map());
    append_text(out, "(NamedView (Author (Background (Bezier (Bounds (Clip (Color (ColorMap (Comment (Created "
                     "(Creator (Description (DrawingInfo )(Embed 'image/vnd.dwg;' '");
    append_bytes(out, {0x41, 0x75, 0x74, 0x6F, 0x43, 0x41, 0x44, 0x2D, 0x72, 0x31, 0x33});
    append_text(out, "' 'unknown.dwg' '')(View (Gouraud (Image (Layer (LineCap (LineJoin (LinePattern (LineWeight "
                     "(Modified (Projection (Scale (SourceCreated (SourceFilename (SourceModified (Text (URL ");
    // A typical URL's operands. The two host names are ours to choose, but zlib names the
    // dictionary by its Adler-32 (5C BC 15 B9), which these eleven bytes were solved to give.
    append_text(out, "'http://www.ggq')'ftp://ftp.");
    append_four_digit_numbers(out);
    append_color_map_opcode(out);
    static const Levels a_full = {{0, 63, 127, 191, 255}, {0, 41, 82, 124, 165}, {0, 31, 63, 95, 127},
                                  {0, 19, 38, 57, 76}, {0, 9, 19, 28, 38}};
    static const Levels a_pale = {{127, 159, 191, 223, 255}, {82, 103, 124, 145, 165}, {63, 79, 95, 111, 127},
                                  {38, 47, 57, 66, 76}, {19, 23, 28, 33, 38}};
    static const Levels b_full = {{0, 63, 127, 191, 255}, {0, 51, 102, 153, 204}, {0, 38, 76, 114, 153},
                                  {0, 31, 63, 95, 127}, {0, 19, 38, 57, 76}};
    static const Levels b_pale = {{127, 159, 191, 223, 255}, {102, 127, 153, 178, 204}, {76, 95, 114, 133, 153},
                                  {63, 79, 95, 111, 127}, {38, 47, 57, 66, 76}};
    static const Rgb a_first[10] = {{255, 255, 255}, {255, 0, 0},   {255, 255, 0}, {0, 255, 0},     {0, 255, 255},
                                    {0, 0, 255},     {255, 0, 255}, {0, 0, 0},     {128, 128, 128}, {192, 192, 192}};
    static const Rgb a_last[6] = {{0, 0, 0}, {45, 45, 45}, {91, 91, 91}, {137, 137, 137}, {183, 183, 183}, {179, 179, 179}};
    static const Rgb b_first[10] = {{0, 0, 0},   {255, 0, 0},   {255, 255, 0},     {0, 255, 0},     {0, 255, 255},
                                    {0, 0, 255}, {255, 0, 255}, {255, 255, 255}, {128, 128, 128}, {192, 192, 192}};
    static const Rgb b_last[6] = {{51, 51, 51},    {91, 91, 91},    {132, 132, 132},
                                  {173, 173, 173}, {214, 214, 214}, {255, 255, 255}};
    append_hue_table(out, a_first, a_full, a_pale, a_last);
    append_hue_table(out, b_first, b_full, b_pale, b_last);
    out.push_back(0);
    return out;
}

} // namespace

const std::uint8_t* WT_Compression_Dictionary::bytes()
{
    static const Bytes dictionary = build();
    return dictionary.data();
}
