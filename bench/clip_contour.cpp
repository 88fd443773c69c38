// Clipping one segment against a viewport contour of m points: the import's clipping side
// by side with the exchange sort it replaces (the peer), on a comb contour that the segment
// crosses at about every other edge.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "filter/GeometryHelpers.h"
#include "filter/ImportContext.h"

namespace {

std::vector<POINT> comb(int64_t points)
{
    std::vector<POINT> c;
    for (int i = 0; static_cast<int64_t>(c.size()) + 4 <= points; ++i) {
        c.push_back({i * 4, 0});
        c.push_back({i * 4, 100});
        c.push_back({i * 4 + 2, 100});
        c.push_back({i * 4 + 2, 0});
    }
    c.resize(static_cast<size_t>(points), c.back());
    return c;
}

void BM_ClipSegmentToContour(benchmark::State& state)
{
    const std::vector<POINT> contour = comb(state.range(0));
    const POINT p0 = {-1, 50}, p1 = {contour.back().x + 10, 50};
    for (auto _ : state)
        benchmark::DoNotOptimize(CTsImportContext::ClipSegmentToContour(nullptr, contour.data(),
                                                                        static_cast<int32_t>(contour.size()), p0, p1));
    state.SetComplexityN(state.range(0));
}

// The peer: the same collection, sorted by exchanging every later point that is smaller.
void BM_ExchangeSortPeer(benchmark::State& state)
{
    const std::vector<POINT> contour = comb(state.range(0));
    const double y = 50, x0 = -1, x1 = contour.back().x + 10;
    for (auto _ : state) {
        std::vector<POINT> hits;
        const int32_t m = static_cast<int32_t>(contour.size());
        if (PointInPolygon(m, contour.data(), static_cast<LONG>(x0), 50))
            hits.push_back({static_cast<LONG>(x0), 50});
        for (size_t i = 0; i + 1 < contour.size(); ++i) {
            const POINT a = contour[i], b = contour[i + 1];
            if (a.x == b.x && std::min(a.y, b.y) <= y && std::max(a.y, b.y) >= y && a.x >= x0 && a.x <= x1)
                hits.push_back({a.x, 50});
        }
        if (PointInPolygon(m, contour.data(), static_cast<LONG>(x1), 50))
            hits.push_back({static_cast<LONG>(x1), 50});
        // Reversed, as a contour walked the other way gives them.
        std::reverse(hits.begin(), hits.end());
        for (size_t i = 0; i + 1 < hits.size(); ++i)
            for (size_t j = i; j < hits.size(); ++j)
                if (hits[j].x < hits[i].x)
                    std::swap(hits[i], hits[j]);
        benchmark::DoNotOptimize(hits.data());
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_ClipSegmentToContour)->RangeMultiplier(8)->Range(1024, 65535)->Complexity();
BENCHMARK(BM_ExchangeSortPeer)->RangeMultiplier(8)->Range(1024, 65535)->Complexity();

} // namespace

BENCHMARK_MAIN();
