// A host's side of the module: its interface headers come with the module's target alone.
#include "filter/host/TsHost.h"
#include "filter/host/TsSave.h"

// The document interface a host hands the filter, as it asks for it.
const IID& ConsumerDocumentInterface() { return IID_ITsDocument; }
