// Block-structured streams (versions 0.55 to 5.99): the trailer search, the directory
// position, the block modes, block sizes and the rewrite of block references at close.
#include <cstring>
#include <vector>

#include "w2d/objects/result_check.h"
#include "w2d/stream/file.h"

namespace {

// One closing text in two spellings: after a directory offset written in ASCII and after one
// written in binary. Both texts of a row have the same length, so find_trailer reads the tail once
// per row and compares it with both.
struct Ending {
    char const* ascii;
    char const* binary;
};

// The rows differ in their line ends and are 15, 17 and 13 bytes long. A new row must keep its two
// texts equal in length and fit the 20-byte buffer in find_trailer.
const Ending kEndings[] = {
    {")\r\n(EndOfDWF)\r\n", "}\r\n(EndOfDWF)\r\n"},
    {")\r\r\n(EndOfDWF)\r\r\n", "}\r\r\n(EndOfDWF)\r\r\n"},
    {")(EndOfDWF)\r\n", "}(EndOfDWF)\r\n"},
};

} // namespace

// Tries each ending against the last bytes of the stream, then returns the stream to where it
// stood. trailer_length counts back from the end of the stream to the offset field. When no ending
// matches, the result is still Ok, binary is true and trailer_length keeps the caller's value.
WT_Result WT_File::find_trailer(WT_Boolean& binary, WT_Integer32& trailer_length)
{
    binary = true;
    WT_Unsigned_Integer32 start = 0;
    WT_Result result = return_read_ahead();
    if (result != WT_Result::Ok || (result = m_stream_tell_action(*this, start)) != WT_Result::Ok)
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
            // Eleven bytes are counted before the ")" of the ASCII form and four before the "}" of
            // the binary form, so the 15-byte ending gives a trailer of 26 or 19 bytes.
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
    // Seeks are relative. The unsigned difference wraps and the cast turns it into a signed
    // distance: start 100 and now 1000 give -900.
    int back = static_cast<int>(static_cast<WT_Integer32>(start - now));
    int moved = 0;
    if ((result = m_stream_seek_action(*this, back, moved)) != WT_Result::Ok)
        return result;
    if (moved != back)
        return WT_Result::Open_Failed;
    return WT_Result::Ok;
}

// Learns the size by going to the end, then moves back by the difference, so the starting position
// does not matter. A directory at 900 in a stream of 1000 bytes gives a distance of -100. The last
// tell confirms the place before Ok is returned.
WT_Result WT_File::seek_to_directory()
{
    WT_Result result = return_read_ahead();
    if (result == WT_Result::Ok)
        result = m_stream_end_seek_action(*this);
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

// Opens a stream from its tail: one object is read before the version is judged, the trailer gives
// the directory's offset, and the directory is materialized and checked. Success leaves the stream
// at the directory's opcode, not after it.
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
    // The directory stands before the trailer: an offset at or past the end names nothing.
    if (size == 0xFFFFFFFFu || offset >= size)
        return WT_Result::Open_Failed;
    int distance = static_cast<int>(static_cast<WT_Integer32>(offset - size));
    if ((result = m_stream_seek_action(*this, distance, moved)) != WT_Result::Ok)
        return result;
    if (moved != distance)
        return WT_Result::Open_Failed;
    WT_Opcode opcode;
    if ((result = opcode.read_next(*this)) != WT_Result::Ok)
        return result;
    if (!is_directory_opcode(opcode))
        return WT_Result::Corrupt_Data;
    if ((result = m_directory.materialize(opcode, *this)) != WT_Result::Ok ||
        (result = check_directory(size)) != WT_Result::Ok)
        return result;
    return seek_to_directory();
}

WT_Result WT_File::block_append()
{
    if (m_mode != Block_Append)
        return WT_Result::Bad_Usage;
    WT_Result result = find_append_position();
    if (result == WT_Result::Ok)
        m_append_position_found = true;
    else
        m_directory.remove_all(); // nothing of a refused stream is kept
    return result;
}

// Processes objects until one does not return Ok. That last result is not examined; the checks
// that follow decide whether the stream can be appended to. The append position is the start of
// the old directory, where the stream is left.
WT_Result WT_File::find_append_position()
{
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
    // The old block references are rewritten in place at close: their offsets must lie in
    // the stream, in order, before the directory.
    WT_Unsigned_Integer32 size = 0;
    if ((result = m_stream_end_seek_action(*this)) != WT_Result::Ok ||
        (result = m_stream_tell_action(*this, size)) != WT_Result::Ok ||
        (result = check_directory(size)) != WT_Result::Ok)
        return result;
    return seek_to_directory();
}

WT_Boolean WT_File::is_directory_opcode(WT_Opcode const& opcode)
{
    return (opcode.type() == WT_Opcode::Extended_ASCII && opcode.token_is("(Directory")) ||
           (opcode.type() == WT_Opcode::Extended_Binary && opcode.binary_id() == 352);
}

