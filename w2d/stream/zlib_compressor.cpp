/*
 * Writes one compressed block: a marker, a hand-made zlib header, raw deflate data, the checksum
 * and a closing "}". Calls must run start(), then compress() as often as needed, then stop(); the
 * last two refuse unless a deflate stream is live. Small writes gather in m_input, feed() passes
 * them to deflate, and the result collects in m_output until write_output() sends it on.
 */
#include "w2d/stream/zlib_compressor.h"

#include <cstring>
#include <libdeflate.h>

#include "w2d/stream/dictionary.h"
#include "w2d/stream/file.h"

WT_ZLib_Compressor::WT_ZLib_Compressor(WT_File& file) : WT_Compressor(file) {}

WT_ZLib_Compressor::~WT_ZLib_Compressor()
{
    if (m_stream_live)
        deflateEnd(&m_stream);
}

WT_Result WT_ZLib_Compressor::start()
{
    WT_Compression_Marker marker;
    WT_Result result = marker.serialize(m_file);
    if (result != WT_Result::Ok)
        return result;
    m_started = true;
    m_stream = z_stream{};
    // Raw deflate: zlib's own Adler-32 is a tenth of the work, so the zlib header and
    // trailer are written here and the checksum computed beside it.
    const int init = deflateInit2(&m_stream, 7, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    if (init != Z_OK)
        return init == Z_MEM_ERROR ? WT_Result::No_Memory : WT_Result::Not_Supported;
    m_stream_live = true;
    m_input_count = 0;
    m_adler = 1;
    // A raw deflate stream does not record which dictionary it used, so the header below has to
    // name it for the reader.
    if (deflateSetDictionary(&m_stream, WT_Compression_Dictionary::bytes(), WT_Compression_Dictionary::Zlib_Size) != Z_OK)
        return WT_Result::Not_Supported;
    // What zlib writes for level 7, window 15 and a preset dictionary: CMF, FLG, the
    // dictionary's Adler-32.
    static const std::uint32_t dictionary_id = std::uint32_t(libdeflate_adler32(
        1, WT_Compression_Dictionary::bytes(), std::size_t(WT_Compression_Dictionary::Zlib_Size)));
    // Read as one big-endian number, the two bytes must be a multiple of 31: 0x78F9 is 30969, or
    // 31 times 999. Bit 0x20 of the second byte announces the dictionary's checksum.
    m_output[0] = 0x78;
    m_output[1] = 0xF9;
    put_big_endian(m_output + 2, dictionary_id);
    // The six header bytes stay at the front of the buffer. With avail_out starting at 8186,
    // write_output() counts them as held and sends them with the first data.
    m_stream.next_out = m_output + 6;
    m_stream.avail_out = Output_Size - 6;
    return WT_Result::Ok;
}

void WT_ZLib_Compressor::put_big_endian(std::uint8_t* out, std::uint32_t value)
{
    out[0] = std::uint8_t(value >> 24);
    out[1] = std::uint8_t(value >> 16);
    out[2] = std::uint8_t(value >> 8);
    out[3] = std::uint8_t(value);
}

void WT_ZLib_Compressor::feed(const std::uint8_t* bytes, int count)
{
    // This replaces any input still pending, so the previous bytes must have been consumed first.
    // The checksum covers the uncompressed bytes, which is why it is updated here and not on
    // output.
    m_stream.next_in = const_cast<Bytef*>(bytes);
    m_stream.avail_in = uInt(count);
    if (count > 0)
        m_adler = std::uint32_t(libdeflate_adler32(m_adler, bytes, std::size_t(count)));
}

WT_Result WT_ZLib_Compressor::write_output()
{
    const int held = Output_Size - int(m_stream.avail_out);
    m_stream.next_out = m_output;
    m_stream.avail_out = Output_Size;
    if (held == 0)
        return WT_Result::Ok;
    return write_out(held, m_output);
}

WT_Result WT_ZLib_Compressor::deflate_input()
{
    while (m_stream.avail_in > 0) {
        // Z_BUF_ERROR only means that no progress was possible, so it is not fatal. When the loop
        // ends, all input is consumed, but deflate may still hold output back until stop().
        const int r = deflate(&m_stream, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_BUF_ERROR)
            return WT_Result::Not_Supported;
        if (m_stream.avail_out == 0) {
            WT_Result result = write_output();
            if (result != WT_Result::Ok)
                return result;
        }
    }
    return WT_Result::Ok;
}

WT_Result WT_ZLib_Compressor::compress(int count, const void* data)
{
    if (!m_stream_live)
        return WT_Result::Not_Supported;
    if (count <= 0)
        return WT_Result::Ok;
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    // With 8000 bytes gathered, 192 more still fit exactly; 200 more do not, so the 8000 go to
    // deflate first and the 200 start a new batch.
    if (m_input_count + count <= Input_Size) {
        std::memcpy(m_input + m_input_count, bytes, std::size_t(count));
        m_input_count += count;
        return WT_Result::Ok;
    }
    WT_Result result;
    if (m_input_count > 0) {
        feed(m_input, m_input_count);
        m_input_count = 0;
        if ((result = deflate_input()) != WT_Result::Ok)
            return result;
    }
    if (count < Input_Size) {
        std::memcpy(m_input, bytes, std::size_t(count));
        m_input_count = count;
        return WT_Result::Ok;
    }
    // Input_Size bytes or more skip the staging copy. deflate_input() consumes them all before it
    // returns Ok, so the caller's buffer is not needed afterwards.
    feed(bytes, count);
    return deflate_input();
}

WT_Result WT_ZLib_Compressor::stop()
{
    if (!m_stream_live)
        return WT_Result::Not_Supported;
    feed(m_input, m_input_count);
    m_input_count = 0;
    int r;
    do {
        // Z_OK means that more output is waiting, so the buffer is emptied and deflate called
        // again. The final round's bytes are written before the result is tested.
        r = deflate(&m_stream, Z_FINISH);
        WT_Result result = write_output();
        if (result != WT_Result::Ok)
            return result;
    } while (r == Z_OK);
    if (r != Z_STREAM_END)
        return WT_Result::Not_Supported;
    // Cleared before deflateEnd() so that the destructor cannot end the stream a second time.
    m_stream_live = false;
    if (deflateEnd(&m_stream) != Z_OK)
        return WT_Result::Not_Supported;
    std::uint8_t close[5];
    put_big_endian(close, m_adler);
    close[4] = '}';
    WT_Result result = write_out(5, close);
    if (result != WT_Result::Ok)
        return result;
    m_started = false;
    return WT_Result::Ok;
}
