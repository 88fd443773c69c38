#pragma once
// The toolkit's own LZ coder, written for target versions below 39: byte tokens carrying a
// literal run (up to 270 bytes) and a match (4 to 273 bytes) into a 64 KiB history that is
// primed with the preset dictionary.
#include <cstdint>
#include <memory>
#include <vector>

#include "w2d/stream/compressor.h"

class WT_LZ_Compressor : public WT_Compressor {
public:
    static constexpr int History_Size = 0x10000;
    static constexpr int Hash_Size = 0x10000;
    static constexpr int Max_Literals = 270;
    static constexpr int Min_Match = 4;
    static constexpr int Max_Match = 273;
    static constexpr int Max_Chain_Steps = 64;

    explicit WT_LZ_Compressor(WT_File& file);
    ~WT_LZ_Compressor() override;

    WT_Result start() override;
    WT_Boolean is_started() const override { return m_started; }
    WT_Result stop() override;
    WT_Result compress(int count, void const* bytes) override;

    // Hash of four consecutive bytes, b0 the oldest; always below Hash_Size.
    static int hash(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
    {
        return ((((b3 << 3) ^ b2) << 2 ^ b1) << 3) ^ b0;
    }

private:
    WT_Result add_to_history(std::uint8_t byte, bool output);
    WT_Result take_literal();
    void prime_history();
    void remove_oldest();
    int position_of(int slot) const { return (slot - m_oldest) & (History_Size - 1); }
    std::uint8_t history_at(int position) const { return m_byte[(m_oldest + position) & (History_Size - 1)]; }
    int lookahead_count() const { return int(m_lookahead.size() - m_lookahead_start); }
    const std::uint8_t* lookahead() const { return m_lookahead.data() + m_lookahead_start; }
    void consume_lookahead(int n);
    bool extend_match();
    void find_match(int candidate);
    WT_Result emit_match();
    WT_Result write_literal_run(int count);

    std::vector<std::uint8_t> m_lookahead;  // input not yet encoded, from m_lookahead_start on
    std::size_t m_lookahead_start = 0;

    // History ring: a byte per entry, its older neighbour on its hash chain and the link that
    // points at it (a chain head when negative: -1 - hash), so the oldest unlinks in O(1).
    std::unique_ptr<std::uint8_t[]> m_byte;
    std::unique_ptr<std::int32_t[]> m_next;
    std::unique_ptr<std::int32_t[]> m_back;
    std::unique_ptr<std::int32_t[]> m_head;  // chain heads, newest first; -1 empty
    int m_oldest = 0;                         // slot of the oldest entry
    int m_count = 0;                          // entries held

    std::uint8_t m_pending[Max_Literals];     // literals in the history, not yet written
    int m_pending_count = 0;

    bool m_started = false;
    int m_best = -1;          // slot of the best match found; -1 none
    int m_best_length = 3;
    bool m_match_open = false;  // the best match reached the end of the lookahead and may grow
    int m_chain_steps = 0;
    bool m_absolute_offsets = false;  // offsets count from the oldest byte (versions below 23)
};
