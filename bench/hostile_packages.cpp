// What packages made to cost memory or time take from the reader: the time of one read and
// the resident memory it added at its peak (peak_mb), each in a fresh reader.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "dwf/package/EPlotDwfReader.h"
#include "engine/HostEngine.h"
#include "engine/HostSaveWalker.h"
#include "filter/TsFilterDWF6.h"
#include "platform/win32/temp_names.h"
#include "tests/dwf/package/EPlotFixture.h"
#include "tests/dwf/package/HostilePackages.h"
#include "tests/dwf/package/ManifestFixture.h"
#include "tests/support/ResidentMemory.h"
#include "tools/sample_drawing.h"

namespace {

using tsf_test::Repeated;

constexpr uint64_t kGiB = 1ull << 30;

struct PackageFile {
    std::string path;
    explicit PackageFile(const std::string& bytes) : path(win32::CreateTempFile("bench-hostile-", ".dwf"))
    {
        ziptest::writeFile(path, bytes);
    }
    ~PackageFile() { std::remove(path.c_str()); }
};

Repeated gibPage(const std::string& name) { return Repeated{name, "(W2D V06.00)", "p\x01\x02\x03\x04 (Color 1)", kGiB / 16, ""}; }

template <class Body>
void measure(benchmark::State& state, const std::string& bytes, Body body)
{
    const PackageFile package(bytes);
    double peak = 0;
    for (auto _ : state) {
        tsf_test::resetPeakResident();
        const uint64_t before = tsf_test::residentBytes();
        try {
            DWFEPlot::EPlotDwfReader reader(DWFUtil::String(package.path.c_str()), DWFUtil::String(""));
            body(reader);
        } catch (DWF::DwfResult::Enum code) {
            state.counters["code"] = code;
        } catch (const DWF::DwfResult& code) {
            state.counters["code"] = code.code();
        }
        peak = static_cast<double>(tsf_test::peakResidentBytes() - before) / (1 << 20);
    }
    state.counters["peak_mb"] = peak;
    state.counters["file_kb"] = static_cast<double>(bytes.size()) / 1024;
}

// A page member of 1 GiB read whole through a member stream.
void GibMemberStream(benchmark::State& state)
{
    measure(state, tsf_test::hostilePackage({gibPage("Page1/A1.w2d")}), [](DWFEPlot::EPlotDwfReader& reader) {
        IStream* stream = reader.openEntryStream(DWFUtil::String("Page1/A1.w2d"), false);
        std::vector<char> buffer(1 << 16);
        for (ULONG got = 1; got;)
            if (stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got) < 0)
                break;
        stream->Release();
    });
}
BENCHMARK(GibMemberStream)->Unit(benchmark::kMillisecond)->Iterations(1);

// A descriptor href that points at that page.
void GibDescriptor(benchmark::State& state)
{
    const std::string bytes =
        tsf_test::hostilePackage({tsf_test::plainMember("manifest.xml", tsf_test::manifestPointingAt("Page1/A1.w2d")),
                                  gibPage("Page1/A1.w2d")});
    measure(state, bytes, [](DWFEPlot::EPlotDwfReader& reader) { reader.getPage(DWFUtil::String("Page1/A1.w2d")); });
}
BENCHMARK(GibDescriptor)->Unit(benchmark::kMillisecond)->Iterations(1);

// A manifest with 1 GiB and 256 MiB of blanks between its elements.
void BlankManifest(benchmark::State& state)
{
    const std::string manifest = tsf_test::smallManifestText();
    const size_t inner = manifest.find("<dwf:Sections>");
    const Repeated m{"manifest.xml", manifest.substr(0, inner), " ", static_cast<uint64_t>(state.range(0)) << 20,
                     manifest.substr(inner)};
    measure(state, tsf_test::hostilePackage({m}), [](DWFEPlot::EPlotDwfReader& reader) { reader.getManifest(); });
}
BENCHMARK(BlankManifest)->Arg(1024)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(1);

// What one element or list holds many of, each read by the call that parses it.
enum Crowd { PageAttributes, PageDeclarations, TocResources };

std::string crowdedPackage(Crowd kind, int64_t count)
{
    std::string items;
    for (int64_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        if (kind == PageAttributes)
            items += " a" + n + "=\"" + n + "\"";
        else if (kind == PageDeclarations)
            items += " xmlns:p" + n + "=\"urn:x:" + n + "\"";
        else
            items += "<dwf:Resource dwf:role=\"thumbnail\" dwf:mime=\"image/png\" dwf:href=\"Page1/r" + n + ".png\" />";
    }
    std::string manifest = tsf_test::smallManifestText();
    std::string page = tsf_test::smallPageText();
    if (kind == TocResources)
        manifest.insert(manifest.find("<dwf:Toc>") + 9, items);
    else
        page.insert(std::string("<ePlot:Page").size(), items);
    return tsf_test::hostilePackage(
        {tsf_test::plainMember("manifest.xml", manifest), tsf_test::plainMember("Page1/descriptor.xml", page)});
}

