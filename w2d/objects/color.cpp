/*
 * Reads, writes, compares and matches colours and the palettes they index. A colour always holds
 * RGBA values and may also hold a palette index. Reading resolves an index against the map in
 * file.rendition(), so that map must be in place before the colour arrives, and writing syncs the
 * desired map before it sends an index. A map owns its entries and carries an incarnation number
 * that lets equal maps be recognised without comparing them. Extended reads keep their position in
 * m_stage, so after a result other than Ok the same object can be called again.
 */
#include "w2d/objects/color.h"

#include <cstring>
#include <new>

#include "w2d/objects/page_attributes.h"
#include "w2d/stream/file.h"

namespace {

// Version 38 and up: system colours, a 6x6x6 cube, a grey ramp and the last ten.
void fill_palette_38(WT_RGBA32* map)
{
    // The map must have room for 256 entries: 0 to 9 from this table, 10 to 225 the cube, 226 to
    // 245 the greys and 246 to 255 the last table.
    static const WT_Byte first[10][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                         {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                         {192, 220, 192}, {166, 202, 240}};
    static const WT_Byte last[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                        {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                        {0, 255, 255},   {255, 255, 255}};
    for (int i = 0; i < 10; ++i)
        map[i] = WT_RGBA32(first[i][0], first[i][1], first[i][2]);
    // Blue runs fastest. For r = 1, g = 2, b = 3 the entry is 10 + 36 + 12 + 3 = 61 and its colour
    // is (51, 102, 153).
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                map[10 + 36 * r + 6 * g + b] =
                    WT_RGBA32(static_cast<WT_Byte>(51 * r), static_cast<WT_Byte>(51 * g), static_cast<WT_Byte>(51 * b));
    for (int k = 0; k < 20; ++k) {
        // Dividing by 19 makes the 20 steps include both ends: k = 0 gives 0, k = 1 gives 13 and k
        // = 19 gives 255.
        WT_Byte v = static_cast<WT_Byte>(255 * k / 19);
        map[226 + k] = WT_RGBA32(v, v, v);
    }
    for (int i = 0; i < 10; ++i)
        map[246 + i] = WT_RGBA32(last[i][0], last[i][1], last[i][2]);
}

// Below version 38: eight basics, 24 hues in five shades (full and pale), six greys.
void fill_palette_old(WT_RGBA32* map)
{
    // Entries 0 and 7 are both black. A search for the closest colour returns 0, because it keeps
    // the first of equal matches.
    static const WT_Byte first[10][3] = {{0, 0, 0},       {255, 0, 0},   {255, 255, 0}, {0, 255, 0},
                                         {0, 255, 255},   {0, 0, 255},   {255, 0, 255}, {0, 0, 0},
                                         {128, 128, 128}, {220, 220, 220}};
    // Each row is one shade and its levels rise from left to right. fill_hue_entries relies on
    // this order: column 0 is the lowest channel of a hue and column 4 the highest.
    static const WT_Byte full[5][5] = {{0, 63, 127, 191, 255},
                                       {0, 55, 110, 165, 221},
                                       {0, 46, 92, 138, 184},
                                       {0, 37, 74, 112, 149},
                                       {0, 28, 57, 86, 114}};
    static const WT_Byte pale[5][5] = {{127, 159, 191, 223, 255},
                                       {110, 138, 165, 193, 221},
                                       {92, 115, 138, 161, 184},
                                       {74, 93, 112, 131, 149},
                                       {57, 71, 86, 100, 114}};
    static const WT_Byte greys[6] = {84, 118, 152, 186, 220, 255};
    for (int i = 0; i < 10; ++i)
        map[i] = WT_RGBA32(first[i][0], first[i][1], first[i][2]);
    WT_Color_Map::fill_hue_entries(map, full, pale);
    for (int i = 0; i < 6; ++i)
        map[250 + i] = WT_RGBA32(greys[i], greys[i], greys[i]);
}

// At least one element is allocated, so the pointer is valid even for an empty map. Failure is
// thrown and not returned, because constructors call this in their initialisers.
WT_RGBA32* allocate_entries(WT_Integer32 count)
{
    WT_RGBA32* map = new (std::nothrow) WT_RGBA32[count > 0 ? count : 1];
    if (!map)
        throw WT_Result::No_Memory;
    return map;
}

} // namespace

void WT_Color_Map::fill_hue_entries(WT_RGBA32* map, WT_Byte const (*full)[5], WT_Byte const (*pale)[5])
{
    // The hue circle has six sectors of four hues. In each sector one channel stays at the top
    // level, one at the bottom, and the third climbs or falls. Hue 5 in the first full shade of
    // the old palette has sector 1 and k = 1, so it becomes (191, 255, 0) at entry 10 + 50 = 60,
    // and its pale partner (223, 255, 127) follows at 61.
    for (int h = 0; h < 24; ++h)
        for (int s = 0; s < 5; ++s)
            for (int t = 0; t < 2; ++t) {
                WT_Byte const* T = t ? pale[s] : full[s];
                int sector = h / 4, k = h % 4;
                // k stops at 3, so the moving channel never reaches its end level inside a sector.
                // The next sector starts with it: hue 3 is (255, 191, 0) and hue 4 is (255, 255,
                // 0).
                WT_Byte top = T[4], bottom = T[0], up = T[k], down = T[4 - k];
                WT_Byte r = 0, g = 0, b = 0;
                switch (sector) {
                case 0: r = top, g = up, b = bottom; break;
                case 1: r = down, g = top, b = bottom; break;
                case 2: r = bottom, g = top, b = up; break;
                case 3: r = bottom, g = down, b = top; break;
                case 4: r = up, g = bottom, b = top; break;
                default: r = top, g = bottom, b = down; break;
                }
                // The last entry written is 10 + 230 + 8 + 1 = 249, just below the greys of the
                // old palette.
                map[10 + 10 * h + 2 * s + t] = WT_RGBA32(r, g, b);
            }
}

// ---- WT_Color ----

WT_Color::WT_Color() : m_rgba(255, 255, 255, 255), m_index(-1), m_match_mode(Match_None), m_stage(0) {}

WT_Color::WT_Color(WT_Byte r, WT_Byte g, WT_Byte b, WT_Byte a, WT_Color_Match_Mode mode)
    : m_rgba(r, g, b, a), m_index(-1), m_match_mode(mode), m_stage(0)
{
}

WT_Color::WT_Color(WT_RGBA32 const& rgba, WT_Color_Match_Mode mode) : m_index(-1), m_match_mode(mode), m_stage(0)
{
    set(rgba, mode);
}

WT_Color::WT_Color(WT_Integer32 index, WT_Color_Map const& color_map)
    : m_rgba(), m_index(-1), m_match_mode(Match_None), m_stage(0)
{
    set(index, color_map);
}

void WT_Color::set(WT_RGBA32 const& rgba, WT_Color_Match_Mode mode)
{
    m_rgba = rgba;
    m_match_mode = mode;
    // The old index would no longer describe this colour, and serialize would prefer it to the new
    // RGBA value.
    m_index = -1;
}

void WT_Color::set(WT_Byte r, WT_Byte g, WT_Byte b, WT_Byte a, WT_Color_Match_Mode mode)
{
    set(WT_RGBA32(r, g, b, a), mode);
}

void WT_Color::set(WT_Byte r, WT_Byte g, WT_Byte b, WT_Color_Match_Mode mode)
{
    set(WT_RGBA32(r, g, b, 255), mode);
}

void WT_Color::set(WT_Integer32 index, WT_Color_Map const& color_map)
{
    // Checked before any member changes, so a throw from set leaves the colour as it was. The RGBA
    // value is copied, and later changes to the map do not reach it.
    if (index < 0 || index >= color_map.size())
        throw WT_Result::Bad_Usage;
    m_index = index;
    m_rgba = color_map.map()[index];
}

WT_Boolean WT_Color::take_whole_record(WT_Byte, WT_Byte const* operands, WT_File& file)
{
    // Must leave the same state as the 0x03 branch of materialize: RGBA taken, no index, match
    // mode untouched.
    m_rgba = file.decode_rgba(operands);
    m_index = -1;
    set_materialized(true);
    return true;
}

WT_Result WT_Color::materialize(WT_Opcode const& opcode, WT_File& file)
{
    WT_Result result;
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte: {
        WT_Byte code = opcode.token()[0];
        // Three single-byte forms exist: 0x03 with binary RGBA, 'C' with an index in text and 'c'
        // with an index in one byte.
        if (code == 0x03) {
            if ((result = file.read_rgba(m_rgba)) != WT_Result::Ok)
                return result;
            m_index = -1;
        } else {
            if (code == 'C') {
                WT_Integer32 index;
                if ((result = file.read_ascii(index)) != WT_Result::Ok)
                    return result;
                // A negative index would read before the start of the map, and -1 is already the
                // mark for a colour without an index.
                if (index < 0)
                    return WT_Result::Corrupt_Data;
                m_index = index;
            } else if (code == 'c') {
                WT_Byte index;
                if ((result = file.read_byte(index)) != WT_Result::Ok)
                    return result;
                m_index = index;
            } else {
                return WT_Result::Wrong_Opcode_Kind;
            }
            // This is the map in effect for reading. serialize uses the one in desired_rendition()
            // instead.
            WT_Color_Map& map = file.rendition().color_map();
            // An index beyond the map is kept, with no colour of its own.
            m_rgba = m_index < map.size() ? map.map()[m_index] : WT_RGBA32(0, 0, 0, 0);
        }
        break;
    }
    case WT_Opcode::Extended_ASCII:
        // Once the colour is in, stage 1 keeps a repeated call from reading it again when only the
        // closing parenthesis is outstanding.
        if (m_stage == 0) {
            if ((result = file.read_ascii_color(*this, true)) != WT_Result::Ok)
                return result;
            m_index = -1;
            m_match_mode = Match_None;
            m_stage = 1;
        }
        if ((result = opcode.skip_to_closing_paren(file)) != WT_Result::Ok)
            return result;
        m_stage = 0;
        break;
    default: return WT_Result::Wrong_Opcode_Kind;
    }
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Color::process(WT_File& file)
{
    return file.call_action(file.color_action(), *this);
}

WT_Result WT_Color::serialize(WT_File& file) const
{
    WT_Result result = file.prepare_object_write();
    if (result != WT_Result::Ok)
        return result;
    WT_Integer32 index = m_index;
    // An index set beforehand is used as it is. Otherwise a match mode may find one, if the
    // heuristics allow it. The result stays in a local variable, so the colour itself does not
    // change and the search runs again on each write.
    if (m_match_mode != Match_None && index == -1 && file.heuristics().allow_indexed_colors())
        index = map_to_index(m_rgba, m_match_mode, file.desired_rendition().color_map());
    bool binary = file.heuristics().allow_binary_data();
    if (index != -1) {
        // The map has to be in the stream before the index, or a reader would look the index up in
        // an older map.
        if ((result = file.desired_rendition().sync(file, WT_Attribute_State::Color_Map_Bit)) != WT_Result::Ok)
            return result;
        if (binary) {
            if ((result = file.write_byte('c')) != WT_Result::Ok)
                return result;
            return file.write_byte(static_cast<WT_Byte>(index));
        }
        if ((result = file.write_indent()) != WT_Result::Ok || (result = file.write("C ")) != WT_Result::Ok)
            return result;
        return file.write_ascii(index);
    }
    // No index was found or wanted, so the full RGBA value is written.
    if (binary) {
        if ((result = file.write_byte(0x03)) != WT_Result::Ok)
            return result;
        return file.write_rgba(m_rgba);
    }
    if ((result = file.write_indent()) != WT_Result::Ok || (result = file.write("(Color ")) != WT_Result::Ok ||
        (result = file.write_ascii_rgba(m_rgba)) != WT_Result::Ok)
        return result;
    return file.write(")");
}

WT_Result WT_Color::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    // Single-byte opcodes carry no length, so their operands are read by type into throwaway
    // variables. The colour and its stage are not touched.
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte: {
        WT_Byte code = opcode.token()[0];
        if (code == 0x03) {
            WT_RGBA32 ignored;
            return file.read_rgba(ignored);
        }
        if (code == 'C') {
            WT_Integer32 ignored;
            return file.read_ascii(ignored);
        }
        if (code == 'c') {
            WT_Byte ignored;
            return file.read_byte(ignored);
        }
        return WT_Result::Wrong_Opcode_Kind;
    }
    case WT_Opcode::Extended_ASCII: return opcode.skip_to_closing_paren(file);
    default: return WT_Result::Wrong_Opcode_Kind;
    }
}

