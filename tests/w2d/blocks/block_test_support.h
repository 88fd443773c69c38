#pragma once
// Helpers of the block tests: a memory file that can be read, written in place and sought
// (as block-structured streams need), whole streams written and read through it.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/w2d/support/stream_helpers.h"
#include "w2d/objects/blockref.h"
#include "w2d/stream/file.h"

namespace block_test {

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

inline Random_Access_Stream& stream_of(WT_File& file)
{
    return *static_cast<Random_Access_Stream*>(file.stream_handle());
}

inline WT_Result ra_open(WT_File& file)
{
    Random_Access_Stream& s = stream_of(file);
    ++s.opens;
    s.position = 0;
    s.paused = false;
    return WT_Result::Ok;
}

inline WT_Result ra_close(WT_File& file)
{
    ++stream_of(file).closes;
    return WT_Result::Ok;
}

inline WT_Result ra_read(WT_File& file, int desired, int& bytes_read, void* buffer)
{
    Random_Access_Stream& s = stream_of(file);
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
    Random_Access_Stream& s = stream_of(file);
    long long target = static_cast<long long>(s.position) + distance;
    long long clamped = std::max(0LL, std::min<long long>(target, static_cast<long long>(s.bytes.size())));
    moved = static_cast<int>(clamped - static_cast<long long>(s.position));
    s.position = static_cast<std::size_t>(clamped);
    return clamped == target ? WT_Result::Ok : WT_Result::End_Of_Stream;
}

inline WT_Result ra_end_seek(WT_File& file)
{
    stream_of(file).position = stream_of(file).bytes.size();
    return WT_Result::Ok;
}

inline WT_Result ra_tell(WT_File& file, WT_Unsigned_Integer32& position)
{
    position = static_cast<WT_Unsigned_Integer32>(stream_of(file).position);
    return WT_Result::Ok;
}

inline WT_Result ra_write(WT_File& file, int size, void const* buffer)
{
    Random_Access_Stream& s = stream_of(file);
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

// A whole stream written by fill at target (open writes the header, close the directory,
// the trailer and the in-place rewrite).
inline std::string write_block_stream(std::function<void(WT_File&)> const& fill, bool binary, int target = 599,
                                      WT_Integer32 mode = WT_File::Block_Write)
{
    Random_Access_Stream stream;
    WT_File file;
    attach(file, stream);
    file.heuristics().set_allow_binary_data(binary);
    file.heuristics().set_target_version(target, &file);
    file.heuristics().set_allow_drawable_merging(false);
    file.set_file_mode(mode);
    EXPECT_EQ(file.open(), WT_Result::Ok);
    fill(file);
    EXPECT_EQ(file.close(), WT_Result::Ok);
    return stream.bytes;
}

// The bytes fill writes at target, with no header or trailer and a stream position that
// follows the writes.
inline std::string write_block_bytes(std::function<void(WT_File&)> const& fill, bool binary, int target = 599)
{
    Random_Access_Stream stream;
    WT_File file;
    attach(file, stream);
    file.heuristics().set_allow_binary_data(binary);
    file.heuristics().set_target_version(target, &file);
    file.heuristics().set_allow_drawable_merging(false);
    fill(file);
    return stream.bytes;
}

// A stream opened in block read mode, kept open for the test to inspect.
struct Block_Reader {
    Random_Access_Stream stream;
    WT_File file;
    WT_Result opened;
    explicit Block_Reader(std::string bytes, int target = 599, WT_Integer32 mode = WT_File::Block_Read)
    {
        stream.bytes = std::move(bytes);
        attach(file, stream);
        file.heuristics().set_target_version(target, &file);
        file.set_file_mode(mode);
        opened = file.open();
    }
};

inline std::vector<WT_BlockRef> entries_of(WT_Directory const& directory)
{
    std::vector<WT_BlockRef> entries;
    for (WT_BlockRef* entry = directory.first(); entry; entry = WT_Directory::next(*entry))
        entries.push_back(*entry);
    return entries;
}

inline WT_Guid guid(WT_Unsigned_Integer32 data1, WT_Byte last = 0)
{
    WT_Guid::Value value = {data1, static_cast<WT_Unsigned_Integer16>(data1 >> 3), 0xBEEF, {1, 2, 3, 4, 5, 6, 7, last}};
    return WT_Guid(value);
}

inline std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

} // namespace block_test
