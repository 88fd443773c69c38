/*
 * Reads, skips, writes and joins triangle strips, in which a point from the third on forms a
 * triangle with the two before it. It also holds the opcode dispatch that polymarkers use.
 * WT_Polytriangle::serialize syncs attributes and hands the strip to the file, which may have
 * delay keep a copy, merge extend it by strips sharing an end edge, and dump write it out.
 */
#include "w2d/objects/polytriangle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

const WT_Point_List_Opcodes Strip_Opcodes = {0x14, 't', 'T'};
// Colour, visibility, URL, layer, viewport, fill pattern, merge control, block reference,
// pen pattern, object node: triangles are drawn without fill or line attributes.
const WT_Unsigned_Integer32 Strip_Mask = 0x2F210D;

bool contains(WT_Logical_Point const* p, WT_Integer32 n, WT_Logical_Point const& q)
{
    return std::find(p, p + n, q) != p + n;
}

} // namespace

// Fills the point set but does not mark the object materialized; the calling class does that after
// an Ok.
WT_Result WT_Point_List_Opcodes::materialize(WT_Point_Set& set, WT_Opcode const& opcode, WT_File& file) const
{
    if (opcode.type() != WT_Opcode::Single_Byte)
        return WT_Result::Wrong_Opcode_Kind;
    WT_Byte const op = opcode.token()[0];
    if (op == sixteen)
        return set.materialize_16(file);
    if (op == thirty_two)
        return set.materialize_32(file);
    if (op == static_cast<WT_Byte>(ascii))
        return set.materialize_ascii(file);
    return WT_Result::Wrong_Opcode_Kind;
}

WT_Result WT_Point_List_Opcodes::skip(WT_Point_Set& set, WT_Opcode const& opcode, WT_File& file) const
{
    if (opcode.type() != WT_Opcode::Single_Byte)
        return WT_Result::Wrong_Opcode_Kind;
    WT_Byte const op = opcode.token()[0];
    if (op == sixteen)
        return set.skip_16(file);
    if (op == thirty_two)
        return set.skip_32(file);
    if (op == static_cast<WT_Byte>(ascii))
        return set.skip_ascii(file);
    return WT_Result::Wrong_Opcode_Kind;
}

WT_Result WT_Polytriangle::materialize(WT_Opcode const& opcode, WT_File& file)
{
    WT_Result result = Strip_Opcodes.materialize(*this, opcode, file);
    if (result == WT_Result::Ok)
        set_materialized(true);
    return result;
}

WT_Result WT_Polytriangle::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    return Strip_Opcodes.skip(*this, opcode, file);
}

WT_Result WT_Polytriangle::process(WT_File& file)
{
    return file.call_action(file.polytriangle_action(), *this);
}

WT_Result WT_Polytriangle::default_process(WT_Polytriangle&, WT_File&)
{
    return WT_Result::Ok;
}

WT_Result WT_Polytriangle::serialize(WT_File& file) const
{
    // Fewer than three points make no triangle, so nothing is synced or written and this counts as
    // success.
    if (count() < 3)
        return WT_Result::Ok;
    WT_Result result = file.desired_rendition().sync(file, Strip_Mask);
    if (result != WT_Result::Ok)
        return result;
    return file.merge_or_delay_drawable(*this);
}

WT_Result WT_Polytriangle::delay(WT_File& file) const
{
    return WT_Point_List_Opcodes::delay(*this, file);
}

WT_Result WT_Polytriangle::dump(WT_File& file) const
{
    return Strip_Opcodes.dump(*this, file);
}

// merge caps the joined count at INT32_MAX / 2 beforehand, so the doubling cannot overflow.
void WT_Polytriangle::make_room(WT_Integer32 n)
{
    if (n > m_allocated)
        reserve(2 * n);
}

