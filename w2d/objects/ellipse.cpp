/*
 * Reads, writes, transforms and bounds circles, ellipses and their arcs. One object holds centre,
 * two radii, start and end angle and tilt, with angles counted as 65536 to a full turn.
 * Materialize chooses a reader by opcode, the reader advances m_stage until Complete, and finish
 * then applies the file's transform and brings the end angle into the internal form, past the
 * start. Serialize works on a local Shape and picks the opcode from the radii, the angles and the
 * ranges of the values. The filled and outline classes differ here in the action they call.
 */
#include "w2d/objects/ellipse.h"

#include <cmath>
#include <cstdlib>

#include "w2d/stream/file.h"

namespace {

// One more than a 16-bit field can hold, so a full turn from 0 can be told from an empty sweep
// only in the 32-bit m_end.
const WT_Unsigned_Integer32 full_turn = 65536;
const float two_pi_float = 6.283185308f;

bool fits_16(WT_Integer32 v)
{
    return v >= -32768 && v <= 32767;
}

// Converts angle units to turns: 16384 gives 0.25. Values past one turn are not reduced, so an end
// of 81920 gives 1.25.
float fraction(WT_Unsigned_Integer32 angle)
{
    return static_cast<float>(angle) / 65536.0f;
}

float radian(WT_Unsigned_Integer32 angle)
{
    return fraction(angle) * two_pi_float;
}

// The shape as it is written: transformed when the file asks and it is not yet.
struct Shape {
    WT_Logical_Point centre;
    WT_Integer32 major;
    WT_Integer32 minor;
    WT_Unsigned_Integer16 tilt;
};

WT_Integer32 scaled_radius(WT_Integer32 radius, double scale)
{
    // Cuts towards zero before dropping the sign, so radius 7 at scale -1.5 becomes -10.5, then
    // -10, then 10. A mirroring scale therefore still yields a positive radius.
    return static_cast<WT_Integer32>(std::fabs(std::trunc(static_cast<double>(radius) * scale)));
}

// Works on a copy passed by value, which lets the const serialize use it as well as transform().
Shape transformed(Shape shape, WT_Logical_Transform const& t)
{
    shape.centre = shape.centre.transform(t);
    // The radii take the scales of their own axes, so unequal scales can turn a circle into an
    // ellipse or the reverse.
    shape.major = scaled_radius(shape.major, t.m_scale_x);
    shape.minor = scaled_radius(shape.minor, t.m_scale_y);
    // A quarter turn is 16384 units. The cast wraps the sum into one turn: a tilt of 57344 turned
    // by 90 degrees is 73728, stored as 8192.
    shape.tilt = static_cast<WT_Unsigned_Integer16>(shape.tilt + (t.rotation() / 90) * 16384);
    return shape;
}

} // namespace

WT_Ellipse::WT_Ellipse() = default;

WT_Ellipse::WT_Ellipse(WT_Integer32 x, WT_Integer32 y, WT_Integer32 major, WT_Integer32 minor,
                       WT_Unsigned_Integer16 start, WT_Unsigned_Integer16 end, WT_Unsigned_Integer16 tilt)
    : m_position(x, y), m_major(major), m_minor(minor), m_start(start), m_end(end), m_tilt(tilt), m_stage(Complete)
{
    // Keeps the end above the start, so the sweep is a plain difference. From 49152 to 16384 the
    // end becomes 81920, a half turn, and equal angles become a full turn.
    if (m_end <= m_start)
        m_end += full_turn;
}

float WT_Ellipse::start_fraction() const
{
    return fraction(m_start);
}

float WT_Ellipse::end_fraction() const
{
    // Can exceed 1, because the end angle may lie beyond a full turn.
    return fraction(m_end);
}

float WT_Ellipse::tilt_fraction() const
{
    return fraction(m_tilt);
}

float WT_Ellipse::start_radian() const
{
    return radian(m_start);
}

float WT_Ellipse::end_radian() const
{
    return radian(m_end);
}

float WT_Ellipse::tilt_radian() const
{
    return radian(m_tilt);
}

