/*
 * Holds a drawing's units and converts points between application and stream coordinates. The
 * inverse matrix is derived only when a conversion back needs it, and each place that changes the
 * transform marks it stale. Writing emits "(Units ", the name, a space, the matrix and ")" in one
 * pass, while reading is a staged loop that can be resumed. The viewport option reuses both
 * through units_part().
 */
#include "w2d/stream/units.h"

#include <cmath>

#include "w2d/stream/file.h"

WT_Units::WT_Units() : m_inverse_valid(false), m_stage(0) {}

WT_Units::WT_Units(WT_Units const& other)
    : WT_Object(other), m_transform(other.m_transform), m_inverse(other.m_inverse), m_units(other.m_units),
      m_inverse_valid(other.m_inverse_valid), m_stage(other.m_stage)
{
}

WT_Units& WT_Units::operator=(WT_Units const& other)
{
    if (this != &other) {
        WT_Object::operator=(other);
        m_transform = other.m_transform;
        m_inverse = other.m_inverse;
        m_units = other.m_units;
        m_inverse_valid = other.m_inverse_valid;
        m_stage = other.m_stage;
    }
    return *this;
}

bool WT_Units::operator==(WT_Units const& other) const
{
    return m_units == other.m_units && m_transform == other.m_transform;
}

void WT_Units::set_transform(WT_Matrix const& transform)
{
    m_transform = transform;
    // Without this, inverse_transform() would go on returning the inverse of the previous matrix.
    m_inverse_valid = false;
}

WT_Matrix const& WT_Units::inverse_transform() const
{
    if (!m_inverse_valid) {
        m_transform.adjoint(m_inverse);
        m_inverse_valid = true;
    }
    return m_inverse;
}

WT_Point3D WT_Units::transform_to_stream(WT_Point3D const& point) const
{
    WT_Point3D out;
    m_transform.transform(point, out, nullptr, 0.0);
    return out;
}

WT_Logical_Point WT_Units::transform_to_logical(WT_Point3D const& point) const
{
    WT_Point3D out = transform_to_stream(point);
    // Truncation goes toward zero, so 2.9 gives 2 and -2.9 gives -2, where floor would give -3.
    // The z value is dropped, and x and y must fit in 32 bits.
    return WT_Logical_Point(static_cast<WT_Integer32>(std::trunc(out.m_x)), static_cast<WT_Integer32>(std::trunc(out.m_y)));
}

WT_Point3D WT_Units::transform_to_application(WT_Point3D const& point) const
{
    WT_Point3D out;
    inverse_transform().transform(point, out, nullptr, 0.0);
    return out;
}

WT_Point3D WT_Units::transform_to_application(WT_Logical_Point const& point) const
{
    // A logical point has no depth here, so it is taken to lie at z = 0.
    return transform_to_application(WT_Point3D(point.m_x, point.m_y, 0.0));
}

WT_Result WT_Units::serialize(WT_File& file) const
{
    WT_Result result = file.prepare_object_write();
    if (result != WT_Result::Ok)
        return result;
    if (!file.heuristics().allow_binary_data() && (result = file.write_indent()) != WT_Result::Ok)
        return result;
    if ((result = file.write("(Units ")) != WT_Result::Ok || (result = m_units.serialize(file)) != WT_Result::Ok ||
        (result = file.write(" ")) != WT_Result::Ok)
        return result;
    // The heuristics adjust a copy, so the units in memory keep their own matrix. Offset and scale
    // go in before the rotation, and the two conditions are independent: a rotation can be written
    // even when apply_transform() is off.
    WT_Matrix written(m_transform);
    WT_File_Heuristics const& heuristics = file.heuristics();
    if (heuristics.apply_transform())
        written.apply_offset_and_scale(heuristics.transform());
    if (heuristics.transform().rotation() != 0 && heuristics.rotate_units()) {
        WT_Matrix rotated;
        written.rotate(rotated, heuristics.transform().rotation());
        result = rotated.write(file);
    } else {
        result = written.write(file);
    }
    if (result != WT_Result::Ok)
        return result;
    return file.write(")");
}

// m_stage moves on only after its step succeeds. If the name cannot be read, the stage stays at 1,
// and the next call on the same object retries the name without skipping white space again.
WT_Result WT_Units::materialize(WT_Opcode const& opcode, WT_File& file)
{
    WT_Result result;
    for (;;) {
        switch (m_stage) {
        case 0:
            if ((result = file.skip_whitespace()) != WT_Result::Ok)
                return result;
            m_stage = 1;
            break;
        case 1:
            if ((result = m_units.materialize(file)) != WT_Result::Ok)
                return result;
            m_stage = 2;
            break;
        case 2:
            if ((result = m_transform.read(file)) != WT_Result::Ok)
                return result;
            // The matrix was read straight into the member, bypassing set_transform(), so the
            // cached inverse is dropped here too.
            m_inverse_valid = false;
            m_stage = 3;
            break;
        case 3:
            if ((result = opcode.skip_to_closing_paren(file)) != WT_Result::Ok)
                return result;
            // Back to the first stage, so the same object can read another group.
            m_stage = 0;
            set_materialized(true);
            return WT_Result::Ok;
        default: return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_Units::process(WT_File& file)
{
    return file.call_action(file.units_action(), *this);
}

WT_Result WT_Units::default_process(WT_Units& units, WT_File& file)
{
    // The rendition receives its own copy, so it does not depend on how long the object just read
    // lives.
    file.rendition().drawing_info().units() = units;
    return WT_Result::Ok;
}

WT_Result WT_Viewport_Option_Viewport_Units::materialize(WT_Object&, WT_Optioncode const& optioncode, WT_File& file)
{
    // Going through the units base selects its two-argument form. The option code serves as the
    // opcode, which is needed only to find the closing parenthesis; the owner is not used.
    return units_part().materialize(optioncode, file);
}

WT_Result WT_Viewport_Option_Viewport_Units::serialize(WT_Object const&, WT_File& file) const
{
    return units_part().serialize(file);
}
