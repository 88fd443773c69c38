#pragma once
// Filling on ('F') or off ('f'); the factory reads it to choose filled or outline shapes.
#include "w2d/stream/object.h"

class WT_Fill : public WT_Attribute {
public:
    WT_Fill() : m_fill(0) {}
    explicit WT_Fill(WT_Boolean fill) : m_fill(fill ? 0xFF : 0) {}

    WT_Boolean fill() const { return m_fill != 0; }
    void set(WT_Boolean fill) { m_fill = fill ? 0xFF : 0; }
    // The byte as stored; equality compares bytes.
    void set_byte(WT_Byte value) { m_fill = value; }

    WT_ID object_id() const override { return Fill_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;

    static WT_Result default_process(WT_Fill& item, WT_File& file);

private:
    WT_Byte m_fill;
};
