#pragma once
// Saving as the host does: the walker hands a document's model to a filter's save structure
// node by node (document, contents, containers, blocks), giving each container the page
// attributes a host gives (its crop box from its media box, "LpiX" from the units per
// millimetre the import gave it, "OriginalScaling", "DirectionY", "Layers", ...) and drawing
// each block again from what it recorded.
#include "engine/HostNode.h"
#include "filter/host/TsFilter.h"
#include "filter/host/TsSave.h"

namespace engine {

// The host's own units: 1/1000 inch.
inline constexpr double kHostUnitsPerInch = 1000.0;

// Opens input into document and reads every node of it, as the host loads a drawing: the
// default node first, then each further page by its number. pages receives the nodes read.
HRESULT ImportEveryNode(ITsFilter* filter, ITsDataObject* input, CHostNode* document, LONG* pages);

// The node count the filter gave the document's "Contents" ("TotalNodes"); 0 without one.
LONG ContentsTotalNodes(const CHostNode* document);

// The GetNode selector of a page: empty (the default node) for page 1, else the page's
// number as text. The caller clears it.
VARIANT PageSelector(LONG page);

// Walks document into root. S_OK, or the first failure of a CreateObject.
HRESULT SaveHostDocument(CHostNode* document, ITsSaveStructure* root);

// Saves the built-in demonstration drawing: two letter pages that use every kind of call that
// draws (lines, polylines, polygons, rectangles, circles and arcs, poly-polygons, colours and
// line weights, an 8-bit and a 24-bit raster).
HRESULT SaveDemoDrawing(ITsSaveStructure* root);

} // namespace engine
