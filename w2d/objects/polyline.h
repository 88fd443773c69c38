#pragma once
// Line drawables: open polylines (which the writer may hold back and join) and closed,
// filled polygons. Their point-list opcodes are shared; the fill in effect tells them apart.
#include "w2d/objects/point_set.h"

class WT_Polyline : public WT_Drawable, public WT_Point_Set {
public:
    WT_Polyline() {}
    // With copy clear the points are borrowed and must outlive the polyline.
    WT_Polyline(WT_Integer32 count, WT_Logical_Point const* points, WT_Boolean copy)
        : WT_Point_Set(count, points, copy) {}

    WT_ID object_id() const override { return Polyline_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override { return file.call_action(file.polyline_action(), *this); }
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result delay(WT_File& file) const override;
    WT_Result dump(WT_File& file) const override;
    // Joins other when it continues this one at either end (it may be reversed); the
    // joined list grows owned storage, borrowed points are copied first.
    WT_Boolean merge(WT_Drawable const& other) override;
    void update_bounds(WT_File* file) override;

    static WT_Result default_process(WT_Polyline& polyline, WT_File& file);
    // Operand bytes of the binary forms of opcode (the two-point lines, and the lists once
    // their count is among the available operand bytes), else -1.
    static int whole_record_size(WT_Byte opcode, WT_Byte const* operands, int available)
    {
        switch (opcode) {
        case 0x0C: return 8;
        case 'l': return 16;
        case 0x10: return whole_list_size(operands, available, true);
        case 'p': return whole_list_size(operands, available, false);
        default: return -1;
        }
    }
    // What materialize makes of such a record whose operands are all at hand; false, with
    // nothing changed, when the points have no storage.
    inline __attribute__((always_inline)) WT_Boolean take_whole_record(WT_Byte opcode, WT_Byte const* operands,
                                                                       WT_File& file)
    {
        if (opcode != 0x0C && opcode != 'l')
            return take_whole_list_record(opcode, operands, file);
        if (m_allocated < 2 && !make_line_storage())
            return false;
        file.decode_relative_points(2, opcode == 0x0C, operands, m_points);
        finish_line_read(file);
        return true;
    }
    // A fresh polyline's state, keeping the point storage; covers every member.
    void reset_in_place()
    {
        reset_drawable();
        reset_keeping_storage();
        m_stream_fill = -1;
    }

private:
    WT_Boolean make_line_storage();
    // take_whole_record for the list forms, kept apart so that lines stay short.
    WT_Boolean take_whole_list_record(WT_Byte opcode, WT_Byte const* operands, WT_File& file);
    void finish_line_read(WT_File& file)
    {
        m_count = 2;
        finish_absolute_read(file);
        set_materialized(true);
    }

    // In a held-back copy: whether fill was on in the stream when it was held back. An
    // attribute's sync updates the rendition before it flushes this copy, so at that point
    // the rendition may already show a fill the stream does not have yet. -1: not held back.
    signed char m_stream_fill = -1;
};

class WT_Polygon : public WT_Drawable, public WT_Point_Set {
public:
    WT_Polygon() {}
    WT_Polygon(WT_Integer32 count, WT_Logical_Point const* points, WT_Boolean copy)
        : WT_Point_Set(count, points, copy) {}

    WT_ID object_id() const override { return Polygon_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    void update_bounds(WT_File* file) override;

    static WT_Result default_process(WT_Polygon& polygon, WT_File& file);
    // Operand bytes of the binary lists once their count is among the available operand
    // bytes, else -1; take_whole_record reads such a list as materialize does.
    static int whole_record_size(WT_Byte opcode, WT_Byte const* operands, int available)
    {
        return opcode == 0x10 || opcode == 'p' ? whole_list_size(operands, available, opcode == 0x10) : -1;
    }
    WT_Boolean take_whole_record(WT_Byte opcode, WT_Byte const* operands, WT_File& file)
    {
        if (!take_whole_list(operands, opcode == 0x10, file))
            return false;
        set_materialized(true);
        return true;
    }
    // A fresh polygon's state, keeping the point storage; covers every member.
    void reset_in_place()
    {
        reset_drawable();
        reset_keeping_storage();
    }
};
