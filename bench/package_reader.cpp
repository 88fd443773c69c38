// Reading a large W2D member of a package through a member stream, beside a plain zlib
// inflate of the same deflated bytes. member_over_inflate is the member read's time over the
// inflate's, measured in this run: what the reader (file reads, CRC-32, cache) adds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include "dwf/foundation/zip/ZipReader.h"
#include "dwf/foundation/zip/ZipWriter.h"
#include "dwf/package/EPlotDwfReader.h"
#include "dwf/package/PackageReader.h"
#include "platform/win32/temp_names.h"
#include "tests/dwf/package/EPlotFixture.h"
#include "tests/dwf/package/ManifestFixture.h"
#include "tests/support/ResidentMemory.h"

namespace {

// 50,331,648 bytes, far more than the 64 KiB buffers used below, so both ways of reading must work
// in many pieces.
constexpr size_t kMemberSize = 48u << 20;
const char* const kMember = "Page1/A1.w2d";

// Opcode-like text runs mixed with coordinates, compressing about as a plotted page does.
std::string pageBytes()
{
    std::string s = "(W2D V06.00)";
    s.reserve(kMemberSize);
    // A fixed seed gives the same page in every run, which keeps the compressed size and the
    // timings comparable.
    uint32_t x = 12345;
    while (s.size() < kMemberSize) {
        x = x * 1103515245u + 12345u;
        // Takes the choice from high bits, as the low bits of such a generator repeat after short
        // cycles. Half the values add two raw bytes, a quarter each the other cases. The first x
        // is 3554416254; shifted by 28 it is 13, and 13 % 4 is 1, so "p" comes first.
        switch ((x >> 28) % 4) {
        case 0: s += "(Color 12 200 3 255)"; break;
        case 1: s += "p"; break;
        default: s += static_cast<char>(x >> 16); s += static_cast<char>(x >> 8); break;
        }
    }
    // The last append can overshoot by up to 19 bytes, when the 20-byte colour text starts one
    // byte short of the end.
    s.resize(kMemberSize);
    return s;
}

// Keeps the same page in two forms, a package file for the member stream and its compressed bytes
// in memory for plain zlib, so both benchmarks decompress identical data.
struct Package {
    std::string path;
    std::string deflated; // the member's raw deflate bytes
    size_t size = 0;

