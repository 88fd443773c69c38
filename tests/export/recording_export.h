#pragma once
// An export target that writes every operation it receives as one text line, so a save
// object's drawing can be compared at a glance. Circles and arcs keep the base's
// tessellation, so they arrive as the polylines and polygons they become.
#include <cstdio>
#include <string>
#include <vector>

#include "export/Export.h"

namespace export_test {

// A number as the recording writes it: up to six significant digits.
inline std::string num(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

class RecordingExport : public CExport {
public:
    std::vector<std::string> calls;

    // Only the calls whose text starts with prefix.
    std::vector<std::string> only(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c);
        return out;
    }

    HRESULT EndPage() override
    {
        const HRESULT hr = add("EndPage");
        return FAILED(endPageResult) ? endPageResult : hr;
    }
    HRESULT Close() override { return add("Close"); }
    HRESULT SetPageExtents(double minX, double minY, double maxX, double maxY) override
    {
        return add("SetPageExtents " + num(minX) + " " + num(minY) + " " + num(maxX) + " " + num(maxY));
    }
    HRESULT SetColor(BYTE r, BYTE g, BYTE b) override
    {
        return add("SetColor " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
    }
    HRESULT SetLineWeight(double w) override { return add("SetLineWeight " + num(w)); }
    HRESULT SetFillStyle(LONG type, LONG style) override
    {
        return add("SetFillStyle " + std::to_string(type) + " " + std::to_string(style));
    }
    HRESULT DrawLine(double x1, double y1, double x2, double y2) override
    {
        return add("DrawLine " + num(x1) + "," + num(y1) + " " + num(x2) + "," + num(y2));
    }
    HRESULT DrawPolyline(const double* p, LONG n) override { return add("DrawPolyline " + points(p, n)); }
    HRESULT DrawPolygon(const double* p, LONG n) override { return add("DrawPolygon " + points(p, n)); }
    HRESULT DrawRectangle(double x1, double y1, double x2, double y2, bool filled) override
    {
        return add("DrawRectangle " + num(x1) + "," + num(y1) + " " + num(x2) + "," + num(y2) +
                   (filled ? " filled" : ""));
    }
    HRESULT DrawPolyPolygon(const double* p, const LONG* counts, LONG n) override
    {
        return add("DrawPolyPolygon " + polys(p, counts, n));
    }
    HRESULT DrawPolyPolyline(const double* p, const LONG* counts, LONG n) override
    {
        return add("DrawPolyPolyline " + polys(p, counts, n));
    }
    HRESULT DrawImage(double x1, double y1, double x2, double y2, const BYTE* dib, ULONG size, LONG rop,
                      LONG) override
    {
        image.assign(dib, dib + size);
        char op[16];
        std::snprintf(op, sizeof op, "%06X", static_cast<unsigned>(rop));
        return add("DrawImage " + num(x1) + "," + num(y1) + " " + num(x2) + "," + num(y2) + " " +
                   std::to_string(size) + " " + op);
    }

    // The last bitmap DrawImage received.
    std::vector<BYTE> image;
    // What every operation answers.
    HRESULT result = S_OK;
    // What EndPage answers when it is a failure.
    HRESULT endPageResult = S_OK;

private:
    HRESULT add(std::string line)
    {
        calls.push_back(std::move(line));
        return result;
    }
    static std::string points(const double* p, LONG n)
    {
        std::string out = std::to_string(n) + " [";
        for (LONG i = 0; i < n; ++i)
            out += (i ? " " : "") + num(p[2 * i]) + "," + num(p[2 * i + 1]);
        return out + "]";
    }
    static std::string polys(const double* p, const LONG* counts, LONG n)
    {
        std::string out = std::to_string(n) + " (";
        LONG total = 0;
        for (LONG i = 0; i < n; ++i) {
            out += (i ? " " : "") + std::to_string(counts[i]);
            total += counts[i];
        }
        return out + ") " + points(p, total);
    }
};

} // namespace export_test