void WT_Ellipse::transform(WT_Logical_Transform const& t)
{
    // The flag keeps an ellipse that finish() already transformed from being scaled and turned a
    // second time.
    if (m_transformed)
        return;
    Shape shape = transformed({m_position, m_major, m_minor, m_tilt}, t);
    m_position = shape.centre;
    m_major = shape.major;
    m_minor = shape.minor;
    // The rotation goes into the tilt alone; start and end are measured from the tilted axis and
    // stay as they are.
    m_tilt = shape.tilt;
    m_transformed = true;
}

// ---- Writing ----

WT_Result WT_Ellipse::serialize(WT_File& file, bool filled) const
{
    // Earlier delayed output has to reach the file before this shape and its attributes.
    WT_Result result = file.flush_delayed_drawable();
    if (result != WT_Result::Ok)
        return result;
    const bool fill_in_effect = file.rendition().fill().fill();
    WT_Unsigned_Integer32 mask = filled ? 0x27210D : 0x2FA53D;
    // The fill attribute is changed only when the rendition differs from what this shape needs.
    // Its bit joins the mask so that the sync below covers the change.
    if (fill_in_effect != filled) {
        file.desired_rendition().fill().set(filled);
        mask |= WT_Attribute_State::Fill_Bit;
    }
    if ((result = file.desired_rendition().sync(file, mask)) != WT_Result::Ok)
        return result;

    // The object is const, so the transform is applied to this copy and m_transformed stays as it
    // is.
    Shape shape{m_position, m_major, m_minor, m_tilt};
    if (file.heuristics().apply_transform() && !m_transformed)
        shape = transformed(shape, file.heuristics().transform());
    // Judged after the transform: radii 10 and 20 under scales 2 and 1 both become 20, and the
    // shape is written as a circle.
    const bool circle = shape.major == shape.minor;

    if (file.heuristics().allow_binary_data()) {
        // Only the binary forms store the centre as a difference; the ASCII ones below write it as
        // an absolute position.
        const WT_Logical_Point centre = file.to_relative(shape.centre);
        // The end angle loses its extra turn in the 16-bit field: 81920 goes out as 16384. With a
        // start of 49152, finish() sees an end below the start and adds the turn again when
        // reading.
        if (!circle) {
            if ((result = file.write_byte('e')) != WT_Result::Ok || (result = file.write_points(1, &centre)) != WT_Result::Ok ||
                (result = file.write_int32(shape.major)) != WT_Result::Ok ||
                (result = file.write_int32(shape.minor)) != WT_Result::Ok ||
                (result = file.write_uint16(m_start)) != WT_Result::Ok ||
                (result = file.write_uint16(static_cast<WT_Unsigned_Integer16>(m_end))) != WT_Result::Ok)
                return result;
            return file.write_uint16(shape.tilt);
        }
        if (m_end == m_start) {
            // A negative radius would come back as a large one from the unsigned 16-bit field.
            if (fits_16(centre.m_x) && fits_16(centre.m_y) && shape.major >= 0 && shape.major <= 32767) {
                if ((result = file.write_byte(0x12)) != WT_Result::Ok ||
                    (result = file.write_int16(static_cast<WT_Integer16>(centre.m_x))) != WT_Result::Ok ||
                    (result = file.write_int16(static_cast<WT_Integer16>(centre.m_y))) != WT_Result::Ok)
                    return result;
                return file.write_int16(static_cast<WT_Integer16>(shape.major));
            }
            if ((result = file.write_byte('r')) != WT_Result::Ok || (result = file.write_points(1, &centre)) != WT_Result::Ok)
                return result;
            return file.write_int32(shape.major);
        }
        // The tilt of a circle only turns its angles.
        if ((result = file.write_byte(0x92)) != WT_Result::Ok || (result = file.write_points(1, &centre)) != WT_Result::Ok ||
            (result = file.write_int32(shape.major)) != WT_Result::Ok ||
            (result = file.write_uint16(static_cast<WT_Unsigned_Integer16>(m_start + shape.tilt))) != WT_Result::Ok)
            return result;
        // Both sums wrap at 65536, which keeps the arc the same: an end of 65536 with tilt 16384
        // is written as 16384.
        return file.write_uint16(static_cast<WT_Unsigned_Integer16>(m_end + shape.tilt));
    }

    if ((result = file.write_geometry_indent()) != WT_Result::Ok)
        return result;
    if (circle) {
        // Turned by the tilt and wrapped to 16 bits, the two angles are equal exactly when the
        // sweep is a whole number of turns. Angles 0 and 65536 both give 0, so a full circle takes
        // the short "R" form.
        const auto s = static_cast<WT_Unsigned_Integer16>(m_start + shape.tilt);
        const auto e = static_cast<WT_Unsigned_Integer16>(m_end + shape.tilt);
        if (s == e) {
            if ((result = file.write("R ")) != WT_Result::Ok || (result = file.write_ascii_point(shape.centre)) != WT_Result::Ok ||
                (result = file.write(" ")) != WT_Result::Ok)
                return result;
            return file.write_ascii(shape.major);
        }
        if ((result = file.write("(Circle ")) != WT_Result::Ok || (result = file.write_ascii_point(shape.centre)) != WT_Result::Ok ||
            (result = file.write(" ")) != WT_Result::Ok || (result = file.write_ascii(shape.major)) != WT_Result::Ok ||
            (result = file.write(" ")) != WT_Result::Ok || (result = file.write_ascii_uint16(s)) != WT_Result::Ok ||
            (result = file.write(",")) != WT_Result::Ok || (result = file.write_ascii_uint16(e)) != WT_Result::Ok)
            return result;
        return file.write(")");
    }
    if (m_end == m_start && shape.tilt == 0) {
        if ((result = file.write("E ")) != WT_Result::Ok || (result = file.write_ascii_points(1, &shape.centre)) != WT_Result::Ok ||
            (result = file.write(" ")) != WT_Result::Ok || (result = file.write_ascii(shape.major)) != WT_Result::Ok ||
            (result = file.write(",")) != WT_Result::Ok)
            return result;
        return file.write_ascii(shape.minor);
    }
    // Unlike in the binary form the end angle is written with its full 32-bit value, so 81920
    // appears as such and read_extended keeps it.
    if ((result = file.write("(Ellipse ")) != WT_Result::Ok || (result = file.write_ascii_point(shape.centre)) != WT_Result::Ok ||
        (result = file.write(" ")) != WT_Result::Ok || (result = file.write_ascii(shape.major)) != WT_Result::Ok ||
        (result = file.write(",")) != WT_Result::Ok || (result = file.write_ascii(shape.minor)) != WT_Result::Ok ||
        (result = file.write(" ")) != WT_Result::Ok || (result = file.write_ascii_uint16(m_start)) != WT_Result::Ok ||
        (result = file.write(",")) != WT_Result::Ok || (result = file.write_ascii_uint32(m_end)) != WT_Result::Ok ||
        (result = file.write(" ")) != WT_Result::Ok || (result = file.write_ascii_uint16(shape.tilt)) != WT_Result::Ok)
        return result;
    return file.write(")");
}

