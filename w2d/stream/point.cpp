/*
 * Maps integer points through a scale, a translation and a quarter turn, keeping each coordinate
 * within int32.
 */
#include "w2d/stream/point.h"

#include "w2d/stream/result.h"

// Both tests are negated so that NaN, which fails every comparison, leaves by the first one and
// yields the minimum.
WT_Integer32 WT_Logical_Point::saturated(double value)
{
    // Out-of-range values saturate rather than being undefined.
    if (!(value > -2147483649.0))
        return static_cast<WT_Integer32>(-0x7FFFFFFF - 1);
    if (!(value < 2147483648.0))
        return 0x7FFFFFFF;
    return static_cast<WT_Integer32>(value);
}

namespace {

WT_Integer32 flip(WT_Integer32 v)
{
    // Mirrors a coordinate within 0 to 0x7FFFFFFF, so 20 becomes 2147483627; unsigned arithmetic
    // avoids signed overflow for negative input.
    return static_cast<WT_Integer32>(0x7FFFFFFFu - static_cast<WT_Unsigned_Integer32>(v));
}

} // namespace

WT_Logical_Point WT_Logical_Point::transform(WT_Logical_Transform const& t) const
{
    WT_Integer32 X = saturated(m_x * t.m_scale_x + t.m_translate_x);
    WT_Integer32 Y = saturated(m_y * t.m_scale_y + t.m_translate_y);
    // The turn comes after scaling and translation: at 90 degrees (10, 20) becomes (2147483627,
    // 10).
    switch (t.m_rotation) {
    case 0: return WT_Logical_Point(X, Y);
    case 90: return WT_Logical_Point(flip(Y), X);
    case 180: return WT_Logical_Point(flip(X), flip(Y));
    case 270: return WT_Logical_Point(Y, flip(X));
    default: throw WT_Result::Not_Supported;
    }
}

WT_Logical_Point WT_Logical_Point::transform_in_place(WT_Logical_Transform const& t)
{
    *this = transform(t);
    return *this;
}
