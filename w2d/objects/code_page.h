/*
 * Declares an attribute that holds a single number and keeps its read position in m_stage, so that
 * a read can be taken up again on the same object. Both constructors start at stage 0.
 */
#pragma once
// The code page of the stream's 8-bit text (default 1252).
#include "w2d/stream/object.h"

class WT_Code_Page : public WT_Attribute {
public:
    WT_Code_Page() : m_stage(0), m_number(1252) {}
    explicit WT_Code_Page(WT_Integer32 number) : m_stage(0), m_number(number) {}

    // Gives write access to the number itself. A change made through it leaves the read stage
    // alone.
    WT_Integer32& number() { return m_number; }
    WT_Integer32 number() const { return m_number; }

    WT_ID object_id() const override { return Code_Page_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;

    static WT_Result default_process(WT_Code_Page& item, WT_File& file);

private:
    // 0 white space next, 1 the value next, 2 the closing ")" next.
    WT_Integer32 m_stage;
    WT_Integer32 m_number;
};
