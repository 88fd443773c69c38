/*
 * Makes drawings by code: WriteW2DPage writes one stream of polylines, WritePackage wraps such
 * streams as the pages of a package, and WriteSamplePackage joins the two through temporary files.
 * An exception from the libraries becomes a false result in the first two. A false result can
 * leave an incomplete file at the path, since neither removes its output.
 */
#include "tools/sample_drawing.h"

#include <cstdio>
#include <memory>

#include "dwf/package/DwfWriter.h"
#include "dwf/package/EPlotDescriptors.h"
#include "dwf/package/EPlotSectionManager.h"
#include "platform/win32/temp_names.h"
#include "w2d/objects/color.h"
#include "w2d/objects/layer.h"
#include "w2d/objects/polyline.h"
#include "w2d/stream/file.h"

namespace tsf_sample {

namespace {

using DWFUtil::String;

// Used in turn by WriteW2DPage, starting again at the first after the last.
const WT_RGBA32 kColors[] = {WT_RGBA32(255, 0, 0, 255), WT_RGBA32(0, 128, 0, 255), WT_RGBA32(0, 0, 255, 255),
                             WT_RGBA32(200, 100, 50, 255)};

// Builds the toolkit's own vector type from a braced list, for the setters that take a clip or a
// transform.
DWFUtil::Vector<double> Doubles(std::initializer_list<double> values)
{
    DWFUtil::Vector<double> v;
    for (double d : values)
        v.push_back(d);
    return v;
}

} // namespace

bool WriteW2DPage(const std::string& path, const PageOptions& options)
{
    try {
        WT_File file;
        file.set_filename(path.c_str());
        file.set_file_mode(WT_File::File_Write);
        if (file.open() != WT_Result::Ok)
            return false;
        bool ok = true;
        for (int i = 0; i < options.polylines && ok; ++i) {
            // A value of 0 for layerEvery or colorEvery switches the changes off, and being tested
            // first it also keeps the remainder from dividing by zero.
            if (options.layerEvery > 0 && i % options.layerEvery == 0) {
                const int n = (i / options.layerEvery) % (options.layerCount > 0 ? options.layerCount : 1);
                const std::string name = "Layer " + std::to_string(n + 1);
                file.desired_rendition().layer() = WT_Layer(file, n + 3, name.c_str());
            }
            if (options.colorEvery > 0 && i % options.colorEvery == 0)
                file.desired_rendition().color() =
                    WT_Color(kColors[(i / options.colorEvery) % (sizeof kColors / sizeof kColors[0])]);
            // Lays the shapes on a grid of 1000 to a row, 40 units apart. Each spans 30 units, so
            // neighbours do not touch. Shape 1003 starts at x = 120, y = 40.
            const WT_Integer32 x = (i % 1000) * 40;
            const WT_Integer32 y = (i / 1000) * 40;
            WT_Logical_Point points[3] = {WT_Logical_Point(x, y), WT_Logical_Point(x + 30, y + 10),
                                          WT_Logical_Point(x + 10, y + 30)};
            WT_Polyline line(3, points, WD_False);
            ok = line.serialize(file) == WT_Result::Ok;
        }
        // close stands first so that it runs even after a polyline failed; both must have
        // succeeded.
        return file.close() == WT_Result::Ok && ok;
    } catch (...) {
        return false;
    }
}

bool WritePackage(const std::string& path, const std::vector<std::string>& w2dPages)
{
    try {
        DWFEPlot::EPlotSectionManager manager(String("Tessaron"), String("tsf_host"), String("1.0"), String("Tessaron"),
                                              String("1.0"));
        DWFWriter::DwfWriter writer(String(path.c_str()), &manager, String(), DWFWriter::ResourceHandlerRef(),
                                    String(""), 600);
        const DWFManifest::Interface& eplot = DWFManifest::EPlotInterface();
        writer.addInterface(eplot.objectId(), eplot.name(), eplot.href());
        bool ok = true;
        {
            std::unique_ptr<DWFEPlot::EPlotGlobalDescriptor> global(
                manager.createGlobalSection(&writer, String("tsf_host")));
            // Stops at the first page that cannot be added, but the writer is still closed below.
            for (size_t p = 0; p < w2dPages.size() && ok; ++p) {
                const std::string title = "Sheet " + std::to_string(p + 1);
                std::unique_ptr<DWFEPlot::EPlotPageDescriptor> page(manager.createPageSection(
                    &writer, String(title.c_str()), String("sample.plt"), String("11111111-2222-3333-4444-555555555555")));
                DWFEPlot::EPlotPaperRef& paper = page->page()->paper();
                paper->setUnits(DWFEPlot::EPlotPaper::Millimeters);
                paper->setWidth(210);
                paper->setHeight(297);
                // The clip covers the whole sheet of 210 by 297 millimetres set above.
                paper->setClip(Doubles({0, 0, 210, 297}));
                // The scale of 0.01 maps stream units to paper: the 20 shapes of the second sample
                // page reach x = 790, which is 7.9 mm.
                DWFEPlot::EPlotGraphicResourceRef graphic(new DWFEPlot::EPlotGraphicResource());
                // 100 stream units to the millimetre.
                graphic->setTransform(Doubles({0.01, 0, 0, 0, 0, 0.01, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
                DWFWriter::ResourceHandlerRef handler(new DWFWriter::FileResourceHandler(
                    String(w2dPages[p].c_str()), String("2d streaming graphics"), String("application/x-w2d")));
                // Starts as NotSet, so the page counts as added only when addResource reports Ok.
                DWF::DwfResult::Enum result = DWF::DwfResult::NotSet;
                page->addResource(result, DWFEPlot::EPlotResourceRef(graphic), handler);
                ok = result == DWF::DwfResult::Ok;
                // The graphic is listed among the page's resources only after the writer has
                // accepted it.
                if (ok)
                    page->page()->resources()->addResource(DWFEPlot::EPlotResourceRef(graphic));
            }
        }
        return writer.close() && ok;
    } catch (...) {
        return false;
    }
}

bool WriteSamplePackage(const std::string& path)
{
    std::vector<std::string> pages;
    bool ok = true;
    for (int p = 0; p < 2 && ok; ++p) {
        // Stored before it is checked, so the cleanup below also finds the file of a page that
        // failed.
        pages.push_back(win32::CreateTempFile("sample", ".w2d"));
        PageOptions options;
        // The pages get 12 and 20 polylines, so they can be told apart.
        options.polylines = 12 + 8 * p;
        ok = !pages.back().empty() && WriteW2DPage(pages.back(), options);
    }
    ok = ok && WritePackage(path, pages);
    // The streams are handed to the package writer by path, so they are removed only after
    // WritePackage has closed it. This runs on failure too; an empty name means that no file was
    // made.
    for (const std::string& page : pages)
        if (!page.empty())
            std::remove(page.c_str());
    return ok;
}

} // namespace tsf_sample