WT_Result WT_Color::sync(WT_File& file) const
{
    return sync_with(*this, file.rendition().color(), file);
}

WT_Boolean WT_Color::operator==(WT_Attribute const& other) const
{
    // The type is checked first, because the cast below is valid only for a colour.
    if (other.object_id() != Color_ID)
        return false;
    WT_Color const& c = static_cast<WT_Color const&>(other);
    // The match mode is not compared. Two colours with equal RGBA values still differ if one has
    // an index and the other has none.
    return m_rgba == c.m_rgba && m_index == c.m_index;
}

WT_Integer32 WT_Color::map_to_index(WT_RGBA32 const& rgba, WT_Color_Match_Mode mode, WT_Color_Map const& map)
{
    // Multiplying by 1536 / 65536 is the same as 6 / 256, so each channel falls into a step from 0
    // to 5: 42 gives 0, 43 gives 1, 128 gives 3 and 255 gives 5. The colour (255, 128, 0) yields
    // 180 + 18 + 0 = 198. The number lies between 0 and 215, and the size test guards the lookup
    // in smaller maps.
    int cube = 36 * ((rgba.m_r * 1536) / 65536) + 6 * ((rgba.m_g * 1536) / 65536) + ((rgba.m_b * 1536) / 65536);
    bool cube_matches = cube < map.size() && map.map()[cube] == rgba;
    switch (mode) {
    case Match_Cube_Exact: return cube_matches ? cube : -1;
    // Returns the computed number whatever the map holds, unlike the exact mode above.
    case Match_Cube_Direct: return cube;
    case Match_Exact: {
        if (cube_matches)
            return cube;
        // An exact match has distance 0, so the nearest entry is the exact one if there is one.
        // The result is compared again because a nearest entry may differ, and an empty map
        // returns -1.
        WT_Integer32 n = map.closest_index(WT_Color(rgba));
        return (n >= 0 && n < map.size() && map.map()[n] == rgba) ? n : -1;
    }
    case Match_Nearest: return cube_matches ? cube : map.closest_index(WT_Color(rgba));
    default: return -1;
    }
}

