#pragma once
// The fixed texts of the package format that the toolkit chooses itself: schema
// locations, the ePlot viewer location and the section type identifiers.
namespace DWFPackage {

// Written with the namespace declarations of "manifest.xml" and of the ePlot descriptors.
inline constexpr const char* kManifestSchemaLocation = "http://www.example.com/dwf/schemas/DWF-Manifest-6.0.xsd";
inline constexpr const char* kEPlotSchemaLocation = "http://www.example.com/dwf/schemas/DWF-ePlot-1.1.xsd";

// The "href" of the ePlot interface every written manifest lists.
inline constexpr const char* kEPlotViewerHref = "http://www.example.com/dwf/viewer";

// The "type" of a manifest "Section": an ePlot page, the ePlot global section.
inline constexpr const char* kEPlotPageSectionType = "com.example.dwf.ePlot";
inline constexpr const char* kEPlotGlobalSectionType = "com.example.dwf.ePlotGlobal";

} // namespace DWFPackage
