/*
 * Decodes one compressed block on demand. decompress() serves a request from output made ahead,
 * then calls inflate_some() for more and refills m_input from the raw stream when zlib has run
 * dry. At the end of the zlib stream, finish() compares the checksum and returns the surplus input
 * to the file. The end of the block is reported only once the output made ahead has been handed
 * out.
 */
#include "w2d/stream/zlib_decompressor.h"

#include <algorithm>
#include <cstring>
#include <libdeflate.h>

#include "w2d/stream/dictionary.h"
#include "w2d/stream/file.h"

WT_ZLib_Decompressor::WT_ZLib_Decompressor(WT_File& file) : WT_Decompressor(file) {}

WT_ZLib_Decompressor::~WT_ZLib_Decompressor()
{
    if (m_stream_live)
        inflateEnd(&m_stream);
}

WT_Result WT_ZLib_Decompressor::start()
{
    m_stream = z_stream{};
    m_stream.next_in = Z_NULL;
    m_stream.avail_in = 0;
    const int r = inflateInit(&m_stream);
    if (r != Z_OK)
        return r == Z_MEM_ERROR ? WT_Result::No_Memory : WT_Result::Not_Supported;
    m_stream_live = true;
    // Turns off zlib's own checksum comparison, which leaves finish() as the place where damaged
    // output is noticed.
    if (inflateValidate(&m_stream, 0) != Z_OK)
        return WT_Result::Not_Supported;
    m_adler = 1;
    m_input_got = 0;
    return WT_Result::Ok;
}

void WT_ZLib_Decompressor::keep_input_tail()
{
    // Must run before m_input is overwritten. With a tail of A B C D and three input bytes x y z,
    // n is 3 and the tail becomes D x y z; four or more input bytes replace it whole.
    const int n = std::min(m_input_got, 4);
    std::memmove(m_input_tail, m_input_tail + n, std::size_t(4 - n));
    std::memcpy(m_input_tail + 4 - n, m_input + m_input_got - n, std::size_t(n));
}

// The deflate data has ended: the bytes read beyond it (the block's "}" first) go back to
// the file as raw stream bytes.
WT_Result WT_ZLib_Decompressor::finish()
{
    const int left = int(m_stream.avail_in);
    const Bytef* rest = m_stream.next_in;
    // zlib stops just after the stream's big-endian Adler-32, so its bytes are the last ones
    // it consumed.
    std::uint8_t last[8];
    std::memcpy(last, m_input_tail, 4);
    // If only one byte of this input was consumed, the trailer's first three bytes are in the
    // saved tail: here is 1, and check starts at last + 1, covering three tail bytes and the new
    // one. With four or more consumed, check is last + 4 and the tail plays no part.
    const int consumed = int(rest - m_input);
    const int here = std::min(consumed, 4);
    std::memcpy(last + 4, rest - here, std::size_t(here));
    const std::uint8_t* check = last + here;
    // On a mismatch m_stream_live stays set, so the destructor still releases the inflate state.
    if ((std::uint32_t(check[0]) << 24 | std::uint32_t(check[1]) << 16 | std::uint32_t(check[2]) << 8 | check[3]) != m_adler)
        return WT_Result::Corrupt_Data;
    m_ended = true;
    m_stream_live = false;
    if (inflateEnd(&m_stream) != Z_OK)
        return WT_Result::Not_Supported;
    // rest points into m_input, not into zlib's memory, so it is still valid after inflateEnd().
    return m_file.push_back_raw(left, rest);
}

WT_Result WT_ZLib_Decompressor::inflate_some(std::uint8_t* out, int room, int& made, bool& wants_input)
{
    m_stream.next_out = out;
    m_stream.avail_out = uInt(room);
    int r = inflate(&m_stream, Z_SYNC_FLUSH);
    // zlib stops here after the header, before producing output, so the second call fills the same
    // room.
    if (r == Z_NEED_DICT) {
        // A block naming another dictionary cannot be read: its Adler-32 does not match ours.
        if (inflateSetDictionary(&m_stream, WT_Compression_Dictionary::bytes(), WT_Compression_Dictionary::Zlib_Size) != Z_OK)
            return WT_Result::Not_Supported;
        r = inflate(&m_stream, Z_SYNC_FLUSH);
    }
    made = room - int(m_stream.avail_out);
    if (made > 0)
        m_adler = std::uint32_t(libdeflate_adler32(m_adler, out, std::size_t(made)));
    wants_input = false;
    switch (r) {
    case Z_OK:
        // While a call still yields output, zlib may have more pending, so input is requested only
        // after an empty result. This avoids reading further into the raw stream than the block
        // needs.
        wants_input = made == 0 && m_stream.avail_in == 0;
        return WT_Result::Ok;
    case Z_STREAM_END:
        return finish();
    case Z_BUF_ERROR:
        if (m_stream.avail_in > 0)
            return WT_Result::Not_Supported;
        wants_input = true;
        return WT_Result::Ok;
    case Z_DATA_ERROR:
        return WT_Result::Corrupt_Data;
    case Z_MEM_ERROR:
        return WT_Result::No_Memory;
    default:
        return WT_Result::Not_Supported;
    }
}

WT_Result WT_ZLib_Decompressor::decompress(int count, int& amount, void* buffer)
{
    // Most reads are a few operand bytes that the output buffer already holds.
    if (count > 0 && take_ready(count, buffer)) {
        amount = count;
        return WT_Result::Ok;
    }
    amount = 0;
    if (count <= 0)
        return WT_Result::Ok;
    if (m_failure != WT_Result::Ok)
        return m_failure;
    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
    for (;;) {
        const int held = std::min(m_ready_count, count - amount);
        if (held > 0 && take_ready(held, out + amount))
            amount += held;
        if (amount == count)
            return WT_Result::Ok;
        // Tested after the ready bytes are drained, since the last inflate may have left some.
        // With 10 bytes left and 16 requested, amount is 10 and the result is
        // End_Of_Compressed_Block.
        if (m_ended) {
            m_file.set_compression_kind(0);
            return WT_Result::End_Of_Compressed_Block;
        }
        // Large requests are inflated in place; small ones through the output buffer.
        const int wanted = count - amount;
        int made = 0;
        bool wants_input = false;
        WT_Result result;
        // A request for 20000 bytes is inflated straight into the caller's buffer. One for 100
        // fills m_output with up to 16384, and the next turn of the loop delivers from it. The
        // ready bytes are used up by now, so nothing undelivered is overwritten.
        if (wanted >= Output_Size) {
            result = inflate_some(out + amount, wanted, made, wants_input);
            amount += made;
        } else {
            result = inflate_some(m_output, Output_Size, made, wants_input);
            m_ready = m_ready_start = m_output;
            m_ready_count = made;
        }
        if (result != WT_Result::Ok) {
            m_failure = result;
            return result;
        }
        if (wants_input) {
            keep_input_tail();
            int got = 0;
            result = read_input(Input_Size, m_input, got);
            // Stored even when nothing was read: a later call then finds m_input_got at 0 and does
            // not add the same bytes to the tail twice.
            m_input_got = got;
            if (got == 0)
                return end_short(amount, result);
            m_stream.next_in = m_input;
            m_stream.avail_in = uInt(got);
        }
    }
}