WT_Result WT_Color::default_process(WT_Color& color, WT_File& file)
{
    // From here on the rendition holds a copy of this colour, and sync compares against it.
    file.rendition().color() = color;
    return WT_Result::Ok;
}

// ---- WT_Color_Map ----

WT_Color_Map::WT_Color_Map(WT_Integer32 version) : m_size(256), m_incarnation(-1), m_stage(0), m_map(allocate_entries(256))
{
    // Both palettes fill all 256 entries allocated by the initialiser.
    if (version >= 38)
        fill_palette_38(m_map);
    else
        fill_palette_old(m_map);
}

// The null pointer and zero size must be set first, because replace_entries deletes whatever m_map
// points to.
WT_Color_Map::WT_Color_Map(WT_Integer32 count, WT_RGBA32 const* map, WT_File& file)
    : m_size(0), m_incarnation(-1), m_stage(0), m_map(nullptr)
{
    set(count, map, file);
}

WT_Color_Map::WT_Color_Map(WT_Integer32 count, WT_Byte const* rgb, WT_File& file)
    : m_size(0), m_incarnation(-1), m_stage(0), m_map(nullptr)
{
    set(count, rgb, file);
}

WT_Color_Map::WT_Color_Map(WT_Color_Map const& other)
    : WT_Attribute(other), m_size(other.m_size), m_incarnation(other.m_incarnation), m_stage(0),
      m_map(allocate_entries(other.m_size))
{
    // The entries are copied in full, so each map owns its own array. The copy keeps the
    // incarnation, as its contents are the same, but starts at stage 0 because it has no read
    // under way.
    if (m_size > 0)
        std::memcpy(m_map, other.m_map, sizeof(WT_RGBA32) * m_size);
}

