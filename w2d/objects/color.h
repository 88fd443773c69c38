#pragma once
// The colour attribute, the colour map (palette) and the two built-in default palettes.
#include "w2d/stream/object.h"

class WT_Color_Map;

// One colour, stored blue, green, red, alpha (0xAARRGGBB read as a little-endian integer).
struct WT_RGBA32 {
    WT_RGBA32() : m_b(0), m_g(0), m_r(0), m_a(0) {}
    WT_RGBA32(WT_Byte r, WT_Byte g, WT_Byte b, WT_Byte a = 255) : m_b(b), m_g(g), m_r(r), m_a(a) {}
    bool operator==(WT_RGBA32 const& o) const { return m_b == o.m_b && m_g == o.m_g && m_r == o.m_r && m_a == o.m_a; }
    bool operator!=(WT_RGBA32 const& o) const { return !(*this == o); }
    static WT_RGBA32 from_rgb(WT_Byte r, WT_Byte g, WT_Byte b) { return WT_RGBA32(r, g, b, 255); }

    WT_Byte m_b;
    WT_Byte m_g;
    WT_Byte m_r;
    WT_Byte m_a;
};

class WT_Color : public WT_Attribute {
public:
    enum WT_Color_Match_Mode {
        Match_None = 0,
        Match_Cube_Exact = 1,
        Match_Cube_Direct = 2,
        Match_Exact = 3,
        Match_Nearest = 4
    };
    typedef WT_Color_Match_Mode Match_Mode;

    WT_Color();
    WT_Color(WT_Byte r, WT_Byte g, WT_Byte b, WT_Byte a = 255, WT_Color_Match_Mode mode = Match_None);
    WT_Color(WT_RGBA32 const& rgba, WT_Color_Match_Mode mode = Match_None);
    // Throws WT_Result::Bad_Usage for an index outside the map.
    WT_Color(WT_Integer32 index, WT_Color_Map const& color_map);
    WT_Color(WT_Color const&) = default;
    WT_Color& operator=(WT_Color const&) = default;

    void set(WT_RGBA32 const& rgba, WT_Color_Match_Mode mode = Match_None);
    void set(WT_Byte r, WT_Byte g, WT_Byte b, WT_Byte a, WT_Color_Match_Mode mode = Match_None);
    void set(WT_Byte r, WT_Byte g, WT_Byte b, WT_Color_Match_Mode mode = Match_None);
    void set(WT_Integer32 index, WT_Color_Map const& color_map);

    WT_RGBA32 rgba() const { return m_rgba; }
    WT_Integer32 index() const { return m_index; }
    WT_Color_Match_Mode match_mode() const { return m_match_mode; }

    WT_ID object_id() const override { return Color_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;

    static WT_Integer32 map_to_index(WT_RGBA32 const& rgba, WT_Color_Match_Mode mode, WT_Color_Map const& map);
    static WT_Result default_process(WT_Color& color, WT_File& file);
    // Operand bytes of the RGBA form, else -1.
    static int whole_record_size(WT_Byte opcode, WT_Byte const*, int) { return opcode == 0x03 ? 4 : -1; }
    // What materialize makes of such a record whose operands are all at hand.
    WT_Boolean take_whole_record(WT_Byte, WT_Byte const* operands, WT_File& file);
    // A fresh colour's state; covers every member.
    void reset_in_place()
    {
        set_materialized(false);
        m_rgba = WT_RGBA32(255, 255, 255, 255);
        m_index = -1;
        m_match_mode = Match_None;
        m_stage = 0;
    }

private:
    WT_RGBA32 m_rgba;
    WT_Integer32 m_index;
    WT_Color_Match_Mode m_match_mode;
    // Extended ASCII read: 0 the colour is next, 1 the closing parenthesis.
    WT_Integer32 m_stage;
};

class WT_Color_Map : public WT_Attribute {
public:
    // 256 entries from the default palette of that version (38 and up, or below 38).
    explicit WT_Color_Map(WT_Integer32 version = 38);
    WT_Color_Map(WT_Integer32 count, WT_RGBA32 const* map, WT_File& file);
    WT_Color_Map(WT_Integer32 count, WT_Byte const* rgb, WT_File& file);
    WT_Color_Map(WT_Color_Map const& other);
    WT_Color_Map& operator=(WT_Color_Map const& other);
    ~WT_Color_Map();

    void set(WT_Integer32 count, WT_RGBA32 const* map, WT_File& file);
    void set(WT_Integer32 count, WT_Byte const* rgb, WT_File& file);
    void clear();

    WT_Integer32 size() const { return m_size; }
    WT_Integer32 incarnation() const { return m_incarnation; }
    WT_RGBA32* map() { return m_map; }
    WT_RGBA32 const* map() const { return m_map; }
    // The entry, or opaque black beyond the size.
    WT_RGBA32 entry(WT_Byte index) const;
    WT_Integer32 closest_index(WT_Color const& color) const;

    WT_ID object_id() const override { return Color_Map_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;
    WT_Boolean operator!=(WT_Attribute const& other) const { return !(*this == other); }

    // The entry reader and writer shared with images and pen patterns.
    WT_Result materialize_entries(WT_Opcode const& opcode, WT_File& file, WT_Boolean binary, WT_Boolean closing);
    WT_Result serialize_entries(WT_File& file) const;

    static WT_Result default_process(WT_Color_Map& color_map, WT_File& file);

    // Entries 10 to 249 of a hue palette: 24 hues of five shades, each full and pale, from
    // the shades' level tables (the palette below version 38; the compression dictionary's).
    static void fill_hue_entries(WT_RGBA32* map, WT_Byte const (*full)[5], WT_Byte const (*pale)[5]);

    // Largest map the ASCII form carries.
    static const WT_Integer32 kMaxAsciiSize = 65535;

private:
    void replace_entries(WT_Integer32 count);

    WT_Integer32 m_size;
    WT_Integer32 m_incarnation; // -1 default palette, -2 cleared, else from the file
    // Read: 0 the count is next, 1 the entries, 2 the closing byte.
    WT_Integer32 m_stage;
    WT_RGBA32* m_map;
};
