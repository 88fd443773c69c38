/*
 * Plain value types for coordinates, with public members and no checks of their own. The 32-bit
 * point is the one that transforms; the 16-bit point converts to it implicitly but back only on
 * request, because that direction can lose bits. The box pairs two 32-bit points, and the double
 * points only hold and compare values.
 */
#pragma once
// Integer stream coordinates, the quarter-turn transform a writer may apply, and double points.
#include "w2d/stream/types.h"

// Declared ahead because the 32-bit point names this type in its constructor and comparison; their
// bodies wait until the type is complete.
class WT_Logical_Point_16;

// Applied as value * scale + translate on each axis, then the rotation. The default leaves a point
// unchanged.
class WT_Logical_Transform {
public:
    WT_Logical_Transform() : m_translate_x(0), m_translate_y(0), m_scale_x(1.0), m_scale_y(1.0), m_rotation(0) {}
    WT_Logical_Transform(WT_Integer32 x, WT_Integer32 y, double scale_x, double scale_y, WT_Integer32 rotation)
        : m_translate_x(x), m_translate_y(y), m_scale_x(scale_x), m_scale_y(scale_y), m_rotation(rotation) {}
    WT_Integer32 rotation() const { return m_rotation; }

    WT_Integer32 m_translate_x;
    WT_Integer32 m_translate_y;
    double m_scale_x;
    double m_scale_y;
    WT_Integer32 m_rotation; // degrees: 0, 90, 180 or 270
};

class WT_Logical_Point {
public:
    WT_Logical_Point() : m_x(0), m_y(0) {}
    WT_Logical_Point(WT_Integer32 x, WT_Integer32 y) : m_x(x), m_y(y) {}
    WT_Logical_Point(WT_Logical_Point_16 const& point);

    bool operator==(WT_Logical_Point const& other) const { return m_x == other.m_x && m_y == other.m_y; }
    bool operator!=(WT_Logical_Point const& other) const { return !(*this == other); }
    bool operator==(WT_Logical_Point_16 const& other) const;

    // Throws WT_Result::Not_Supported for a rotation that is not a quarter turn.
    WT_Logical_Point transform(WT_Logical_Transform const& transform) const;
    // Returns a copy of the new value, not a reference. If the rotation is rejected, the exception
    // leaves the point as it was.
    WT_Logical_Point transform_in_place(WT_Logical_Transform const& transform);
    // Truncated toward zero to int32, out-of-range values saturating.
    static WT_Integer32 saturated(double value);

    WT_Integer32 m_x;
    WT_Integer32 m_y;
};

class WT_Logical_Point_16 {
public:
    WT_Logical_Point_16() : m_x(0), m_y(0) {}
    WT_Logical_Point_16(WT_Integer16 x, WT_Integer16 y) : m_x(x), m_y(y) {}
    // Coordinates outside -32768 to 32767 do not survive the cast: 70000 typically becomes 4464.
    // The caller has to check the range first.
    explicit WT_Logical_Point_16(WT_Logical_Point const& point)
        : m_x(static_cast<WT_Integer16>(point.m_x)), m_y(static_cast<WT_Integer16>(point.m_y)) {}

    WT_Integer16 m_x;
    WT_Integer16 m_y;
};

inline WT_Logical_Point::WT_Logical_Point(WT_Logical_Point_16 const& point) : m_x(point.m_x), m_y(point.m_y) {}
inline bool WT_Logical_Point::operator==(WT_Logical_Point_16 const& other) const
{
    return m_x == other.m_x && m_y == other.m_y;
}

// The corners are stored as given, without sorting, so a caller that needs minimum and maximum
// must pass them in that order. Boxes with swapped corners compare unequal.
class WT_Logical_Box {
public:
    WT_Logical_Box() {}
    WT_Logical_Box(WT_Logical_Point const& minpt, WT_Logical_Point const& maxpt) : m_min(minpt), m_max(maxpt) {}
    WT_Logical_Box(WT_Integer32 x1, WT_Integer32 y1, WT_Integer32 x2, WT_Integer32 y2) : m_min(x1, y1), m_max(x2, y2) {}
    bool operator==(WT_Logical_Box const& other) const { return m_min == other.m_min && m_max == other.m_max; }
    bool operator!=(WT_Logical_Box const& other) const { return !(*this == other); }
    WT_Logical_Point const& minpt() const { return m_min; }
    WT_Logical_Point const& maxpt() const { return m_max; }

    WT_Logical_Point m_min;
    WT_Logical_Point m_max;
};

// Equality is exact, without a tolerance, so values that differ by rounding are unequal.
class WT_Point2D {
public:
    WT_Point2D() : m_x(0.0), m_y(0.0) {}
    WT_Point2D(double x, double y) : m_x(x), m_y(y) {}
    bool operator==(WT_Point2D const& other) const { return m_x == other.m_x && m_y == other.m_y; }
    double m_x;
    double m_y;
};

class WT_Point3D {
public:
    WT_Point3D() : m_x(0.0), m_y(0.0), m_z(0.0) {}
    WT_Point3D(double x, double y, double z) : m_x(x), m_y(y), m_z(z) {}
    bool operator==(WT_Point3D const& other) const { return m_x == other.m_x && m_y == other.m_y && m_z == other.m_z; }
    double m_x;
    double m_y;
    double m_z;
};
