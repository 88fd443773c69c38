/*
 * Turns token-coded LZ data back into bytes with a state machine that can stop wherever input or
 * output space runs out and carry on in the next call. decompress() loops over m_stage; the bytes
 * it delivers, literal or match, also go through append_history() into a 64 KiB ring from which
 * later matches copy. start() has to run first, as it allocates that ring and records the version
 * that decides how offsets are read and whether the ring begins with the dictionary.
 */
#include "w2d/stream/lz_decompressor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "w2d/stream/dictionary.h"
#include "w2d/stream/file.h"

namespace {
const int Mask = WT_LZ_Decompressor::History_Size - 1;
const int Broken = -1;  // a corrupt match was met; the block cannot be decoded further
} // namespace

WT_LZ_Decompressor::WT_LZ_Decompressor(WT_File& file) : WT_Decompressor(file) {}

WT_LZ_Decompressor::~WT_LZ_Decompressor() = default;

WT_Result WT_LZ_Decompressor::start()
{
    if (!m_history) {
        m_history.reset(new (std::nothrow) std::uint8_t[History_Size]);
        if (!m_history)
            return WT_Result::No_Memory;
    }
    m_version = m_file.stream_version();
    if (m_version >= 23)
        prime_history();
    return WT_Result::Ok;
}

// The dictionary enters as ordinary history, so even the first token of a stream can refer back to
// it.
void WT_LZ_Decompressor::prime_history()
{
    append_history(WT_Compression_Dictionary::bytes(), WT_Compression_Dictionary::Size);
}

void WT_LZ_Decompressor::append_history(const std::uint8_t* bytes, int n)
{
    if (n > History_Size) {
        bytes += n - History_Size;
        n = History_Size;
    }
    // Room is made before copying. With 65000 bytes held and 1000 arriving, drop is 464: the
    // oldest slot moves on by 464 and the count ends at exactly 65536. m_match_position counts
    // from the oldest byte, so it shifts by the same amount.
    const int drop = m_history_count + n - History_Size;
    if (drop > 0) {
        m_history_oldest = (m_history_oldest + drop) & Mask;
        m_history_count -= drop;
        m_match_position -= drop;
    }
    // First free slot. The copy takes at most two runs: 200 bytes at slot 65400 go as 136 up to
    // the end of the ring and 64 from slot 0.
    int slot = (m_history_oldest + m_history_count) & Mask;
    while (n > 0) {
        const int run = std::min(n, History_Size - slot);
        std::memcpy(m_history.get() + slot, bytes, std::size_t(run));
        bytes += run;
        n -= run;
        m_history_count += run;
        slot = 0;
    }
}

WT_Result WT_LZ_Decompressor::decompress(int count, int& amount, void* buffer)
{
    amount = 0;
    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
    // The loop ends as soon as the buffer is full, so an end-of-block token right behind the last
    // byte is reported by the next call that asks for data.
    while (amount < count) {
        std::uint8_t byte = 0;
        int got = 0;
        WT_Result result;
        switch (m_stage) {
        case Broken:
            return WT_Result::Corrupt_Data;
        case Token:
        case Literal_Extension:
        case Match_Extension:
        case Offset_Low:
        case Offset_High:
            result = read_input(1, &byte, got);
            if (got == 0)
                return end_short(amount, result);
            break;
        default:
            break;
        }
        switch (m_stage) {
        case Token:
            if (byte == 0) {
                m_file.set_compression_kind(0);
                return WT_Result::End_Of_Compressed_Block;
            }
            // 0x52 means 2 literals, then match code 5, a match of 8 bytes. A low nibble of 15
            // adds an extension byte, giving 15 to 270 literals.
            m_literal_count = byte & 0x0F;
            m_match_code = byte >> 4;
            m_stage = m_literal_count == 0 ? Match_Code : m_literal_count == 15 ? Literal_Extension : Literals;
            break;
        case Literal_Extension:
            m_literal_count += byte;
            m_stage = Literals;
            break;
        case Literals: {
            const int want = std::min(m_literal_count, count - amount);
            result = read_input(want, out + amount, got);
            if (got == 0)
                return end_short(amount, result);
            append_history(out + amount, got);
            m_literal_count -= got;
            amount += got;
            if (m_literal_count == 0)
                m_stage = Match_Code;
            if (got < want)
                return WT_Result::Ok;  // the rest of the run on the next call
            break;
        }
        case Match_Code:
            // Code 0 is a token with literals only. Codes 1 to 14 give lengths 4 to 17, and 15
            // gives 18 plus an extension byte.
            if (m_match_code == 0) {
                m_stage = Token;
            } else if (m_match_code == 15) {
                m_match_length = 18;
                m_stage = Match_Extension;
            } else {
                m_match_length = m_match_code + 3;
                m_stage = Offset_Low;
            }
            break;
        case Match_Extension:
            m_match_length += byte;
            m_stage = Offset_Low;
            break;
        case Offset_Low:
            m_offset_low = byte;
            m_stage = Offset_High;
            break;
        case Offset_High: {
            const int distance = m_offset_low + 256 * byte;
            // From version 23 the offset counts back from the newest byte, before from the oldest.
            m_match_position = m_version >= 23 ? m_history_count - distance - 1 : distance;
            // The whole match must lie in bytes already held. With 100 held and length 4, distance
            // 9 gives positions 90 to 93, while distance 2 would start at 97 and run past the end.
            if (m_match_position < 0 || m_match_position + m_match_length > m_history_count) {
                m_stage = Broken;
                return WT_Result::Corrupt_Data;
            }
            m_stage = Match_Copy;
            break;
        }
        case Match_Copy: {
            const int n = std::min(m_match_length, count - amount);
            for (int i = 0; i < n; ++i)
                out[amount + i] = m_history[(m_history_oldest + m_match_position + i) & Mask];
            append_history(out + amount, n);
            // Together with the shift in append_history() this keeps the position on the next
            // source byte, even when the append has just pushed out the bytes copied.
            m_match_position += n;
            m_match_length -= n;
            amount += n;
            if (m_match_length == 0)
                m_stage = Token;
            break;
        }
        default:
            m_stage = Broken;
            return WT_Result::Corrupt_Data;
        }
    }
    return WT_Result::Ok;
}
