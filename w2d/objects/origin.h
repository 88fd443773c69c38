#pragma once
// 'O': moves the file's current point, the base of the relative coordinates that follow.
#include "w2d/stream/file.h"

class WT_Origin : public WT_Object {
public:
    WT_Origin() {}
    explicit WT_Origin(WT_Logical_Point const& origin) : m_origin(origin) {}

    WT_Logical_Point const& origin() const { return m_origin; }

    WT_Type object_type() const override { return Drawable; }
    WT_ID object_id() const override { return Origin_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override { return serialize_body(file, true); }
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;

    // With move clear the current point stays where it is: the point-set writers have
    // already moved it to the end of their list.
    WT_Result serialize_body(WT_File& file, WT_Boolean move) const;

    static WT_Result default_process(WT_Origin& origin, WT_File& file);

private:
    WT_Logical_Point m_origin;
};
