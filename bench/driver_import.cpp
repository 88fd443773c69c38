// What the host driver adds to an import: a package whose page holds a million short polylines
// imported as `tsf_host import` does it (its input opened and looked at once, a document whose
// nodes count their calls, the event sink, then the tree, each block's counts and the manifest's
// pages read for printing), beside the filter's own import of it into a host that does nothing
// but count. driver_over_filter is the median time of the first over the second's, both in this
// run. Where timings swing, count instructions instead:
//   valgrind --tool=callgrind --callgrind-out-file=cg.out bench_driver_import
//   callgrind_annotate --inclusive=yes cg.out | grep -E 'importAsDriver|ImportOnce'
// Both run the same number of times, so their inclusive counts compare as they stand.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/import_fixture.h"
#include "engine/HostEngine.h"
#include "filter/TsFilterDWF6.h"
#include "tools/host_input.h"

namespace {

const int kPolylines = 1000000;
const int kRuns = 3;

const bench::Drawing& drawing()
{
    static const bench::Drawing d(bench::LongPage(kPolylines), 1);
    return d;
}

std::vector<double> g_driverSeconds;
std::vector<double> g_filterSeconds;

VARIANT defaultNode()
{
    VARIANT v;
    VariantInit(&v);
    return v;
}

// The driver's import of the default node; the polygons its block counted, or -1.
__attribute__((noinline)) long long importAsDriver(const std::string& path, std::string& printed)
{
    engine::HostRules rules;
    rules.countCallsOnly = true;
    com::Object<CTsFilterDWF6>* filter = nullptr;
    if (FAILED(com::Object<CTsFilterDWF6>::Create(&filter)))
        return -1;
    filter->AddRef();
    engine::CEventSink* sink = engine::CEventSink::New();
    sink->Connect(static_cast<ITsFilter*>(filter));
    engine::CHostNode* document = engine::CHostEngine::NewDocument(&rules);
    long long polygons = -1;
    {
        CHostInput input;
        HRESULT hr = input.Open(path) ? filter->OpenDocument(input.DataObject(), static_cast<ITsDocument*>(document),
                                                              nullptr)
                                      : E_OUTOFMEMORY;
        if (SUCCEEDED(hr))
            hr = filter->GetNode(defaultNode(), VARIANT_TRUE, nullptr);
        if (SUCCEEDED(hr)) {
            printed = engine::TreeOf(static_cast<ITsDocument*>(document));
            engine::CHostNode* contents = document->FindChild(std::u16string(u"Contents"));
            engine::CHostNode* page = contents ? contents->FindChild(std::u16string(u"Default")) : nullptr;
            for (size_t i = 0; page && i < page->ChildCount(); ++i)
                for (const auto& kind : page->Child(i)->CallCounts()) {
                    printed += kind.first + " " + std::to_string(kind.second) + "\n";
                    if (kind.first == "AppendPolygon")
                        polygons = static_cast<long long>(kind.second);
                }
            for (const diagnosis::PageInfo& p : diagnosis::ManifestPages(input.ReadPath(), ""))
                printed += p.title + " " + diagnosis::PaperText(p) + "\n";
        }
    }
    sink->Disconnect();
    sink->Release();
    filter->Release();
    document->Release();
    return polygons;
}

void BM_DriverImport(benchmark::State& state)
{
    if (!drawing().written) {
        state.SkipWithError("the drawing could not be written");
        return;
    }
    engine::CHostEngine host;
    std::string printed;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const long long polygons = importAsDriver(drawing().package, printed);
        g_driverSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (polygons != kPolylines) {
            state.SkipWithError("the import failed");
            return;
        }
    }
    state.counters["printed_bytes"] = static_cast<double>(printed.size());
}

void BM_FilterImport(benchmark::State& state)
{
    if (!drawing().written) {
        state.SkipWithError("the drawing could not be written");
        return;
    }
    engine::CHostEngine host;
    ITsDataObject* data = engine::NewDataObject(drawing().package);
    const long long calls = bench::TimeImports(state, data, kPolylines, g_filterSeconds);
    data->Release();
    state.counters["host_calls"] = static_cast<double>(calls);
    const double filter = bench::Median(g_filterSeconds);
    if (filter > 0 && !g_driverSeconds.empty())
        state.counters["driver_over_filter"] = bench::Median(g_driverSeconds) / filter;
}

// Both in one run, the driver first, so the ratio compares like with like.
BENCHMARK(BM_DriverImport)->Unit(benchmark::kMillisecond)->Iterations(kRuns);
BENCHMARK(BM_FilterImport)->Unit(benchmark::kMillisecond)->Iterations(kRuns);

} // namespace

BENCHMARK_MAIN();