// count attributes on the page element, namespace declarations on it, or resources in one
// section's table of contents: s_per_item stays flat, and the fitted growth is linear, when
// the read costs what the package holds.
void Crowded(benchmark::State& state, Crowd kind)
{
    const int64_t count = state.range(0);
    measure(state, crowdedPackage(kind, count), [kind](DWFEPlot::EPlotDwfReader& reader) {
        if (kind == TocResources)
            benchmark::DoNotOptimize(reader.getManifest());
        else
            benchmark::DoNotOptimize(reader.getPage(DWFUtil::String("Page1/descriptor.xml")));
    });
    state.SetComplexityN(count);
    state.counters["s_per_item"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Each kind at four counts, each twice the one before.
const bool kCrowdedRegistered = [] {
    const struct {
        const char* name;
        Crowd kind;
        int64_t first;
    } kinds[] = {{"Crowded/page_attributes", PageAttributes, 25000},
                 {"Crowded/page_declarations", PageDeclarations, 12500},
                 {"Crowded/toc_resources", TocResources, 5000}};
    for (const auto& k : kinds) {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(k.name, Crowded, k.kind);
        for (int64_t n = k.first; n <= 8 * k.first; n *= 2)
            b->Arg(n);
        b->Complexity()->Unit(benchmark::kMillisecond)->Iterations(1);
    }
    return true;
}();

// 70,000 members: zip64 end records.
void ManyMembers(benchmark::State& state)
{
    measure(state, ziptest::withEntries(70000, false), [](DWFEPlot::EPlotDwfReader& reader) { reader.getManifest(); });
}
BENCHMARK(ManyMembers)->Unit(benchmark::kMillisecond)->Iterations(1);

// The manifest's one page section repeated count times, every copy naming the same
// descriptor and page: every node imported one GetNode each, as the driver's --all does, into
// the stand-in host counting calls. The time per section (per_section) should not grow with
// the count.
void RepeatedSection(benchmark::State& state)
{
    const std::string manifest = tsf_test::smallManifestText();
    const size_t first = manifest.find("<dwf:Section ");
    const size_t end = manifest.find("</dwf:Sections>");
    const Repeated sections{"manifest.xml", manifest.substr(0, first), manifest.substr(first, end - first),
                            static_cast<uint64_t>(state.range(0)), manifest.substr(end)};
    const std::string descriptor =
        std::string("<ePlot:Page xmlns:ePlot=\"DWF-ePlot:1.1\" version=\"1.1\" name=\"Sheet\" "
                    "objectId=\"00112233-4455-6677-8899-AABBCCDDEEFF\"><ePlot:Paper units=\"mm\" width=\"210\" "
                    "height=\"297\" /><ePlot:Resources><ePlot:GraphicResource role=\"2d streaming graphics\" "
                    "mime=\"application/x-w2d\" href=\"Page1/A1.w2d\" transform=\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\" />"
                    "</ePlot:Resources></ePlot:Page>");
    const PackageFile page("");
    tsf_sample::PageOptions small;
    small.polylines = 4;
    if (!tsf_sample::WriteW2DPage(page.path, small)) {
        state.SkipWithError("the page could not be written");
        return;
    }
    const std::string bytes = tsf_test::hostilePackage({sections, tsf_test::plainMember("Page1/descriptor.xml", descriptor),
                                                        tsf_test::plainMember("Page1/A1.w2d", ziptest::readFile(page.path))});
    const PackageFile package(bytes);
    engine::CHostEngine host;
    engine::HostRules rules;
    rules.countCallsOnly = true;
    LONG pages = 0;
    double peak = 0;
    for (auto _ : state) {
        tsf_test::resetPeakResident();
        const uint64_t before = tsf_test::residentBytes();
        com::Object<CTsFilterDWF6>* filter = nullptr;
        com::Object<CTsFilterDWF6>::Create(&filter);
        engine::CHostNode* document = engine::CHostEngine::NewDocument(&rules);
        ITsDataObject* data = engine::NewDataObject(package.path);
        const HRESULT hr = engine::ImportEveryNode(filter, data, document, &pages);
        data->Release();
        document->Release();
        filter->Release();
        peak = static_cast<double>(tsf_test::peakResidentBytes() - before) / (1 << 20);
        if (FAILED(hr)) {
            state.SkipWithError("the import failed");
            break;
        }
    }
    state.counters["pages"] = pages;
    state.counters["per_section"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
    state.counters["peak_mb"] = peak;
    state.counters["file_kb"] = static_cast<double>(bytes.size()) / 1024;
}
BENCHMARK(RepeatedSection)->Arg(2500)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
