/*
 * Reads, skips, joins and writes open polylines and filled polygons, whose point lists share
 * opcodes and are told apart by the fill in effect. Reading dispatches on the opcode byte:
 * two-point lines are decoded here, lists go to WT_Point_Set. WT_Polyline::serialize syncs
 * attributes and passes the object to the file, which may have delay keep an owned copy, merge
 * extend it and dump emit the bytes later. A polygon is not held back: it flushes the held
 * drawable, makes sure fill is on and writes at once.
 */
#include "w2d/objects/polyline.h"

#include <cstring>
#include <new>

#include "w2d/objects/fill.h"

namespace {

// Attributes a polyline is drawn with (colour, fill, visibility, URL, line weight and
// style, layer, line and dash pattern, viewport, fill pattern, merge control, block
// reference, pen pattern, object node).
const WT_Unsigned_Integer32 Polyline_Mask = 0x2FA53F;
// A polygon is drawn without the line attributes.
const WT_Unsigned_Integer32 Polygon_Mask = 0x2F210D;
const WT_Unsigned_Integer32 Fill_Bit = WT_Attribute_State::Fill_Bit;

const WT_Byte Line_16 = 0x0C;
const WT_Byte Line_32 = 'l';
const WT_Byte Line_Ascii = 'L';
const WT_Byte List_16 = 0x10;
const WT_Byte List_32 = 'p';
const WT_Byte List_Ascii = 'P';

// The point-list opcodes both classes read.
WT_Result read_list(WT_Point_Set& set, WT_Byte op, WT_File& file)
{
    switch (op) {
    case List_16:
        return set.materialize_16(file);
    case List_32:
        return set.materialize_32(file);
    case List_Ascii:
        return set.materialize_ascii(file);
    default:
        return WT_Result::Wrong_Opcode_Kind;
    }
}

WT_Result skip_list(WT_Point_Set& set, WT_Byte op, WT_File& file)
{
    switch (op) {
    case List_16:
        return set.skip_16(file);
    case List_32:
        return set.skip_32(file);
    case List_Ascii:
        return set.skip_ascii(file);
    default:
        return WT_Result::Wrong_Opcode_Kind;
    }
}

} // namespace

// --- WT_Polyline -------------------------------------------------------------------------

WT_Result WT_Polyline::materialize(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Single_Byte)
        return WT_Result::Wrong_Opcode_Kind;
    WT_Byte const op = static_cast<WT_Byte>(opcode.token()[0]);
    WT_Result r;
    switch (op) {
    case Line_16:
    case Line_32:
    case Line_Ascii:
        // Borrowed points have m_allocated 0, so this test also gives them owned storage before
        // the read writes through m_points.
        if (m_allocated < 2 && !make_line_storage())
            return WT_Result::No_Memory;
        m_count = 2;
        if (op != Line_Ascii) {
            if ((r = file.read_relative_pair(op == Line_16, m_points)) != WT_Result::Ok)
                return r;
        } else {
            WT_Logical_Box box;
            if ((r = file.read_ascii_box(box)) != WT_Result::Ok)
                return r;
            m_points[0] = box.minpt();
            m_points[1] = box.maxpt();
        }
        finish_line_read(file);
        return WT_Result::Ok;
    default:
        r = read_list(*this, op, file);
        break;
    }
    if (r != WT_Result::Ok)
        return r;
    set_materialized(true);
    return WT_Result::Ok;
}

// Any opcode other than List_16 is decoded as the 32-bit list, so the caller must have screened it
// first, as whole_record_size does by returning -1 for others.
WT_Boolean WT_Polyline::take_whole_list_record(WT_Byte opcode, WT_Byte const* operands, WT_File& file)
{
    if (!take_whole_list(operands, opcode == List_16, file))
        return false;
    set_materialized(true);
    return true;
}

WT_Boolean WT_Polyline::make_line_storage()
{
    // Allocated before clear, so that a failure leaves the old points in place, as
    // take_whole_record promises.
    WT_Logical_Point* two = new (std::nothrow) WT_Logical_Point[2];
    if (!two)
        return false;
    clear();
    m_points = two;
    m_allocated = 2;
    return true;
}

WT_Result WT_Polyline::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Single_Byte)
        return WT_Result::Wrong_Opcode_Kind;
    switch (static_cast<WT_Byte>(opcode.token()[0])) {
    case Line_16:
        // Two points of two coordinates at 2 bytes make 8; the 32-bit form below takes 4 bytes per
        // coordinate, hence 16.
        return file.skip(8);
    case Line_32:
        return file.skip(16);
    case Line_Ascii:
        // m_next_point counts the points already passed, so a resumed skip goes on.
        while (m_next_point < 2) {
            WT_Logical_Point scratch;
            WT_Result r = file.read_ascii_point(scratch);
            if (r != WT_Result::Ok)
                return r;
            ++m_next_point;
        }
        // Without the reset, the next ASCII skip on this object would find 2 and pass over
        // nothing.
        m_next_point = 0;
        return WT_Result::Ok;
    default:
        return skip_list(*this, static_cast<WT_Byte>(opcode.token()[0]), file);
    }
}

