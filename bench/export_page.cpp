// Exporting one page of short polylines with colour changes through the package target,
// beside zlib deflating the same page's uncompressed W2D bytes at the stream's own level, in
// the same run. export/deflate is the first's median time over the second's. peak_rss_MiB is
// the process's resident high-water mark during one iteration: it should not grow with the
// page, since the stream goes to its file as it is written.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <zlib.h>

#include "export/DWFExport.h"
#include "platform/win32/temp_names.h"
#include "w2d/objects/color.h"
#include "w2d/objects/polyline.h"
#include "w2d/stream/file.h"

namespace {

constexpr int kColorEvery = 16;

// The page: polyline i has three points near (i % 5000, i / 5000 % 5000) * 20; its colour
// changes every kColorEvery polylines.
template <class Color, class Line>
void drawPage(long lines, Color&& color, Line&& line)
{
    for (long i = 0; i < lines; ++i) {
        if (i % kColorEvery == 0)
            color(static_cast<unsigned char>(i * 7), static_cast<unsigned char>(i / 3), static_cast<unsigned char>(i >> 8));
        const double x = double(i % 5000) * 20;
        const double y = double(i / 5000 % 5000) * 20;
        const double points[6] = {x, y, x + 13, y + 4, x + 17, y + 19};
        line(points);
    }
}

std::string tempPath(const char* stem) { return win32::CreateTempFile((std::string(stem) + "-").c_str(), ""); }

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peakMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// The same objects the target writes, into a stream with compression off.
std::string uncompressedPage(long lines)
{
    const std::string path = tempPath("bench-w2d");
    {
        WT_File file;
        file.set_filename(path.c_str());
        file.set_file_mode(WT_File::File_Write);
        file.heuristics().set_allow_drawable_merging(false);
        file.heuristics().set_allow_data_compression(false);
        file.open();
        drawPage(
            lines,
            [&](unsigned char r, unsigned char g, unsigned char b) {
                file.desired_rendition().color() = WT_Color(WT_RGBA32(r, g, b, 255), WT_Color::Match_None);
            },
            [&](const double* p) {
                WT_Logical_Point points[3];
                for (int k = 0; k < 3; ++k)
                    points[k] = WT_Logical_Point(WT_Integer32(p[2 * k]), WT_Integer32(p[2 * k + 1]));
                WT_Polyline(3, points, false).serialize(file);
            });
        file.close();
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
}

void BM_ExportPage(benchmark::State& state)
{
    const long lines = state.range(0);
    const std::string path = tempPath("bench-export");
    const std::u16string wide(path.begin(), path.end());
    double peak = 0;
    for (auto _ : state) {
        resetPeak();
        CDWFExport target;
        if (target.Open(wide.c_str(), 0, 0, 100000, 100000, 1) != S_OK) {
            state.SkipWithError("open failed");
            break;
        }
        target.SetPageExtents(0, 0, 100000, 100000);
        drawPage(
            lines, [&](unsigned char r, unsigned char g, unsigned char b) { target.SetColor(r, g, b); },
            [&](const double* p) { target.DrawPolyline(p, 3); });
        if (target.EndPage() != S_OK || target.Close() != S_OK) {
            state.SkipWithError("page or close failed");
            break;
        }
        peak = std::max(peak, peakMiB());
    }
    state.counters["peak_rss_MiB"] = peak;
    std::remove(path.c_str());
}

void BM_DeflateSamePage(benchmark::State& state)
{
    const std::string page = uncompressedPage(state.range(0));
    std::string out(deflateBound(nullptr, uLong(page.size())) + 1024, '\0');
    for (auto _ : state) {
        z_stream z{};
        deflateInit2(&z, 7, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(page.data()));
        z.avail_in = uInt(page.size());
        z.next_out = reinterpret_cast<Bytef*>(&out[0]);
        z.avail_out = uInt(out.size());
        deflate(&z, Z_FINISH);
        benchmark::DoNotOptimize(z.total_out);
        deflateEnd(&z);
    }
    state.counters["page_MiB"] = double(page.size()) / (1 << 20);
}

BENCHMARK(BM_ExportPage)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeflateSamePage)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