    Package()
    {
        path = win32::CreateTempFile("bench-package-", "");
        const std::string page = pageBytes();
        size = page.size();
        ZipWriter* w = ZipWriterOpen(path.c_str(), 0, 600);
        ZipWriterOpenEntry(w, kMember, nullptr, nullptr, 0, nullptr, 0, nullptr, 8, -1, nullptr);
        // Fed in pieces of 1 MiB, 48 at the present size; std::min only shortens a last piece if
        // the size stops being a multiple.
        for (size_t at = 0; at < page.size(); at += 1 << 20)
            ZipWriterWrite(w, page.data() + at, static_cast<uint32_t>(std::min<size_t>(1 << 20, page.size() - at)));
        ZipWriterCloseEntry(w);
        ZipWriterClose(w, nullptr);

        // Reopened only after the writer has closed, when the entry's size and position can be
        // looked up.
        ZipReader* r = ZipReaderOpen(path.c_str());
        ZipEntryInfo info;
        ZipReaderLocateEntry(r, kMember, 0);
        ZipReaderGetEntryInfo(r, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        deflated.resize(info.compressedSize);
        FILE* f = ZipReaderGetFile(r);
        // Reads at the data offset straight from the file, past the reader's own decompression.
        // The handle is used before ZipReaderClose and not closed here.
        fseeko(f, info.dataOffset, SEEK_SET);
        // A short read leaves the string empty instead of a cut-off stream.
        if (std::fread(&deflated[0], 1, deflated.size(), f) != deflated.size())
            deflated.clear();
        ZipReaderClose(r);
    }
    ~Package() { std::remove(path.c_str()); }
};

// Built on the first call and removed at process exit. That first call writes the whole package,
// so a timed loop should find it already made.
const Package& package()
{
    static const Package p;
    return p;
}

// Decompresses the whole input but keeps only the byte count, each turn overwriting out, which
// must not be empty.
size_t inflateMember(const std::string& deflated, std::vector<unsigned char>& out)
{
    // The zeroed allocator fields make zlib use its default allocation; inflateInit2 reads them.
    z_stream z{};
    // Negative window bits select raw deflate, without the zlib header and checksum that a ZIP
    // member doesn't carry.
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    z.avail_in = static_cast<uInt>(deflated.size());
    size_t total = 0;
    int r;
    // At 64 KiB a turn the page takes at least 768 turns. Anything but Z_OK ends the loop, the end
    // of the stream and an error alike, so only the total tells them apart.
    do {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        r = inflate(&z, Z_SYNC_FLUSH);
        total += out.size() - z.avail_out;
    } while (r == Z_OK);
    inflateEnd(&z);
    return total;
}

size_t readMember(std::vector<unsigned char>& out)
{
    // A new reader for each call, so opening the package is part of the time and nothing held by
    // an earlier reader object is reused.
    DWFReader::DwfReader reader(DWFUtil::String(package().path.c_str()), DWFUtil::String(""));
    IStream* stream = reader.openEntryStream(DWFUtil::String(kMember), false);
    size_t total = 0;
    for (;;) {
        ULONG got = 0;
        // A failure and the end of the data both stop the loop; a failure shows only as a total
        // that is too small.
        if (stream->Read(out.data(), static_cast<ULONG>(out.size()), &got) < 0 || got == 0)
            break;
        total += got;
    }
    stream->Release();
    return total;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of a few inflates, for the ratio.
double inflateSeconds()
{
    // Computed once per process, so MemberStreamRead divides by the same figure however often the
    // library calls it to settle its iteration count.
    static const double best = [] {
        std::vector<unsigned char> out(1 << 16);
        double b = 1e9;
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(inflateMember(package().deflated, out));
            // If the package doesn't exist yet, the first of the five runs includes writing it;
            // taking the minimum discards that run.
            b = std::min(b, secondsSince(start));
        }
        return b;
    }();
    return best;
}

void InflateOnly(benchmark::State& state)
{
    std::vector<unsigned char> out(1 << 16);
    package(); // made once, outside the timed loop
    for (auto _ : state)
        benchmark::DoNotOptimize(inflateMember(package().deflated, out));
    // Counts uncompressed bytes, as MemberStreamRead does, so the two rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(package().size));
}
BENCHMARK(InflateOnly)->Unit(benchmark::kMillisecond);

void MemberStreamRead(benchmark::State& state)
{
    std::vector<unsigned char> out(1 << 16);
    // Must stay ahead of the loop: it also makes the package, which would otherwise be written
    // inside the first timed read.
    const double inflate = inflateSeconds();
    double read = 1e9;
    size_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bytes = readMember(out);
        benchmark::DoNotOptimize(bytes);
        // Best against best: a fastest read of 0.30 s over a fastest inflate of 0.25 s gives a
        // ratio of 1.2.
        read = std::min(read, secondsSince(start));
    }
    // Checks the last iteration's total, which is how a read that stopped early comes to light.
    if (bytes != package().size)
        state.SkipWithError("the member did not read whole");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(package().size));
    state.counters["member_over_inflate"] = read / inflate;
}
BENCHMARK(MemberStreamRead)->Unit(benchmark::kMillisecond);

// A package of many page sections, each with its own small descriptor.
struct ManySections {
    std::string path;

