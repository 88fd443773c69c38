/*
 * Checks that a graphic resource made for a descriptor lands in the resource list of that
 * descriptor's page, and that none is made while there is no page. The descriptor needs a writer
 * and the writer a manager, so they are built in that order and destroyed in reverse. Two
 * resources are then made and looked up in the list.
 */
#include <gtest/gtest.h>

#include "dwf/package/DwfWriter.h"
#include "dwf/package/EPlotSectionManager.h"
#include "dwf/package/PageGraphicResource.h"
#include "tests/dwf/foundation/zip/ZipTestSupport.h"

using namespace DWFEPlot;
using DWFUtil::String;

namespace {

TEST(CreatePageGraphicResource, AppendsToTheDescriptorsPage)
{
    ziptest::TempDir dir;
    EPlotSectionManager manager{String(), String(), String(), String(), String()};
    DWFWriter::DwfWriter writer(String(dir.file("a.dwf").c_str()), &manager, String(), DWFWriter::ResourceHandlerRef(),
                                600);
    EPlotPageDescriptor descriptor(&writer, String("t"), String(), String(), String("dir"));
    EXPECT_FALSE(CreatePageGraphicResource(descriptor)); // no page yet
    ASSERT_EQ(descriptor.setPage(EPlotPageRef(new EPlotPage())), DWF::DwfResult::Ok);
    EPlotGraphicResourceRef first = CreatePageGraphicResource(descriptor);
    EPlotGraphicResourceRef second = CreatePageGraphicResource(descriptor);
    ASSERT_TRUE(first);
    const EPlotResourcesRef& list = descriptor.page()->resources();
    ASSERT_EQ(list->resources().size(), 2u);
    // Positions count from 1.
    EXPECT_EQ(list->indexOf(EPlotResourceRef(first)), 1);
    EXPECT_EQ(list->indexOf(EPlotResourceRef(second)), 2);
}

} // namespace
