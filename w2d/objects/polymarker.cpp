/*
 * Reads, skips, writes and joins lists of marker positions, leaving the byte work to
 * Marker_Opcodes. WT_Polymarker::serialize syncs the attributes and hands the list to the file,
 * which may have delay keep a copy, merge append later lists to it and dump write the whole.
 */
#include "w2d/objects/polymarker.h"

#include <algorithm>
#include <cstdint>

#include "w2d/objects/polytriangle.h"

namespace {

const WT_Point_List_Opcodes Marker_Opcodes = {0x8D, 'm', 'M'};
// Colour, visibility, URL, marker size, layer, viewport, block reference, pen pattern,
// object node; the symbol matters only for markers of some size.
const WT_Unsigned_Integer32 Markers_Mask = 0x2C214D;
const WT_Unsigned_Integer32 Sized_Markers_Mask = 0x2C21CD;

} // namespace

WT_Result WT_Polymarker::materialize(WT_Opcode const& opcode, WT_File& file)
{
    WT_Result result = Marker_Opcodes.materialize(*this, opcode, file);
    if (result == WT_Result::Ok)
        set_materialized(true);
    return result;
}

WT_Result WT_Polymarker::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    return Marker_Opcodes.skip(*this, opcode, file);
}

WT_Result WT_Polymarker::process(WT_File& file)
{
    return file.call_action(file.polymarker_action(), *this);
}

WT_Result WT_Polymarker::default_process(WT_Polymarker&, WT_File&)
{
    return WT_Result::Ok;
}

WT_Result WT_Polymarker::serialize(WT_File& file) const
{
    // At size zero the symbol's bit is left out, so a symbol change stays pending until markers of
    // some size need it.
    WT_Unsigned_Integer32 const mask =
        file.desired_rendition().marker_size().size() > 0 ? Sized_Markers_Mask : Markers_Mask;
    WT_Result result = file.desired_rendition().sync(file, mask);
    if (result != WT_Result::Ok)
        return result;
    return file.merge_or_delay_drawable(*this);
}

WT_Result WT_Polymarker::delay(WT_File& file) const
{
    return WT_Point_List_Opcodes::delay(*this, file);
}

WT_Result WT_Polymarker::dump(WT_File& file) const
{
    return Marker_Opcodes.dump(*this, file);
}

WT_Boolean WT_Polymarker::merge(WT_Drawable const& drawable)
{
    WT_Polymarker const* other = dynamic_cast<WT_Polymarker const*>(&drawable);
    if (!other || other == this)
        return false;
    WT_Integer32 const n = count();
    WT_Integer32 const m = other->count();
    // No shared point is needed, as markers are independent of one another; the coordinates just
    // have to be of one kind.
    if (m_relative || other->m_relative || m_transformed != other->m_transformed)
        return false;
    if (static_cast<long long>(n) + m > INT32_MAX / 2)
        return false; // the storage doubles as it grows
    WT_Integer32 const joined = n + m;
    // Borrowed points have m_allocated 0 and so get owned storage here. Joining 3 and 2 points
    // reserves 10, which leaves room for later appends.
    if (joined > m_allocated)
        reserve(2 * joined);
    std::copy(other->m_points, other->m_points + m, m_points + n);
    m_count = joined;
    return true;
}

void WT_Polymarker::update_bounds(WT_File* file)
{
    WT_Drawable::update_bounds(*this, file);
}
