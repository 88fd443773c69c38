#pragma once
// Decoder of zlib blocks (id 0x11). Compressed bytes come from the raw stream in pieces of at
// most 512 and no further than zlib needs; what was read beyond the block's end (its "}"
// first) goes back to the file, so raw reading resumes exactly after the block.
#include <cstdint>
#include <zlib.h>

#include "w2d/stream/compressor.h"

class WT_ZLib_Decompressor : public WT_Decompressor {
public:
    static constexpr int Input_Size = 512;
    static constexpr int Output_Size = 16384;

    explicit WT_ZLib_Decompressor(WT_File& file);
    ~WT_ZLib_Decompressor() override;

    WT_Result start() override;
    WT_Result decompress(int count, int& amount, void* buffer) override;

private:
    // Runs inflate once into out (room bytes); made is what it produced, wants_input that it
    // can go no further without more compressed bytes.
    WT_Result inflate_some(std::uint8_t* out, int room, int& made, bool& wants_input);
    WT_Result finish();
    // Keeps the last raw bytes of the input about to be replaced, for the trailer.
    void keep_input_tail();

    z_stream m_stream{};
    bool m_stream_live = false;  // inflateInit succeeded and inflateEnd is owed
    bool m_ended = false;        // the deflate data ended; only m_output is left to deliver
    WT_Result m_failure;         // sticky once inflate rejected the data
    // zlib's own Adler-32 is a tenth of the read; it is skipped there and computed here over
    // what was inflated, then matched against the stream's trailer at its end.
    std::uint32_t m_adler = 1;
    // The trailer may straddle inputs: the last bytes of earlier ones, the latest last.
    std::uint8_t m_input_tail[4] = {};
    int m_input_got = 0;
    std::uint8_t m_input[Input_Size];
    // Operands are read a few bytes at a time; inflating that little per call would take
    // zlib's slow path, so output is made ahead here and handed out from it.
    // What is left of it to deliver is the base's ready bytes.
    std::uint8_t m_output[Output_Size];
};
