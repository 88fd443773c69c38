#pragma once
// The host driver's export command: saves a drawing through the filter into a package file.
#include <string>
#include <vector>

// tsf_host export OUT.dwf [--from FILE [--password P] | --demo] [--pages N] [--dpi D] [--mono RRGGBB]
// [--keep-white]. 0 when the package was written, 1 when a step failed, 2 for a bad command line,
// 3 when it was written from a drawing read only in part.
int RunExport(const std::vector<std::string>& args);

inline constexpr const char* kExportArguments =
    "OUT.dwf [--from FILE [--password P] | --demo] [--pages N] [--dpi D] [--mono RRGGBB] [--keep-white]";
