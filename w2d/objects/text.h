#pragma once
// A string placed at an insertion point with the font in effect: basic ('x'), complex (0x18,
// with overscore, underscore, bounds and character positions) or extended ASCII "(Text".
// Streams below version 32 used older layouts of both single-byte forms that also carry font
// values, delivered to the font action before the text.
#include <memory>
#include <vector>

#include "w2d/stream/object.h"
#include "w2d/stream/opcode.h"
#include "w2d/stream/stream_string.h"

class WT_Font;
class WT_Text;

class WT_Text_Optioncode : public WT_Optioncode {
public:
    enum WT_Option_ID { Unknown_Option = 0, Overscore_Option, Underscore_Option, Bounds_Option, CharPos_Option };
    WT_Integer32 option_id() override;
    void reset_option_id() { m_option_id = -1; }
};

// A list of character positions: the scoring lists and the character positions.
class WT_Text_Option_Position_List : public WT_Option {
public:
    using WT_Option::materialize;
    using WT_Option::serialize;
    using WT_Option::skip_operands;

    WT_Text_Option_Position_List() : m_count(0), m_index(0) { m_stage = Start; }
    WT_Text_Option_Position_List(WT_Text_Option_Position_List const& other);
    WT_Text_Option_Position_List& operator=(WT_Text_Option_Position_List const& other);

    void set(WT_Unsigned_Integer16 count, WT_Unsigned_Integer16 const* positions);
    WT_Unsigned_Integer16 count() const { return m_count; }
    // Null when the list is empty.
    WT_Unsigned_Integer16 const* positions() const { return m_positions.empty() ? nullptr : m_positions.data(); }

    WT_Result materialize(WT_Object& owner, WT_Optioncode const& optioncode, WT_File& file) override;
    WT_Result serialize(WT_Object const& owner, WT_File& file) const override;

    // The option's token, "(" included.
    virtual char const* token() const = 0;

protected:
    enum Stage {
        Start = 1001,
        Binary_Values = 1002,
        Ascii_Open = 1010,    // the "(" after the token
        Ascii_Count = 1011,
        Ascii_Value = 1012,
        Ascii_Comma = 1013,
        Ascii_Close = 1014,   // both closing parentheses
        Done = 1020
    };

private:
    WT_Result allocate(WT_Integer32 count);

    WT_Unsigned_Integer16 m_count;
    std::vector<WT_Unsigned_Integer16> m_positions;
    WT_Integer32 m_index;
};

class WT_Text_Option_Scoring : public WT_Text_Option_Position_List {};

class WT_Text_Option_Overscore : public WT_Text_Option_Scoring {
public:
    WT_ID object_id() const override { return Text_Option_Overscore_ID; }
    char const* token() const override { return "(Overscore"; }
};

class WT_Text_Option_Underscore : public WT_Text_Option_Scoring {
public:
    WT_ID object_id() const override { return Text_Option_Underscore_ID; }
    char const* token() const override { return "(Underscore"; }
};

class WT_Text_Option_CharPos : public WT_Text_Option_Position_List {
public:
    WT_ID object_id() const override { return Text_Option_CharPos_ID; }
    char const* token() const override { return "(CharPos"; }
};

// The four corners of the text's box: baseline start, baseline end, top above the end, top
// above the start.
class WT_Text_Option_Bounds : public WT_Option {
public:
    using WT_Option::materialize;
    using WT_Option::serialize;
    using WT_Option::skip_operands;

    WT_Text_Option_Bounds() : m_index(0) {}
    WT_Text_Option_Bounds(WT_Text_Option_Bounds const& other) = default;
    WT_Text_Option_Bounds& operator=(WT_Text_Option_Bounds const& other) = default;

    // Four points, or null for none.
    void set(WT_Logical_Point const* corners);
    WT_Logical_Point const* bounds() const { return m_corners.empty() ? nullptr : m_corners.data(); }

    // Each corner in turn; relative corners are chained through the file's current point.
    void transform(WT_Logical_Transform const& transform);
    void make_relative(WT_File& file);
    void make_absolute(WT_File& file);

    WT_ID object_id() const override { return Text_Option_Bounds_ID; }
    WT_Result materialize(WT_Object& owner, WT_Optioncode const& optioncode, WT_File& file) override;
    WT_Result serialize(WT_Object const& owner, WT_File& file) const override;

private:
    enum Stage { Read_Corners = 0, Close_Paren = 1, Done = 2 };

    std::vector<WT_Logical_Point> m_corners; // four or none
    WT_Integer32 m_index;
};

class WT_Text : public WT_Drawable {
public:
    WT_Text();
    WT_Text(WT_Logical_Point const& position, WT_String const& string);
    WT_Text(WT_Logical_Point const& position, WT_String const& string, WT_Logical_Point const* bounds,
            WT_Unsigned_Integer16 overscore_count, WT_Unsigned_Integer16 const* overscore,
            WT_Unsigned_Integer16 underscore_count, WT_Unsigned_Integer16 const* underscore);
    WT_Text(WT_Text const& other);
    WT_Text& operator=(WT_Text const& other) = delete;
    ~WT_Text() override;

    WT_Logical_Point const& position() const { return m_position; }
    WT_String const& string() const { return m_string; }
    WT_Text_Option_Bounds const& bounds() const { return m_bounds; }
    WT_Text_Option_Overscore const& overscore() const { return m_overscore; }
    WT_Text_Option_Underscore const& underscore() const { return m_underscore; }
    WT_Text_Option_CharPos const& charpos() const { return m_charpos; }
    WT_Text_Option_CharPos& charpos() { return m_charpos; }
    using WT_Drawable::bounds;

    WT_ID object_id() const override { return Text_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    void update_bounds(WT_File* file) override;
    using WT_Drawable::update_bounds;

    // The logical transform of the file's heuristics, once.
    void transform(WT_File& file);
    void make_relative(WT_File& file);
    void make_absolute(WT_File& file);

    static WT_Result default_process(WT_Text& item, WT_File& file);

private:
    WT_Result materialize_binary(WT_Byte opcode, WT_File& file);
    WT_Result materialize_old(WT_Byte opcode, WT_File& file);
    WT_Result materialize_ascii(WT_Opcode const& opcode, WT_File& file);
    // The string of the older layouts: a count and that many UTF-16 units.
    WT_Result read_old_string(WT_Integer32 count_stage, WT_File& file);

    WT_Logical_Point m_position;
    WT_String m_string;
    WT_Text_Option_Bounds m_bounds;
    WT_Text_Option_Overscore m_overscore;
    WT_Text_Option_Underscore m_underscore;
    WT_Text_Option_CharPos m_charpos;
    // Read progress (see text.cpp).
    WT_Integer32 m_stage;
    WT_Boolean m_transformed;
    WT_Boolean m_relative;
    WT_Text_Optioncode m_optioncode;
    // Only while an older layout is being read.
    std::unique_ptr<WT_Font> m_own_font;
    WT_Integer32 m_old_string_length;
    std::vector<WT_Unsigned_Integer16> m_old_string;
};
