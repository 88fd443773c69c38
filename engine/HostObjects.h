#pragma once
// The host's objects made by ProgID (layers, pen table, block references, hyperlinks, named
// views, nested documents, raster blocks) and the block descriptor. RegisterHostClasses
// enters their class objects and ProgIDs in the process's class table.
#include "engine/HostRecord.h"
#include "filter/host/TsHost.h"

namespace engine {

inline constexpr const char16_t* kProgIdDocument = u"KelmEngine.TsDocument";
inline constexpr const char16_t* kProgIdRasterBlock = u"KelmEngine.TsRasterBlock";
inline constexpr const char16_t* kProgIdLayers = u"KelmEngine.TsLayers";
inline constexpr const char16_t* kProgIdPenTable = u"KelmEngine.TsPenTable";
inline constexpr const char16_t* kProgIdBlockRefs = u"KelmEngine.TsBlockRefs";
inline constexpr const char16_t* kProgIdNamedViews = u"TsDocCom.TsNamedViews";
inline constexpr const char16_t* kProgIdHyperLink = u"TsLinkCom.TsHyperLink";

// S_OK, or the first failure (what was entered before it stays until RevokeHostClasses).
HRESULT RegisterHostClasses();
void RevokeHostClasses();

// A block descriptor with a 2D transform (identity at first); null when memory runs out.
IDispatch* NewHostDescriptor();

} // namespace engine
