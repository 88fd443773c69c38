#pragma once
// Drawings of the toolkit's own for the host driver's sample and the benchmarks: W2D pages of
// short polylines with colour and layer changes, and DWF 6 packages written around them by
// the package writer.
#include <string>
#include <vector>

namespace tsf_sample {

struct PageOptions {
    int polylines = 16;   // short polylines of three points
    int colorEvery = 4;   // a new colour before every this many polylines (0: never)
    int layerEvery = 8;   // a new layer before every this many polylines (0: never)
    int layerCount = 2;   // layers cycled through
};

// Writes a W2D page; false when the file cannot be written.
bool WriteW2DPage(const std::string& path, const PageOptions& options);

// Writes a package with one ePlot page (210 x 297 mm, named "Sheet N") per W2D file, in order.
bool WritePackage(const std::string& path, const std::vector<std::string>& w2dPages);

// The driver's sample: two small pages in a package at path.
bool WriteSamplePackage(const std::string& path);

} // namespace tsf_sample
