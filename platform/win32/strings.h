#pragma once
// Shell string helpers.
#include "platform/com/ComTypes.h"

namespace win32 {

// The first place where find occurs in text, comparing without regard to case (ASCII and
// Latin-1 letters); null when it does not occur or either text is null. An empty find
// matches at the start.
const WCHAR* StrStrIW(const WCHAR* text, const WCHAR* find);

} // namespace win32
