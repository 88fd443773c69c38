/*
 * Stores, reads and writes a list of points with one colour per point. The point half lives in the
 * base class; this code keeps a parallel colour array that is either borrowed from the caller or
 * owned, and grows it in step with the points. Reading is resumable: m_stage and m_next_point say
 * what comes next, so a call that stops on a result other than Ok can be repeated. Writing hands
 * the base serializers a small callback that adds the colour after its point.
 */
#include "w2d/objects/gouraud_point_set.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Callback for serialize_binary; colors is the untyped m_colors array and index the vertex just
// written.
WT_Result write_binary_color(WT_File& file, WT_Integer32 index, void const* colors)
{
    return file.write_rgba(static_cast<WT_RGBA32 const*>(colors)[index]);
}

WT_Result write_ascii_color(WT_File& file, WT_Integer32 index, void const* colors)
{
    // The space separates the colour from the point before it.
    WT_Result result = file.write(" ");
    if (result != WT_Result::Ok)
        return result;
    return file.write_ascii_rgba(static_cast<WT_RGBA32 const*>(colors)[index]);
}

} // namespace

WT_Gouraud_Point_Set::WT_Gouraud_Point_Set(WT_Integer32 count, WT_Logical_Point const* points,
                                           WT_RGBA32 const* colors, WT_Boolean copy)
    : WT_Point_Set(count, points, copy)
{
    // Null colours are accepted for an empty set, since the copy below then has nothing to read.
    if (count > 0 && !colors)
        throw WT_Result::Bad_Usage;
    if (!copy) {
        m_colors = const_cast<WT_RGBA32*>(colors); // borrowed: never written
        return;
    }
    // At least one element is allocated, so an owned set has a non-null m_colors even when count
    // is 0.
    m_colors = new (std::nothrow) WT_RGBA32[static_cast<std::size_t>(std::max(count, 1))];
    if (!m_colors)
        throw WT_Result::No_Memory;
    m_owns_colors = true;
    m_colors_capacity = std::max(count, 1);
    std::copy(colors, colors + count, m_colors);
}

WT_Gouraud_Point_Set::~WT_Gouraud_Point_Set()
{
    if (m_owns_colors)
        delete[] m_colors;
}

WT_Result WT_Gouraud_Point_Set::serialize(WT_File& file, WT_String name, WT_Byte opcode_32, WT_Byte opcode_16) const
{
    // An empty set has no form in the stream, so it is refused before anything is written.
    if (count() < 1 || !m_colors)
        return WT_Result::Bad_Usage;
    // A count above Max_Binary_Count falls through to the ASCII form even in a binary file.
    if (file.heuristics().allow_binary_data() && count() <= Max_Binary_Count)
        return serialize_binary(file, opcode_32, opcode_16, write_binary_color, m_colors);
    // The parenthesis opened here is closed by the last write of this method, after the vertices.
    std::string head = "(" + std::string(name.ascii());
    WT_Result result = serialize_ascii(file, head.c_str(), 3, true, write_ascii_color, m_colors);
    if (result != WT_Result::Ok)
        return result;
    return file.write(")");
}

WT_Result WT_Gouraud_Point_Set::grow_vertices(WT_Integer32 needed)
{
    // Points grow first, because the colour target below is taken from the m_allocated that this
    // call leaves behind.
    WT_Result result = grow_for(needed);
    if (result != WT_Result::Ok)
        return result;
    // Ownership is tested as well as room: borrowed colours must never be written, so they are
    // replaced by an owned array before the first read into them.
    if (m_colors_capacity >= needed && m_owns_colors)
        return WT_Result::Ok;
    // The same growth as the points: doubling, never past the count.
    WT_Integer32 const target = std::max(needed, m_allocated);
    WT_RGBA32* grown = new (std::nothrow) WT_RGBA32[static_cast<std::size_t>(target)];
    if (!grown)
        return WT_Result::No_Memory;
    // Just the first m_next_point colours have been read so far; the rest of the old array holds
    // nothing to keep.
    if (m_colors && m_next_point > 0)
        std::copy(m_colors, m_colors + m_next_point, grown);
    // The old array is released after the copy, and not at all when it was borrowed.
    if (m_owns_colors)
        delete[] m_colors;
    m_colors = grown;
    m_owns_colors = true;
    m_colors_capacity = target;
    return WT_Result::Ok;
}

