/*
 * Declares two drawables that combine WT_Drawable with WT_Gouraud_Point_Set, which holds the
 * vertices and does their reading and writing. The classes themselves add the opcode handling, the
 * action calls and the bounds, and share the point set's m_stage for resuming a read.
 */
#pragma once
// Gouraud-shaded drawables: a triangle strip and an open polyline with a colour per vertex.
// Neither is held back or joined.
#include "w2d/objects/gouraud_point_set.h"

class WT_Gouraud_Polytriangle : public WT_Drawable, public WT_Gouraud_Point_Set {
public:
    // Leaves an empty set, to be filled by materialize.
    WT_Gouraud_Polytriangle() {}
    WT_Gouraud_Polytriangle(WT_Integer32 count, WT_Logical_Point const* points, WT_RGBA32 const* colors, WT_Boolean copy)
        : WT_Gouraud_Point_Set(count, points, colors, copy)
    {
    }

    WT_ID object_id() const override { return Gouraud_Polytriangle_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    // Nothing for target versions below 600 or fewer than 3 vertices.
    WT_Result serialize(WT_File& file) const override;
    // May follow a materialize that stopped partway; the vertices already read are taken into
    // account.
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    void update_bounds(WT_File* file) override;

    static WT_Result default_process(WT_Gouraud_Polytriangle& item, WT_File& file);
};

// Differs from the strip in its opcodes and attributes, and in having no lower version limit.
class WT_Gouraud_Polyline : public WT_Drawable, public WT_Gouraud_Point_Set {
public:
    WT_Gouraud_Polyline() {}
    WT_Gouraud_Polyline(WT_Integer32 count, WT_Logical_Point const* points, WT_RGBA32 const* colors, WT_Boolean copy)
        : WT_Gouraud_Point_Set(count, points, colors, copy)
    {
    }

    WT_ID object_id() const override { return Gouraud_Polyline_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    void update_bounds(WT_File* file) override;

    // Accepts the polyline and does nothing with it.
    static WT_Result default_process(WT_Gouraud_Polyline& item, WT_File& file);
};
