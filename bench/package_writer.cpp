// Writing a package of many small pages with the package writer, as the host driver's sample
// and an export of many pages do. per_page is the time of one page: it should not grow with
// the page count.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/temp_names.h"
#include "tools/sample_drawing.h"

namespace {

struct TempFile {
    std::string path;
    TempFile(const char* prefix, const char* suffix) : path(win32::CreateTempFile(prefix, suffix)) {}
    ~TempFile()
    {
        if (!path.empty())
            std::remove(path.c_str());
    }
};

// Every page is the same W2D file of a few polylines, so the package's own bookkeeping is
// what the count scales.
void WritePages(benchmark::State& state)
{
    const TempFile page("bench-writer-", ".w2d");
    const TempFile package("bench-writer-", ".dwf");
    tsf_sample::PageOptions small;
    small.polylines = 4;
    if (page.path.empty() || package.path.empty() || !tsf_sample::WriteW2DPage(page.path, small)) {
        state.SkipWithError("the page could not be written");
        return;
    }
    const std::vector<std::string> pages(static_cast<size_t>(state.range(0)), page.path);
    for (auto _ : state) {
        if (!tsf_sample::WritePackage(package.path, pages)) {
            state.SkipWithError("the package could not be written");
            break;
        }
    }
    state.counters["pages"] = static_cast<double>(state.range(0));
    state.counters["per_page"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(WritePages)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
