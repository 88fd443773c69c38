#pragma once
// The width of lines in stream units; above 0 it also brings the line style's caps and joins
// into the stream and widens the bounds of drawables.
#include "w2d/stream/object.h"

class WT_Line_Weight : public WT_Attribute {
public:
    WT_Line_Weight() : m_weight(0), m_stage(0) {}
    explicit WT_Line_Weight(WT_Integer32 weight) : m_weight(weight), m_stage(0) {}

    WT_Integer32& weight_value() { return m_weight; }
    WT_Integer32 weight_value() const { return m_weight; }
    WT_Line_Weight& set(WT_Integer32 weight)
    {
        m_weight = weight;
        return *this;
    }

    WT_ID object_id() const override { return Line_Weight_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;

    static WT_Result default_process(WT_Line_Weight& item, WT_File& file);

private:
    WT_Integer32 m_weight;
    // Extended ASCII read: 0 white space next, 1 the value next, 2 the closing ")" next.
    WT_Integer32 m_stage;
};
