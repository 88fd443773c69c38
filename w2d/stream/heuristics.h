/*
 * Holds the switches and the target version that other stream code consults while reading or
 * writing. The setters defined inline store their value unchecked and affect nothing else, whereas
 * set_target_version can also change colour maps in the file it is given. The header writer and
 * the LZ compressor both branch on the target version, so it has to be set before either starts.
 */
#pragma once
// The writer's and reader's settings held by a WT_File.
#include "w2d/stream/point.h"
#include "w2d/stream/types.h"

class WT_File;

class WT_File_Heuristics {
public:
    WT_File_Heuristics();

    WT_Boolean allow_data_compression() const { return m_allow_data_compression; }
    void set_allow_data_compression(WT_Boolean value) { m_allow_data_compression = value; }
    WT_Boolean allow_indexed_colors() const { return m_allow_indexed_colors; }
    void set_allow_indexed_colors(WT_Boolean value) { m_allow_indexed_colors = value; }
    WT_Boolean allow_binary_data() const { return m_allow_binary_data; }
    void set_allow_binary_data(WT_Boolean value) { m_allow_binary_data = value; }
    WT_Boolean allow_drawable_merging() const { return m_allow_drawable_merging; }
    void set_allow_drawable_merging(WT_Boolean value) { m_allow_drawable_merging = value; }
    WT_Boolean apply_transform() const { return m_apply_transform; }
    void set_apply_transform(WT_Boolean value) { m_apply_transform = value; }
    WT_Boolean rotate_units() const { return m_rotate_units; }
    void set_rotate_units(WT_Boolean value) { m_rotate_units = value; }
    WT_Logical_Transform const& transform() const { return m_transform; }
    void set_transform(WT_Logical_Transform const& transform) { m_transform = transform; }
    WT_Integer32 target_version() const { return m_target_version; }
    // With a file, also installs the default colour map of that version in its rendition.
    void set_target_version(WT_Integer32 version, WT_File* file = nullptr);
    WT_Boolean deferred_delete() const { return m_deferred_delete; }
    void set_deferred_delete(WT_Boolean value) { m_deferred_delete = value; }
    WT_Boolean compatibility() const { return m_compatibility; }
    void set_compatibility(WT_Boolean value) { m_compatibility = value; }
    WT_Boolean w2d_header() const { return m_w2d_header; }
    void set_w2d_header(WT_Boolean value) { m_w2d_header = value; }

private:
    // Indexed colours, binary data, drawable merging and unit rotation start out true; the other
    // switches start false.
    WT_Boolean m_allow_data_compression;
    WT_Boolean m_allow_indexed_colors;
    WT_Boolean m_allow_binary_data;
    WT_Boolean m_allow_drawable_merging;
    WT_Boolean m_apply_transform;
    WT_Boolean m_rotate_units;
    WT_Logical_Transform m_transform;
    // Starts at 0, which counts as older than any threshold: the header writer takes its below-42
    // branch and the compressor its below-23 one.
    WT_Integer32 m_target_version;
    WT_Boolean m_deferred_delete;
    WT_Boolean m_compatibility;
    // While false, WT_DWF_Header::materialize refuses versions from 600 up.
    WT_Boolean m_w2d_header;
};
