/*
 * Compresses a byte stream into tokens that carry literals, a back reference into recent history,
 * or both. Input is appended to a lookahead buffer, and compress looks up its first four bytes in
 * a hash table whose chains run from newest to oldest history entry. Bytes without a match become
 * pending literals, which go out with the next match or as a run of their own. A match that
 * reaches the end of the input stays open across calls. Call start before compress, and stop at
 * the end to flush what is held back.
 */
#include "w2d/stream/lz_compressor.h"

#include <algorithm>
#include <climits>
#include <new>

#include "w2d/stream/dictionary.h"
#include "w2d/stream/file.h"

namespace {
// m_back holds one of three things: the slot of the newer chain neighbour, -1 - h for the head of
// bucket h (bucket 5 is stored as -6), or this value for an entry in no chain.
const std::int32_t Unlinked = INT32_MIN;
// Wraps slot numbers around the ring, which works only while History_Size is a power of two.
const int Mask = WT_LZ_Compressor::History_Size - 1;
} // namespace

WT_LZ_Compressor::WT_LZ_Compressor(WT_File& file) : WT_Compressor(file)
{
    try {
        m_byte.reset(new std::uint8_t[History_Size]);
        m_next.reset(new std::int32_t[History_Size]);
        m_back.reset(new std::int32_t[History_Size]);
        m_head.reset(new std::int32_t[Hash_Size]);
    } catch (const std::bad_alloc&) {
        // Callers have to catch a WT_Result here, not std::bad_alloc.
        throw WT_Result::No_Memory;
    }
    std::fill(m_head.get(), m_head.get() + Hash_Size, -1);
}

WT_LZ_Compressor::~WT_LZ_Compressor() = default;

WT_Result WT_LZ_Compressor::start()
{
    // Clearing the heads is enough to drop old chains, since add_to_history rewrites a slot's
    // links before the slot can be reached again.
    std::fill(m_head.get(), m_head.get() + Hash_Size, -1);
    m_oldest = 0;
    m_count = 0;
    m_pending_count = 0;
    m_best = -1;
    m_best_length = 3;
    m_match_open = false;
    WT_Compression_Marker marker;
    WT_Result result = marker.serialize(m_file);
    if (result != WT_Result::Ok)
        return result;
    m_chain_steps = 0;
    m_started = true;
    // Fixed for the whole run, so a later change of target version does not switch the offset form
    // midway.
    m_absolute_offsets = m_file.heuristics().target_version() < 23;
    prime_history();
    return WT_Result::Ok;
}

void WT_LZ_Compressor::prime_history()
{
    // Readers of versions below 23 start from an empty history; writers of versions below 37
    // leave out the six opcode names the dictionary opens with.
    const int version = m_file.heuristics().target_version();
    if (version < 23)
        return;
    const int first = version < 37 ? 65 : 0;
    const std::uint8_t* dictionary = WT_Compression_Dictionary::bytes();
    for (int i = first; i < WT_Compression_Dictionary::Size; ++i)
        add_to_history(dictionary[i], false);
}

// Takes the oldest byte out of its chain before its slot is reused; otherwise the chain would lead
// to unrelated newer data.
void WT_LZ_Compressor::remove_oldest()
{
    const int e = m_oldest;
    if (m_back[e] != Unlinked) {
        const std::int32_t next = m_next[e];
        if (next >= 0)
            m_back[next] = m_back[e];
        if (m_back[e] >= 0)
            m_next[m_back[e]] = next;
        else
            m_head[-1 - m_back[e]] = next;
        m_back[e] = Unlinked;
    }
    m_oldest = (m_oldest + 1) & Mask;
    --m_count;
}

