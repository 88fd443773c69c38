// Block-structured streams (versions 0.55 to 5.99): the trailer search, the directory
// position and the block modes. Block references join with their class; until then the
// directory list is empty and the rewrite and copy steps have nothing to do.
#include <cstring>

#include "w2d/stream/file.h"

namespace {

struct Ending {
    char const* ascii;
    char const* binary;
};

const Ending kEndings[] = {
    {")\r\n(EndOfDWF)\r\n", "}\r\n(EndOfDWF)\r\n"},
    {")\r\r\n(EndOfDWF)\r\r\n", "}\r\r\n(EndOfDWF)\r\r\n"},
    {")(EndOfDWF)\r\n", "}(EndOfDWF)\r\n"},
};

} // namespace

WT_Result WT_File::find_trailer(WT_Boolean& binary, WT_Integer32& trailer_length)
{
    binary = true;
    WT_Unsigned_Integer32 start = 0;
    WT_Result result = m_stream_tell_action(*this, start);
    if (result != WT_Result::Ok)
        return result;
    if (start == 0xFFFFFFFFu)
        return WT_Result::Open_Failed;
    for (Ending const& ending : kEndings) {
        int length = static_cast<int>(std::strlen(ending.ascii));
        if ((result = m_stream_end_seek_action(*this)) != WT_Result::Ok)
            return result;
        int moved = 0;
        if ((result = m_stream_seek_action(*this, -length, moved)) != WT_Result::Ok)
            return result;
        if (moved != -length)
            return WT_Result::Open_Failed;
        char buffer[20] = {};
        int got = 0;
        if ((result = m_stream_read_action(*this, length, got, buffer)) != WT_Result::Ok)
            return result;
        if (got != length)
            return WT_Result::Open_Failed;
        if (std::memcmp(buffer, ending.ascii, length) == 0) {
            binary = false;
            trailer_length = length + 11;
            break;
        }
        if (std::memcmp(buffer, ending.binary, length) == 0) {
            binary = true;
            trailer_length = length + 4;
            break;
        }
    }
    WT_Unsigned_Integer32 now = 0;
    if ((result = m_stream_tell_action(*this, now)) != WT_Result::Ok)
        return result;
    if (now == 0xFFFFFFFFu)
        return WT_Result::Open_Failed;
    int back = static_cast<int>(static_cast<WT_Integer32>(start - now));
    int moved = 0;
    if ((result = m_stream_seek_action(*this, back, moved)) != WT_Result::Ok)
        return result;
    if (moved != back)
        return WT_Result::Open_Failed;
    return WT_Result::Ok;
}

WT_Result WT_File::seek_to_directory()
{
    WT_Result result = m_stream_end_seek_action(*this);
    if (result != WT_Result::Ok)
        return result;
    WT_Unsigned_Integer32 size = 0;
    if ((result = m_stream_tell_action(*this, size)) != WT_Result::Ok)
        return result;
    if (size == 0xFFFFFFFFu)
        return WT_Result::Not_Supported;
    int distance = static_cast<int>(static_cast<WT_Integer32>(m_directory.file_offset() - size));
    int moved = 0;
    if ((result = m_stream_seek_action(*this, distance, moved)) != WT_Result::Ok)
        return result;
    if (moved != distance)
        return WT_Result::Not_Supported;
    WT_Unsigned_Integer32 now = 0;
    if ((result = m_stream_tell_action(*this, now)) != WT_Result::Ok)
        return result;
    return now == m_directory.file_offset() ? WT_Result::Ok : WT_Result::Not_Supported;
}

WT_Result WT_File::block_read()
{
    WT_Result result = read_next_object();
    if (result != WT_Result::Ok)
        return result;
    if (m_heuristics.target_version() < 55)
        return WT_Result::Open_Failed;
    WT_Boolean binary = true;
    WT_Integer32 trailer_length = 0;
    if ((result = find_trailer(binary, trailer_length)) != WT_Result::Ok)
        return result;
    m_heuristics.set_allow_binary_data(binary);
    if ((result = m_stream_end_seek_action(*this)) != WT_Result::Ok)
        return result;
    int moved = 0;
    if ((result = m_stream_seek_action(*this, -trailer_length, moved)) != WT_Result::Ok)
        return result;
    if (moved != -trailer_length)
        return WT_Result::Open_Failed;
    WT_Unsigned_Integer32 offset = 0;
    if (binary) {
        result = read_uint32(offset);
    } else if ((result = read_ascii_uint32(offset)) == WT_Result::Ok) {
        result = skip(1);
    }
    if (result != WT_Result::Ok)
        return result;
    m_directory.set_file_offset(offset);
    if ((result = m_stream_end_seek_action(*this)) != WT_Result::Ok)
        return result;
    WT_Unsigned_Integer32 size = 0;
    if ((result = m_stream_tell_action(*this, size)) != WT_Result::Ok)
        return result;
    if (size == 0xFFFFFFFFu)
        return WT_Result::Open_Failed;
    int distance = static_cast<int>(static_cast<WT_Integer32>(offset - size));
    if ((result = m_stream_seek_action(*this, distance, moved)) != WT_Result::Ok)
        return result;
    if (moved != distance)
        return WT_Result::Open_Failed;
    WT_Opcode opcode;
    if ((result = opcode.read_next(*this)) != WT_Result::Ok)
        return result;
    if ((result = m_directory.materialize(opcode, *this)) != WT_Result::Ok)
        return result;
    return seek_to_directory();
}

WT_Result WT_File::block_append()
{
    if (m_mode != Block_Append)
        return WT_Result::Bad_Usage;
    while (process_next_object() == WT_Result::Ok) {
    }
    if (m_heuristics.target_version() < 55)
        return WT_Result::Open_Failed;
    WT_Result result = m_stream_end_seek_action(*this);
    if (result != WT_Result::Ok || (result = seek_to_directory()) != WT_Result::Ok)
        return result;
    WT_Boolean binary = true;
    WT_Integer32 trailer_length = 0;
    if ((result = find_trailer(binary, trailer_length)) != WT_Result::Ok)
        return result;
    m_heuristics.set_allow_binary_data(binary);
    return seek_to_directory();
}

WT_Result WT_File::end_block_at(WT_Unsigned_Integer32)
{
    // Block sizes are closed once block references exist in the directory list.
    return WT_Result::Ok;
}

WT_Result WT_File::rewrite_block_refs()
{
    return m_directory.is_empty() ? WT_Result::Ok : WT_Result::Not_Supported;
}

WT_Result WT_File::copy_matching_blocks(WT_File&, WT_BlockRef const&)
{
    if (m_mode != Block_Read && m_mode != Block_Append)
        return WT_Result::Bad_Usage;
    if (m_heuristics.target_version() < 55)
        return WT_Result::Not_Supported;
    return m_directory.is_empty() ? WT_Result::Ok : WT_Result::Not_Supported;
}
