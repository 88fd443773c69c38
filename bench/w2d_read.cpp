// Reading a large W2D page through WT_File::process_next_object with the default actions,
// uncompressed and zlib-compressed, beside a plain zlib inflate of the same compressed bytes.
// read_over_inflate is the compressed read's time over the inflate's, measured in this run:
// what the object layer adds on top of decompression.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>
#include <zlib.h>

#include "tests/w2d/support/memory_stream.h"
#include "w2d/objects/color.h"
#include "w2d/objects/layer.h"
#include "w2d/objects/polyline.h"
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

std::string write_page(bool compressed)
{
    w2d_test::Memory_Stream stream;
    WT_File file;
    w2d_test::attach(file, stream);
    file.set_file_mode(WT_File::File_Write);
    if (file.open() != WT_Result::Ok)
        return std::string();
    file.heuristics().set_allow_data_compression(compressed);
    fill_page(file);
    file.close();
    return stream.written;
}

struct Pages {
    std::string plain = write_page(false);
    std::string compressed = write_page(true);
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

// Inflates the zlib data of the page's block (after the header and the marker) with zlib.
std::size_t inflate_page(std::string const& compressed, std::vector<unsigned char>& out)
{
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data() + 19));
    z.avail_in = uInt(compressed.size() - 19);
    std::size_t total = 0;
    int r;
    do {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        r = inflate(&z, Z_NO_FLUSH);
        if (r == Z_NEED_DICT)
            r = inflateSetDictionary(&z, WT_Compression_Dictionary::bytes(), WT_Compression_Dictionary::Zlib_Size);
        total += out.size() - z.avail_out;
    } while (r == Z_OK);
    inflateEnd(&z);
    return total;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of a few inflates, for the ratio.
double inflate_seconds()
{
    static double const best = [] {
        std::vector<unsigned char> out(1 << 16);
        double b = 1e9;
        for (int i = 0; i < 5; ++i) {
            auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(inflate_page(pages().compressed, out));
            b = std::min(b, seconds_since(start));
        }
        return b;
    }();
    return best;
}

void ReadUncompressed(benchmark::State& state)
{
    std::string const& page = pages().plain;
    for (auto _ : state)
        benchmark::DoNotOptimize(read_page(page));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
    state.counters["stream_bytes"] = double(page.size());
}
BENCHMARK(ReadUncompressed)->Unit(benchmark::kMillisecond);

// Bytes per second count the page's uncompressed size, so the three rates compare directly.
void ReadCompressed(benchmark::State& state)
{
    std::string const& page = pages().compressed;
    double const inflate = inflate_seconds();
    double read = 1e9;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(read_page(page));
        read = std::min(read, seconds_since(start));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pages().plain.size()));
    state.counters["stream_bytes"] = double(page.size());
    state.counters["read_over_inflate"] = read / inflate;
}
BENCHMARK(ReadCompressed)->Unit(benchmark::kMillisecond);

void InflateOnly(benchmark::State& state)
{
    std::vector<unsigned char> out(1 << 16);
    std::size_t total = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(total = inflate_page(pages().compressed, out));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}
BENCHMARK(InflateOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
