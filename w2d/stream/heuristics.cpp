#include "w2d/stream/heuristics.h"

#include "w2d/stream/file.h"

WT_File_Heuristics::WT_File_Heuristics()
    : m_allow_data_compression(false), m_allow_indexed_colors(true), m_allow_binary_data(true),
      m_allow_drawable_merging(true), m_apply_transform(false), m_rotate_units(true), m_target_version(0),
      m_deferred_delete(false), m_compatibility(false), m_w2d_header(false)
{
}

void WT_File_Heuristics::set_target_version(WT_Integer32 version, WT_File* file)
{
    m_target_version = version;
    if (!file)
        return;
    WT_Color_Map palette(version);
    file->rendition().color_map() = palette;
    // Colours looked up for writing must index the palette the reader will hold. A map of
    // the writer's own is left alone, and the default is no change of the writer's to write.
    WT_Attribute_State& desired = file->desired_rendition();
    WT_Unsigned_Integer32 const changed = desired.changed();
    if (desired.color_map().incarnation() == -1)
        desired.color_map() = palette;
    desired.set_changed(changed);
}