WT_Color_Map& WT_Color_Map::operator=(WT_Color_Map const& other)
{
    if (&other == this)
        return *this;
    // The new array is obtained before the old one is freed. If the allocation throws, this map is
    // still whole.
    WT_RGBA32* map = allocate_entries(other.m_size);
    if (other.m_size > 0)
        std::memcpy(map, other.m_map, sizeof(WT_RGBA32) * other.m_size);
    delete[] m_map;
    m_map = map;
    WT_Attribute::operator=(other);
    m_size = other.m_size;
    m_incarnation = other.m_incarnation;
    m_stage = 0;
    return *this;
}

WT_Color_Map::~WT_Color_Map()
{
    delete[] m_map;
}

// The old entries are not carried over, so the caller must fill the new ones. A bad count or a
// failed allocation throws before anything changes.
void WT_Color_Map::replace_entries(WT_Integer32 count)
{
    if (count < 0)
        throw WT_Result::Bad_Usage;
    WT_RGBA32* map = allocate_entries(count);
    delete[] m_map;
    m_map = map;
    m_size = count;
}

void WT_Color_Map::set(WT_Integer32 count, WT_RGBA32 const* map, WT_File& file)
{
    // This frees the current entries, so the source must not point into this map.
    replace_entries(count);
    for (WT_Integer32 i = 0; i < count; ++i)
        m_map[i] = map[i];
    // A new number marks new contents, so that earlier copies are no longer taken for equal
    // without comparing the entries.
    m_incarnation = file.next_incarnation();
}

