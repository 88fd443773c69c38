#pragma once
// CDWFExport: the export target that writes each page as a W2D stream in a temporary file
// and turns every ended page into an ePlot page section of a DWF 6 package.
#include <memory>
#include <string>
#include <vector>

#include "export/Export.h"
#include "platform/win32/temp_names.h"

#include "w2d/stream/result.h"
#include "w2d/stream/types.h"

class WT_File;
class WT_Logical_Point;


namespace DWFWriter {
class DwfWriter;
}
namespace DWFEPlot {
class EPlotSectionManager;
class EPlotGlobalDescriptor;
}

class CDWFExport : public CExport {
public:
    CDWFExport();
    ~CDWFExport() override;

    // Opens the package at path and the first page's stream. On failure nothing is left
    // open and no file remains.
    HRESULT Open(const WCHAR* path, double minX, double minY, double maxX, double maxY, LONG pages);

    HRESULT Close() override;
    HRESULT EndPage() override;
    HRESULT SetPageExtents(double minX, double minY, double maxX, double maxY) override;
    HRESULT SetColor(BYTE red, BYTE green, BYTE blue) override;
    HRESULT SetLineWeight(double weight) override;
    HRESULT SetDrawMode(LONG mode) override;
    HRESULT SetLineStyle(LONG style) override;
    HRESULT DrawLine(double x1, double y1, double x2, double y2) override;
    HRESULT DrawPolyline(const double* points, LONG count) override;
    HRESULT DrawPolygon(const double* points, LONG count) override;
    HRESULT DrawCircle(double cx, double cy, double r, bool filled) override;
    HRESULT DrawRectangle(double x1, double y1, double x2, double y2, bool filled) override;
    HRESULT DrawPolyPolygon(const double* points, const LONG* counts, LONG polygonCount) override;
    HRESULT DrawImage(double x1, double y1, double x2, double y2, const BYTE* dib, ULONG size,
                      LONG rasterOperation, LONG reserved) override;
    HRESULT SetFillStyle(LONG type, LONG style) override;

    // The current page's stream file path ("" when none is open).
    const std::string& StreamPath() const { return m_streamFile.Path(); }
    LONG PageCount() const { return m_pageCounter; }

private:
    HRESULT StartPageStream();
    // Closes and deletes the current stream file, if any.
    void DiscardStream();
    // Deletes the global section, the writer (completing the package) and the manager;
    // false when any of them failed.
    bool ReleasePackage();
    bool WritePageSection();
    // Runs one write on the open stream; a failed or throwing write marks the page failed.
    template <class Write>
    HRESULT Guarded(Write&& write);
    HRESULT DrawPoints(const double* points, LONG count, bool polygon, bool dashable);
    WT_Result WritePolyline(WT_Logical_Point const* points, WT_Integer32 count);
    WT_Result DashWalk(WT_Logical_Point const* points, size_t count);

    std::unique_ptr<WT_File> m_stream;
    // Locked while it is ours, so that a save killed midway leaves it to the next one.
    win32::OwnedTempFile m_streamFile;
    double m_minX = 0.0;
    double m_minY = 0.0;
    double m_maxX = 0.0;
    double m_maxY = 0.0;
    LONG m_pageCounter = 0;
    // A write into the current page failed; the page is reported when it ends.
    bool m_pageFailed = false;
    // A page failed to end: the package lacks it, and Close reports that.
    bool m_documentFailed = false;

    struct ManagerBox;
    ManagerBox* m_package = nullptr;
    DWFEPlot::EPlotSectionManager* m_manager = nullptr;
    DWFWriter::DwfWriter* m_writer = nullptr;
    DWFEPlot::EPlotGlobalDescriptor* m_global = nullptr;
    std::string m_packagePath;

    LONG m_drawMode = 13;
    bool m_dashed = false;
    LONG m_dashes[32] = {};
    LONG m_dashCount = 0;
};
