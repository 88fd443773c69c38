#pragma once
// The drawing a host vector block keeps: every call with its data (points, counts, bytes,
// text), so the block can be drawn again, into a filter's save object among others. Filled
// flags are kept as booleans, as the host keeps them.
#include <string>
#include <vector>

#include "filter/host/TsSave.h"

namespace engine {

struct HostDrawCall {
    enum Kind {
        DrawColor,
        FillColor,
        Pen,
        LineWidth,
        DrawMode,
        Layer,
        Line,
        Polygon,
        PolyPolygon,
        Ellipse,
        Arc,
        Circle,
        Text,
        VectorTextStart,
        VectorTextEnd,
        TextElement,
        LogFont,
        Dib,
        StartClip,
        EndClip,
    };
    Kind kind;
    std::vector<LONG> values;  // the integer arguments in order
    std::vector<float> angles; // ellipse tilt; arc start, span and tilt (degrees)
    std::vector<POINT> points;
    std::vector<LONG> counts;  // per-contour point counts
    std::vector<BYTE> bytes;   // a bitmap or a font record
    std::u16string text;
    bool filled = false;
};

class CHostDrawing {
public:
    const std::vector<HostDrawCall>& Calls() const { return m_calls; }
    // From now on every call is dropped.
    void KeepNothing() { m_keep = false; }

    // Each keeps one call; on exhaustion the call is dropped (the text record still has it).
    void Keep(HostDrawCall::Kind kind, std::vector<LONG> values = {});
    void KeepPoints(HostDrawCall::Kind kind, LONG count, const POINT* points, LONG filled);
    void KeepPolyPolygon(LONG contours, const LONG* counts, LONG total, const POINT* points, LONG filled);
    void KeepAngles(HostDrawCall::Kind kind, std::vector<LONG> values, std::vector<float> angles, LONG filled);
    void KeepText(HostDrawCall::Kind kind, std::vector<LONG> values, const WCHAR* text);
    void KeepBytes(HostDrawCall::Kind kind, std::vector<LONG> values, LONG size, const void* bytes);

private:
    void Add(HostDrawCall call);
    std::vector<HostDrawCall> m_calls;
    bool m_keep = true;
};

// Draws one kept call into a save object as the host does: filled flags go as VARIANT_TRUE.
HRESULT ReplayDrawCall(const HostDrawCall& call, ITsSaveVectorData* target);

} // namespace engine
