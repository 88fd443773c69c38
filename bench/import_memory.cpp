// The memory an import costs on the stand-in host, by page size: a package whose page holds
// N short polylines read through OpenDocument and GetNode into a document whose nodes count
// their calls (as the host driver's import keeps them) or record every call with its data (as
// the tests that read calls back keep them). peak_mb is the resident high-water mark the
// import raised above what was resident before it; bytes_per_polyline the same per polyline.
// Counting stays flat as the page grows; recording grows with it.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <map>
#include <string>

#include "engine/HostEngine.h"
#include "filter/TsFilterDWF6.h"
#include "platform/win32/temp_names.h"
#include "tests/support/ResidentMemory.h"
#include "tools/sample_drawing.h"

namespace {

// A package of one page of polylines, written once per size.
struct Drawing {
    std::string page;
    std::string package;
    explicit Drawing(int polylines)
    {
        page = win32::CreateTempFile("bench-memory-", ".w2d");
        package = win32::CreateTempFile("bench-memory-", ".dwf");
        tsf_sample::PageOptions options;
        options.polylines = polylines;
        options.colorEvery = 8;
        options.layerEvery = 64;
        options.layerCount = 16;
        if (!tsf_sample::WriteW2DPage(page, options) || !tsf_sample::WritePackage(package, {page}))
            package.clear();
    }
    ~Drawing()
    {
        std::remove(page.c_str());
        std::remove(package.c_str());
    }
};

const Drawing& drawing(int polylines)
{
    static std::map<int, Drawing> drawings;
    auto found = drawings.find(polylines);
    if (found == drawings.end())
        found = drawings.emplace(std::piecewise_construct, std::forward_as_tuple(polylines),
                                 std::forward_as_tuple(polylines))
                    .first;
    return found->second;
}

// One import of the default node; S_OK or the failure.
HRESULT importOnce(const std::string& package, const engine::HostRules& rules)
{
    com::Object<CTsFilterDWF6>* filter = nullptr;
    if (FAILED(com::Object<CTsFilterDWF6>::Create(&filter)))
        return E_OUTOFMEMORY;
    engine::CHostNode* document = engine::CHostEngine::NewDocument(&rules);
    ITsDataObject* data = engine::NewDataObject(package);
    HRESULT hr = document && data ? filter->OpenDocument(data, static_cast<ITsDocument*>(document), nullptr)
                                  : E_OUTOFMEMORY;
    VARIANT selector;
    VariantInit(&selector);
    if (SUCCEEDED(hr))
        hr = filter->GetNode(selector, VARIANT_TRUE, nullptr);
    filter->Release();
    if (data)
        data->Release();
    if (document)
        document->Release();
    return hr;
}

// Arguments: polylines, and 1 to count calls (0 to record them).
void BM_ImportMemory(benchmark::State& state)
{
    const int polylines = static_cast<int>(state.range(0));
    const Drawing& d = drawing(polylines);
    if (d.package.empty()) {
        state.SkipWithError("the drawing could not be written");
        return;
    }
    engine::CHostEngine host;
    engine::HostRules rules;
    rules.countCallsOnly = state.range(1) != 0;
    uint64_t peak = 0;
    for (auto _ : state) {
        malloc_trim(0); // what earlier work freed is given back, so the peak is the import's own
        const uint64_t before = tsf_test::residentBytes();
        tsf_test::resetPeakResident();
        if (FAILED(importOnce(d.package, rules))) {
            state.SkipWithError("the import failed");
            return;
        }
        const uint64_t high = tsf_test::peakResidentBytes();
        if (high > before && high - before > peak)
            peak = high - before;
    }
    state.counters["peak_mb"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["bytes_per_polyline"] = static_cast<double>(peak) / polylines;
}

BENCHMARK(BM_ImportMemory)
    ->ArgNames({"polylines", "counting"})
    ->Args({250000, 1})
    ->Args({1000000, 1})
    ->Args({250000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace

BENCHMARK_MAIN();
