#pragma once
// The export's way to the page's graphic resource: a new one in the page's list.
#include "dwf/package/EPlotDescriptors.h"

namespace DWFEPlot {

// A new graphic resource appended to the descriptor's page; null when the descriptor
// holds no page. -13 is thrown when it cannot be allocated.
EPlotGraphicResourceRef CreatePageGraphicResource(EPlotPageDescriptor& descriptor);

} // namespace DWFEPlot
