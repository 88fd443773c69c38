#pragma once
// Fresh 128-bit identifiers as text: the compact form (32 hexadecimal digits) names
// package members and directories, the dashed form fills objectId values.
#include "dwf/foundation/String.h"
#include "platform/com/ComTypes.h"

namespace DWFUtil {

// A new identifier from the system; made from the tick count and the runtime's random
// numbers when the system cannot make one.
GUID NewGuid();

// Compact: the sixteen bytes as one little-endian number, most significant digit first.
// Dashed: "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", upper case, no braces.
String GuidText(const GUID& guid, bool compact);

// A new identifier in the asked form, also stored in out.
const String& GuidText(String& out, bool compact);

} // namespace DWFUtil
