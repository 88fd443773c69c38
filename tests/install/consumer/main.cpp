// A program of another project, built against an installed prefix: it opens a DWF package
// with the DWF toolkit, lists its pages and reads the W2D page of the first one with the W2D
// toolkit. Prints "pages N polylines M"; 0 only when all of it worked.
#include <cstdio>

#include "dwf/foundation/DwfResult.h"
#include "dwf/package/EPlotDwfReader.h"
#include "w2d/stream/file.h"
#include "w2d/stream/object.h"

namespace {

// The stream's polylines, or -1 when it does not read to its end.
long countPolylines(const char* path)
{
    WT_File file;
    file.set_filename(path);
    file.set_file_mode(WT_File::File_Read);
    if (file.open() != WT_Result::Ok)
        return -1;
    long polylines = 0;
    WT_Result result = WT_Result::Ok;
    while ((result = file.process_next_object()) == WT_Result::Ok)
        if (file.current_object()->object_id() == WT_Object::Polyline_ID)
            ++polylines;
    file.close();
    return result == WT_Result::End_Marker_Reached ? polylines : -1;
}

int run(const char* package)
{
    DWFEPlot::EPlotDwfReader reader{DWFUtil::String(package), DWFUtil::String("")};
    const DWFUtil::Vector<DWFEPlot::EPlotPageRef> pages = reader.getPages();
    if (pages.size() == 0 || !pages[0]->resources().Object()) {
        std::fprintf(stderr, "%s: no page\n", package);
        return 1;
    }
    for (size_t i = 0; i < pages.size(); ++i)
        std::printf("page %zu: %s\n", i + 1, pages[i]->name().toUtf8());
    const DWFUtil::Vector<DWFEPlot::EPlotResourceRef>& resources = pages[0]->resources()->resources();
    for (size_t i = 0; i < resources.size(); ++i) {
        if (resources[i]->mime() != "application/x-w2d")
            continue;
        const DWFUtil::String path = reader.materializeEntry(resources[i]->href());
        const long polylines = path.utf8Length() ? countPolylines(path.toUtf8()) : -1;
        if (polylines < 0) {
            std::fprintf(stderr, "%s: the first page's W2D stream does not read\n", package);
            return 1;
        }
        std::printf("pages %zu polylines %ld\n", pages.size(), polylines);
        return 0;
    }
    std::fprintf(stderr, "%s: the first page has no W2D stream\n", package);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tsf_consumer PACKAGE.dwf\n");
        return 2;
    }
    try {
        return run(argv[1]);
    } catch (DWF::DwfResult::Enum code) {
        std::fprintf(stderr, "%s: DWF toolkit result %d\n", argv[1], static_cast<int>(code));
    } catch (WT_Result::Enum code) {
        std::fprintf(stderr, "%s: W2D toolkit result %d\n", argv[1], static_cast<int>(code));
    }
    return 1;
}
