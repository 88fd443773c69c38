#pragma once
// The drawing's units: a name for the application's unit and the transform from application
// to stream coordinates.
#include "w2d/stream/matrix.h"
#include "w2d/stream/stream_string.h"

class WT_Units {
public:
    WT_Units() {}
    WT_String const& units() const { return m_units; }
    WT_Matrix const& transform() const { return m_transform; }
    void set_transform(WT_Matrix const& transform) { m_transform = transform; }

private:
    WT_Matrix m_transform;
    WT_String m_units;
};