// Accepts entries only in strictly rising offset order, each lying wholly before the directory.
// With the directory at 900, a block at 400 may have 500 bytes but not 501. Sizes are held against
// the directory, not against the next block's start. An empty list passes if the directory's own
// offset lies inside the stream.
WT_Result WT_File::check_directory(WT_Unsigned_Integer32 stream_size)
{
    WT_Unsigned_Integer32 end = m_directory.file_offset();
    bool sound = end > 0 && end < stream_size;
    WT_Unsigned_Integer32 next_free = 0;
    for (WT_BlockRef* entry = m_directory.first(); sound && entry; entry = WT_Directory::next(*entry)) {
        WT_Unsigned_Integer32 offset = entry->file_offset();
        // offset < end is tested before the subtraction, so end - offset cannot wrap; adding
        // offset and size instead could overflow.
        sound = offset >= next_free && offset < end && entry->block_size() <= end - offset;
        // One past this offset, so a second entry with the same offset is refused.
        next_free = offset + 1;
    }
    if (sound)
        return WT_Result::Ok;
    // Emptied so that rewrite_block_refs finds no entry of a refused directory to write.
    m_directory.remove_all();
    return WT_Result::Corrupt_Data;
}

// Closes the last block by giving it the distance from its start to position: a block at 1200
// ended at 5000 gets size 3800. position must not lie before the block, or the unsigned difference
// wraps.
WT_Result WT_File::end_block_at(WT_Unsigned_Integer32 position)
{
    if (m_directory.is_empty())
        return WT_Result::Ok;
    WT_BlockRef* tail = m_directory.last();
    if (!tail)
        return WT_Result::Not_Supported;
    tail->set_block_size(position - tail->file_offset());
    return WT_Result::Ok;
}

// Overwrites one reference where it stands in the stream, so the new form must take as many bytes
// as the old. It finishes at the end of the stream, not at the position it started from.
WT_Result WT_File::rewrite_block_ref(WT_BlockRef& block_ref)
{
    if (m_directory.is_empty())
        return WT_Result::Ok;
    WT_Unsigned_Integer32 position = 0;
    WT_TRY(m_stream_tell_action(*this, position));
    int distance = static_cast<int>(static_cast<WT_Integer32>(block_ref.file_offset() - position));
    int moved = 0;
    WT_TRY(m_stream_seek_action(*this, distance, moved));
    if (moved != distance)
        return WT_Result::Not_Supported;
    WT_TRY(block_ref.serialize(*this, false, true));
    return m_stream_end_seek_action(*this);
}

WT_Result WT_File::rewrite_block_refs()
{
    for (WT_BlockRef* entry = m_directory.first(); entry; entry = WT_Directory::next(*entry))
        WT_TRY(rewrite_block_ref(*entry));
    return WT_Result::Ok;
}

// Copies each block equal to block_ref into destination and, once a copy is complete, puts this
// stream back where it stood. No match is Ok, with destination never opened.
WT_Result WT_File::copy_matching_blocks(WT_File& destination, WT_BlockRef const& block_ref)
{
    if (m_mode != Block_Read && m_mode != Block_Append)
        return WT_Result::Bad_Usage;
    if (m_heuristics.target_version() < 55)
        return WT_Result::Not_Supported;
    for (WT_BlockRef* entry = m_directory.first(); entry; entry = WT_Directory::next(*entry)) {
        if (!(block_ref == *entry))
            continue;
        WT_Unsigned_Integer32 remembered = 0;
        WT_TRY(m_stream_tell_action(*this, remembered));
        int distance = static_cast<int>(static_cast<WT_Integer32>(entry->file_offset() - remembered));
        int moved = 0;
        WT_TRY(m_stream_seek_action(*this, distance, moved));
        if (moved != distance)
            return WT_Result::Not_Supported;
        destination.set_file_mode(File_Write);
        WT_TRY(destination.open());
        // The block's bytes go across as they stand, in pieces: the size read from the
        // directory is never allocated at once.
        std::vector<WT_Byte> piece(4096);
        WT_Unsigned_Integer32 left = entry->block_size();
        while (left > 0) {
            int want = left < piece.size() ? static_cast<int>(left) : static_cast<int>(piece.size());
            int got = 0;
            WT_Result result = m_stream_read_action(*this, want, got, piece.data());
            if (result != WT_Result::Ok)
                return result;
            // Short reads are fine, but 0 bytes would repeat the loop without progress, and more
            // than want could take left below zero, where it wraps.
            if (got <= 0 || got > want)
                return WT_Result::Read_Failed;
            WT_TRY(destination.stream_write_action()(destination, got, piece.data()));
            left -= static_cast<WT_Unsigned_Integer32>(got);
        }
        WT_TRY(destination.close());
        WT_Unsigned_Integer32 now = 0;
        WT_TRY(m_stream_tell_action(*this, now));
        distance = static_cast<int>(static_cast<WT_Integer32>(remembered - now));
        WT_TRY(m_stream_seek_action(*this, distance, moved));
        if (moved != distance)
            return WT_Result::Not_Supported;
    }
    return WT_Result::Ok;
}