WT_Result WT_Polyline::default_process(WT_Polyline&, WT_File&)
{
    return WT_Result::Ok;
}

WT_Result WT_Polyline::serialize(WT_File& file) const
{
    if (count() < 1)
        return WT_Result::Bad_Usage;
    WT_Unsigned_Integer32 mask = Polyline_Mask;
    if (count() != 2) {
        // The point-list opcodes read as a polygon while fill is on, so a list must go out
        // with fill off in effect.
        if (file.rendition().fill().fill()) {
            file.desired_rendition().fill().set(false);
        } else if (static_cast<WT_Attribute_State const&>(file.desired_rendition()).fill().fill()) {
            // A fill-on the caller set for later objects stays pending, unwritten.
            mask &= ~Fill_Bit;
        }
    }
    // Comes before the merge: a changed attribute flushes the held-back copy during the sync, so
    // points drawn under different attributes are not joined.
    WT_Result r = file.desired_rendition().sync(file, mask);
    if (r != WT_Result::Ok)
        return r;
    return file.merge_or_delay_drawable(*this);
}

WT_Result WT_Polyline::delay(WT_File& file) const
{
    WT_Polyline* copy = new (std::nothrow) WT_Polyline();
    if (!copy)
        return WT_Result::No_Memory;
    // The copy owns its points, since the caller's may be gone when it is dumped; a throw from set
    // becomes a result code here.
    try {
        copy->set(count(), m_points, true);
    } catch (...) {
        delete copy;
        return WT_Result::No_Memory;
    }
    copy->m_stream_fill = static_cast<WT_Attribute_State const&>(file.rendition()).fill().fill() ? 1 : 0;
    file.set_delayed_drawable(copy);
    return WT_Result::Ok;
}

WT_Result WT_Polyline::dump(WT_File& file) const
{
    if (count() < 1)
        return WT_Result::Bad_Usage;
    WT_Result r;
    if (count() != 2) {
        // Joined two-point lines were synced without regard to fill; a list must not go out
        // while fill is on in the stream, or it reads back as a polygon.
        bool const in_effect = static_cast<WT_Attribute_State const&>(file.rendition()).fill().fill();
        // Example: lines held back with fill off store 0; a fill-on sync then flushes them with
        // in_effect already true, but in_stream is false, so no fill record is written. A stored 1
        // with in_effect false is the reverse: fill off is written and the rendition is left to
        // the running sync.
        bool const in_stream = m_stream_fill < 0 ? in_effect : m_stream_fill != 0;
        if (in_stream) {
            if ((r = WT_Fill(false).serialize(file)) != WT_Result::Ok)
                return r;
            // Unless a fill sync is under way (it writes its own value next), the rendition
            // follows the stream; the desired fill keeps its change bit so that the next
            // object depending on fill writes it again.
            if (in_effect == in_stream) {
                file.rendition().fill().set(false);
                // Called for its side effect on the change bit; the value is not used.
                file.desired_rendition().fill();
            }
        }
        return WT_Point_Set::serialize(file, List_Ascii, List_32, List_16);
    }
    WT_Logical_Point const a = written_point(file, 0);
    WT_Logical_Point const b = written_point(file, 1);
    if (!file.heuristics().allow_binary_data()) {
        if ((r = file.write_geometry_indent()) != WT_Result::Ok || (r = file.write("L ")) != WT_Result::Ok ||
            (r = file.write_ascii_points(1, &a)) != WT_Result::Ok || (r = file.write(" ")) != WT_Result::Ok)
            return r;
        return file.write_ascii_points(1, &b);
    }
    // Relative to the current point, then to point 0; no origin is written for a line.
    WT_Logical_Point const steps[2] = {minus(a, file.current_point()), minus(b, a)};
    // One opcode covers both steps, so both must fit. From current point (0,0), a (10,0) and b
    // (10,100000) give steps (10,0) and (0,100000); the second is too large, so both go out as
    // 32-bit.
    if (fits_16(steps[0]) && fits_16(steps[1])) {
        WT_Logical_Point_16 const p[2] = {WT_Logical_Point_16(steps[0]), WT_Logical_Point_16(steps[1])};
        if ((r = file.write_byte(Line_16)) != WT_Result::Ok || (r = file.write_points_16(2, p)) != WT_Result::Ok)
            return r;
    } else if ((r = file.write_byte(Line_32)) != WT_Result::Ok || (r = file.write_points(2, steps)) != WT_Result::Ok) {
        return r;
    }
    file.set_current_point(b);
    return WT_Result::Ok;
}

