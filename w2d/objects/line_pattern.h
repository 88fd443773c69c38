#pragma once
// One of the predefined line patterns, by number. Putting one into the rendition while
// reading cancels a dash pattern.
#include "w2d/stream/object.h"

class WT_Line_Pattern : public WT_Attribute {
public:
    enum WT_Pattern_ID {
        Illegal = 0,
        Solid = 1,
        Dashed,
        Dotted,
        Dash_Dot,
        Short_Dash,
        Medium_Dash,
        Long_Dash,
        Short_Dash_X2,
        Medium_Dash_X2,
        Long_Dash_X2,
        Medium_Long_Dash,
        Medium_Dash_Short_Dash_Short_Dash,
        Long_Dash_Short_Dash,
        Long_Dash_Dot_Dot,
        Long_Dash_Dot,
        Medium_Dash_Dot_Short_Dash_Dot,
        Sparse_Dot,
        ISO_Dash,
        ISO_Dash_Space,
        ISO_Long_Dash_Dot,
        ISO_Long_Dash_Double_Dot,
        ISO_Long_Dash_Triple_Dot,
        ISO_Dot,
        ISO_Long_Dash_Short_Dash,
        ISO_Long_Dash_Double_Short_Dash,
        ISO_Dash_Dot,
        ISO_Double_Dash_Dot,
        ISO_Dash_Double_Dot,
        ISO_Double_Dash_Double_Dot,
        ISO_Dash_Triple_Dot,
        ISO_Double_Dash_Triple_Dot,
        Count
    };

    WT_Line_Pattern() : m_stage(0), m_id(Solid) {}
    explicit WT_Line_Pattern(WT_Integer32 id) : m_stage(0), m_id(id) {}

    WT_Integer32 pattern_id() const { return m_id; }
    void set(WT_Integer32 id) { m_id = id; }
    // The name written for a number 0 to 31, else null.
    static char const* name(WT_Integer32 id);

    WT_ID object_id() const override { return Line_Pattern_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;

    static WT_Result default_process(WT_Line_Pattern& item, WT_File& file);

private:
    // Extended ASCII read: 0 white space next, 1 the name next, 2 the closing ")" next.
    WT_Integer32 m_stage;
    WT_Integer32 m_id;
};