void WT_Color_Map::set(WT_Integer32 count, WT_Byte const* rgb, WT_File& file)
{
    replace_entries(count);
    // The source is packed as three bytes per entry and has no alpha: entry 2 comes from bytes 6,
    // 7 and 8.
    for (WT_Integer32 i = 0; i < count; ++i)
        m_map[i] = WT_RGBA32(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255);
    m_incarnation = file.next_incarnation();
}

void WT_Color_Map::clear()
{
    delete[] m_map;
    // After this map() returns null. The zero size keeps entry, closest_index and the comparison
    // from touching it.
    m_map = nullptr;
    m_size = 0;
    m_stage = 0;
    m_incarnation = -2;
}

WT_RGBA32 WT_Color_Map::entry(WT_Byte index) const
{
    return index < m_size ? m_map[index] : WT_RGBA32(0, 0, 0, 255);
}

WT_Integer32 WT_Color_Map::closest_index(WT_Color const& color) const
{
    if (m_size <= 0)
        return -1;
    WT_RGBA32 rgba = color.rgba();
    // When the map holds a colour twice, the index the colour came with is kept, provided that
    // entry still matches.
    if (color.index() != -1 && color.index() >= 0 && color.index() < m_size && m_map[color.index()] == rgba)
        return color.index();
    // The largest possible score is 4 * 255 * 255 = 260100, below 0x80000 = 524288, so entry 0
    // always replaces the starting value.
    WT_Integer32 best = 0, best_score = 0x80000;
    for (WT_Integer32 i = 0; i < m_size; ++i) {
        int da = rgba.m_a - m_map[i].m_a, db = rgba.m_b - m_map[i].m_b;
        int dg = rgba.m_g - m_map[i].m_g, dr = rgba.m_r - m_map[i].m_r;
        // Alpha weighs as much as each colour channel, so a difference in opacity can decide the
        // match.
        int score = da * da + db * db + dg * dg + dr * dr;
        // The strict comparison gives ties to the lowest index.
        if (score < best_score) {
            best_score = score;
            best = i;
        }
    }
    return best;
}

