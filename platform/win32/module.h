#pragma once
// Module handles and names. A module's instance handle is the load address of its image,
// found from any address inside it.
#include "platform/com/ComTypes.h"

namespace win32 {

using HINSTANCE = const void*;
using HMODULE = HINSTANCE;

constexpr DWORD MAX_PATH_CHARS = 260;

// The instance handle of the image that holds address; null when none does.
HINSTANCE ModuleFromAddress(const void* address);

// The full path of the image, as UTF-16, cut to size - 1 characters and 0-terminated;
// answers the characters written without the 0 (size when it was cut), 0 on failure.
DWORD GetModuleFileNameW(HMODULE module, WCHAR* name, DWORD size);

// Thread attach and detach notifications do not exist here; kept for the module's start-up.
inline BOOL DisableThreadLibraryCalls(HMODULE) { return 1; }

} // namespace win32
