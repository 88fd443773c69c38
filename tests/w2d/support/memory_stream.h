#pragma once
// Stream actions over memory for tests and fuzz targets. A Memory_Stream delivers at most
// `chunk` bytes per read (0: everything asked for) and, with `pause` set, answers
// Need_More_Data between deliveries, so every reader fed through it also shows it resumes.
#include <algorithm>
#include <cstring>
#include <string>

#include "w2d/stream/file.h"

namespace w2d_test {

struct Memory_Stream {
    std::string data;    // what reads deliver
    std::size_t position = 0;
    int chunk = 0;       // bytes per read; 0 delivers everything asked for
    bool pause = false;  // Need_More_Data after every delivery
    bool paused = false; // the last call delivered bytes
    std::string written; // what writes produced
    int opens = 0;
    int closes = 0;

    Memory_Stream() = default;
    explicit Memory_Stream(std::string bytes, int per_call = 0, bool pause_between = false)
        : data(std::move(bytes)), chunk(per_call), pause(pause_between)
    {
    }
};

inline Memory_Stream& stream_of(WT_File& file)
{
    return *static_cast<Memory_Stream*>(file.stream_handle());
}

inline WT_Result memory_open(WT_File& file)
{
    Memory_Stream& s = stream_of(file);
    ++s.opens;
    s.position = 0;
    s.paused = false;
    return WT_Result::Ok;
}

inline WT_Result memory_close(WT_File& file)
{
    ++stream_of(file).closes;
    return WT_Result::Ok;
}

inline WT_Result memory_read(WT_File& file, int desired, int& bytes_read, void* buffer)
{
    Memory_Stream& s = stream_of(file);
    bytes_read = 0;
    if (s.position >= s.data.size())
        return WT_Result::End_Of_Stream;
    if (s.pause && s.paused) {
        s.paused = false;
        return WT_Result::Need_More_Data;
    }
    std::size_t n = std::min<std::size_t>(desired < 0 ? 0 : static_cast<std::size_t>(desired), s.data.size() - s.position);
    if (s.chunk > 0)
        n = std::min<std::size_t>(n, static_cast<std::size_t>(s.chunk));
    std::memcpy(buffer, s.data.data() + s.position, n);
    s.position += n;
    bytes_read = static_cast<int>(n);
    s.paused = n > 0;
    return WT_Result::Ok;
}

inline WT_Result memory_seek(WT_File& file, int distance, int& moved)
{
    Memory_Stream& s = stream_of(file);
    long long target = static_cast<long long>(s.position) + distance;
    long long clamped = std::max(0LL, std::min<long long>(target, static_cast<long long>(s.data.size())));
    moved = static_cast<int>(clamped - static_cast<long long>(s.position));
    s.position = static_cast<std::size_t>(clamped);
    return clamped == target ? WT_Result::Ok : WT_Result::End_Of_Stream;
}

inline WT_Result memory_end_seek(WT_File& file)
{
    Memory_Stream& s = stream_of(file);
    s.position = s.data.size();
    return WT_Result::Ok;
}

inline WT_Result memory_tell(WT_File& file, WT_Unsigned_Integer32& position)
{
    position = static_cast<WT_Unsigned_Integer32>(stream_of(file).position);
    return WT_Result::Ok;
}

inline WT_Result memory_write(WT_File& file, int size, void const* buffer)
{
    if (size < 0)
        return WT_Result::Write_Failed;
    stream_of(file).written.append(static_cast<char const*>(buffer), static_cast<std::size_t>(size));
    return WT_Result::Ok;
}

// Puts the seven memory actions and the stream in place.
inline void attach(WT_File& file, Memory_Stream& stream)
{
    file.set_stream_handle(&stream);
    file.set_stream_open_action(memory_open);
    file.set_stream_close_action(memory_close);
    file.set_stream_read_action(memory_read);
    file.set_stream_seek_action(memory_seek);
    file.set_stream_end_seek_action(memory_end_seek);
    file.set_stream_tell_action(memory_tell);
    file.set_stream_write_action(memory_write);
}

} // namespace w2d_test
