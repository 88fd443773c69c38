#pragma once
// Positions at each of which the current marker symbol is drawn at the current marker size.
// The writer may hold a list back; later lists are always appended to it.
#include "w2d/objects/point_set.h"

class WT_Polymarker : public WT_Drawable, public WT_Point_Set {
public:
    WT_Polymarker() {}
    // With copy clear the points are borrowed and must outlive the list.
    WT_Polymarker(WT_Integer32 count, WT_Logical_Point const* points, WT_Boolean copy)
        : WT_Point_Set(count, points, copy)
    {
    }

    WT_ID object_id() const override { return Polymarker_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result delay(WT_File& file) const override;
    WT_Result dump(WT_File& file) const override;
    // Appends other's points; throws No_Memory.
    WT_Boolean merge(WT_Drawable const& other) override;
    void update_bounds(WT_File* file) override;

    static WT_Result default_process(WT_Polymarker& item, WT_File& file);
};
