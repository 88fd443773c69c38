#pragma once
// A memory file that can be read, written in place and sought, as block-structured streams
// need (the tests and the block-mode fuzz target use it).
#include <algorithm>
#include <cstring>
#include <string>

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

inline Random_Access_Stream& random_access_of(WT_File& file)
{
    return *static_cast<Random_Access_Stream*>(file.stream_handle());
}

inline WT_Result ra_open(WT_File& file)
{
    Random_Access_Stream& s = random_access_of(file);
    ++s.opens;
    s.position = 0;
    s.paused = false;
    return WT_Result::Ok;
}

inline WT_Result ra_close(WT_File& file)
{
    ++random_access_of(file).closes;
    return WT_Result::Ok;
}

inline WT_Result ra_read(WT_File& file, int desired, int& bytes_read, void* buffer)
{
    Random_Access_Stream& s = random_access_of(file);
    bytes_read = 0;
    if (s.position >= s.bytes.size())
        return WT_Result::End_Of_Stream;
    if (s.pause && s.paused) {
        s.paused = false;
        return WT_Result::Need_More_Data;
    }
    std::size_t n = std::min<std::size_t>(desired < 0 ? 0 : static_cast<std::size_t>(desired), s.bytes.size() - s.position);
    if (s.chunk > 0)
        n = std::min<std::size_t>(n, static_cast<std::size_t>(s.chunk));
    std::memcpy(buffer, s.bytes.data() + s.position, n);
    s.position += n;
    bytes_read = static_cast<int>(n);
    s.paused = n > 0;
    return WT_Result::Ok;
}

inline WT_Result ra_seek(WT_File& file, int distance, int& moved)
{
    Random_Access_Stream& s = random_access_of(file);
    long long target = static_cast<long long>(s.position) + distance;
    long long clamped = std::max(0LL, std::min<long long>(target, static_cast<long long>(s.bytes.size())));
    moved = static_cast<int>(clamped - static_cast<long long>(s.position));
    s.position = static_cast<std::size_t>(clamped);
    return clamped == target ? WT_Result::Ok : WT_Result::End_Of_Stream;
}

inline WT_Result ra_end_seek(WT_File& file)
{
    random_access_of(file).position = random_access_of(file).bytes.size();
    return WT_Result::Ok;
}

inline WT_Result ra_tell(WT_File& file, WT_Unsigned_Integer32& position)
{
    position = static_cast<WT_Unsigned_Integer32>(random_access_of(file).position);
    return WT_Result::Ok;
}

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
    file.set_stream_handle(&stream);
    file.set_stream_open_action(ra_open);
    file.set_stream_close_action(ra_close);
    file.set_stream_read_action(ra_read);
    file.set_stream_seek_action(ra_seek);
    file.set_stream_end_seek_action(ra_end_seek);
    file.set_stream_tell_action(ra_tell);
    file.set_stream_write_action(ra_write);
}

} // namespace w2d_test
