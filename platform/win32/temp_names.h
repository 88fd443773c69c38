#pragma once
// Temporary names and folders. The user's temporary folder is $TMPDIR when it is set and not
// empty, else /tmp.
#include <string>

#include "platform/com/ComTypes.h"

namespace win32 {

// The user's temporary folder, without a trailing separator.
std::string UserTempFolder();

// The user's temporary folder with a trailing "/", copied into buffer with its terminating 0
// when it fits. Answers the length without the 0, or the size needed (0 included) when
// buffer is too small.
DWORD GetTempPathA(DWORD size, char* buffer);

// Makes a new folder, readable by its owner only (mode 0700), under the user's temporary
// folder, named prefix plus a unique suffix; the prefix may hold no separator. Its path, or ""
// on failure.
std::string CreatePrivateTempFolder(const char* prefix);

// Makes a new empty file, readable and writable by its owner only (mode 0600), under the
// user's temporary folder, named prefix plus a unique part plus suffix (suffix may be empty,
// e.g. ".w2d"); neither may hold a separator. The file is created exclusively, so no other
// file or link is ever opened in its place. Its path, or "" on failure.
std::string CreateTempFile(const char* prefix, const char* suffix);

} // namespace win32