// ---- Reading ----

// Stages of the binary forms: 0 the centre, 1 the radius (or major), 2 minor ('e'), 3 start,
// 4 end, 5 tilt ('e').
WT_Result WT_Ellipse::read_binary(WT_Byte op, WT_File& file)
{
    // Each stage reads one field and moves on only after success, so a repeated call resumes at
    // the field that failed. The opcode must be the same one on each call.
    WT_Result result;
    if (m_stage == 0) {
        // The short circle stores its centre in 16 bits per coordinate, which is widened before
        // the common steps.
        if (op == 0x12) {
            WT_Logical_Point_16 small;
            if ((result = file.read_points_16(1, &small)) != WT_Result::Ok)
                return result;
            m_position = WT_Logical_Point(small);
        } else if ((result = file.read_points(1, &m_position)) != WT_Result::Ok) {
            return result;
        }
        m_stage = 1;
    }
    if (m_stage == 1) {
        if (op == 0x12) {
            WT_Unsigned_Integer16 radius;
            if ((result = file.read_uint16(radius)) != WT_Result::Ok)
                return result;
            m_major = radius;
        } else if ((result = file.read_int32(m_major)) != WT_Result::Ok) {
            return result;
        }
        if (op != 'e') {
            // The circle forms carry one radius, so stage 2 is passed over.
            m_minor = m_major;
            if (op != 0x92) {
                // These two opcodes hold no angles. The full sweep is set outright, as no later
                // stage would fill it in.
                m_start = 0;
                m_end = full_turn;
                m_tilt = 0;
                m_stage = Complete;
            } else {
                m_stage = 3;
            }
        } else {
            m_stage = 2;
        }
    }
    if (m_stage == 2) {
        if ((result = file.read_int32(m_minor)) != WT_Result::Ok)
            return result;
        m_stage = 3;
    }
    if (m_stage == 3) {
        if ((result = file.read_uint16(m_start)) != WT_Result::Ok)
            return result;
        m_stage = 4;
    }
    if (m_stage == 4) {
        WT_Unsigned_Integer16 end;
        if ((result = file.read_uint16(end)) != WT_Result::Ok)
            return result;
        m_end = end;
        m_stage = op == 'e' ? 5 : Complete;
    }
    if (m_stage == 5) {
        if ((result = file.read_uint16(m_tilt)) != WT_Result::Ok)
            return result;
        m_stage = Complete;
    }
    if (m_stage != Complete)
        return WT_Result::Not_Supported;
    // m_position holds a difference until here. Converting after the last field means a read
    // resumed halfway does not convert it twice.
    m_position = file.from_relative(m_position);
    return WT_Result::Ok;
}

