/*
 * Gets a new graphic resource from the resource list of the page a descriptor holds.
 */
#include "dwf/package/PageGraphicResource.h"

namespace DWFEPlot {

EPlotGraphicResourceRef CreatePageGraphicResource(EPlotPageDescriptor& descriptor)
{
    const EPlotPageRef& page = descriptor.page();
    if (!page)
        return EPlotGraphicResourceRef();
    return page->resources()->createGraphicResource();
}

} // namespace DWFEPlot
