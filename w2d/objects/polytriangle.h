#pragma once
// Filled triangle strips (every three consecutive points a triangle). The writer may hold a
// strip back and join the next one to it when the two share an end edge; single triangles
// are turned so that a shared edge becomes an end edge.
#include <new>

#include "w2d/objects/point_set.h"

// What strips and marker lists share: their three opcodes read, skipped and written, and a
// held-back copy.
struct WT_Point_List_Opcodes {
    WT_Byte sixteen;
    WT_Byte thirty_two;
    char ascii;

    WT_Result materialize(WT_Point_Set& set, WT_Opcode const& opcode, WT_File& file) const;
    WT_Result skip(WT_Point_Set& set, WT_Opcode const& opcode, WT_File& file) const;
    WT_Result dump(WT_Point_Set const& set, WT_File& file) const
    {
        return set.serialize(file, ascii, thirty_two, sixteen);
    }

    // A copy of list (points and flags) becomes the file's delayed drawable.
    template <class T>
    static WT_Result delay(T const& list, WT_File& file)
    {
        T* copy = new (std::nothrow) T();
        if (!copy)
            return WT_Result::No_Memory;
        try {
            static_cast<WT_Point_Set&>(*copy) = list;
        } catch (...) {
            delete copy;
            return WT_Result::No_Memory;
        }
        file.set_delayed_drawable(copy);
        return WT_Result::Ok;
    }
};

class WT_Polytriangle : public WT_Drawable, public WT_Point_Set {
public:
    WT_Polytriangle() {}
    // With copy clear the points are borrowed and must outlive the strip.
    WT_Polytriangle(WT_Integer32 count, WT_Logical_Point const* points, WT_Boolean copy)
        : WT_Point_Set(count, points, copy)
    {
    }

    WT_ID object_id() const override { return Polytriangle_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    // A strip of fewer than 3 points writes nothing.
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result delay(WT_File& file) const override;
    WT_Result dump(WT_File& file) const override;
    // Joins other when it continues this strip across an end edge; throws No_Memory.
    WT_Boolean merge(WT_Drawable const& other) override;
    void update_bounds(WT_File* file) override;

    static WT_Result default_process(WT_Polytriangle& item, WT_File& file);

private:
    // Room for count points in owned storage, twice that when it has to grow.
    void make_room(WT_Integer32 count);
};
