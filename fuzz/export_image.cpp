// Hands the fuzz bytes as a packed bitmap to the package target's image operation, on a page
// that is then ended and closed; the bitmap's header, table and rows all come from the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "export/DWFExport.h"

namespace {

std::string PackagePath()
{
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        return std::string(base && *base ? base : "/tmp") + "/fuzz-export-" + std::to_string(getpid()) + ".dwf";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::string path = PackagePath();
    const std::u16string wide(path.begin(), path.end());
    {
        CDWFExport target;
        if (target.Open(wide.c_str(), 0, 0, 0, 0, 1) != S_OK)
            return 0;
        target.DrawImage(10, 20, 300, 400, data, static_cast<ULONG>(size), 0, 0);
        target.EndPage();
        target.Close();
    }
    std::remove(path.c_str());
    return 0;
}
