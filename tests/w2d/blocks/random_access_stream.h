#pragma once
// A memory file that can be read, written in place and sought, as block-structured streams
// need (the tests and the block-mode fuzz target use it).
#include <algorithm>
#include <cstring>
#include <string>

#include "tests/w2d/support/memory_stream.h"
#include "w2d/stream/file.h"

namespace w2d_test {

// Bytes that reads see and writes overwrite or extend at the position. Reads deliver at most
// chunk bytes (0: all asked for), answering Need_More_Data between deliveries when pause.
struct Random_Access_Stream {
    std::string bytes;
    std::size_t position = 0;
    int chunk = 0;
    bool pause = false;
    bool paused = false;
    int opens = 0;
    int closes = 0;
};

using Random_Access_Actions = Memory_Actions<Random_Access_Stream, &Random_Access_Stream::bytes>;

inline Random_Access_Stream& random_access_of(WT_File& file) { return Random_Access_Actions::of(file); }

inline WT_Result ra_write(WT_File& file, int size, void const* buffer)
{
    Random_Access_Stream& s = random_access_of(file);
    if (size < 0)
        return WT_Result::Write_Failed;
    std::size_t n = static_cast<std::size_t>(size);
    if (s.position + n > s.bytes.size())
        s.bytes.resize(s.position + n);
    std::memcpy(&s.bytes[s.position], buffer, n);
    s.position += n;
    return WT_Result::Ok;
}

inline void attach(WT_File& file, Random_Access_Stream& stream)
{
    Random_Access_Actions::attach(file, stream, ra_write);
}

} // namespace w2d_test