// 'R': 0 the centre, 1 the radius. 'E': 0 the centre, 1 major and minor as a point.
WT_Result WT_Ellipse::read_single_ascii(WT_Byte op, WT_File& file)
{
    WT_Result result;
    if (m_stage == 0) {
        if ((result = file.read_ascii_point(m_position)) != WT_Result::Ok)
            return result;
        m_stage = 1;
    }
    if (m_stage != 1)
        return WT_Result::Not_Supported;
    // "R" leaves both angles at 0. For streams from version 31 on, finish() then makes the end
    // 65536; for earlier ones the equal angles stay.
    if (op == 'R') {
        if ((result = file.read_ascii(m_major)) != WT_Result::Ok)
            return result;
        m_minor = m_major;
        m_start = 0;
        m_end = 0;
        m_tilt = 0;
    } else {
        // Two numbers with a comma between them have the same form as a point, so major arrives as
        // x and minor as y.
        WT_Logical_Point radii;
        if ((result = file.read_ascii_point(radii)) != WT_Result::Ok)
            return result;
        m_major = radii.m_x;
        m_minor = radii.m_y;
    }
    m_stage = Complete;
    return WT_Result::Ok;
}

// "(Circle": 0 centre, 1 radius, 3 angles, 6 closing parenthesis.
// "(Ellipse": 0 centre, 1 radii, 3 angles, 5 tilt, 6 closing parenthesis.
WT_Result WT_Ellipse::read_extended(WT_Opcode const& opcode, WT_File& file)
{
    // The token decides which stages apply: a circle goes 0, 1, 3, 6, and an ellipse has the tilt
    // at 5 in between.
    const bool circle = opcode.token_is("(Circle");
    if (!circle && !opcode.token_is("(Ellipse"))
        return WT_Result::Wrong_Opcode_Kind;
    WT_Result result;
    if (m_stage == 0) {
        if ((result = file.read_ascii_point(m_position)) != WT_Result::Ok)
            return result;
        m_stage = 1;
    }
    if (m_stage == 1) {
        if (circle) {
            if ((result = file.read_ascii(m_major)) != WT_Result::Ok)
                return result;
            m_minor = m_major;
        } else {
            WT_Logical_Point radii;
            if ((result = file.read_ascii_point(radii)) != WT_Result::Ok)
                return result;
            m_major = radii.m_x;
            m_minor = radii.m_y;
        }
        m_stage = 3;
    }
    if (m_stage == 3) {
        WT_Logical_Point angles;
        if ((result = file.read_ascii_point(angles)) != WT_Result::Ok)
            return result;
        // Tested while the values are still signed; after the casts below a negative angle would
        // look like a large valid one.
        if (angles.m_x < 0 || angles.m_y < 0)
            return WT_Result::Corrupt_Data;
        m_start = static_cast<WT_Unsigned_Integer16>(angles.m_x);
        // Seventeen bits are kept, enough for an end up to 131071, one turn beyond the largest
        // start. So 81920 survives, while the start is cut to 16 bits.
        m_end = static_cast<WT_Unsigned_Integer32>(angles.m_y) & 0x1FFFF;
        m_stage = circle ? 6 : 5;
    }
    if (m_stage == 5) {
        if ((result = file.read_ascii_uint16(m_tilt)) != WT_Result::Ok)
            return result;
        m_stage = 6;
    }
    if (m_stage != 6)
        return WT_Result::Not_Supported;
    if ((result = opcode.skip_to_closing_paren(file)) != WT_Result::Ok)
        return result;
    m_stage = Complete;
    return WT_Result::Ok;
}

