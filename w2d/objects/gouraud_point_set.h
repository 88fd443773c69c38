#pragma once
// A point list with one colour per point, read and written with each point followed by its
// colour: the vertices of the Gouraud-shaded shapes.
#include "w2d/objects/color.h"
#include "w2d/objects/point_set.h"

class WT_Gouraud_Point_Set : public WT_Point_Set {
public:
    WT_Gouraud_Point_Set() {}
    // With copy clear points and colours are borrowed: they must outlive the set and are
    // never changed. Throws WT_Result::No_Memory.
    WT_Gouraud_Point_Set(WT_Integer32 count, WT_Logical_Point const* points, WT_RGBA32 const* colors, WT_Boolean copy);
    WT_Gouraud_Point_Set(WT_Gouraud_Point_Set const&) = delete;
    WT_Gouraud_Point_Set& operator=(WT_Gouraud_Point_Set const&) = delete;
    ~WT_Gouraud_Point_Set() override;

    WT_RGBA32 const* colors() const { return m_colors; }

    // The 32-bit or 16-bit form in a binary file when the count allows, else the extended
    // ASCII form "(<name> count point colour ...)", three vertices to a line.
    WT_Result serialize(WT_File& file, WT_String name, WT_Byte opcode_32, WT_Byte opcode_16) const;

    WT_Result materialize_32(WT_File& file) override { return read_binary(file, false, false); }
    WT_Result materialize_ascii(WT_File& file) override { return read_ascii(file, false); }
    WT_Result materialize_16(WT_File& file) override { return read_binary(file, true, false); }
    WT_Result skip_32(WT_File& file) override { return read_binary(file, false, true); }
    WT_Result skip_ascii(WT_File& file) override { return read_ascii(file, true); }
    WT_Result skip_16(WT_File& file) override { return read_binary(file, true, true); }

protected:
    // Read progress: what the next call reads.
    enum Stage {
        Count,       // the vertex count
        Point,       // the point of vertex m_next_point
        Color,       // its colour
        Ascii_Done   // the ASCII list is complete, its closing parenthesis next
    };
    WT_Integer32 m_stage = Count;

private:
    WT_Result read_binary(WT_File& file, bool sixteen, bool skip);
    WT_Result read_ascii(WT_File& file, bool skip);
    // Point and colour storage for vertices up to needed - 1, grown with what arrived.
    WT_Result grow_vertices(WT_Integer32 needed);

    WT_RGBA32* m_colors = nullptr;
    bool m_owns_colors = false;
    WT_Integer32 m_colors_capacity = 0;
};
