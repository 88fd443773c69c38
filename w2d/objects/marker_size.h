/*
 * Holds the polymarker size as an attribute of the drawing state: an int32 that starts at 0 and is
 * kept as given, with no range check. The non-const size() returns a reference to the field, so
 * callers can change it without set().
 */
#pragma once
// Size of polymarkers: 's' with a binary int32, 'S' with a decimal.
#include "w2d/stream/object.h"

class WT_Marker_Size : public WT_Attribute {
public:
    WT_Marker_Size() : m_size(0) {}
    explicit WT_Marker_Size(WT_Integer32 size) : m_size(size) {}

    WT_Integer32& size() { return m_size; }
    WT_Integer32 size() const { return m_size; }
    void set(WT_Integer32 size) { m_size = size; }

    WT_ID object_id() const override { return Marker_Size_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;

    static WT_Result default_process(WT_Marker_Size& item, WT_File& file);

private:
    WT_Integer32 m_size;
};