// Appends one byte to the ring, evicting the oldest when full. With output set, the byte also
// joins the pending literals; without it nothing is written and the result is Ok, which is why
// some callers ignore it.
WT_Result WT_LZ_Compressor::add_to_history(std::uint8_t byte, bool output)
{
    if (m_count == History_Size)
        remove_oldest();
    const int slot = (m_oldest + m_count) & Mask;
    m_byte[slot] = byte;
    m_next[slot] = -1;
    m_back[slot] = Unlinked;
    ++m_count;
    // An entry can be hashed only once three bytes follow it, so the newest three stay unlinked.
    if (m_count >= 4) {
        // The entry of the fourth-newest byte heads the chain of the last four bytes' hash.
        const int e = (slot - 3) & Mask;
        const int h = hash(m_byte[e], m_byte[(slot - 2) & Mask], m_byte[(slot - 1) & Mask], byte);
        const std::int32_t old_head = m_head[h];
        m_next[e] = old_head;
        if (old_head >= 0)
            m_back[old_head] = e;
        m_back[e] = -1 - h;
        m_head[h] = e;
    }
    if (output) {
        m_pending[m_pending_count++] = byte;
        if (m_pending_count == Max_Literals)
            return write_literal_run(Max_Literals);
    }
    return WT_Result::Ok;
}

// A token without a match carrying count pending literals.
WT_Result WT_LZ_Compressor::write_literal_run(int count)
{
    // The low four bits hold the count, and 15 announces an extension byte: 20 literals give 15
    // then 5, and exactly 15 give 15 then 0.
    const std::uint8_t token = std::uint8_t(std::min(count, 15));
    WT_Result result = write_out(1, &token);
    if (result != WT_Result::Ok)
        return result;
    if (count >= 15) {
        const std::uint8_t extension = std::uint8_t(count - 15);
        result = write_out(1, &extension);
        if (result != WT_Result::Ok)
            return result;
    }
    result = write_out(count, m_pending);
    m_pending_count = 0;
    return result;
}

void WT_LZ_Compressor::consume_lookahead(int n)
{
    m_lookahead_start += std::size_t(n);
    if (m_lookahead_start == m_lookahead.size()) {
        m_lookahead.clear();
        m_lookahead_start = 0;
    }
}

WT_Result WT_LZ_Compressor::take_literal()
{
    const std::uint8_t byte = lookahead()[0];
    consume_lookahead(1);
    return add_to_history(byte, true);
}

// Returns true if the match covers all the input so far and may still grow, false once a differing
// byte, the newest history byte or Max_Match ends it.
bool WT_LZ_Compressor::extend_match()
{
    const int available = lookahead_count();
    const std::uint8_t* look = lookahead();
    const int p = position_of(m_best);
    while (m_best_length < available) {
        if (p + m_best_length >= m_count || m_best_length >= Max_Match ||
            look[m_best_length] != history_at(p + m_best_length)) {
            m_match_open = false;
            return false;
        }
        ++m_best_length;
    }
    return true;
}

void WT_LZ_Compressor::find_match(int candidate)
{
    const int available = lookahead_count();
    const std::uint8_t* look = lookahead();
    while (candidate >= 0) {
        const int p = position_of(candidate);
        // A match may not run past the newest history byte, so it never overlaps the bytes it
        // stands for.
        const int limit = std::min(m_count - p, Max_Match);
        int length = 0;
        bool open = false;
        for (;;) {
            if (length >= available) {
                open = true;
                break;
            }
            if (length >= limit || look[length] != history_at(p + length))
                break;
            ++length;
        }
        // The best length starts at 3, so a hash collision or a shorter match is not accepted.
        if (length > m_best_length || (open && length >= m_best_length && length >= Min_Match)) {
            m_best = candidate;
            m_best_length = length;
            m_match_open = open;
            if (open)
                return;
        }
        // The step budget covers one whole match, including searches resumed by later compress
        // calls, because it is reset only when a new match is sought.
        if (++m_chain_steps > Max_Chain_Steps)
            return;
        candidate = m_next[candidate];
    }
}

