/*
 * Holds a pattern number and an optional scale, with one bit in m_fields_defined telling whether
 * the scale counts. Reading goes through m_stage and m_optioncode, which keep the position between
 * calls so that an interrupted read can continue. Writing and sync work against the pattern held
 * in the file's rendition, which serialize also updates. The number is not checked when it is set;
 * serialize refuses one that has no name.
 */
#pragma once
// One of eleven named fill patterns, optionally scaled.
#include "w2d/objects/pattern_scale.h"
#include "w2d/stream/opcode.h"

class WT_Fill_Pattern : public WT_Attribute {
public:
    enum WT_Pattern_ID {
        Illegal = 0,
        Solid = 1,
        Checkerboard,
        Crosshatch,
        Diamonds,
        Horizontal_Bars,
        Slant_Left,
        Slant_Right,
        Square_Dots,
        Vertical_Bars,
        User_Defined,
        // One past the last pattern; it sizes the name table and bounds the searches, so new
        // patterns go before it.
        Count
    };
    enum { PATTERN_SCALE_BIT = 0x1 };

    class WT_Fill_Pattern_Option_Code : public WT_Optioncode {
    public:
        WT_Integer32 option_id() override;
        // Needed before each new token, because option_id keeps its first answer.
        void reset_option_id() { m_option_id = -1; }
    };

    WT_Fill_Pattern() : m_stage(0), m_id(Solid), m_fields_defined(0) {}
    explicit WT_Fill_Pattern(WT_Integer32 id) : m_stage(0), m_id(id), m_fields_defined(0) {}
    WT_Fill_Pattern(WT_Fill_Pattern const& other);
    WT_Fill_Pattern& operator=(WT_Fill_Pattern const& other);

    WT_Integer32 pattern_id() const { return m_id; }
    void set(WT_Integer32 id) { m_id = id; }
    // Calling this marks the scale as defined, even if the caller only looks at it. Use the const
    // overload to read without changing what gets compared and written.
    WT_Pattern_Scale& pattern_scale()
    {
        m_fields_defined |= PATTERN_SCALE_BIT;
        return m_pattern_scale;
    }
    WT_Pattern_Scale const& pattern_scale() const { return m_pattern_scale; }
    WT_Unsigned_Integer16 fields_defined() const { return m_fields_defined; }
    // The name of a number 0 to 10, else null.
    static char const* name(WT_Integer32 id);

    WT_ID object_id() const override { return Fill_Pattern_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;

    static WT_Result default_process(WT_Fill_Pattern& item, WT_File& file);

private:
    WT_Pattern_Scale m_pattern_scale;
    WT_Fill_Pattern_Option_Code m_optioncode;
    // Read progress: 0 white space, 1 the name, 2 peek for ")", 3 next option token,
    // 4 inside the scale, 6 the closing ")".
    WT_Integer32 m_stage;
    WT_Integer32 m_id;
    WT_Unsigned_Integer16 m_fields_defined;
};
