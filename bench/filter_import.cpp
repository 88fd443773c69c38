// Importing a package whose page holds a million short polylines (with colour and layer
// changes) through the filter's OpenDocument and GetNode into a host whose vector block only
// counts calls, beside the W2D toolkit's own read of the same stream with default actions.
// import_ms and read_ms are the medians of the two in this run, each timed around one call of
// ImportOnce or ReadOnce, and import_over_read is the one over the other; the drawing is
// written before either is timed. Under callgrind, --toggle-collect='*ImportOnce*' or
// '*ReadOnce*' counts the instructions of exactly those spans. Beside them, every node of a
// package of many small pages imported one GetNode at a time, and the archive open each of
// those calls pays.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "bench/import_fixture.h"
#include "dwf/foundation/zip/ZipIndex.h"
#include "dwf/foundation/zip/ZipReader.h"
#include "engine/HostEngine.h"
#include "filter/TsFilterDWF6.h"
#include "platform/win32/temp_names.h"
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

// One read of the drawing's page by the toolkit with default actions: open, every object,
// close. The objects read.
__attribute__((noinline)) long long ReadOnce(const char* page)
{
    WT_File file;
    file.set_filename(page);
    file.set_file_mode(WT_File::File_Read);
    long long objects = 0;
    if (file.open() == WT_Result::Ok)
        while (file.process_next_object() == WT_Result::Ok)
            ++objects;
    file.close();
    return objects;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_ImportThroughFilter(benchmark::State& state)
{
    if (!drawing().written) {
        state.SkipWithError("the drawing could not be written");
        return;
    }
    engine::CHostEngine host;
    ITsDataObject* data = engine::NewDataObject(drawing().package);
    const long long calls = bench::TimeImports(state, data, kPolylines, g_import_seconds);
    state.counters["host_calls"] = static_cast<double>(calls);
    state.counters["import_ms"] = bench::Median(g_import_seconds) * 1e3;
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
        objects = ReadOnce(drawing().page.c_str());
        g_read_seconds.push_back(seconds(start));
    }
    state.counters["objects"] = static_cast<double>(objects);
    // The two figures the ratio compares, as medians over every run of each so far.
    const double read = bench::Median(g_read_seconds);
    state.counters["read_ms"] = read * 1e3;
    if (read > 0 && !g_import_seconds.empty()) {
        state.counters["import_ms"] = bench::Median(g_import_seconds) * 1e3;
        state.counters["import_over_read"] = bench::Median(g_import_seconds) / read;
    }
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

// A package of that many such pages, written once for every benchmark that asks for it (the
// package writer takes long for many pages).
const Drawing& smallPages(int pages)
{
    static std::map<int, std::unique_ptr<Drawing>> written;
    std::unique_ptr<Drawing>& d = written[pages];
    if (!d)
        d = std::make_unique<Drawing>(smallPage(), pages);
    return *d;
}

// Waits until the file's times lie a step behind the clock: a package at rest, as a host
// mostly meets one, whose directory a later open takes from the index an earlier one made
// without reading it. Until then every open reads and compares the directory.
void waitUntilSettled(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return;
    const auto latest = std::max(std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec),
                                 std::chrono::seconds(st.st_ctim.tv_sec) + std::chrono::nanoseconds(st.st_ctim.tv_nsec));
    const auto settled = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            latest + std::chrono::nanoseconds(ZipFileStamp::kTimeStep) + std::chrono::milliseconds(10)));
    std::this_thread::sleep_until(settled);
}

// Every node of the package, one GetNode each, through a filter made for the run and a
// document released after it; S_OK when every node was.
__attribute__((noinline)) HRESULT ImportEveryPageOnce(ITsDataObject* data, int pages)
{
    com::Object<CTsFilterDWF6>* filter = nullptr;
    com::Object<CTsFilterDWF6>::Create(&filter);
    auto* document = new CCountingNode;
    document->AddRef();
    HRESULT hr = filter->OpenDocument(data, static_cast<ITsDocument*>(document), nullptr);
    for (int page = 1; page <= pages && hr == S_OK; ++page) {
        VARIANT name = PageName(page);
        hr = filter->GetNode(name, VARIANT_TRUE, nullptr);
        VariantClear(&name);
    }
    filter->Release();
    document->Release();
    return hr;
}

// The per-page figure should not grow with the page count. Under callgrind,
// --toggle-collect='*ImportEveryPageOnce*' counts the import alone.
void BM_ImportEveryPage(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    const Drawing& input = smallPages(pages);
    if (!input.written) {
        state.SkipWithError("the package could not be written");
        return;
    }
    waitUntilSettled(input.package);
    engine::CHostEngine host;
    ITsDataObject* data = engine::NewDataObject(input.package);
    for (auto _ : state) {
        if (ImportEveryPageOnce(data, pages) != S_OK) {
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
// open made of the package at rest (1), as every GetNode after the first does.
void BM_OpenEveryPagePackage(benchmark::State& state)
{
    const Drawing& input = smallPages(static_cast<int>(state.range(0)));
    if (!input.written) {
        state.SkipWithError("the package could not be written");
        return;
    }
    std::shared_ptr<const ZipIndex> known;
    if (state.range(1)) {
        waitUntilSettled(input.package);
        ZipReader* first = ZipReaderOpen(input.package.c_str());
        known = ZipReaderIndex(first);
        ZipReaderClose(first);
    }
    for (auto _ : state) {
        int result = 0;
        ZipReader* archive = ZipReaderOpenChecked(input.package.c_str(), &result, known);
        if (!archive || (known && ZipReaderIndex(archive) != known)) {
            state.SkipWithError("the package did not open with the index it was meant to");
            if (archive)
                ZipReaderClose(archive);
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
    ->Arg(5000)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
// Once: its package alone takes the writer most of a minute.
BENCHMARK(BM_ImportEveryPage)->Unit(benchmark::kMillisecond)->Arg(20000)->Iterations(1);
BENCHMARK(BM_OpenEveryPagePackage)
    ->Unit(benchmark::kMicrosecond)
    ->ArgsProduct({{250, 1000, 20000}, {0, 1}})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
