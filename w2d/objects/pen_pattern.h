#pragma once
// One of 112 pen patterns, with a value for the first five and an optional colour map of
// its own.
#include "w2d/stream/object.h"
#include "w2d/stream/opcode.h"

class WT_Color_Map;

class WT_Pen_Pattern : public WT_Attribute {
public:
    enum { Min_Pattern = 1, Max_Pattern = 112, Max_Valued_Pattern = 5 };
    static const WT_Unsigned_Integer16 kBinaryId = 356;

    WT_Pen_Pattern();
    // keep_map: keep the map (a copy when owns is set, else the pointer itself, borrowed).
    WT_Pen_Pattern(WT_Integer32 pattern, WT_Unsigned_Integer32 value, WT_Boolean keep_map, WT_Color_Map const* map,
                   WT_Boolean owns);
    WT_Pen_Pattern(WT_Pen_Pattern const& other);
    WT_Pen_Pattern& operator=(WT_Pen_Pattern const& other);
    ~WT_Pen_Pattern() override;

    WT_Integer32 pen_pattern() const { return m_pattern; }
    void set_pen_pattern(WT_Integer32 pattern) { m_pattern = pattern; }
    WT_Unsigned_Integer32 value() const { return m_value; }
    void set_value(WT_Unsigned_Integer32 value) { m_value = value; }
    WT_Color_Map const* color_map() const { return m_map; }
    WT_Boolean owns_color_map() const { return m_owns_map; }

    WT_ID object_id() const override { return Pen_Pattern_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;

    static WT_Result default_process(WT_Pen_Pattern& item, WT_File& file);

private:
    void release_map();
    static WT_Boolean has_value(WT_Integer32 pattern) { return pattern >= Min_Pattern && pattern <= Max_Valued_Pattern; }

    WT_Integer32 m_pattern;
    WT_Unsigned_Integer32 m_value;
    WT_Color_Map* m_map;
    WT_Boolean m_owns_map;
    // Read progress: 1 the pattern, 2 the value, 3 the map flag, 4 the map's opcode (ASCII)
    // or its creation, 5 the map, 8 the end.
    WT_Integer32 m_stage;
    WT_Opcode m_opcode;
};
