// Importing a package whose page holds a million short polylines (with colour and layer
// changes) through the filter's OpenDocument and GetNode into a host whose vector block only
// counts calls, beside the W2D toolkit's own read of the same stream with default actions.
// import_over_read is the import's time over the read's, both measured in this run. Beside
// them, every node of a package of many small pages imported one GetNode at a time, and the
// archive open each of those calls pays.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/import_fixture.h"
#include "dwf/foundation/zip/ZipReader.h"
#include "engine/HostEngine.h"
#include "filter/TsFilterDWF6.h"
#include "tools/sample_drawing.h"
#include "w2d/stream/file.h"

namespace {

using bench::CCountingNode;
using bench::Drawing;

const int kPolylines = 1000000;

const Drawing& drawing()
{
    static const Drawing d(bench::LongPage(kPolylines), 1);
    return d;
}

std::vector<double> g_import_seconds;
std::vector<double> g_read_seconds;

void BM_ImportThroughFilter(benchmark::State& state)
{
    if (!drawing().written) {
        state.SkipWithError("the drawing could not be written");
        return;
    }
    engine::CHostEngine host;
    ITsDataObject* data = engine::NewDataObject(drawing().package);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        com::Object<CTsFilterDWF6>* filter = nullptr;
        com::Object<CTsFilterDWF6>::Create(&filter);
        auto* document = new CCountingNode;
        document->AddRef();
        CCountingNode::s_calls = 0;
        HRESULT hr = filter->OpenDocument(data, static_cast<ITsDocument*>(document), nullptr);
        VARIANT selector;
        VariantInit(&selector);
        if (SUCCEEDED(hr))
            hr = filter->GetNode(selector, VARIANT_TRUE, nullptr);
        filter->Release();
        document->Release();
        g_import_seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (FAILED(hr) || CCountingNode::s_calls < kPolylines) {
            state.SkipWithError("the import failed");
            break;
        }
    }
    state.counters["host_calls"] = static_cast<double>(CCountingNode::s_calls);
    data->Release();
}

void BM_ToolkitRead(benchmark::State& state)
{
    if (!drawing().written) {
        state.SkipWithError("the drawing could not be written");
        return;
    }
    long long objects = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        WT_File file;
        file.set_filename(drawing().page.c_str());
        file.set_file_mode(WT_File::File_Read);
        objects = 0;
        if (file.open() == WT_Result::Ok)
            while (file.process_next_object() == WT_Result::Ok)
                ++objects;
        file.close();
        g_read_seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["objects"] = static_cast<double>(objects);
    const double read = bench::Median(g_read_seconds);
    if (read > 0 && !g_import_seconds.empty())
        state.counters["import_over_read"] = bench::Median(g_import_seconds) / read;
}

VARIANT PageName(int page)
{
    VARIANT v;
    VariantInit(&v);
    if (page > 1) {
        const std::string digits = std::to_string(page);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(std::u16string(digits.begin(), digits.end()).c_str());
    }
    return v;
}

// Pages of four polylines each.
tsf_sample::PageOptions smallPage()
{
    tsf_sample::PageOptions small;
    small.polylines = 4;
    return small;
}

// Every node of the package, one GetNode each: the per-page figure should not grow with
// the page count.
void BM_ImportEveryPage(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    const Drawing input(smallPage(), pages);
    if (!input.written) {
        state.SkipWithError("the package could not be written");
        return;
    }
    engine::CHostEngine host;
    ITsDataObject* data = engine::NewDataObject(input.package);
    for (auto _ : state) {
        com::Object<CTsFilterDWF6>* filter = nullptr;
        com::Object<CTsFilterDWF6>::Create(&filter);
        auto* document = new CCountingNode;
        document->AddRef();
        HRESULT hr = filter->OpenDocument(data, static_cast<ITsDocument*>(document), nullptr);
        for (int page = 1; page <= pages && SUCCEEDED(hr); ++page) {
            VARIANT name = PageName(page);
            hr = filter->GetNode(name, VARIANT_TRUE, nullptr);
            VariantClear(&name);
        }
        filter->Release();
        document->Release();
        if (hr != S_OK) {
            state.SkipWithError("the import failed");
            break;
        }
    }
    state.counters["pages"] = pages;
    state.counters["per_page"] = benchmark::Counter(static_cast<double>(pages),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
    data->Release();
}

// What each of those GetNode calls pays for the package's directory: opening the archive and
// closing it, indexing every member name (second argument 0) or taking the index an earlier
// open made once the directory reads the same (1), as every GetNode after the first does.
void BM_OpenEveryPagePackage(benchmark::State& state)
{
    const Drawing input(smallPage(), static_cast<int>(state.range(0)));
    if (!input.written) {
        state.SkipWithError("the package could not be written");
        return;
    }
    std::shared_ptr<const ZipIndex> known;
    if (state.range(1)) {
        ZipReader* first = ZipReaderOpen(input.package.c_str());
        known = ZipReaderIndex(first);
        ZipReaderClose(first);
    }
    for (auto _ : state) {
        int result = 0;
        ZipReader* archive = ZipReaderOpenChecked(input.package.c_str(), &result, known);
        if (!archive) {
            state.SkipWithError("the package did not open");
            break;
        }
        ZipGlobalInfo info{};
        ZipReaderGetGlobalInfo(archive, &info);
        state.counters["members"] = info.entryCount;
        ZipReaderClose(archive);
    }
}

// Both in one run, so the ratio compares like with like.
BENCHMARK(BM_ImportThroughFilter)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_ToolkitRead)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_ImportEveryPage)
    ->Unit(benchmark::kMillisecond)
    ->Arg(250)
    ->Arg(1000)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenEveryPagePackage)
    ->Unit(benchmark::kMicrosecond)
    ->ArgsProduct({{250, 1000}, {0, 1}})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
