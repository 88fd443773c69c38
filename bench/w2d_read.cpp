// Reading large W2D pages through WT_File::process_next_object with the default actions,
// uncompressed and zlib-compressed, beside a plain inflate of the same compressed bytes, two
// ways: zlib checking its own Adler-32 (read_over_inflate), and zlib with its check off and
// libdeflate's Adler-32 over the output, as the reader inflates (read_over_reader_inflate, what
// the object layer adds on top of the reader's own decompression). Both are the compressed
// read's time over the inflate's, measured in this run. Two pages: a million short polylines,
// and a mix of what plotted drawings hold. rss_kb is the process's resident memory after a
// read (the pages included) and rss_growth_kb what a read added, from the process's own
// counters: neither may follow the object count.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "tests/support/ResidentMemory.h"
#include "tests/w2d/support/memory_stream.h"
#include "w2d/objects/color.h"
#include "w2d/objects/contour_set.h"
#include "w2d/objects/ellipse.h"
#include "w2d/objects/font.h"
#include "w2d/objects/image.h"
#include "w2d/objects/layer.h"
#include "w2d/objects/object_node.h"
#include "w2d/objects/polyline.h"
#include "w2d/objects/polytriangle.h"
#include "w2d/objects/text.h"
#include "w2d/objects/url.h"
#include "w2d/objects/viewport.h"
#include "w2d/stream/dictionary.h"
#include "w2d/stream/file.h"

