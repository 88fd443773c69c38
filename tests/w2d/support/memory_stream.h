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

// The actions both memory streams share. S has position, chunk, pause, paused, opens and
// closes; Data names the bytes reads deliver and seeks move over.
template <class S, std::string S::*Data>
struct Memory_Actions {
    static S& of(WT_File& file) { return *static_cast<S*>(file.stream_handle()); }

    static WT_Result open(WT_File& file)
    {
        S& s = of(file);
        ++s.opens;
        s.position = 0;
        s.paused = false;
        return WT_Result::Ok;
    }

    static WT_Result close(WT_File& file)
    {
        ++of(file).closes;
        return WT_Result::Ok;
    }

    static WT_Result read(WT_File& file, int desired, int& bytes_read, void* buffer)
    {
        S& s = of(file);
        std::string const& data = s.*Data;
        bytes_read = 0;
        if (s.position >= data.size())
            return WT_Result::End_Of_Stream;
        if (s.pause && s.paused) {
            s.paused = false;
            return WT_Result::Need_More_Data;
        }
        std::size_t n = std::min<std::size_t>(desired < 0 ? 0 : static_cast<std::size_t>(desired), data.size() - s.position);
        if (s.chunk > 0)
            n = std::min<std::size_t>(n, static_cast<std::size_t>(s.chunk));
        std::memcpy(buffer, data.data() + s.position, n);
        s.position += n;
        bytes_read = static_cast<int>(n);
        s.paused = n > 0;
        return WT_Result::Ok;
    }

    static WT_Result seek(WT_File& file, int distance, int& moved)
    {
        S& s = of(file);
        long long target = static_cast<long long>(s.position) + distance;
        long long clamped = std::max(0LL, std::min<long long>(target, static_cast<long long>((s.*Data).size())));
        moved = static_cast<int>(clamped - static_cast<long long>(s.position));
        s.position = static_cast<std::size_t>(clamped);
        return clamped == target ? WT_Result::Ok : WT_Result::End_Of_Stream;
    }

    static WT_Result end_seek(WT_File& file)
    {
        S& s = of(file);
        s.position = (s.*Data).size();
        return WT_Result::Ok;
    }

    static WT_Result tell(WT_File& file, WT_Unsigned_Integer32& position)
    {
        position = static_cast<WT_Unsigned_Integer32>(of(file).position);
        return WT_Result::Ok;
    }

    // Puts the stream, these actions and write in place.
    static void attach(WT_File& file, S& stream, WT_Result (*write)(WT_File&, int, void const*))
    {
        file.set_stream_handle(&stream);
        file.set_stream_open_action(open);
        file.set_stream_close_action(close);
        file.set_stream_read_action(read);
        file.set_stream_seek_action(seek);
        file.set_stream_end_seek_action(end_seek);
        file.set_stream_tell_action(tell);
        file.set_stream_write_action(write);
    }
};

using Memory_Stream_Actions = Memory_Actions<Memory_Stream, &Memory_Stream::data>;

inline Memory_Stream& stream_of(WT_File& file) { return Memory_Stream_Actions::of(file); }

inline constexpr WT_Result (*memory_open)(WT_File&) = Memory_Stream_Actions::open;
inline constexpr WT_Result (*memory_close)(WT_File&) = Memory_Stream_Actions::close;
inline constexpr WT_Result (*memory_read)(WT_File&, int, int&, void*) = Memory_Stream_Actions::read;
inline constexpr WT_Result (*memory_seek)(WT_File&, int, int&) = Memory_Stream_Actions::seek;
inline constexpr WT_Result (*memory_end_seek)(WT_File&) = Memory_Stream_Actions::end_seek;
inline constexpr WT_Result (*memory_tell)(WT_File&, WT_Unsigned_Integer32&) = Memory_Stream_Actions::tell;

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
    Memory_Stream_Actions::attach(file, stream, memory_write);
}

} // namespace w2d_test