WT_Boolean WT_Polytriangle::merge(WT_Drawable const& drawable)
{
    WT_Polytriangle const* other = dynamic_cast<WT_Polytriangle const*>(&drawable);
    if (!other || other == this)
        return false;
    WT_Integer32 const n = count();
    WT_Integer32 const m = other->count();
    if (n < 3 || m < 3 || m_relative || other->m_relative || m_transformed != other->m_transformed)
        return false;
    if (static_cast<long long>(n) + m > INT32_MAX / 2)
        return false; // the storage doubles as it grows
    WT_Logical_Point* t = m_points;
    WT_Logical_Point o[3];
    WT_Logical_Point const* op = other->m_points;

    // A single held-back triangle is turned so that an edge it shares is its last one.
    if (n == 3 && m == 3 && contains(op, 3, t[0]) && contains(op, 3, t[2])) {
        // With A B C held back and a new triangle containing A and C, the turn gives B C A, whose
        // last edge C A can then be extended.
        reserve(std::max(m_allocated, 3)); // borrowed points are never written
        t = m_points;
        WT_Logical_Point const t0 = t[0];
        t[0] = t[1];
        t[1] = t[2];
        t[2] = t0;
    }

    enum { Append = 0, Prepend = 1, Append_Reversed = 2, Prepend_Reversed = 3 } joint;
    // A joint needs two equal points, in the same or the opposite order: A B C D takes C D E by
    // Append and E D C by Append_Reversed.
    if (t[0] == op[m - 2] && t[1] == op[m - 1])
        joint = Prepend;
    else if (t[n - 2] == op[0] && t[n - 1] == op[1])
        joint = Append;
    else if (t[n - 2] == op[m - 1] && t[n - 1] == op[m - 2])
        joint = Append_Reversed;
    else if (t[0] == op[1] && t[1] == op[0])
        joint = Prepend_Reversed;
    else if (m != 3)
        return false;
    else {
        // A single new triangle is reordered to fit either end.
        WT_Logical_Point const o0 = op[0], o1 = op[1], o2 = op[2];
        struct Rule {
            WT_Logical_Point const &a, &b; // must equal T(n-1), T(n-2) (append) or T0, T1 (prepend)
            WT_Logical_Point const &x, &y, &z;
            bool append;
        };
        // A triangle has six ordered edges. For each end of the strip, two were tested above and
        // the table holds the other four. With a strip ending in C D and a triangle D E C, the
        // second rule fits and yields C D E, so that plain Append adds E.
        Rule const rules[] = {
            {o0, o1, o1, o0, o2, true},  {o0, o2, o2, o0, o1, true},  {o2, o0, o0, o2, o1, true},
            {o2, o1, o1, o2, o0, true},  {o0, o1, o2, o0, o1, false}, {o0, o2, o1, o0, o2, false},
            {o2, o0, o1, o2, o0, false}, {o2, o1, o0, o2, o1, false},
        };
        Rule const* found = nullptr;
        // The append rules come first, so a triangle fitting both ends goes to the tail.
        for (Rule const& r : rules) {
            bool const fits = r.append ? (t[n - 1] == r.a && t[n - 2] == r.b) : (t[0] == r.a && t[1] == r.b);
            if (fits) {
                found = &r;
                break;
            }
        }
        if (!found)
            return false;
        o[0] = found->x;
        o[1] = found->y;
        o[2] = found->z;
        op = o;
        joint = found->append ? Append : Prepend;
    }

    // The shared edge counts once: 4 and 3 points make 5.
    WT_Integer32 const joined = n + m - 2;
    make_room(joined);
    // make_room may have replaced the array, so the earlier t must not be used.
    t = m_points;
    switch (joint) {
    case Append:
        std::copy(op + 2, op + m, t + n);
        break;
    case Append_Reversed:
        // op[m - 1] and op[m - 2] already form the tail; with m = 4 this adds op[1], then op[0].
        for (WT_Integer32 i = 0; i < m - 2; ++i)
            t[n + i] = op[m - 3 - i];
        break;
    case Prepend:
        std::memmove(t + (m - 2), t, sizeof(WT_Logical_Point) * static_cast<std::size_t>(n));
        std::copy(op, op + (m - 2), t);
        break;
    case Prepend_Reversed:
        std::memmove(t + (m - 2), t, sizeof(WT_Logical_Point) * static_cast<std::size_t>(n));
        // With m = 4, op[3] and op[2] go in front; op[1] and op[0] equal the old first two points,
        // now moved up behind them.
        for (WT_Integer32 i = 0; i < m - 2; ++i)
            t[i] = op[m - 1 - i];
        break;
    }
    m_count = joined;
    return true;
}

void WT_Polytriangle::update_bounds(WT_File* file)
{
    WT_Drawable::update_bounds(*this, file);
}
