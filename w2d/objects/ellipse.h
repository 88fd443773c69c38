#pragma once
// Circles, circular arcs, ellipses and elliptical arcs: a centre, two radii, start and end
// angles and the tilt of the major axis, angles in 1/65536 of a turn. The same opcodes are a
// filled shape while fill is on and an outline while it is off.
#include "w2d/stream/object.h"

class WT_Ellipse : public WT_Drawable {
public:
    // Equal angles mean a full turn: end becomes start + 65536.
    WT_Ellipse(WT_Integer32 x, WT_Integer32 y, WT_Integer32 major, WT_Integer32 minor, WT_Unsigned_Integer16 start = 0,
               WT_Unsigned_Integer16 end = 0, WT_Unsigned_Integer16 tilt = 0);

    WT_Logical_Point position() const { return m_position; }
    WT_Integer32 major() const { return m_major; }
    WT_Integer32 minor() const { return m_minor; }
    WT_Unsigned_Integer16 start() const { return m_start; }
    // May exceed 65535 for arcs that cross angle 0.
    WT_Unsigned_Integer32 end() const { return m_end; }
    WT_Unsigned_Integer16 tilt() const { return m_tilt; }
    float start_fraction() const;
    float end_fraction() const;
    float tilt_fraction() const;
    float start_radian() const;
    float end_radian() const;
    float tilt_radian() const;

    void transform(WT_Logical_Transform const& transform);

    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    void update_bounds(WT_File* file) override;

    // The writer shared by both classes: fill set as the class needs, then the form the
    // shape and the numbers allow.
    WT_Result serialize(WT_File& file, bool filled) const;
    using WT_Object::serialize;

    static bool angle_in_arc(double angle, double from, double to);

protected:
    WT_Ellipse();
    WT_Ellipse(WT_Ellipse const&) = default;

private:
    WT_Result read_binary(WT_Byte op, WT_File& file);
    WT_Result read_single_ascii(WT_Byte op, WT_File& file);
    WT_Result read_extended(WT_Opcode const& opcode, WT_File& file);
    WT_Result finish(WT_File& file);

    WT_Logical_Point m_position;
    WT_Integer32 m_major = 0;
    WT_Integer32 m_minor = 0;
    WT_Unsigned_Integer16 m_start = 0;
    WT_Unsigned_Integer32 m_end = 65536;
    WT_Unsigned_Integer16 m_tilt = 0;
    // Progress of materialize: 0 nothing read; each form counts up through its operands;
    // Complete once the shape is whole.
    enum { Complete = 7 };
    WT_Integer32 m_stage = 0;
    bool m_transformed = false;
};

class WT_Filled_Ellipse : public WT_Ellipse {
public:
    WT_Filled_Ellipse() {}
    WT_Filled_Ellipse(WT_Integer32 x, WT_Integer32 y, WT_Integer32 major, WT_Integer32 minor,
                      WT_Unsigned_Integer16 start = 0, WT_Unsigned_Integer16 end = 0, WT_Unsigned_Integer16 tilt = 0)
        : WT_Ellipse(x, y, major, minor, start, end, tilt)
    {
    }

    WT_ID object_id() const override { return Filled_Ellipse_ID; }
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override { return WT_Ellipse::serialize(file, true); }

    static WT_Result default_process(WT_Filled_Ellipse& item, WT_File& file);
};

class WT_Outline_Ellipse : public WT_Ellipse {
public:
    WT_Outline_Ellipse() {}
    WT_Outline_Ellipse(WT_Integer32 x, WT_Integer32 y, WT_Integer32 major, WT_Integer32 minor,
                       WT_Unsigned_Integer16 start = 0, WT_Unsigned_Integer16 end = 0, WT_Unsigned_Integer16 tilt = 0)
        : WT_Ellipse(x, y, major, minor, start, end, tilt)
    {
    }

    WT_ID object_id() const override { return Outline_Ellipse_ID; }
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override { return WT_Ellipse::serialize(file, false); }

    static WT_Result default_process(WT_Outline_Ellipse& item, WT_File& file);
};