WT_Result WT_Ellipse::materialize(WT_Opcode const& opcode, WT_File& file)
{
    // An object that already has its values, whether from a finished read or from the constructor
    // with operands, is not read into again.
    if (m_stage == Complete)
        return WT_Result::Not_Supported;
    WT_Result result;
    if (opcode.type() == WT_Opcode::Single_Byte) {
        const WT_Byte op = opcode.token()[0];
        if (op == 0x12 || op == 'r' || op == 0x92 || op == 'e')
            result = read_binary(op, file);
        else if (op == 'R' || op == 'E')
            result = read_single_ascii(op, file);
        else
            return WT_Result::Wrong_Opcode_Kind;
    } else if (opcode.type() == WT_Opcode::Extended_ASCII) {
        result = read_extended(opcode, file);
    } else {
        return WT_Result::Wrong_Opcode_Kind;
    }
    if (result != WT_Result::Ok)
        return result;
    // The readers return Ok only with the stage at Complete, so this runs once per object, after
    // the last field.
    return finish(file);
}

WT_Result WT_Ellipse::finish(WT_File& file)
{
    // Cleared so that transform() does not skip the values just read.
    m_transformed = false;
    if (file.heuristics().apply_transform())
        transform(file.heuristics().transform());
    set_materialized(true);
    // Streams before 0.31 stored the end angle one short, and equal angles meant a full circle
    // kept as such.
    if (file.stream_version() < 31) {
        if (m_start == m_end)
            return WT_Result::Ok;
        if (m_end < full_turn)
            m_end += 1;
    }
    // The same rule as in the constructor: an end of 0 with a start of 0 becomes 65536, a full
    // turn.
    if (m_end <= m_start)
        m_end += full_turn;
    return WT_Result::Ok;
}

WT_Result WT_Ellipse::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() == WT_Opcode::Extended_ASCII)
        return opcode.skip_to_closing_paren(file);
    if (opcode.type() != WT_Opcode::Single_Byte)
        return WT_Result::Wrong_Opcode_Kind;
    // The lengths are the sums of the fields read_binary takes: 6 is three 16-bit values, 12 a
    // 32-bit point and radius, 16 adds two angles, and 22 adds the minor radius and tilt as well.
    switch (opcode.token()[0]) {
    case 0x12:
        return file.skip(6);
    case 'r':
        return file.skip(12);
    case 0x92:
        return file.skip(16);
    case 'e':
        return file.skip(22);
    case 'R':
    case 'E': {
        // The operands are read into the object itself, which is being discarded.
        WT_Result result = read_single_ascii(opcode.token()[0], file);
        // A completed read leaves the stage at Complete, which would make a later materialize
        // refuse the object. After a failure the stage is kept, so the skip can be resumed.
        if (result == WT_Result::Ok)
            m_stage = 0;
        return result;
    }
    default:
        return WT_Result::Wrong_Opcode_Kind;
    }
}

// ---- Bounds ----

