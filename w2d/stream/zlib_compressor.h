#pragma once
// zlib blocks (id 0x11), written from target version 39 on: a zlib stream (header and
// Adler-32 trailer) made with the preset dictionary at level 7, window 15, memory level 9.
#include <cstdint>
#include <zlib.h>

#include "w2d/stream/compressor.h"

class WT_ZLib_Compressor : public WT_Compressor {
public:
    static constexpr int Output_Size = 8192;
    static constexpr int Input_Size = 8192;

    explicit WT_ZLib_Compressor(WT_File& file);
    ~WT_ZLib_Compressor() override;

    WT_Result start() override;
    WT_Boolean is_started() const override { return m_started; }
    WT_Result stop() override;
    WT_Result compress(int count, void const* bytes) override;

private:
    // Deflates the staged input with the given flush mode, writing every full output buffer.
    WT_Result deflate_input();
    WT_Result write_output();
    // Hands count bytes to deflate, adding them to the checksum.
    void feed(const std::uint8_t* bytes, int count);
    static void put_big_endian(std::uint8_t* out, std::uint32_t value);

    bool m_started = false;
    bool m_stream_live = false;  // deflateInit2 succeeded and deflateEnd is owed
    z_stream m_stream{};
    std::uint8_t m_output[Output_Size];
    // Small writes are gathered before deflate sees them: a deflate call per operand byte
    // would cost more than the compression itself.
    std::uint8_t m_input[Input_Size];
    int m_input_count = 0;
    std::uint32_t m_adler = 1;  // of the bytes handed to deflate
};