WT_Result WT_Color_Map::materialize(WT_Opcode const& opcode, WT_File& file)
{
    m_incarnation = file.next_incarnation();
    if (opcode.type() != WT_Opcode::Extended_ASCII && opcode.type() != WT_Opcode::Extended_Binary)
        return WT_Result::Wrong_Opcode_Kind;
    WT_Result result = materialize_entries(opcode, file, opcode.type() == WT_Opcode::Extended_Binary, true);
    if (result != WT_Result::Ok)
        return result;
    // Streams below version 0.25 had no background opcode: entry 0 is the background. An
    // empty map has no entry 0 and leaves the background as it is; a file's content is not
    // a misuse to throw out of the read loop.
    if (file.stream_version() >= 25 || m_size <= 0)
        return WT_Result::Ok;
    WT_Background background(WT_Color(0, *this));
    return background.process(file);
}

// Stages: 0 the count, 1 the entries, 2 the closing byte.
WT_Result WT_Color_Map::materialize_entries(WT_Opcode const& opcode, WT_File& file, WT_Boolean binary,
                                            WT_Boolean closing)
{
    // Each finished stage runs straight into the next. A result other than Ok leaves m_stage where
    // it is, so the next call continues there. Callers that pass closing as false finish after the
    // entries and deal with the end of the record themselves.
    WT_Result result;
    for (;;) {
        switch (m_stage) {
        case 0: {
            WT_Integer32 size;
            if (binary) {
                WT_Byte count;
                if ((result = file.read_byte(count)) != WT_Result::Ok)
                    return result;
                // 256 does not fit into one byte and is stored as 0, so the binary form cannot
                // describe an empty map.
                size = count ? count : 256;
            } else {
                if ((result = file.read_ascii(size)) != WT_Result::Ok)
                    return result;
                // Checked before the allocation, so a damaged count cannot ask for a huge block.
                if (size < 0 || size > kMaxAsciiSize)
                    return WT_Result::Corrupt_Data;
            }
            m_incarnation = file.next_incarnation();
            // Failure is returned here and not thrown as in allocate_entries. The old entries and
            // size are replaced only once the new array exists.
            WT_RGBA32* map = new (std::nothrow) WT_RGBA32[size > 0 ? size : 1];
            if (!map)
                return WT_Result::No_Memory;
            delete[] m_map;
            m_map = map;
            m_size = size;
            m_stage = 1;
            break;
        }
        case 1:
            if ((result = binary ? file.read_rgba_list(m_size, m_map) : file.read_ascii_rgba_list(m_size, m_map)) !=
                WT_Result::Ok)
                return result;
            if (!closing) {
                m_stage = 0;
                set_materialized(true);
                return WT_Result::Ok;
            }
            m_stage = 2;
            break;
        case 2:
            if (binary) {
                WT_Byte close;
                if ((result = file.read_byte(close)) != WT_Result::Ok)
                    return result;
                // The binary end must be exactly this byte. The ASCII form instead skips ahead to
                // its closing parenthesis.
                if (close != '}')
                    return WT_Result::Corrupt_Data;
            } else if ((result = opcode.skip_to_closing_paren(file)) != WT_Result::Ok) {
                return result;
            }
            m_stage = 0;
            set_materialized(true);
            return WT_Result::Ok;
        default: return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_Color_Map::serialize_entries(WT_File& file) const
{
    // Mirrors the count rule of materialize_entries. The size must be 1 to 256, since an empty map
    // would be read back as 256 entries.
    WT_Result result = file.write_byte(static_cast<WT_Byte>(m_size == 256 ? 0 : m_size));
    for (WT_Integer32 i = 0; i < m_size && result == WT_Result::Ok; ++i)
        result = file.write_rgba(m_map[i]);
    return result;
}

WT_Result WT_Color_Map::process(WT_File& file)
{
    return file.call_action(file.color_map_action(), *this);
}

WT_Result WT_Color_Map::serialize(WT_File& file) const
{
    WT_Result result = file.prepare_object_write();
    if (result != WT_Result::Ok)
        return result;
    if (file.heuristics().allow_binary_data()) {
        // The count byte holds 1 to 256 entries; a larger map is written in its ASCII form.
        if (m_size >= 1 && m_size <= 256) {
            // The size covers what follows it: 2 bytes of opcode, 1 of count, 4 per entry and 1
            // for the closing brace. A full map of 256 entries gives 1028.
            if ((result = file.write_byte('{')) != WT_Result::Ok || (result = file.write_int32(4 * m_size + 4)) != WT_Result::Ok ||
                (result = file.write_uint16(1)) != WT_Result::Ok || (result = serialize_entries(file)) != WT_Result::Ok)
                return result;
            return file.write_byte('}');
        }
    }
    if ((result = file.write_indent()) != WT_Result::Ok || (result = file.write("(ColorMap ")) != WT_Result::Ok ||
        (result = file.write_ascii(m_size)) != WT_Result::Ok)
        return result;
    for (WT_Integer32 i = 0; i < m_size; ++i) {
        // Four entries go on a line. Entry 0 also starts with an indent, which sets it apart from
        // the count.
        if (i % 4 == 0) {
            if ((result = file.write_indent()) == WT_Result::Ok)
                result = file.write_byte('\t');
        } else {
            result = file.write_byte(' ');
        }
        if (result != WT_Result::Ok || (result = file.write_ascii_rgba(m_map[i])) != WT_Result::Ok)
            return result;
    }
    return file.write(")");
}

WT_Result WT_Color_Map::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() == WT_Opcode::Extended_ASCII)
        return opcode.skip_to_closing_paren(file);
    if (opcode.type() == WT_Opcode::Extended_Binary) {
        WT_Integer32 size = opcode.binary_size();
        // The size includes the two opcode bytes already read, so only size - 2 remain. A smaller
        // value would make the skip negative.
        if (size < 2)
            return WT_Result::Corrupt_Data;
        return file.skip(size - 2);
    }
    return WT_Result::Wrong_Opcode_Kind;
}

WT_Result WT_Color_Map::sync(WT_File& file) const
{
    WT_Color_Map& in_effect = file.rendition().color_map();
    if (*this == static_cast<WT_Attribute const&>(in_effect))
        return WT_Result::Ok;
    // The map in effect takes over the entries, so a second sync with the same contents writes
    // nothing. If this map is itself the one in effect, the comparison above has already returned,
    // and set never copies from entries it has just freed.
    in_effect.set(m_size, m_map, file);
    return serialize(file);
}

WT_Boolean WT_Color_Map::operator==(WT_Attribute const& other) const
{
    if (other.object_id() != Color_Map_ID)
        return false;
    WT_Color_Map const& o = static_cast<WT_Color_Map const&>(other);
    if (m_size != o.m_size)
        return false;
    // Maps of equal size and incarnation count as equal without a look at their entries. Two empty
    // maps are equal whatever their numbers, and memcmp never sees a null pointer.
    if (m_incarnation == o.m_incarnation || m_size <= 0)
        return true;
    return std::memcmp(m_map, o.m_map, sizeof(WT_RGBA32) * m_size) == 0;
}

WT_Result WT_Color_Map::default_process(WT_Color_Map& color_map, WT_File& file)
{
    // The assignment copies the entries, so the rendition does not depend on the lifetime of the
    // map that was read.
    file.rendition().color_map() = color_map;
    return WT_Result::Ok;
}