bool WT_Ellipse::angle_in_arc(double angle, double from, double to)
{
    const double two_pi = 6.283185307179586;
    // For a rising arc the angle is moved by whole turns to the first place at or after from, then
    // compared with to. With an arc from 5 to 7, angle 0.5 becomes about 6.78 and lies inside.
    if (to > from) {
        while (angle < from)
            angle += two_pi;
        while (angle - two_pi > from)
            angle -= two_pi;
        return from <= angle && angle <= to;
    }
    // A falling arc is handled as the mirror image: the angle is brought to the nearest place at
    // or below from.
    while (angle > from)
        angle -= two_pi;
    while (angle + two_pi < from)
        angle += two_pi;
    return to <= angle && angle <= from;
}

// Adds the two end points of the arc, then those of the four extremes of the tilted ellipse that
// the arc really passes. The result is tighter than the box of the whole ellipse when only part is
// drawn.
void WT_Ellipse::update_bounds(WT_File* file)
{
    const double pi = 3.141592653589793;
    const double cx = m_position.m_x, cy = m_position.m_y;
    const double a = m_major, b = m_minor;
    const double t = radian(m_tilt);
    const double c = std::cos(t), s = std::sin(t);
    // Half the width and half the height of the whole tilted ellipse. With no tilt they are simply
    // the two radii.
    const double w = std::sqrt((a * c) * (a * c) + (b * s) * (b * s));
    const double h = std::sqrt((a * s) * (a * s) + (b * c) * (b * c));
    auto add = [&](double x, double y) {
        WT_Drawable::update_bounds(WT_Logical_Point(static_cast<WT_Integer32>(x), static_cast<WT_Integer32>(y)), file);
    };
    const double start = radian(m_start), end = radian(m_end);
    double dxs = 0, dys = 0;
    for (int i = 0; i < 2; ++i) {
        const double theta = i == 0 ? start : end;
        const double dx = a * std::cos(theta) * c - b * std::sin(theta) * s;
        const double dy = a * std::cos(theta) * s + b * std::sin(theta) * c;
        add(cx + dx, cy + dy);
        // The point one unit further is added too, because the conversion to integers drops the
        // fraction and could cut the far edge.
        add(cx + dx + 1, cy + dy + 1);
        if (i == 0) {
            // The start offset is kept for the extremes below. Each of them widens one axis only,
            // and the start point, already included, serves as a neutral value for the other.
            dxs = dx;
            dys = dy;
        }
    }
    const double phi_s = std::atan2(std::sin(start), std::cos(start));
    // atan2 brings the start into a single turn around 0; the end is shifted by the same amount so
    // that the length of the sweep is unchanged.
    const double phi_e = phi_s - start + end;
    // The extreme on the other side lies half a turn away, brought back into the range above -pi
    // and up to pi.
    auto opposite = [&](double phi) {
        phi -= pi;
        return phi <= -pi ? phi + 2 * pi : phi;
    };
    // The parameter angle at which x is largest, where its derivative is zero. For an untilted
    // circle of radius 10 at the origin it is 0, and a full sweep then adds x from -10 to 11.
    const double phi_x = std::atan2(-b * s, a * c);
    if (angle_in_arc(phi_x, phi_s, phi_e))
        add(cx + w + 1, cy + dys + 1);
    if (angle_in_arc(opposite(phi_x), phi_s, phi_e))
        add(cx - w, cy + dys);
    // The same for y: without tilt the largest y lies at a quarter turn, and its opposite gives
    // the smallest.
    const double phi_y = std::atan2(b * c, a * s);
    if (angle_in_arc(phi_y, phi_s, phi_e))
        add(cx + dxs + 1, cy + h + 1);
    if (angle_in_arc(opposite(phi_y), phi_s, phi_e))
        add(cx + dxs, cy - h);
}

// ---- The two classes ----

WT_Result WT_Filled_Ellipse::process(WT_File& file)
{
    return file.call_action(file.filled_ellipse_action(), *this);
}

WT_Result WT_Filled_Ellipse::default_process(WT_Filled_Ellipse&, WT_File&)
{
    // By default a filled ellipse changes nothing in the file's state; drawing it is left to the
    // action that is set.
    return WT_Result::Ok;
}

WT_Result WT_Outline_Ellipse::process(WT_File& file)
{
    return file.call_action(file.outline_ellipse_action(), *this);
}

WT_Result WT_Outline_Ellipse::default_process(WT_Outline_Ellipse&, WT_File&)
{
    return WT_Result::Ok;
}
