#pragma once
// Decoder of LZ blocks (ids 0x10 and 0x123). Resumable: every stage boundary is kept, so a
// stream that delivers one byte per call decodes the same as one that delivers everything.
#include <cstdint>
#include <memory>

#include "w2d/stream/compressor.h"

class WT_LZ_Decompressor : public WT_Decompressor {
public:
    static constexpr int History_Size = 0x10000;

    explicit WT_LZ_Decompressor(WT_File& file);
    ~WT_LZ_Decompressor() override;

    WT_Result start() override;
    WT_Result decompress(int count, int& amount, void* buffer) override;

private:
    // What the next step waits for.
    enum Stage : int {
        Literals = 0,         // the literal bytes of the token
        Token = 1,            // a token byte (0x00 ends the block)
        Match_Code = 2,       // nothing: decides from the token's high bits
        Literal_Extension = 3,
        Match_Extension = 4,
        Offset_Low = 5,
        Offset_High = 6,
        Match_Copy = 7        // copying the match out of the history
    };
    // Token -> Literal_Extension? -> Literals? -> Match_Code -> Match_Extension? -> Offset_Low
    //   -> Offset_High -> Match_Copy -> Token

    void prime_history();
    void append_history(const std::uint8_t* bytes, int n);

    int m_stage = Token;
    int m_match_length = 0;
    int m_literal_count = 0;
    int m_match_position = 0;  // from the oldest history byte
    int m_match_code = 0;
    int m_offset_low = 0;
    int m_version = 0;  // the stream's, major x 100 + minor
    std::unique_ptr<std::uint8_t[]> m_history;  // ring of History_Size
    int m_history_oldest = 0;
    int m_history_count = 0;
};
