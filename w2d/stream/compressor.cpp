/*
 * Chooses the coder for a compressed block and holds the steps that coders share. For writing, the
 * target version decides both the compressor made and the id that serialize puts in the marker, so
 * the two tests must agree. For reading, processing a marker stores its id as the file's
 * compression kind, and WT_Decompressor::create picks a decoder by such a kind. Coders exchange
 * raw bytes with the stream through write_out and read_input.
 */
#include "w2d/stream/compressor.h"

#include <new>

#include "w2d/stream/file.h"
#include "w2d/stream/lz_compressor.h"
#include "w2d/stream/lz_decompressor.h"
#include "w2d/stream/opcode.h"
#include "w2d/stream/zlib_compressor.h"
#include "w2d/stream/zlib_decompressor.h"

WT_Compressor* WT_Compressor::create(WT_File& file)
{
    // Running out of memory and a result thrown by a constructor both end as null, so callers must
    // test the pointer.
    try {
        if (file.heuristics().target_version() >= 39)
            return new WT_ZLib_Compressor(file);
        return new WT_LZ_Compressor(file);
    } catch (std::bad_alloc const&) {
        return nullptr;
    } catch (WT_Result::Enum) {
        return nullptr;
    }
}

WT_Result WT_Compressor::write_out(int count, void const* bytes)
{
    return m_file.stream_write_action()(m_file, count, bytes);
}

WT_Decompressor* WT_Decompressor::create(WT_File& file, WT_Integer32 kind)
{
    if (kind == WT_Compression_Marker::ZLib_ID)
        return new (std::nothrow) WT_ZLib_Decompressor(file);
    return new (std::nothrow) WT_LZ_Decompressor(file);
}

WT_Result WT_Decompressor::read_input(int want, void* out, int& got)
{
    got = 0;
    WT_Result const result = m_file.stream_read_action()(m_file, want, got, out);
    // A count outside 0 to want is treated as no bytes. Bytes that did arrive outrank the result:
    // 5 bytes together with a failure still return Ok.
    if (got < 0 || got > want)
        got = 0;
    if (got > 0 || result == WT_Result::Ok || result == WT_Result::Need_More_Data)
        return WT_Result::Ok;
    return result;
}

WT_Result WT_Decompressor::end_short(int amount, WT_Result input)
{
    // What was delivered is handed over first; the stream's end shows on the next call.
    if (amount > 0 && (input == WT_Result::Ok || input == WT_Result::End_Of_Stream))
        return WT_Result::Ok;
    if (input == WT_Result::Ok)
        return WT_Result::Need_More_Data;
    return input;
}

WT_Result WT_Compression_Marker::materialize(WT_Opcode const& opcode, WT_File&)
{
    if (opcode.type() != WT_Opcode::Extended_Binary)
        return WT_Result::Wrong_Opcode_Kind;
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Compression_Marker::process(WT_File& file)
{
    return file.call_action(file.compression_marker_action(), *this);
}

WT_Result WT_Compression_Marker::skip_operands(WT_Opcode const&, WT_File&)
{
    return WT_Result::Not_Supported;
}

WT_Result WT_Compression_Marker::default_process(WT_Compression_Marker& marker, WT_File& file)
{
    if (file.compression_kind() != 0)
        return WT_Result::Corrupt_Data; // a block inside a block
    file.set_compression_kind(marker.id());
    return WT_Result::Ok;
}

WT_Result WT_Compression_Marker::serialize(WT_File& file) const
{
    // Both steps write raw: the compressor that calls this has not started yet.
    WT_Result result = file.prepare_object_write();
    if (result != WT_Result::Ok)
        return result;
    WT_Unsigned_Integer16 const id = file.heuristics().target_version() >= 39 ? ZLib_ID : LZ_ID;
    // The four zeros are the size field; the id follows low byte first, so 0x11 is written as 11
    // 00.
    WT_Byte const marker[7] = {'{', 0, 0, 0, 0, WT_Byte(id & 0xFF), WT_Byte(id >> 8)};
    return file.stream_write_action()(file, int(sizeof marker), marker);
}