// Reads or skips the binary vertices, going on from m_stage and m_next_point if an earlier call
// stopped midway.
WT_Result WT_Gouraud_Point_Set::read_binary(WT_File& file, bool sixteen, bool skip)
{
    WT_Result result;
    if (m_stage == Count) {
        if ((result = read_binary_count(file)) != WT_Result::Ok)
            return result;
        m_next_point = 0;
        m_stage = Point;
    }
    if (skip) {
        // Vertices a partly finished read already took are not skipped again.
        WT_Integer32 const left = m_count - m_next_point;
        // A vertex is 12 bytes, or 8 in the 16-bit form, and in stage Color its point is already
        // consumed. With 10 vertices, m_next_point 3 and stage Color, the 16-bit form skips 7 * 8
        // - 4 = 52 bytes and the 32-bit form 7 * 12 - 8 = 76.
        if ((result = file.skip(left * (sixteen ? 8 : 12) - (m_stage == Color ? (sixteen ? 4 : 8) : 0))) != WT_Result::Ok)
            return result;
        m_next_point = m_count;
        m_stage = Point;
        return WT_Result::Ok;
    }
    while (m_next_point < m_count) {
        if (m_stage == Point) {
            // Room is made for one more vertex at a time, so memory follows the vertices that
            // arrived and not the count claimed.
            if ((result = grow_vertices(m_next_point + 1)) != WT_Result::Ok)
                return result;
            if (sixteen) {
                // The 16-bit point is read into a temporary and widened, as m_points holds
                // full-size points.
                WT_Logical_Point_16 small;
                if ((result = file.read_points_16(1, &small)) != WT_Result::Ok)
                    return result;
                m_points[m_next_point] = WT_Logical_Point(small);
            } else if ((result = file.read_points(1, m_points + m_next_point)) != WT_Result::Ok) {
                return result;
            }
            // Set before the colour is read: if that read stops, the next call resumes at the
            // colour and does not take the colour's bytes for a point.
            m_stage = Color;
        }
        if ((result = file.read_rgba(m_colors[m_next_point])) != WT_Result::Ok)
            return result;
        m_stage = Point;
        ++m_next_point;
    }
    finish_relative_read(file);
    return WT_Result::Ok;
}

WT_Result WT_Gouraud_Point_Set::read_ascii(WT_File& file, bool skip)
{
    WT_Result result;
    // A repeated call while the closing parenthesis is still being sought ends here, so
    // finish_absolute_read is not run twice on the same points.
    if (m_stage == Ascii_Done)
        return WT_Result::Ok;
    if (m_stage == Count) {
        if ((result = read_ascii_count(file)) != WT_Result::Ok)
            return result;
        m_next_point = 0;
        m_stage = Point;
    }
    while (m_next_point < m_count) {
        if (m_stage == Point) {
            // An ASCII vertex takes several bytes, so storage stays in proportion to the input
            // whatever count was claimed.
            WT_Logical_Point scratch;
            if (!skip && (result = grow_vertices(m_next_point + 1)) != WT_Result::Ok)
                return result;
            if ((result = file.read_ascii_point(skip ? scratch : m_points[m_next_point])) != WT_Result::Ok)
                return result;
            m_stage = Color;
        }
        // When skipping, the values are parsed into temporaries and no storage is grown.
        WT_RGBA32 scratch;
        if ((result = file.read_ascii_rgba(skip ? scratch : m_colors[m_next_point])) != WT_Result::Ok)
            return result;
        m_stage = Point;
        ++m_next_point;
    }
    m_stage = Ascii_Done;
    if (!skip)
        finish_absolute_read(file);
    return WT_Result::Ok;
}
