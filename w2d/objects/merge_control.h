#pragma once
// Whether lines overwrite (opaque), merge with, or let through (transparent) what lies beneath.
#include "w2d/stream/object.h"

class WT_Merge_Control : public WT_Attribute {
public:
    enum WT_Merge_Format { Opaque = 309, Merge = 310, Transparent = 311 };

    WT_Merge_Control() : m_mode(Opaque), m_stage(0) {}
    explicit WT_Merge_Control(WT_Integer32 mode) : m_mode(mode), m_stage(0) {}

    WT_Integer32 merge_control() const { return m_mode; }
    void set(WT_Integer32 mode) { m_mode = mode; }

    WT_ID object_id() const override { return Merge_Control_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;

    static WT_Result default_process(WT_Merge_Control& item, WT_File& file);

private:
    WT_Integer32 m_mode;
    // 0 the keyword next, 1 the closing ")" next: a pause before the ")" must not read the
    // keyword again.
    WT_Integer32 m_stage;
};