    // A full descriptor is the fixture's page with its three resources; a plain one has
    // its graphic resource only.
    ManySections(int sections, bool full)
    {
        path = win32::CreateTempFile("bench-sections-", "");
        std::string list;
        for (int i = 0; i < sections; ++i) {
            // Must match the member names written below: section 0 points to S0/descriptor.xml,
            // section 1 to S1/descriptor.xml.
            const std::string href = "S" + std::to_string(i) + "/descriptor.xml";
            list += std::string("<dwf:Section type=\"") + DWFPackage::kEPlotPageSectionType + "\" name=\"S" +
                    std::to_string(i) + "\" title=\"T\"><dwf:Source provider=\"ePlot\" dwf:href=\"" + href +
                    "\" /><dwf:Toc><dwf:Resource dwf:role=\"descriptor\" dwf:mime=\"text/xml\" dwf:href=\"" + href +
                    "\" /></dwf:Toc></dwf:Section>";
        }
        std::string manifest = tsf_test::smallManifestText();
        // 14 is the length of the opening tag, so the replacement changes only what lies between
        // the tags. The fixture text has to contain both.
        const size_t from = manifest.find("<dwf:Sections>") + 14;
        manifest.replace(from, manifest.find("</dwf:Sections>") - from, list);
        std::string page = tsf_test::smallPageText();
        if (!full) {
            // Erases from the first image resource up to the closing tag, so whatever stands
            // before it, the graphic resource included, stays.
            const size_t from = page.find("<ePlot:ImageResource");
            page.erase(from, page.find("</ePlot:Resources>") - from);
        }
        ZipWriter* w = ZipWriterOpen(path.c_str(), 0, 600);
        for (int i = 0; i < sections; ++i) {
            const std::string member = "S" + std::to_string(i) + "/descriptor.xml";
            ZipWriterOpenEntry(w, member.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, 8, -1, nullptr);
            ZipWriterWrite(w, page.data(), static_cast<uint32_t>(page.size()));
            ZipWriterCloseEntry(w);
        }
        ZipWriterOpenEntry(w, "manifest.xml", nullptr, nullptr, 0, nullptr, 0, nullptr, 8, -1, nullptr);
        ZipWriterWrite(w, manifest.data(), static_cast<uint32_t>(manifest.size()));
        ZipWriterCloseEntry(w);
        ZipWriterClose(w, nullptr);
    }
    ~ManySections() { std::remove(path.c_str()); }
};

// The heap bytes in use.
double heapBytes()
{
    // Large blocks that malloc maps separately are counted in hblkhd and not in uordblks, so both
    // are needed. Doubles let a difference go below zero without wrapping.
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks) + double(m.hblkhd);
}

// Every page of a package of many sections, read by a fresh reader. heap_kb_per_section is
// what the reader holds on the heap with its pages listed, over the sections; peak_rss_MiB
// the process's resident high-water mark (run a case alone for it to be the case's own).
void GetPages(benchmark::State& state)
{
    const ManySections package(static_cast<int>(state.range(0)), state.range(1) != 0);
    size_t pages = 0;
    double held = 0;
    for (auto _ : state) {
        const double before = heapBytes();
        DWFEPlot::EPlotDwfReader reader(DWFUtil::String(package.path.c_str()), DWFUtil::String(""));
        pages = reader.getPages().size();
        benchmark::DoNotOptimize(pages);
        // Measured while the reader is still alive, as it is destroyed at the end of the iteration
        // and its memory with it.
        held = std::max(held, heapBytes() - before);
    }
    if (pages != static_cast<size_t>(state.range(0)))
        state.SkipWithError("not every page was read");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // For example, 10,240,000 bytes held for 5000 sections are 10,000 KB, or 2 per section.
    state.counters["heap_kb_per_section"] = held / 1024 / double(state.range(0));
    state.counters["peak_rss_MiB"] = double(tsf_test::peakResidentBytes()) / (1 << 20);
}
BENCHMARK(GetPages)
    ->ArgNames({"sections", "full"})
    ->Args({5000, 0})
    ->Args({20000, 0})
    ->Args({5000, 1})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
