// The save objects driven by the fuzz bytes: each choice of the walk (nodes, blocks, calls,
// coordinates, sizes) is read from the input, and the package is finished and copied out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/HostEngine.h"
#include "tests/export/save_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    static engine::CHostEngine host; // the host's classes, for the whole run
    export_test::ByteSource source(data, size);
    std::string package;
    export_test::saveWalk(source, package);
    return 0;
}