namespace {

const int kObjects = 1000000;

// The page: a million short polylines, with colour and layer changes among them as a
// plotted drawing has; no two lines join.
void fill_page(WT_File& file)
{
    for (int i = 0; i < kObjects; ++i) {
        if (i % 8 == 0)
            file.desired_rendition().color() = WT_Color(WT_Byte(i % 7 * 40), WT_Byte(i % 5 * 60), WT_Byte(i / 1000 % 256));
        if (i % 64 == 0)
            file.desired_rendition().layer() = WT_Layer(file, 1 + i / 64 % 16, "Layer");
        WT_Logical_Point const p[2] = {{i % 1000 * 20, i / 1000 * 20}, {i % 1000 * 20 + 7, i / 1000 * 20 + 5}};
        WT_Polyline(2, p, false).serialize(file);
    }
}

// The mixed page: a plotted sheet's share of text in a few fonts, circles, ellipses and
// arcs, hatched contours, polytriangles, small images, links, viewports and nodes among
// its lines; a tenth of the polyline page's records.
void fill_mixed_page(WT_File& file)
{
    static WT_Logical_Point const square[4] = {{0, 0}, {400, 0}, {400, 400}, {0, 400}};
    static WT_Byte const pixels[16 * 16 * 3] = {};
    char const* const fonts[] = {"Arial", "Courier New", "Times New Roman"};
    for (int i = 0; i < kObjects / 10; ++i) {
        WT_Integer32 const x = i % 1000 * 40, y = i / 1000 * 40;
        if (i % 500 == 0)
            file.desired_rendition().viewport() = WT_Viewport(file, i % 1000 == 0 ? "model" : "detail", 4, square);
        if (i % 200 == 0)
            file.desired_rendition().object_node() = WT_Object_Node(file, i / 200 % 50, "part");
        if (i % 100 == 0)
            file.desired_rendition().url() = WT_URL(WT_URL_Item(i / 100 % 20, "http://example.com/sheet", "sheet"));
        if (i % 16 == 0)
            file.desired_rendition().color() = WT_Color(WT_Byte(i % 7 * 40), WT_Byte(i % 5 * 60), WT_Byte(i / 1000 % 256));
        if (i % 64 == 0)
            file.desired_rendition().layer() = WT_Layer(file, 1 + i / 64 % 16, "Layer");
        switch (i % 10) {
        case 0:
        case 1: {
            if (i % 40 == 0) {
                WT_Font& font = file.desired_rendition().font();
                font.font_name().string() = WT_String(fonts[i / 40 % 3]);
                font.height() = WT_Font_Option_Height(100 + i % 3 * 50);
            }
            WT_Text(WT_Logical_Point(x, y), WT_String(i % 2 ? "DETAIL A" : "1200 x 450")).serialize(file);
            break;
        }
        case 2: WT_Outline_Ellipse(x, y, 15, 15).serialize(file); break;
        case 3: WT_Outline_Ellipse(x, y, 30, 12, 0, 16384, 4096).serialize(file); break;
        case 4: {
            WT_Logical_Point const p[8] = {{x, y},          {x + 30, y},      {x + 30, y + 30}, {x, y + 30},
                                           {x + 10, y + 10}, {x + 20, y + 10}, {x + 20, y + 20}, {x + 10, y + 20}};
            WT_Integer32 const counts[2] = {4, 4};
            WT_Contour_Set(file, 2, counts, 8, p, true).serialize(file);
            break;
        }
        case 5: {
            WT_Logical_Point const p[5] = {{x, y}, {x + 9, y}, {x, y + 9}, {x + 9, y + 9}, {x + 4, y + 14}};
            WT_Polytriangle(5, p, true).serialize(file);
            break;
        }
        case 6:
            if (i % 100 == 6) {
                WT_Image(16, 16, WT_Image::RGB, i, nullptr, sizeof(pixels), pixels, WT_Logical_Point(x, y),
                         WT_Logical_Point(x + 16, y + 16), false)
                    .serialize(file);
                break;
            }
            [[fallthrough]];
        default: {
            WT_Logical_Point const p[3] = {{x, y}, {x + 7, y + 5}, {x + 12, y + 1}};
            WT_Polyline(i % 10 == 9 ? 3 : 2, p, false).serialize(file);
            break;
        }
        }
    }
}

std::string write_page(bool compressed, void (*fill)(WT_File&))
{
    w2d_test::Memory_Stream stream;
    WT_File file;
    w2d_test::attach(file, stream);
    file.set_file_mode(WT_File::File_Write);
    if (file.open() != WT_Result::Ok)
        return std::string();
    file.heuristics().set_allow_data_compression(compressed);
    fill(file);
    file.close();
    return stream.written;
}

struct Pages {
    std::string plain = write_page(false, fill_page);
    std::string compressed = write_page(true, fill_page);
    std::string mixed_plain = write_page(false, fill_mixed_page);
    std::string mixed_compressed = write_page(true, fill_mixed_page);
};

Pages const& pages()
{
    static Pages const p;
    return p;
}

// Reads the whole stream; the number of objects processed.
int read_page(std::string const& bytes)
{
    w2d_test::Memory_Stream stream(bytes);
    WT_File file;
    w2d_test::attach(file, stream);
    file.set_file_mode(WT_File::File_Read);
    if (file.open() != WT_Result::Ok)
        return 0;
    int objects = 0;
    while (file.process_next_object() == WT_Result::Ok)
        ++objects;
    file.close();
    return objects;
}

// How the page's block is inflated: zlib checking its Adler-32, or as the reader does it.
enum class Check { Zlib, Reader };

// Inflates the zlib data of the page's block (after the header and the marker) with zlib;
// with Check::Reader zlib's own check is off and libdeflate sums the output.
std::size_t inflate_page(std::string const& compressed, std::vector<unsigned char>& out, Check check)
{
    z_stream z{};
    inflateInit(&z);
    if (check == Check::Reader)
        inflateValidate(&z, 0);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data() + 19));
    z.avail_in = uInt(compressed.size() - 19);
    std::size_t total = 0;
    std::uint32_t adler = 1;
    int r;
    do {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        r = inflate(&z, Z_NO_FLUSH);
        if (r == Z_NEED_DICT)
            r = inflateSetDictionary(&z, WT_Compression_Dictionary::bytes(), WT_Compression_Dictionary::Zlib_Size);
        const std::size_t made = out.size() - z.avail_out;
        if (check == Check::Reader && made)
            adler = std::uint32_t(libdeflate_adler32(adler, out.data(), made));
        total += made;
    } while (r == Z_OK);
    inflateEnd(&z);
    benchmark::DoNotOptimize(adler);
    return total;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of a few inflates of a page, for its ratio.