// False means nothing was changed and the caller must deal with the other object itself; running
// out of memory is thrown, also before any change.
WT_Boolean WT_Polyline::merge(WT_Drawable const& drawable)
{
    WT_Polyline const* other = dynamic_cast<WT_Polyline const*>(&drawable);
    // Joining a list to itself would move or free the points while they are being read.
    if (!other || other == this)
        return false;
    WT_Integer32 const n = count();
    WT_Integer32 const m = other->count();
    // Only absolute points of one coordinate system can be joined.
    if (n < 1 || m < 1 || m_relative || other->m_relative || m_transformed != other->m_transformed)
        return false;
    WT_Logical_Point const* o = other->m_points;
    // For A B C, another list A D gives D A B C (Front_Reversed), C D gives A B C D (Append), D C
    // the same (Append_Reversed), and D A gives D A B C (Front). The first match wins when several
    // ends coincide.
    enum { Front_Reversed = 1, Append, Append_Reversed, Front } joint;
    if (m_points[0] == o[0])
        joint = Front_Reversed;
    else if (m_points[n - 1] == o[0])
        joint = Append;
    else if (m_points[n - 1] == o[m - 1])
        joint = Append_Reversed;
    else if (m_points[0] == o[m - 1])
        joint = Front;
    else
        return false;
    // The shared point counts once: 3 and 4 points make 6. A 32-bit sum could overflow before the
    // test.
    int64_t const joined = int64_t(n) + m - 1;
    if (joined > INT32_MAX)
        return false;
    WT_Integer32 const total = static_cast<WT_Integer32>(joined);
    bool const in_front = joint == Front_Reversed || joint == Front;
    WT_Integer32 const shift = in_front ? m - 1 : 0;
    // Borrowed points, with m_allocated 0, take this branch since total is at least 1, so the loop
    // below writes into owned storage.
    if (total > m_allocated) {
        WT_Integer32 capacity = joined * 2 > INT32_MAX ? total : total * 2;
        WT_Logical_Point* grown = new (std::nothrow) WT_Logical_Point[static_cast<size_t>(capacity)];
        if (!grown)
            throw WT_Result::No_Memory;
        std::memcpy(grown + shift, m_points, sizeof(WT_Logical_Point) * static_cast<size_t>(n));
        if (m_allocated)
            delete[] m_points;
        m_points = grown;
        m_allocated = capacity;
    } else if (shift) {
        std::memmove(m_points + shift, m_points, sizeof(WT_Logical_Point) * static_cast<size_t>(n));
    }
    // Runs over the m - 1 points besides the shared one; with m = 1 it adds nothing.
    // Front_Reversed with A D E writes E, then D, ahead of A.
    for (WT_Integer32 k = 0; k < m - 1; ++k) {
        switch (joint) {
        case Front_Reversed:
            m_points[k] = o[m - 1 - k];
            break;
        case Append:
            m_points[n + k] = o[1 + k];
            break;
        case Append_Reversed:
            m_points[n + k] = o[m - 2 - k];
            break;
        case Front:
            m_points[k] = o[k];
            break;
        }
    }
    m_count = total;
    // Bounds computed earlier do not cover the added points.
    m_bounds_set = false;
    return true;
}

void WT_Polyline::update_bounds(WT_File* file)
{
    WT_Drawable::update_bounds(*this, file);
}

// --- WT_Polygon --------------------------------------------------------------------------

WT_Result WT_Polygon::materialize(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Single_Byte)
        return WT_Result::Wrong_Opcode_Kind;
    WT_Result r = read_list(*this, static_cast<WT_Byte>(opcode.token()[0]), file);
    if (r != WT_Result::Ok)
        return r;
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Polygon::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Single_Byte)
        return WT_Result::Wrong_Opcode_Kind;
    return skip_list(*this, static_cast<WT_Byte>(opcode.token()[0]), file);
}

WT_Result WT_Polygon::process(WT_File& file)
{
    return file.call_action(file.polygon_action(), *this);
}

WT_Result WT_Polygon::default_process(WT_Polygon&, WT_File&)
{
    return WT_Result::Ok;
}

WT_Result WT_Polygon::serialize(WT_File& file) const
{
    if (count() < 1)
        return WT_Result::Bad_Usage;
    // Anything held back was drawn earlier and must reach the stream before the polygon. The flush
    // also has to precede the fill test, because the dump of a held polyline may turn fill off in
    // the rendition.
    WT_Result r = file.flush_delayed_drawable();
    if (r != WT_Result::Ok)
        return r;
    WT_Unsigned_Integer32 mask = Polygon_Mask;
    // With fill already on, the bit stays out of the mask, so a fill-off the caller set for later
    // objects remains pending.
    if (!file.rendition().fill().fill()) {
        file.desired_rendition().fill().set(true);
        mask |= Fill_Bit;
    }
    if ((r = file.desired_rendition().sync(file, mask)) != WT_Result::Ok)
        return r;
    return WT_Point_Set::serialize(file, List_Ascii, List_32, List_16);
}

void WT_Polygon::update_bounds(WT_File* file)
{
    WT_Drawable::update_bounds(*this, file);
}
