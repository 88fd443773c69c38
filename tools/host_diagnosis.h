#pragma once
// What the host driver finds out about an input by itself, so that a failed read can be told
// in words a user can act on: the file's kind and first bytes, the package's zip members and
// its manifest, and the pages the manifest lists.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/HResult.h"

namespace diagnosis {

enum class InputKind {
    Unreadable, // cause says why
    Package,    // a DWF 6 package by its header
    W2DStream,  // a bare W2D stream by its header
};

struct InputLook {
    InputKind kind = InputKind::Unreadable;
    std::string cause;
};

// The input's kind by its first 12 bytes (got of them, fewer when it is shorter): empty, not
// a DWF or W2D file, a zip without the DWF header, a version the filter does not read.
InputLook LookAtHeader(const unsigned char* first, size_t got);

// Why the import of a page (from 1) could not read the package, found by reading it as the
// import does, the manifest first, then the page's descriptor and its graphics: the member
// that failed and why (a password needed or wrong, damaged data, missing, not well-formed or
// nested too deep), or the temporary folder it is extracted into. "" when nothing is wrong
// that the driver can see.
std::string PackageCause(const std::string& path, bool hasPassword, const std::string& password, long page);

// Why the user's temporary folder cannot take needed bytes more: missing, not a folder, not
// writable, or full, with the system's words; "" when it can.
std::string TempFolderCause(uint64_t needed);
// The same for a save, which makes its pages and its package there: room is wanted for at
// least the size of the drawing it saves from (input, "" for none), and 1 MiB at the least.
std::string SaveTempFolderCause(const std::string& input);

// Why the filter module could not be made or registered, from the result of the step.
std::string ModuleCause(HRESULT hr);
std::string ModuleFileCause(const std::string& path, HRESULT hr);

struct PageInfo {
    std::string title;
    double width = 0.0;
    double height = 0.0;
    std::string units; // as the manifest writes them ("mm", "in")
};

// The pages the package's manifest lists, in order; empty when it cannot be read.
std::vector<PageInfo> ManifestPages(const std::string& path, const std::string& password);

// "210 x 297 mm": sizes to at most two decimals.
std::string PaperText(const PageInfo& page);

} // namespace diagnosis