// Writes the pending literals and the match as one token, literal count in the low half and length
// less 3 in the high half. Three literals and a length of 10 give 0x73; lengths from 18 up use
// code 15 plus an extension byte, 0 for 18.
WT_Result WT_LZ_Compressor::emit_match()
{
    const int literals = m_pending_count;
    const int length = m_best_length;
    const int code = length - 3 > 14 ? 15 : length - 3;
    const std::uint8_t token = std::uint8_t(std::min(literals, 15) | code << 4);
    WT_Result result = write_out(1, &token);
    if (result != WT_Result::Ok)
        return result;
    if (literals > 0) {
        if (literals > 14) {
            const std::uint8_t extension = std::uint8_t(literals - 15);
            if ((result = write_out(1, &extension)) != WT_Result::Ok)
                return result;
        }
        result = write_out(literals, m_pending);
        m_pending_count = 0;
        if (result != WT_Result::Ok)
            return result;
    }
    if (code == 15) {
        const std::uint8_t extension = std::uint8_t(length - 18);
        if ((result = write_out(1, &extension)) != WT_Result::Ok)
            return result;
    }
    // Below version 23 readers take the offset as a position from the oldest byte.
    const int p = position_of(m_best);
    // Otherwise the distance counts back from the newest byte, which is 0: with 100 bytes held,
    // position 90 gives 9. It must be taken before the matched bytes enter the history and shift
    // positions.
    const int distance = m_absolute_offsets ? p : m_count - p - 1;
    const std::uint8_t offset[2] = {std::uint8_t(distance & 0xFF), std::uint8_t(distance >> 8)};
    if ((result = write_out(2, offset)) != WT_Result::Ok)
        return result;
    const std::uint8_t* look = lookahead();
    for (int i = 0; i < length; ++i)
        add_to_history(look[i], false);
    consume_lookahead(length);
    m_best = -1;
    return WT_Result::Ok;
}

WT_Result WT_LZ_Compressor::compress(int count, const void* data)
{
    if (count <= 0)
        return WT_Result::Ok;
    try {
        const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
        if (m_lookahead_start > 0 && m_lookahead_start * 2 >= m_lookahead.size()) {
            m_lookahead.erase(m_lookahead.begin(), m_lookahead.begin() + std::ptrdiff_t(m_lookahead_start));
            m_lookahead_start = 0;
        }
        m_lookahead.insert(m_lookahead.end(), bytes, bytes + count);
    } catch (const std::bad_alloc&) {
        return WT_Result::No_Memory;
    }
    for (;;) {
        if (m_best >= 0) {
            if (extend_match())
                return WT_Result::Ok;  // the match may grow with the next input
            // The match has ended, but an older entry further down the chain may still give a
            // longer one.
            find_match(m_next[m_best]);
        } else {
            // The hash needs four bytes; fewer wait for the next call or for stop.
            if (lookahead_count() < 4)
                return WT_Result::Ok;
            const std::uint8_t* look = lookahead();
            const int head = m_head[hash(look[0], look[1], look[2], look[3])];
            if (head >= 0) {
                m_chain_steps = 0;
                m_best_length = 3;
                m_match_open = false;
                find_match(head);
            }
            if (m_best < 0) {
                WT_Result result = take_literal();
                if (result != WT_Result::Ok)
                    return result;
                continue;
            }
        }
        if (m_match_open)
            return WT_Result::Ok;
        WT_Result result = emit_match();
        if (result != WT_Result::Ok)
            return result;
    }
}

// Settles an open match at its current length, turns leftover input into literals, then flushes
// those still pending.
WT_Result WT_LZ_Compressor::stop()
{
    WT_Result result;
    if (m_best >= 0 && (result = emit_match()) != WT_Result::Ok)
        return result;
    while (lookahead_count() > 0)
        if ((result = take_literal()) != WT_Result::Ok)
            return result;
    if (m_pending_count > 0 && (result = write_literal_run(m_pending_count)) != WT_Result::Ok)
        return result;
    // Data cannot produce a zero token, since a literal run has a count and a match has a length
    // code of at least 1, so it marks the end.
    const std::uint8_t end[2] = {0x00, '}'};
    if ((result = write_out(1, &end[0])) != WT_Result::Ok)
        return result;
    if ((result = write_out(1, &end[1])) != WT_Result::Ok)
        return result;
    std::fill(m_head.get(), m_head.get() + Hash_Size, -1);
    m_oldest = 0;
    m_count = 0;
    m_best = -1;
    m_match_open = false;
    m_started = false;
    return WT_Result::Ok;
}
