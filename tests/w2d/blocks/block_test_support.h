#pragma once
// Helpers of the block tests: whole block-structured streams written and read through a
// random-access memory file.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/w2d/blocks/random_access_stream.h"
#include "tests/w2d/support/stream_helpers.h"
#include "w2d/objects/blockref.h"
#include "w2d/stream/file.h"

namespace block_test {

using w2d_test::Random_Access_Stream;
using w2d_test::attach;

// Puts stream behind file and sets the output form and target, with drawables left unmerged.
inline void attach_writer(WT_File& file, Random_Access_Stream& stream, bool binary, int target)
{
    attach(file, stream);
    file.heuristics().set_allow_binary_data(binary);
    file.heuristics().set_target_version(target, &file);
    file.heuristics().set_allow_drawable_merging(false);
}

// A whole stream written by fill at target (open writes the header, close the directory,
// the trailer and the in-place rewrite).
inline std::string write_block_stream(std::function<void(WT_File&)> const& fill, bool binary, int target = 599,
                                      WT_Integer32 mode = WT_File::Block_Write)
{
    Random_Access_Stream stream;
    WT_File file;
    attach_writer(file, stream, binary, target);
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
    attach_writer(file, stream, binary, target);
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

using w2d_test::bytes;

} // namespace block_test