double inflate_seconds(std::string const& compressed, Check check)
{
    std::vector<unsigned char> out(1 << 16);
    double b = 1e9;
    for (int i = 0; i < 5; ++i) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(inflate_page(compressed, out, check));
        b = std::min(b, seconds_since(start));
    }
    return b;
}

// Reads a page each iteration; counters: the rate of its uncompressed bytes, the time per
// object and the resident memory the read added; with compressed, the two ratios too.
void read_benchmark(benchmark::State& state, std::string const& page, std::string const& plain, bool compressed)
{
    double const inflate = compressed ? inflate_seconds(page, Check::Zlib) : 0.0;
    double const reader_inflate = compressed ? inflate_seconds(page, Check::Reader) : 0.0;
    double read = 1e9;
    int objects = 0;
    long growth = 0;
    long resident = 0;
    for (auto _ : state) {
        long const before = static_cast<long>(tsf_test::residentBytes() / 1024);
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(objects = read_page(page));
        read = std::min(read, seconds_since(start));
        resident = static_cast<long>(tsf_test::residentBytes() / 1024);
        growth = std::max(growth, resident - before);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
    state.counters["stream_bytes"] = double(page.size());
    state.counters["objects"] = double(objects);
    state.counters["ns_per_object"] = objects ? read * 1e9 / objects : 0.0;
    state.counters["rss_growth_kb"] = double(growth);
    state.counters["rss_kb"] = double(resident);
    if (compressed) {
        state.counters["read_over_inflate"] = read / inflate;
        state.counters["read_over_reader_inflate"] = read / reader_inflate;
    }
}

void ReadUncompressed(benchmark::State& state)
{
    read_benchmark(state, pages().plain, pages().plain, false);
}
BENCHMARK(ReadUncompressed)->Unit(benchmark::kMillisecond);

// Bytes per second count the page's uncompressed size, so the rates compare directly.
void ReadCompressed(benchmark::State& state)
{
    read_benchmark(state, pages().compressed, pages().plain, true);
}
BENCHMARK(ReadCompressed)->Unit(benchmark::kMillisecond);

void ReadMixedUncompressed(benchmark::State& state)
{
    read_benchmark(state, pages().mixed_plain, pages().mixed_plain, false);
}
BENCHMARK(ReadMixedUncompressed)->Unit(benchmark::kMillisecond);

void ReadMixedCompressed(benchmark::State& state)
{
    read_benchmark(state, pages().mixed_compressed, pages().mixed_plain, true);
}
BENCHMARK(ReadMixedCompressed)->Unit(benchmark::kMillisecond);

void inflate_benchmark(benchmark::State& state, std::string const& page, Check check)
{
    std::vector<unsigned char> out(1 << 16);
    std::size_t total = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(total = inflate_page(page, out, check));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
    state.counters["inflated_bytes"] = double(total);
}

// The polyline page and the mixed one, inflated checked by zlib and as the reader does it
// (zlib unchecked, libdeflate's Adler-32).
const bool kInflatesRegistered = [] {
    const struct {
        const char* name;
        bool mixed;
        Check check;
    } runs[] = {{"InflateOnly", false, Check::Zlib},
                {"InflateMixedOnly", true, Check::Zlib},
                {"ReaderInflateOnly", false, Check::Reader},
                {"ReaderInflateMixedOnly", true, Check::Reader}};
    for (const auto& r : runs)
        benchmark::RegisterBenchmark(r.name, [r](benchmark::State& state) {
            inflate_benchmark(state, r.mixed ? pages().mixed_compressed : pages().compressed, r.check);
        })->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

BENCHMARK_MAIN();
