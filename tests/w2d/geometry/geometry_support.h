#pragma once
// Helpers of the geometry tests: a reader positioned after the header, hex spelling of bytes.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/w2d/support/stream_helpers.h"

namespace geometry_test {

// A file in read mode over bytes that carry no header, delivered as the pattern asks.
struct Bare_Reader {
    w2d_test::Memory_Stream stream;
    WT_File file;

    Bare_Reader(std::string const& bytes, w2d_test::Delivery const& delivery)
        : stream(bytes, delivery.chunk, delivery.pause)
    {
        w2d_test::attach(file, stream);
        file.set_file_mode(WT_File::File_Read);
        file.open();
        file.set_header_read(true);
    }

    // Repeats step while it answers Need_More_Data (bounded by the bytes there are).
    WT_Result run(std::function<WT_Result()> const& step)
    {
        WT_Result result = WT_Result::Need_More_Data;
        for (std::size_t guard = 0; guard < 4 * stream.data.size() + 16 && result == WT_Result::Need_More_Data; ++guard)
            result = step();
        return result;
    }

    WT_Result next_opcode(WT_Opcode& opcode)
    {
        return run([&] { return opcode.read_next(file); });
    }
};

using w2d_test::hex;

inline std::string bytes_of(std::vector<int> const& values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

inline std::string delivery_name(::testing::TestParamInfo<w2d_test::Delivery> const& info)
{
    return info.param.name;
}

} // namespace geometry_test
