/*
 * Stores drawing calls as plain data and plays them back into a save object. The Keep methods copy
 * the caller's arrays, so a record does not point into caller memory, and pass the finished record
 * to Add, which decides whether it is stored. ReplayDrawCall reads the same records by position:
 * the place a number was given in values or angles is the place it is read from. A change on one
 * side therefore needs the matching change on the other.
 */
#include "engine/HostDrawing.h"

#include <new>

namespace engine {

namespace {

// Counts from outside are trusted only as far as they are not negative.
size_t countOf(LONG n) { return n > 0 ? static_cast<size_t>(n) : 0; }

LONG filledFlag(bool filled) { return filled ? VARIANT_TRUE : VARIANT_FALSE; }

// A missing value reads as 0, so a record with too few integers can still be replayed without
// reading past the vector.
LONG value(const HostDrawCall& c, size_t i) { return i < c.values.size() ? c.values[i] : 0; }

float angle(const HostDrawCall& c, size_t i) { return i < c.angles.size() ? c.angles[i] : 0.0f; }

} // namespace

void CHostDrawing::Add(HostDrawCall call)
{
    if (!m_keep)
        return;
    try {
        // Growing the list can run out of memory; push_back then leaves the earlier calls as they
        // were and just this one is lost.
        m_calls.push_back(std::move(call));
    } catch (const std::bad_alloc&) {
    }
}

void CHostDrawing::Keep(HostDrawCall::Kind kind, std::vector<LONG> values)
{
    HostDrawCall call{kind, std::move(values), {}, {}, {}, {}, {}, false};
    Add(std::move(call));
}

void CHostDrawing::KeepPoints(HostDrawCall::Kind kind, LONG count, const POINT* points, LONG filled)
{
    HostDrawCall call{kind, {}, {}, {}, {}, {}, {}, filled != 0};
    // A null array leaves the list empty whatever count says, and replay takes its count from the
    // stored points, not from this argument.
    if (points)
        call.points.assign(points, points + countOf(count));
    Add(std::move(call));
}

void CHostDrawing::KeepPolyPolygon(LONG contours, const LONG* counts, LONG total, const POINT* points, LONG filled)
{
    HostDrawCall call{HostDrawCall::PolyPolygon, {}, {}, {}, {}, {}, {}, filled != 0};
    if (counts)
        call.counts.assign(counts, counts + countOf(contours));
    if (points)
        call.points.assign(points, points + countOf(total));
    Add(std::move(call));
}

void CHostDrawing::KeepAngles(HostDrawCall::Kind kind, std::vector<LONG> values, std::vector<float> angles,
                              LONG filled)
{
    HostDrawCall call{kind, std::move(values), std::move(angles), {}, {}, {}, {}, filled != 0};
    Add(std::move(call));
}

void CHostDrawing::KeepText(HostDrawCall::Kind kind, std::vector<LONG> values, const WCHAR* text)
{
    HostDrawCall call{kind, std::move(values), {}, {}, {}, {}, {}, false};
    // Copying ends at the first zero character, and a null text is kept as an empty one.
    for (const WCHAR* p = text; p && *p; ++p)
        call.text.push_back(*p);
    Add(std::move(call));
}

void CHostDrawing::KeepBytes(HostDrawCall::Kind kind, std::vector<LONG> values, LONG size, const void* bytes)
{
    HostDrawCall call{kind, std::move(values), {}, {}, {}, {}, {}, false};
    if (bytes)
        call.bytes.assign(static_cast<const BYTE*>(bytes), static_cast<const BYTE*>(bytes) + countOf(size));
    Add(std::move(call));
}

HRESULT ReplayDrawCall(const HostDrawCall& c, ITsSaveVectorData* v)
{
    const LONG points = static_cast<LONG>(c.points.size());
    switch (c.kind) {
    case HostDrawCall::DrawColor: return v->AppendDrawColor2(value(c, 0));
    case HostDrawCall::FillColor: return v->AppendFillColor2(value(c, 0));
    case HostDrawCall::Pen: return v->AppendPen(value(c, 0));
    case HostDrawCall::LineWidth: return v->AppendLineWidth(value(c, 0));
    case HostDrawCall::DrawMode: return v->AppendDrawMode(value(c, 0));
    case HostDrawCall::Layer: return v->AppendLayer(value(c, 0));
    case HostDrawCall::Line: return v->AppendLine(value(c, 0), value(c, 1), value(c, 2), value(c, 3));
    case HostDrawCall::Polygon: return v->AppendPolygon(points, c.points.data(), filledFlag(c.filled));
    case HostDrawCall::PolyPolygon: {
        // What was kept is what is handed on: the counts may not reach past the points kept.
        std::vector<LONG> counts;
        // Each contour takes its points from what remains: with 5 points kept and counts of 3 and
        // 4, the counts passed on are 3 and 2. A negative count becomes 0, and the number of
        // contours stays the same.
        LONG left = points;
        for (LONG n : c.counts) {
            const LONG take = n < 0 ? 0 : n > left ? left : n;
            counts.push_back(take);
            left -= take;
        }
        return v->AppendPolyPolygon(static_cast<LONG>(counts.size()), counts.data(), points, c.points.data(),
                                    filledFlag(c.filled));
    }
    case HostDrawCall::Ellipse:
        return v->AppendEllipse(value(c, 0), value(c, 1), value(c, 2), value(c, 3), angle(c, 0), filledFlag(c.filled));
    case HostDrawCall::Arc:
        return v->AppendArc3(value(c, 0), value(c, 1), value(c, 2), value(c, 3), angle(c, 0), angle(c, 1),
                             angle(c, 2));
    case HostDrawCall::Circle: return v->AppendCircle(value(c, 0), value(c, 1), value(c, 2), filledFlag(c.filled));
    case HostDrawCall::Text:
    case HostDrawCall::VectorTextStart: {
        BSTR text = SysAllocStringLen(c.text.data(), static_cast<UINT>(c.text.size()));
        // The string exists just for this call, so the result is saved before the string is freed.
        const HRESULT hr = c.kind == HostDrawCall::Text ? v->AppendText(value(c, 0), value(c, 1), text)
                                                        : v->AppendVectorTextStart(text);
        SysFreeString(text);
        return hr;
    }
    case HostDrawCall::VectorTextEnd: return v->AppendVectorTextEnd();
    case HostDrawCall::TextElement:
        return v->AppendTextElement(value(c, 0), value(c, 1), value(c, 2), value(c, 3));
    case HostDrawCall::LogFont:
        return v->AppendLogFont(static_cast<LONG>(c.bytes.size()), c.bytes.empty() ? nullptr : c.bytes.data());
    case HostDrawCall::Dib:
        // The fifth value is the raster operation, which is stored after the four box coordinates.
        return v->AppendDib(value(c, 0), value(c, 1), value(c, 2), value(c, 3), static_cast<LONG>(c.bytes.size()),
                            c.bytes.empty() ? nullptr : c.bytes.data(), value(c, 4));
    case HostDrawCall::StartClip: return v->StartClipRegion(points, c.points.data());
    case HostDrawCall::EndClip: return v->EndClipRegion();
    }
    return S_OK;
}

} // namespace engine
