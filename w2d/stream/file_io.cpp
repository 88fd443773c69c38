// The operand layer: the one read path (put-back FIFO, pending skips, compressed blocks),
// the binary and ASCII readers built on it, and the writers.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "w2d/stream/compressor.h"
#include "w2d/stream/file.h"

namespace {

// Bounds one step of a long skip through compressed data and of read_byte_block. The memory asked
// for then follows the bytes that have arrived, not the length the stream states.
const int kScratchSize = 65536;
// A plain stream is read ahead only once it has delivered this much, and by at most a
// quarter of what it has delivered, up to the most.
const WT_Unsigned_Integer32 kReadAheadStart = 4096;
const int kReadAheadMost = 16384;

bool is_digit(WT_Byte b)
{
    return b >= '0' && b <= '9';
}

// Raw bytes of a fixed-width array read: short arrays (the common few points) stay on the
// stack, longer ones go to the heap.
class Raw_Bytes {
public:
    // The 256 inline bytes hold 32 points of 8 bytes or 64 points of 4. m_data points either into
    // this object or into its vector, so a copied object would still point at the buffer of its
    // source; keep instances local and uncopied.
    explicit Raw_Bytes(std::size_t size)
    {
        if (size > sizeof(m_small)) {
            m_large.resize(size);
            m_data = m_large.data();
        } else {
            m_data = m_small;
        }
    }
    WT_Byte* data() { return m_data; }

private:
    WT_Byte m_small[256];
    std::vector<WT_Byte> m_large;
    WT_Byte* m_data;
};

} // namespace

// ---- read path ----

WT_Result WT_File::create_decompressor()
{
    // One decompressor serves the whole block and stays until read_compressed_block_end deletes
    // it, so later reads go on from the state it holds.
    if (m_decompressor)
        return WT_Result::Ok;
    // The block's bytes may already be held: the decompressor reads them from the stream.
    WT_Result result = return_read_ahead(true);
    if (result != WT_Result::Ok)
        return result;
    m_decompressor = WT_Decompressor::create(*this, m_compression_kind);
    if (!m_decompressor)
        return WT_Result::No_Memory;
    return m_decompressor->start();
}

// Takes the "}" that closes a compressed block and drops the decompressor. It reads the stream
// action directly, without looking at m_ahead: create_decompressor emptied that buffer, and
// read_plain does not fill it again while a decompressor exists. If the byte has not arrived, the
// decompressor stays, and the next raw read or skip tries again.
WT_Result WT_File::read_compressed_block_end()
{
    WT_Byte byte = 0;
    int amount = 0;
    WT_Result result = m_stream_read_action(*this, 1, amount, &byte);
    if (result != WT_Result::Ok)
        return result;
    if (amount < 1)
        return WT_Result::Need_More_Data;
    if (byte != '}')
        return WT_Result::Corrupt_Data;
    delete m_decompressor;
    m_decompressor = nullptr;
    return WT_Result::Ok;
}

// Delivers up to count bytes at the stream's current place, from the decompressor or from the
// plain stream, and may cross the end of a block within one request. A short delivery can come
// back as Ok, so callers must look at amount as well as the result.
WT_Result WT_File::read_raw(int count, int& amount, void* buffer)
{
    amount = 0;
    WT_Result result;
    if (m_compression_kind == 0) {
        // A decompressor left over while no compression is in force means the block's data ran out
        // but its "}" is still unread. It has to be taken before plain bytes, or it would be
        // delivered as data.
        if (m_decompressor && (result = read_compressed_block_end()) != WT_Result::Ok)
            return result;
        return read_plain(count, amount, buffer);
    }
    if ((result = create_decompressor()) != WT_Result::Ok)
        return result;
    result = m_decompressor->decompress(count, amount, buffer);
    // The amount is used below as an offset into the caller's buffer, so a value outside 0 to
    // count is taken as nothing delivered.
    if (amount < 0 || amount > count)
        amount = 0;
    if (result != WT_Result::End_Of_Compressed_Block)
        return result;
    // The request was met exactly at the end of the block. The "}" is left in the stream, so a
    // byte that has not arrived yet cannot turn a complete read into a failure; the next raw read
    // takes it.
    if (amount >= count)
        return WT_Result::Ok;
    // The block ended short of the request, for example after 30 of 100 bytes. The brace is taken
    // and the other 70 bytes come from the plain stream behind it, written right after the first
    // 30. If the brace has not arrived, the 30 bytes are reported as Ok and the brace is left for
    // the next call.
    result = read_compressed_block_end();
    if (result == WT_Result::Need_More_Data)
        return amount > 0 ? WT_Result::Ok : WT_Result::Need_More_Data;
    if (result != WT_Result::Ok)
        return result;
    int more = 0;
    result = read_plain(count - amount, more, static_cast<WT_Byte*>(buffer) + amount);
    amount += more;
    return result;
}

int WT_File::read_ahead_allowance() const
{
    // Only a whole-stream read reads ahead, and only as far as the stream has proved long:
    // short streams and pieces are read exactly, and the stream never stands more than a
    // quarter past what the reader took (progress and byte counts stay near the truth).
    if (m_mode != File_Read || m_ahead_delivered < kReadAheadStart)
        return 0;
    // After 4096 delivered bytes the allowance is 1024; from 65536 bytes on it stays at the cap of
    // 16384.
    WT_Unsigned_Integer32 const quarter = m_ahead_delivered / 4;
    return quarter > static_cast<WT_Unsigned_Integer32>(kReadAheadMost) ? kReadAheadMost : static_cast<int>(quarter);
}

// Serves a plain read from the bytes held in m_ahead[m_ahead_begin, m_ahead_end) first, then from
// the stream. For example, with 100 bytes held, a request for 300 and an allowance of 2048, it
// asks the stream for 200 + 2048 bytes, copies 200 out and keeps 2048 for later calls.
WT_Result WT_File::read_plain(int count, int& amount, void* buffer)
{
    WT_Byte* out = static_cast<WT_Byte*>(buffer);
    int const held = m_ahead_end - m_ahead_begin;
    if (held >= count) {
        if (count > 0)
            std::memcpy(out, m_ahead.data() + m_ahead_begin, static_cast<std::size_t>(count));
        // The served bytes stay in the buffer in front of m_ahead_begin; unread_window depends on
        // that to take them back by moving the index.
        m_ahead_begin += count;
        amount = count;
        return WT_Result::Ok;
    }
    if (held > 0)
        std::memcpy(out, m_ahead.data() + m_ahead_begin, static_cast<std::size_t>(held));
    m_ahead_begin = m_ahead_end = 0;
    int const missing = count - held;
    // A request with 16384 or more bytes missing goes straight into the caller's buffer. Below
    // that, missing plus the allowance stays under 2 * kReadAheadMost, which is the size the
    // buffer is given, so the combined read fits.
    int ahead = missing < kReadAheadMost ? read_ahead_allowance() : 0;
    if (ahead > 0 && m_ahead.size() < static_cast<std::size_t>(2 * kReadAheadMost)) {
        try {
            m_ahead.resize(static_cast<std::size_t>(2 * kReadAheadMost));
        } catch (std::bad_alloc const&) {
            ahead = 0; // read exactly instead
        }
    }
    int got = 0;
    WT_Result result;
    if (ahead == 0) {
        result = m_stream_read_action(*this, missing, got, out + held);
        if (got < 0 || got > missing)
            got = 0;
    } else {
        int const want = missing + ahead;
        result = m_stream_read_action(*this, want, got, m_ahead.data());
        if (got < 0 || got > want)
            got = 0;
        // The stream may deliver less than the missing part. Then all of it goes out,
        // m_ahead_begin equals m_ahead_end, nothing is held, and the stream's own result is passed
        // on with the short amount.
        int const used = got < missing ? got : missing;
        std::memcpy(out + held, m_ahead.data(), static_cast<std::size_t>(used));
        m_ahead_begin = used;
        m_ahead_end = got;
        if (got > missing)
            result = WT_Result::Ok; // the request is met and the stream had more; its end shows later
    }
    // Counts what the stream handed over, including the bytes read ahead, and so has to come
    // before got is cut down to the part the caller asked for.
    m_ahead_delivered += static_cast<WT_Unsigned_Integer32>(got);
    if (got > missing)
        got = missing;
    amount = held + got;
    // Held bytes went out: a stream with nothing more now says so on the next call.
    if (held > 0 && got == 0)
        return WT_Result::Ok;
    return result;
}

// Empties the read-ahead buffer without losing its bytes, for the moments when something other
// than read_plain is about to read the stream. With to_raw the rest goes in front of the raw
// stream; otherwise it goes behind what the put-back FIFO holds, because those bytes come earlier
// in the stream.
WT_Result WT_File::return_read_ahead(WT_Boolean to_raw)
{
    int const held = m_ahead_end - m_ahead_begin;
    int const begin = m_ahead_begin;
    // Clearing the indices leaves the bytes themselves in place, so they can still be queued from
    // begin below.
    m_ahead_begin = m_ahead_end = 0;
    if (held <= 0)
        return WT_Result::Ok;
    // The stream is asked to move back over them unless they came from the raw queue; what
    // stays is queued in front of what the stream delivers next.
    int left = held;
    if (m_stream_read_action != raw_push_back_read) {
        int moved = 0;
        m_stream_seek_action(*this, -held, moved);
        // The stream may move back only part of the way. With 100 bytes held and a move of -60,
        // the stream delivers the last 60 again, so left is 40 and just the first 40, from begin
        // on, are queued. An answer outside -held to -1 counts as no move, and the whole run is
        // queued.
        if (moved < 0 && moved >= -held)
            left = held + moved;
        // The bytes the stream took back will be counted again when it delivers them a second
        // time.
        m_ahead_delivered -= static_cast<WT_Unsigned_Integer32>(held - left);
    }
    if (left == 0)
        return WT_Result::Ok;
    if (to_raw)
        return queue_raw_front(left, m_ahead.data() + begin);
    return m_read_fifo.add(left, m_ahead.data() + begin);
}

WT_Result WT_File::skip_raw(int count)
{
    int consumed = 0;
    return skip_raw_counted(count, consumed);
}

// Skips up to count bytes of the raw layer and reports in consumed how far it got, on failure too.
// pending_skip relies on that to go on from the right place after Need_More_Data.
WT_Result WT_File::skip_raw_counted(int count, int& consumed)
{
    consumed = 0;
    WT_Result result;
    // Compressed data has no direct seek: it must be decoded to find out where the skipped bytes
    // end, so it is read into scratch and thrown away.
    if (m_compression_kind != 0) {
        // Decompress into a bounded scratch buffer, whatever the count.
        int amount = 0;
        WT_Byte* scratch = new (std::nothrow) WT_Byte[kScratchSize];
        if (!scratch)
            return WT_Result::No_Memory;
        result = WT_Result::Ok;
        while (consumed < count) {
            int chunk = count - consumed < kScratchSize ? count - consumed : kScratchSize;
            result = read_raw(chunk, amount, scratch);
            consumed += amount;
            if (result != WT_Result::Ok)
                break;
            // An Ok with no bytes would keep this loop going without progress, so it is reported
            // as Need_More_Data.
            if (amount == 0) {
                result = WT_Result::Need_More_Data;
                break;
            }
        }
        delete[] scratch;
        return result;
    }
    if (m_decompressor && (result = read_compressed_block_end()) != WT_Result::Ok)
        return result;
    int const held = m_ahead_end - m_ahead_begin;
    // Bytes read ahead lie in front of the stream's position. They have to be used up first, and
    // just the rest is asked of the seek action.
    if (held > 0) {
        consumed = count < held ? count : held;
        m_ahead_begin += consumed;
        if (consumed == count)
            return WT_Result::Ok;
    }
    int moved = 0;
    int const rest = count - consumed;
    result = m_stream_seek_action(*this, rest, moved);
    consumed += (moved > 0 && moved <= rest) ? moved : 0;
    return result;
}

// Carries out the skips that skip() merely noted, by moving the actual position up to the logical
// one. Bytes in the put-back FIFO go first, since they precede what the raw layer delivers.
// Progress is recorded as it is made, so a call that ends in Need_More_Data can be repeated
// without skipping anything twice.
WT_Result WT_File::pending_skip()
{
    if (m_logical_read_position == m_actual_read_position)
        return WT_Result::Ok;
    WT_Unsigned_Integer32 pending = m_logical_read_position - m_actual_read_position;
    if (m_read_fifo.count() > 0) {
        WT_Unsigned_Integer32 held = static_cast<WT_Unsigned_Integer32>(m_read_fifo.count());
        // With 50 bytes to skip and 20 held, the FIFO is emptied and 30 remain for the raw layer.
        // With 10 to skip and 20 held, removing 10 finishes the job and the other 10 stay
        // readable.
        if (pending > held) {
            m_actual_read_position += held;
            m_read_fifo.clear();
        } else {
            m_read_fifo.remove(static_cast<WT_Integer32>(pending));
            m_actual_read_position = m_logical_read_position;
            return WT_Result::Ok;
        }
    }
    while (m_actual_read_position != m_logical_read_position) {
        WT_Unsigned_Integer32 left = m_logical_read_position - m_actual_read_position;
        // The distance is unsigned and can exceed what an int holds, so it is covered in steps of
        // at most 0x40000000 bytes.
        int chunk = left > 0x40000000u ? 0x40000000 : static_cast<int>(left);
        int consumed = 0;
        WT_Result result = skip_raw_counted(chunk, consumed);
        m_actual_read_position += static_cast<WT_Unsigned_Integer32>(consumed);
        if (m_actual_read_position == m_logical_read_position)
            break;
        if (result == WT_Result::End_Of_Compressed_Block && m_compression_kind == 0)
            continue; // the rest lies behind the block: raw from here on
        if (result != WT_Result::Ok)
            return result;
        if (consumed == 0)
            return WT_Result::Need_More_Data;
    }
    return WT_Result::Ok;
}

WT_Result WT_File::read(int count, void* buffer)
{
    // Inside a compressed block most reads are served from bytes already decoded.
    if (count > 0) {
        if (WT_Byte const* bytes = take_window(count)) {
            std::memcpy(buffer, bytes, static_cast<std::size_t>(count));
            return WT_Result::Ok;
        }
    }
    return read_through(count, buffer);
}

// The resumable path: the caller gets count bytes or none. Bytes that arrive without completing
// the request go into the put-back FIFO, and the logical position stays where it was. After
// Need_More_Data the caller repeats the same call; the buffer's contents must not be used before
// Ok.
WT_Result WT_File::read_through(int count, void* buffer)
{
    if (count < 0)
        return WT_Result::Corrupt_Data;
    // Pending skips come before anything else, even for a count of 0, so a read of no bytes still
    // brings the stream to its logical position.
    WT_Result result = pending_skip();
    if (result != WT_Result::Ok)
        return result;
    if (count == 0)
        return WT_Result::Ok;
    WT_Byte* out = static_cast<WT_Byte*>(buffer);
    int held = m_read_fifo.count();
    if (count <= held) {
        m_read_fifo.pop(count, out);
    } else {
        int missing = count - held;
        int amount = 0;
        // New bytes land behind the space for the held ones, which are popped into place at the
        // end, after the raw read has succeeded. On failure the held bytes are therefore still in
        // the FIFO, and the new ones are appended in stream order. With 3 held and 8 wanted, a
        // delivery of 2 leaves 5 held and the next call asks for 3.
        result = read_raw(missing, amount, out + held);
        if (amount > 0 && amount < missing) {
            WT_Result kept = m_read_fifo.add(amount, out + held);
            if (kept != WT_Result::Ok)
                return kept;
            return result == WT_Result::Ok ? WT_Result(WT_Result::Need_More_Data) : result;
        }
        if (amount > 0 && result != WT_Result::Ok) {
            // Everything arrived together with a failure: keep the bytes for the next call.
            WT_Result kept = m_read_fifo.add(amount, out + held);
            return kept != WT_Result::Ok ? kept : result;
        }
        if (result != WT_Result::Ok)
            return result;
        if (amount == 0)
            return WT_Result::Need_More_Data;
        m_read_fifo.pop(held, out);
    }
    m_logical_read_position += static_cast<WT_Unsigned_Integer32>(count);
    m_actual_read_position = m_logical_read_position;
    return WT_Result::Ok;
}

// Only moves the logical position; no byte is touched until the next read calls pending_skip. Ok
// therefore does not mean that the skipped bytes exist, and a stream that is too short shows up
// with that later read.
WT_Result WT_File::skip(int count)
{
    if (count < 0)
        return WT_Result::Corrupt_Data;
    m_logical_read_position += static_cast<WT_Unsigned_Integer32>(count);
    return WT_Result::Ok;
}

// Tries to undo the last read by moving an index back instead of copying. This works only while
// the FIFO is empty and no skip is pending, because otherwise the bytes before the window are not
// the ones next to the logical position. False means nothing was changed.
WT_Boolean WT_File::unread_window(int count, WT_Byte const* bytes)
{
    if (m_read_fifo.count() != 0 || m_logical_read_position != m_actual_read_position)
        return false;
    if (m_compression_kind != 0)
        return m_decompressor && m_decompressor->unread(count, bytes);
    // The check keeps any other bytes from being taken for them.
    if (m_decompressor || count > m_ahead_begin ||
        std::memcmp(m_ahead.data() + (m_ahead_begin - count), bytes, static_cast<std::size_t>(count)) != 0)
        return false;
    m_ahead_begin -= count;
    return true;
}

// Makes bytes that were just read the next ones to be read. It must follow the read directly, with
// no skip() between them: both positions are set to the same value, which leaves no pending
// distance.
WT_Result WT_File::put_back(int count, void const* bytes)
{
    if (count <= 0)
        return WT_Result::Ok;
    if (unread_window(count, static_cast<WT_Byte const*>(bytes))) {
        m_logical_read_position -= static_cast<WT_Unsigned_Integer32>(count);
        m_actual_read_position = m_logical_read_position;
        return WT_Result::Ok;
    }
    // In front of anything held: these bytes were read before the held ones.
    WT_Result result = m_read_fifo.add_front(count, static_cast<WT_Byte const*>(bytes));
    if (result != WT_Result::Ok)
        return result;
    m_logical_read_position -= static_cast<WT_Unsigned_Integer32>(count);
    m_actual_read_position = m_logical_read_position;
    return WT_Result::Ok;
}

// Puts the stream's own actions back once the raw queue is used up. The saved pointers are cleared
// afterwards, so a second call changes nothing.
void WT_File::restore_saved_actions()
{
    if (m_saved_read_action)
        m_stream_read_action = m_saved_read_action;
    if (m_saved_seek_action)
        m_stream_seek_action = m_saved_seek_action;
    if (m_saved_end_seek_action)
        m_stream_end_seek_action = m_saved_end_seek_action;
    m_saved_read_action = nullptr;
    m_saved_seek_action = nullptr;
    m_saved_end_seek_action = nullptr;
}

WT_Result WT_File::push_back_raw(int count, void const* bytes)
{
    if (count <= 0)
        return WT_Result::Ok;
    // This order matters, since both steps add at the front of the raw queue. Bytes read ahead
    // come later in the stream than the ones pushed back, so they must be queued first and then
    // have these placed before them.
    WT_Result result = return_read_ahead(true);
    if (result != WT_Result::Ok)
        return result;
    // These were the last raw bytes taken: they come before any still queued.
    return queue_raw_front(count, static_cast<WT_Byte const*>(bytes));
}

WT_Result WT_File::queue_raw_front(int count, WT_Byte const* bytes)
{
    WT_Result result = m_raw_fifo.add_front(count, bytes);
    if (result != WT_Result::Ok)
        return result;
    // The actions are saved just when the queue is not installed yet. Saving them a second time
    // would store the queue's own functions as the stream's, and the calls passed on after the
    // queue runs dry would come back here without end.
    if (m_stream_read_action != raw_push_back_read) {
        m_saved_read_action = m_stream_read_action;
        m_saved_seek_action = m_stream_seek_action;
        m_saved_end_seek_action = m_stream_end_seek_action;
        m_stream_read_action = raw_push_back_read;
        m_stream_seek_action = raw_push_back_seek;
        m_stream_end_seek_action = raw_push_back_end_seek;
    }
    return WT_Result::Ok;
}

// Stands in for the stream's read action while raw bytes are queued. It serves the queue first
// and, once that is empty, restores the real action and asks it for the rest in the same call.
WT_Result WT_File::raw_push_back_read(WT_File& file, int desired, int& bytes_read, void* buffer)
{
    bytes_read = 0;
    int served = desired < file.m_raw_fifo.count() ? desired : file.m_raw_fifo.count();
    if (served > 0)
        file.m_raw_fifo.pop(served, static_cast<WT_Byte*>(buffer));
    bytes_read = served;
    // Bytes are left over only if the queue held more than was desired, so the request is already
    // complete here.
    if (file.m_raw_fifo.count() > 0)
        return WT_Result::Ok;
    // Must come before the read below, which goes through m_stream_read_action: until it is
    // restored, that pointer still names this function.
    file.restore_saved_actions();
    if (served == desired)
        return WT_Result::Ok;
    int more = 0;
    WT_Result result = file.m_stream_read_action(file, desired - served, more, static_cast<WT_Byte*>(buffer) + served);
    if (more > 0 && more <= desired - served)
        bytes_read += more;
    // Need_More_Data becomes Ok, with bytes_read telling how much there was; the readers above
    // treat an amount of 0 as Need_More_Data themselves. An end of stream is held back if queued
    // or new bytes are delivered, and shows on the next call.
    if (result == WT_Result::Need_More_Data)
        return WT_Result::Ok;
    return bytes_read > 0 && result == WT_Result::End_Of_Stream ? WT_Result(WT_Result::Ok) : result;
}

// The seek counterpart of raw_push_back_read, for moves forward: queued bytes count as distance
// covered, and the real seek action makes up the rest. return_read_ahead avoids it for its move
// back by checking which read action is installed.
WT_Result WT_File::raw_push_back_seek(WT_File& file, int distance, int& amount_moved)
{
    amount_moved = 0;
    int served = distance < file.m_raw_fifo.count() ? distance : file.m_raw_fifo.count();
    if (served > 0)
        file.m_raw_fifo.remove(served);
    amount_moved = served;
    if (file.m_raw_fifo.count() > 0)
        return WT_Result::Ok;
    file.restore_saved_actions();
    if (served == distance)
        return WT_Result::Ok;
    int more = 0;
    WT_Result result = file.m_stream_seek_action(file, distance - served, more);
    if (more > 0)
        amount_moved += more;
    return result == WT_Result::Need_More_Data ? WT_Result(WT_Result::Ok) : result;
}

// Queued bytes lie before the end of the stream, so they are dropped rather than skipped one by
// one.
WT_Result WT_File::raw_push_back_end_seek(WT_File& file)
{
    file.m_raw_fifo.clear();
    file.restore_saved_actions();
    WT_Result result = file.m_stream_end_seek_action(file);
    return result == WT_Result::Need_More_Data ? WT_Result(WT_Result::Ok) : result;
}


// The first byte that is not white space has to be read to be recognised, and is then put back.
// White space already passed is not put back, so a repeated call after Need_More_Data goes on
// behind it.
WT_Result WT_File::skip_whitespace()
{
    for (;;) {
        WT_Byte byte;
        WT_Result result = read_byte(byte);
        if (result != WT_Result::Ok)
            return result;
        if (!is_whitespace(byte))
            return put_back_byte(byte);
    }
}

// Moves past nested parentheses, quoted text and binary blocks until m_paren_depth falls to depth.
// With m_paren_depth at 1 and depth 0, the text "(a)b)" takes it to 2, 1 and 0, and the last
// parenthesis ends the skip. Depth, quote, escape and block state are members, so after
// Need_More_Data the same call continues in the middle of the text.
WT_Result WT_File::skip_to_closing_paren(WT_Integer32 depth, std::vector<WT_Byte>* collected)
{
    m_skipped_byte_count = 0;
    WT_Result result;
    for (;;) {
        if (collected && m_skip_block_end > collected->size()) {
            // A nested binary block is kept, not skipped, when the opcode is being collected.
            if (m_skip_block_end > 0x7FFFFFFF)
                return WT_Result::Corrupt_Data;
            if ((result = read_byte_block(static_cast<WT_Integer32>(m_skip_block_end), *collected)) != WT_Result::Ok) {
                // After Need_More_Data the block end must survive, because the next call resumes
                // the same block. After other failures it is cleared, so it cannot affect a later
                // skip.
                if (result != WT_Result::Need_More_Data)
                    m_skip_block_end = 0;
                return result;
            }
            m_skip_block_end = 0;
            continue;
        }
        WT_Byte byte;
        if ((result = read_byte(byte)) != WT_Result::Ok)
            return result;
        ++m_skipped_byte_count;
        if (collected)
            collected->push_back(byte);
        // Must be tested before quotes and parentheses, so that an escaped quote, parenthesis or
        // backslash counts as plain text.
        if (m_escape) {
            m_escape = false;
            continue;
        }
        if (byte == '\'') {
            m_in_quotes = !m_in_quotes;
            continue;
        }
        if (byte == '\\') {
            m_escape = true;
            continue;
        }
        if (m_in_quotes)
            continue;
        if (byte == '(') {
            ++m_paren_depth;
        } else if (byte == ')') {
            --m_paren_depth;
            if (m_paren_depth <= depth)
                return WT_Result::Ok;
        } else if (byte == '{') {
            // The four bytes after "{" are the block's length. The block is passed over as a whole
            // because its bytes may equal parentheses or quotes, which would upset the depth
            // count.
            WT_Integer32 length;
            if ((result = read_int32(length)) != WT_Result::Ok) {
                // The "{" goes back so the next call reads it again.
                if (collected)
                    collected->pop_back();
                --m_skipped_byte_count;
                // Any part of the length that arrived is waiting in the put-back FIFO, and
                // put_back places the "{" in front of it. The next call thus sees brace and length
                // in their stream order.
                WT_Result back = put_back_byte(byte);
                return back != WT_Result::Ok ? back : result;
            }
            if (length <= 0)
                return WT_Result::Corrupt_Data;
            if (collected) {
                // The collected copy must hold the same bytes as the stream, so the length is put
                // back together with its low byte first. If the copy is 10 bytes long including
                // the "{", and the length is 20, it grows to 14 and m_skip_block_end becomes 34.
                for (int i = 0; i < 4; ++i)
                    collected->push_back(static_cast<WT_Byte>(static_cast<WT_Unsigned_Integer32>(length) >> (8 * i)));
                m_skip_block_end = collected->size() + static_cast<std::size_t>(length);
            } else if ((result = skip(length)) != WT_Result::Ok) {
                return result;
            }
        }
    }
}

// Fills the vector up to total bytes; total is the final size, not the number to append, and so
// the vector's own size records the progress. After a failure the vector is cut back to its last
// full step, and calling again with the same total continues from there.
WT_Result WT_File::read_byte_block(WT_Integer32 total, std::vector<WT_Byte>& into)
{
    if (total < 0)
        return WT_Result::Corrupt_Data;
    std::size_t target = static_cast<std::size_t>(total);
    while (into.size() < target) {
        std::size_t old = into.size();
        std::size_t chunk = target - old < static_cast<std::size_t>(kScratchSize) ? target - old : kScratchSize;
        into.resize(old + chunk);
        WT_Result result = read(static_cast<int>(chunk), into.data() + old);
        if (result != WT_Result::Ok) {
            into.resize(old);
            return result;
        }
    }
    return WT_Result::Ok;
}

// ---- binary readers ----

namespace {

void decode_points(int count, WT_Byte const* p, WT_Logical_Point* points)
{
    for (int i = 0; i < count; ++i, p += 8)
        points[i] = WT_Logical_Point(static_cast<WT_Integer32>(WT_File::le32(p)), static_cast<WT_Integer32>(WT_File::le32(p + 4)));
}

void decode_points_16(int count, WT_Byte const* p, WT_Logical_Point_16* points)
{
    for (int i = 0; i < count; ++i, p += 4)
        points[i] = WT_Logical_Point_16(static_cast<WT_Integer16>(WT_File::le16(p)), static_cast<WT_Integer16>(WT_File::le16(p + 2)));
}

void decode_uint16s(int count, WT_Byte const* p, WT_Unsigned_Integer16* units)
{
    for (int i = 0; i < count; ++i, p += 2)
        units[i] = WT_File::le16(p);
}

} // namespace

// Fixed-size records are decoded where they lie when the window holds them whole, else
// gathered through the resumable path first.
template <class T>
WT_Result WT_File::read_decoded(int count, int size, T* out, void (*decode)(int, WT_Byte const*, T*))
{
    int const total = count * size;
    if (total > 0) {
        if (WT_Byte const* bytes = take_window(total)) {
            decode(count, bytes, out);
            return WT_Result::Ok;
        }
    }
    Raw_Bytes raw(static_cast<std::size_t>(total));
    WT_Result result = read(total, raw.data());
    if (result == WT_Result::Ok)
        decode(count, raw.data(), out);
    return result;
}

// Values are stored low byte first. The direct route decodes from the window without a copy; the
// other gathers the two bytes through read_through, which keeps a lone first byte for the next
// call. The value is set on Ok alone.
WT_Result WT_File::read_uint16(WT_Unsigned_Integer16& value)
{
    if (WT_Byte const* bytes = take_window(2)) {
        value = WT_File::le16(bytes);
        return WT_Result::Ok;
    }
    WT_Byte b[2];
    WT_Result result = read_through(2, b);
    if (result == WT_Result::Ok)
        value = WT_File::le16(b);
    return result;
}

WT_Result WT_File::read_int16(WT_Integer16& value)
{
    WT_Unsigned_Integer16 u;
    WT_Result result = read_uint16(u);
    if (result == WT_Result::Ok)
        value = static_cast<WT_Integer16>(u);
    return result;
}

WT_Result WT_File::read_uint32(WT_Unsigned_Integer32& value)
{
    if (WT_Byte const* bytes = take_window(4)) {
        value = WT_File::le32(bytes);
        return WT_Result::Ok;
    }
    WT_Byte b[4];
    WT_Result result = read_through(4, b);
    if (result == WT_Result::Ok)
        value = WT_File::le32(b);
    return result;
}

WT_Result WT_File::read_int32(WT_Integer32& value)
{
    WT_Unsigned_Integer32 u;
    WT_Result result = read_uint32(u);
    if (result == WT_Result::Ok)
        value = static_cast<WT_Integer32>(u);
    return result;
}

WT_Result WT_File::read_bytes(int count, WT_Byte* bytes)
{
    return read(count, bytes);
}

WT_Result WT_File::read_points(int count, WT_Logical_Point* points)
{
    // The limit keeps the byte count within an int: 0x0FFFFFFF points of 8 bytes are 0x7FFFFFF8
    // bytes. The limits of the other array readers follow the same sum for 4 and 2 bytes.
    if (count < 0 || count > 0x0FFFFFFF)
        return WT_Result::Corrupt_Data;
    return read_decoded(count, 8, points, decode_points);
}

WT_Result WT_File::read_points_16(int count, WT_Logical_Point_16* points)
{
    if (count < 0 || count > 0x1FFFFFFF)
        return WT_Result::Corrupt_Data;
    return read_decoded(count, 4, points, decode_points_16);
}

WT_Result WT_File::read_relative_points_through(int count, WT_Boolean sixteen, WT_Logical_Point* points)
{
    if (count < 0 || count > 0x0FFFFFFF)
        return WT_Result::Corrupt_Data;
    // Unlike a read of no bytes through read(), this returns without carrying out a pending skip;
    // the skip stays noted for the next read.
    if (count == 0)
        return WT_Result::Ok;
    int const total = count * (sixteen ? 4 : 8);
    Raw_Bytes raw(static_cast<std::size_t>(total));
    WT_Result result = read(total, raw.data());
    if (result != WT_Result::Ok)
        return result;
    decode_relative_points(count, sixteen, raw.data(), points);
    return WT_Result::Ok;
}

WT_Result WT_File::read_uint16_array(int count, WT_Unsigned_Integer16* units)
{
    if (count < 0 || count > 0x3FFFFFFF)
        return WT_Result::Corrupt_Data;
    return read_decoded(count, 2, units, decode_uint16s);
}

WT_Result WT_File::read_rgba_through(WT_RGBA32& rgba)
{
    WT_Byte b[4];
    WT_Result result = read_through(4, b);
    if (result != WT_Result::Ok)
        return result;
    rgba = decode_rgba(b);
    return WT_Result::Ok;
}

// The channel order depends on the stream's version. The bytes 10 20 30 40 give red 10 and blue 30
// from version 33 on, but blue 10 and red 30 before it; green and alpha keep their places.
WT_RGBA32 WT_File::decode_rgba(WT_Byte const* b) const
{
    if (stream_version() >= 33)
        return WT_RGBA32(b[0], b[1], b[2], b[3]);
    return WT_RGBA32(b[2], b[1], b[0], b[3]);
}

// Resumes at m_list_index after Need_More_Data, so the caller must come back with the same array
// and count. The index is shared with read_ascii_rgba_list, which means one list has to be
// finished before another is begun.
WT_Result WT_File::read_rgba_list(int count, WT_RGBA32* rgba)
{
    while (m_list_index < count) {
        WT_Result result = read_rgba(rgba[m_list_index]);
        if (result != WT_Result::Ok)
            return result;
        ++m_list_index;
    }
    m_list_index = 0;
    return WT_Result::Ok;
}

// Counts of 1 to 255 take one byte. A zero byte announces two more that hold the count less 256,
// which gives 256 to 65791: the bytes 0, 44, 0 mean 300. The stage remembers that the zero byte
// has been taken, since the two bytes after it may arrive later.
WT_Result WT_File::read_count(WT_Integer32& count)
{
    WT_Result result;
    if (m_read_count_stage == 0) {
        WT_Byte byte;
        if ((result = read_byte(byte)) != WT_Result::Ok)
            return result;
        if (byte != 0) {
            count = byte;
            return WT_Result::Ok;
        }
        m_read_count_stage = 1;
    }
    WT_Unsigned_Integer16 extended;
    if ((result = read_uint16(extended)) != WT_Result::Ok)
        return result;
    m_read_count_stage = 0;
    count = static_cast<WT_Integer32>(extended) + 256;
    return WT_Result::Ok;
}

// ---- ASCII readers ----

// Stages 0 to 2 of the number readers: white space, an optional sign, white space; leaves
// the stage at 3 (the first digit).
WT_Result WT_File::read_ascii_sign(WT_Integer32& stage, WT_Integer32& sign)
{
    WT_Result result;
    WT_Byte byte;
    // White space may stand on both sides of the sign, so "- 5" reads as -5. The sign lives in the
    // caller's member, so it is still known when the digits arrive in a later call.
    while (stage < 3) {
        if (stage == 0 || stage == 2) {
            if ((result = skip_whitespace()) != WT_Result::Ok)
                return result;
            ++stage;
            continue;
        }
        if ((result = read_byte(byte)) != WT_Result::Ok)
            return result;
        sign = byte == '-' ? -1 : 1;
        if (byte != '-' && byte != '+' && (result = put_back_byte(byte)) != WT_Result::Ok)
            return result;
        stage = 2;
    }
    return WT_Result::Ok;
}

// Stages: 0 white space, 1 sign, 2 white space, 3 first digit, 4 further digits. Unsigned
// reads pass over the sign stages.
WT_Result WT_File::read_ascii_digits(WT_Boolean with_sign)
{
    WT_Result result;
    WT_Byte byte;
    for (;;) {
        switch (m_read_ascii_stage) {
        case 0:
        case 1:
        case 2:
            if (!with_sign) {
                if ((result = skip_whitespace()) != WT_Result::Ok)
                    return result;
                m_read_ascii_sign = 1;
                m_read_ascii_stage = 3;
            } else if ((result = read_ascii_sign(m_read_ascii_stage, m_read_ascii_sign)) != WT_Result::Ok) {
                return result;
            }
            break;
        case 3:
            if ((result = read_byte(byte)) != WT_Result::Ok)
                return result;
            if (!is_digit(byte)) {
                m_read_ascii_stage = 0;
                return WT_Result::Corrupt_Data;
            }
            m_read_ascii_magnitude = byte - '0';
            m_read_ascii_stage = 4;
            break;
        case 4:
            // A number has no length of its own: it is complete only once a byte that is not a
            // digit has been read, and that byte is put back for the caller. If the data stops
            // after "12", the stage stays at 4 and a later "3)" continues the same number to 123.
            // The magnitude is unsigned, so overlong numbers wrap modulo 2^32.
            for (;;) {
                if ((result = read_byte(byte)) != WT_Result::Ok)
                    return result;
                if (!is_digit(byte))
                    break;
                m_read_ascii_magnitude = m_read_ascii_magnitude * 10u + static_cast<WT_Unsigned_Integer32>(byte - '0');
            }
            if ((result = put_back_byte(byte)) != WT_Result::Ok)
                return result;
            m_read_ascii_stage = 0;
            return WT_Result::Ok;
        default: m_read_ascii_stage = 0; return WT_Result::Not_Supported;
        }
    }
}

// Negating in unsigned arithmetic lets the lowest value through: "-2147483648" has a magnitude
// that no positive WT_Integer32 can hold, yet 0u minus it gives the right bits.
WT_Result WT_File::read_ascii(WT_Integer32& value)
{
    WT_Result result = read_ascii_digits(true);
    if (result == WT_Result::Ok)
        value = static_cast<WT_Integer32>(m_read_ascii_sign < 0 ? 0u - m_read_ascii_magnitude : m_read_ascii_magnitude);
    return result;
}

WT_Result WT_File::read_ascii_uint32(WT_Unsigned_Integer32& value)
{
    WT_Result result = read_ascii_digits(false);
    if (result == WT_Result::Ok)
        value = m_read_ascii_magnitude;
    return result;
}

// Reads with a sign and checks afterwards, so "-1" and "65536" are reported as Corrupt_Data
// instead of being cut to 16 bits. The digits have been consumed by then.
WT_Result WT_File::read_ascii_uint16(WT_Unsigned_Integer16& value)
{
    WT_Integer32 v;
    WT_Result result = read_ascii(v);
    if (result != WT_Result::Ok)
        return result;
    if (v < 0 || v > 65535)
        return WT_Result::Corrupt_Data;
    value = static_cast<WT_Unsigned_Integer16>(v);
    return WT_Result::Ok;
}

WT_Result WT_File::read_ascii_int16(WT_Integer16& value)
{
    WT_Integer32 v;
    WT_Result result = read_ascii(v);
    if (result != WT_Result::Ok)
        return result;
    // The accepted range is symmetric: -32768 is refused just as 32768 is.
    if (v < -32767 || v > 32767)
        return WT_Result::Corrupt_Data;
    value = static_cast<WT_Integer16>(v);
    return WT_Result::Ok;
}

// Stages: 0 white space, 1 sign, 2 white space, 3 first digit, 4 integer digits,
// 5 fraction digits, 6 exponent.
WT_Result WT_File::read_ascii_double(double& value)
{
    WT_Result result;
    WT_Byte byte;
    for (;;) {
        switch (m_read_ascii_double_stage) {
        case 0:
        case 1:
        case 2:
            if ((result = read_ascii_sign(m_read_ascii_double_stage, m_read_ascii_double_sign)) != WT_Result::Ok)
                return result;
            break;
        case 3:
            if ((result = read_byte(byte)) != WT_Result::Ok)
                return result;
            // A number may begin with its decimal mark: the mark goes back and stage 4 meets it
            // after an integer part of 0, so ".5" becomes 0.5. A comma counts as a decimal mark
            // too, so doubles in a stream cannot be told apart by commas alone.
            if (byte == '.' || byte == ',') {
                if ((result = put_back_byte(byte)) != WT_Result::Ok)
                    return result;
                m_read_ascii_double_value = 0.0;
            } else if (is_digit(byte)) {
                m_read_ascii_double_value = byte - '0';
            } else {
                m_read_ascii_double_stage = 0;
                return WT_Result::Corrupt_Data;
            }
            m_read_ascii_double_stage = 4;
            break;
        case 4:
            for (;;) {
                if ((result = read_byte(byte)) != WT_Result::Ok)
                    return result;
                if (!is_digit(byte))
                    break;
                m_read_ascii_double_value = m_read_ascii_double_value * 10.0 + (byte - '0');
            }
            if (byte == '.' || byte == ',') {
                m_read_ascii_double_factor = 0.1;
                m_read_ascii_double_stage = 5;
                break;
            }
            if ((result = put_back_byte(byte)) != WT_Result::Ok)
                return result;
            // The "e" was put back just above and stage 5 reads it again. With no fraction digits
            // in between it goes straight on to the exponent, so "3e4" needs no stage of its own.
            if (byte == 'e' || byte == 'E') {
                m_read_ascii_double_factor = 0.1;
                m_read_ascii_double_stage = 5;
                break;
            }
            value = m_read_ascii_double_sign * m_read_ascii_double_value;
            m_read_ascii_double_stage = 0;
            return WT_Result::Ok;
        case 5:
            for (;;) {
                if ((result = read_byte(byte)) != WT_Result::Ok)
                    return result;
                if (!is_digit(byte))
                    break;
                m_read_ascii_double_value += (byte - '0') * m_read_ascii_double_factor;
                m_read_ascii_double_factor *= 0.1;
            }
            if (byte == 'e' || byte == 'E') {
                m_read_ascii_double_stage = 6;
                break;
            }
            if ((result = put_back_byte(byte)) != WT_Result::Ok)
                return result;
            value = m_read_ascii_double_sign * m_read_ascii_double_value;
            m_read_ascii_double_stage = 0;
            return WT_Result::Ok;
        case 6: {
            WT_Integer32 exponent;
            // The exponent has its own resumable state in read_ascii, separate from the double's
            // stage, so both levels survive Need_More_Data. Other failures reset this stage, so
            // the next number starts afresh.
            if ((result = read_ascii(exponent)) != WT_Result::Ok) {
                if (result != WT_Result::Need_More_Data)
                    m_read_ascii_double_stage = 0;
                return result;
            }
            // Raises 10 to the magnitude by repeated squaring, in at most 32 rounds. For 5, binary
            // 101, p takes 10 and then 10^4, which makes 10^5. The negation is unsigned so that
            // the lowest exponent value does not overflow.
            WT_Unsigned_Integer32 magnitude =
                exponent < 0 ? 0u - static_cast<WT_Unsigned_Integer32>(exponent) : static_cast<WT_Unsigned_Integer32>(exponent);
            double p = 1.0, base = 10.0;
            for (; magnitude; magnitude >>= 1) {
                if (magnitude & 1u)
                    p *= base;
                base *= base;
            }
            m_read_ascii_double_value = exponent < 0 ? m_read_ascii_double_value * (1.0 / p) : m_read_ascii_double_value * p;
            value = m_read_ascii_double_sign * m_read_ascii_double_value;
            m_read_ascii_double_stage = 0;
            return WT_Result::Ok;
        }
        default: m_read_ascii_double_stage = 0; return WT_Result::Not_Supported;
        }
    }
}

// Stages: 0 x, 1 the ",", 2 y.
WT_Result WT_File::read_ascii_point(WT_Logical_Point& point)
{
    WT_Result result;
    for (;;) {
        switch (m_read_ascii_point_stage) {
        case 0:
            if ((result = read_ascii(m_read_ascii_point.m_x)) != WT_Result::Ok)
                return result;
            m_read_ascii_point_stage = 1;
            break;
        case 1: {
            WT_Byte byte;
            if ((result = read_byte(byte)) != WT_Result::Ok)
                return result;
            if (byte != ',') {
                m_read_ascii_point_stage = 0;
                return WT_Result::Corrupt_Data;
            }
            m_read_ascii_point_stage = 2;
            break;
        }
        case 2:
            // Here x and the comma are already consumed, so a failure other than a wait must reset
            // the stage; otherwise the next point would begin with y. A failure in stage 0 needs
            // no reset.
            if ((result = read_ascii(m_read_ascii_point.m_y)) != WT_Result::Ok) {
                if (result != WT_Result::Need_More_Data)
                    m_read_ascii_point_stage = 0;
                return result;
            }
            point = m_read_ascii_point;
            m_read_ascii_point_stage = 0;
            return WT_Result::Ok;
        default: m_read_ascii_point_stage = 0; return WT_Result::Not_Supported;
        }
    }
}

// Stages: 0 minimum corner, 1 white space, 2 maximum corner.
WT_Result WT_File::read_ascii_box(WT_Logical_Box& box)
{
    WT_Result result;
    for (;;) {
        switch (m_read_ascii_box_stage) {
        case 0:
            if ((result = read_ascii_point(m_read_ascii_box.m_min)) != WT_Result::Ok)
                return result;
            m_read_ascii_box_stage = 1;
            break;
        case 1:
            if ((result = skip_whitespace()) != WT_Result::Ok)
                return result;
            m_read_ascii_box_stage = 2;
            break;
        case 2:
            if ((result = read_ascii_point(m_read_ascii_box.m_max)) != WT_Result::Ok) {
                if (result != WT_Result::Need_More_Data)
                    m_read_ascii_box_stage = 0;
                return result;
            }
            box = m_read_ascii_box;
            m_read_ascii_box_stage = 0;
            return WT_Result::Ok;
        default: m_read_ascii_box_stage = 0; return WT_Result::Not_Supported;
        }
    }
}

// Stages: 0 first integer, 1 the byte after it, 2 green, 3 ",", 4 blue, 5 ",", 6 alpha.
WT_Result WT_File::read_ascii_color(WT_Color& color, WT_Boolean allow_index)
{
    WT_Result result;
    WT_Byte byte;
    WT_Integer32 v;
    auto corrupt = [this]() {
        m_read_ascii_color_stage = 0;
        return WT_Result(WT_Result::Corrupt_Data);
    };
    for (;;) {
        switch (m_read_ascii_color_stage) {
        case 0:
            if ((result = read_ascii(m_read_ascii_color_value)) != WT_Result::Ok)
                return result;
            m_read_ascii_color_stage = 1;
            break;
        case 1: {
            if ((result = read_byte(byte)) != WT_Result::Ok)
                return result;
            if (byte != ',') {
                // With no comma the number is an index, accepted only if the caller allows it and
                // the current map has that entry. The byte after it belongs to the caller and goes
                // back.
                WT_Color_Map& map = rendition().color_map();
                if (!allow_index || m_read_ascii_color_value < 0 || m_read_ascii_color_value >= map.size())
                    return corrupt();
                color.set(m_read_ascii_color_value, map);
                m_read_ascii_color_stage = 0;
                return put_back_byte(byte);
            }
            if (m_read_ascii_color_value < 0 || m_read_ascii_color_value > 255)
                return corrupt();
            m_read_ascii_color_rgba.m_r = static_cast<WT_Byte>(m_read_ascii_color_value);
            m_read_ascii_color_stage = 2;
            break;
        }
        case 2:
        case 4:
        case 6:
            if ((result = read_ascii(v)) != WT_Result::Ok) {
                if (result != WT_Result::Need_More_Data)
                    m_read_ascii_color_stage = 0;
                return result;
            }
            if (v < 0 || v > 255)
                return corrupt();
            if (m_read_ascii_color_stage == 2)
                m_read_ascii_color_rgba.m_g = static_cast<WT_Byte>(v);
            else if (m_read_ascii_color_stage == 4)
                m_read_ascii_color_rgba.m_b = static_cast<WT_Byte>(v);
            else {
                m_read_ascii_color_rgba.m_a = static_cast<WT_Byte>(v);
                color.set(m_read_ascii_color_rgba);
                m_read_ascii_color_stage = 0;
                return WT_Result::Ok;
            }
            // Green leads to stage 3 and blue to stage 5, where the separating comma is expected;
            // the comma in turn leads to the next even stage and its number.
            ++m_read_ascii_color_stage;
            break;
        case 3:
        case 5:
            if ((result = read_byte(byte)) != WT_Result::Ok)
                return result;
            if (byte != ',')
                return corrupt();
            ++m_read_ascii_color_stage;
            break;
        default: m_read_ascii_color_stage = 0; return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_File::read_ascii_rgba(WT_RGBA32& rgba)
{
    WT_Color color;
    // The index form is refused, so on Ok the colour was set from the four channels.
    WT_Result result = read_ascii_color(color, false);
    if (result == WT_Result::Ok)
        rgba = color.rgba();
    return result;
}

WT_Result WT_File::read_ascii_rgba_list(int count, WT_RGBA32* rgba)
{
    while (m_list_index < count) {
        WT_Result result = read_ascii_rgba(rgba[m_list_index]);
        if (result != WT_Result::Ok)
            return result;
        ++m_list_index;
    }
    m_list_index = 0;
    return WT_Result::Ok;
}

// Turns pairs of hex digits into bytes, the high digit first: "4A" gives 4 * 16 + 10 = 74. White
// space may stand before a pair but not inside one. Finished bytes go directly into the caller's
// array, so a call repeated after Need_More_Data must pass the same array and count.
WT_Result WT_File::read_hex(int count, WT_Byte* bytes)
{
    WT_Result result;
    while (m_read_hex_index < count) {
        WT_Byte byte;
        switch (m_read_hex_pair_stage) {
        case 0:
            if ((result = skip_whitespace()) != WT_Result::Ok)
                return result;
            m_read_hex_pair_stage = 1;
            break;
        case 1:
        case 2: {
            if ((result = read_byte(byte)) != WT_Result::Ok)
                return result;
            int digit;
            if (is_digit(byte))
                digit = byte - '0';
            else if (byte >= 'A' && byte <= 'F')
                digit = byte - 'A' + 10;
            else if (byte >= 'a' && byte <= 'f')
                digit = byte - 'a' + 10;
            else {
                m_read_hex_pair_stage = 0;
                m_read_hex_index = 0;
                return WT_Result::Corrupt_Data;
            }
            if (m_read_hex_pair_stage == 1) {
                m_read_hex_high = static_cast<WT_Byte>(digit);
                m_read_hex_pair_stage = 2;
            } else {
                bytes[m_read_hex_index++] = static_cast<WT_Byte>(m_read_hex_high * 16 + digit);
                m_read_hex_pair_stage = 0;
            }
            break;
        }
        default: m_read_hex_pair_stage = 0; break;
        }
    }
    m_read_hex_index = 0;
    return WT_Result::Ok;
}

// A shortcut for read_ascii_string that works when the whole text already lies in the window. It
// consumes nothing and leaves text alone unless it succeeds, so the byte-by-byte read can start
// over from the same place.
WT_Boolean WT_File::take_waiting_string(std::string& text, int max_length, WT_Boolean allow_initial_open_paren)
{
    int available = 0;
    WT_Byte const* bytes = waiting_window(available);
    if (!bytes || available <= 0)
        return false;
    // First the end, counting what the byte-by-byte read would hold; anything it would
    // refuse, and a text running past the window, is left to it.
    WT_Byte const quote = bytes[0] == '"' || bytes[0] == '\'' ? bytes[0] : 0;
    int held = 0;
    bool escape = false;
    bool escaped = false;
    int end = -1;     // the closing quote or the terminator
    for (int i = quote ? 1 : 0; i < available && end < 0; ++i) {
        WT_Byte const byte = bytes[i];
        // held counts the closing quote or terminator as well, as the byte-by-byte read does, so a
        // text can have at most max_length - 1 characters. With max_length 4, "abc" passes and
        // "abcd" does not.
        if (++held > max_length)
            return false;
        if (escape) {
            escape = false;
        } else if (quote && byte == quote) {
            end = i;
        } else if (byte == '\\') {
            --held;
            escape = escaped = true;
        } else if (!quote) {
            if (byte == '\'' || byte == '{' || (byte == '(' && (!allow_initial_open_paren || held != 1)))
                return false;
            if (byte == ' ' || byte == ')')
                end = i;
        }
    }
    if (end < 0)
        return false;
    int const first = quote ? 1 : 0;
    if (!escaped) {
        text.assign(reinterpret_cast<char const*>(bytes + first), static_cast<std::size_t>(end - first));
    } else {
        text.clear();
        // The second pass drops each backslash and keeps the byte after it. That byte is inside
        // the text, because the first pass does not take an escaped byte for the end.
        for (int i = first; i < end; ++i) {
            if (bytes[i] == '\\')
                ++i;
            text.push_back(static_cast<char>(bytes[i]));
        }
    }
    // A closing quote is consumed; a terminator stays for the caller.
    consume_window(quote ? end + 1 : end);
    return true;
}

// Reads a quoted text, or an unquoted one that ends at a space or ")". The bytes gather in
// m_string_fifo and the quote and escape state in members, so the read can stop between two bytes.
// A closing quote is consumed, while the terminator of an unquoted text goes back to the caller.
WT_Result WT_File::read_ascii_string(std::string& text, int max_length, WT_Boolean allow_initial_open_paren)
{
    WT_Result result;
    auto corrupt = [this]() {
        m_string_fifo.clear();
        m_in_quotes = m_escape = false;
        m_quote = 0;
        return WT_Result(WT_Result::Corrupt_Data);
    };
    // Leading white space is skipped only before the text has begun. Once characters are held or a
    // quote is open, a space belongs to the text or ends it.
    if (m_string_fifo.count() == 0 && !m_in_quotes) {
        if ((result = skip_whitespace()) != WT_Result::Ok)
            return result;
        if (!m_escape && take_waiting_string(text, max_length, allow_initial_open_paren))
            return WT_Result::Ok;
    }
    for (;;) {
        WT_Byte byte;
        if ((result = read_byte(byte)) != WT_Result::Ok)
            return result;
        if ((result = m_string_fifo.add(1, &byte)) != WT_Result::Ok)
            return result;
        if (m_string_fifo.count() > max_length)
            return corrupt();
        if (m_escape) {
            m_escape = false;
            continue;
        }
        bool done = false;
        // A quote opens the text only as its first character, which the count of 1 shows, as the
        // byte itself has just been added. The quote is not part of the text, so it is popped
        // again.
        if ((byte == '"' || byte == '\'') && !m_in_quotes && m_string_fifo.count() == 1) {
            m_quote = byte;
            m_string_fifo.pop_last();
            m_in_quotes = true;
        } else if (m_in_quotes && byte == m_quote) {
            done = true;
        } else if (byte == '\\') {
            m_string_fifo.pop_last();
            m_escape = true;
        } else if (!m_in_quotes) {
            if (byte == '\'' )
                return corrupt();
            if (byte == ' ' || byte == ')') {
                if ((result = put_back_byte(byte)) != WT_Result::Ok)
                    return result;
                done = true;
            } else if (byte == '(') {
                // An opening parenthesis is accepted only as the first character, and only if the
                // caller allows it. Further in, it is Corrupt_Data unless it is escaped or quoted.
                if (!allow_initial_open_paren || m_string_fifo.count() != 1)
                    return corrupt();
            } else if (byte == '{') {
                return corrupt();
            }
        }
        if (done) {
            // The last byte held is the closing quote or the terminator, which is not part of the
            // text; for an empty quoted text this leaves 0.
            int n = m_string_fifo.count() - 1;
            text.assign(static_cast<std::size_t>(n), '\0');
            if (n > 0)
                m_string_fifo.fetch(n, 0, reinterpret_cast<WT_Byte*>(&text[0]));
            m_string_fifo.clear();
            m_quote = 0;
            m_in_quotes = false;
            return WT_Result::Ok;
        }
    }
}

// ---- writers ----

WT_Result WT_File::write(int count, void const* bytes)
{
    if (count < 0)
        return WT_Result::Write_Failed;
    WT_Result result;
    if (m_heuristics.allow_data_compression()) {
        if (!m_compressor) {
            m_compressor = WT_Compressor::create(*this);
            if (!m_compressor)
                return WT_Result::No_Memory;
            if ((result = m_compressor->start()) != WT_Result::Ok)
                return result;
        }
        // While the compressor exists but is not started, bytes fall through to the stream as they
        // are.
        if (m_compressor->is_started())
            return m_compressor->compress(count, bytes);
    } else if (m_compressor) {
        result = WT_Result::Ok;
        if (m_compressor->is_started())
            result = m_compressor->stop();
        delete m_compressor;
        m_compressor = nullptr;
        if (result != WT_Result::Ok)
            return result;
    }
    return m_stream_write_action(*this, count, bytes);
}

WT_Result WT_File::write_uint16(WT_Unsigned_Integer16 value)
{
    // Splits the value by shifts, low byte first, so the stream looks the same whatever the byte
    // order of the machine; read_uint16 puts it together the same way.
    WT_Byte b[2] = {static_cast<WT_Byte>(value), static_cast<WT_Byte>(value >> 8)};
    return write(2, b);
}

WT_Result WT_File::write_int16(WT_Integer16 value)
{
    return write_uint16(static_cast<WT_Unsigned_Integer16>(value));
}

WT_Result WT_File::write_uint32(WT_Unsigned_Integer32 value)
{
    WT_Byte b[4] = {static_cast<WT_Byte>(value), static_cast<WT_Byte>(value >> 8), static_cast<WT_Byte>(value >> 16),
                    static_cast<WT_Byte>(value >> 24)};
    return write(4, b);
}

WT_Result WT_File::write_int32(WT_Integer32 value)
{
    return write_uint32(static_cast<WT_Unsigned_Integer32>(value));
}

WT_Result WT_File::write_uint16_array(int count, WT_Unsigned_Integer16 const* units)
{
    std::vector<WT_Byte> raw;
    // A count of 0 or less reserves nothing and ends in a write of no bytes.
    raw.reserve(static_cast<std::size_t>(count > 0 ? count : 0) * 2);
    for (int i = 0; i < count; ++i) {
        raw.push_back(static_cast<WT_Byte>(units[i]));
        raw.push_back(static_cast<WT_Byte>(units[i] >> 8));
    }
    return write(static_cast<int>(raw.size()), raw.data());
}

namespace {

// Points go out through a fixed buffer a run at a time: a short point list costs no allocation.
// Each coordinate is written little-endian in Bytes bytes.
template <int Bytes, class Point>
WT_Result write_point_runs(WT_File& file, int count, Point const* points)
{
    constexpr int Run = 256;
    WT_Byte raw[Run * 2 * Bytes];
    for (int i = 0; i < count; i += Run) {
        const int n = std::min(Run, count - i);
        WT_Byte* out = raw;
        // The conversion to unsigned comes before the shift, so negative values keep their two's
        // complement bits: -2 in two bytes goes out as FE FF.
        for (int k = 0; k < n; ++k)
            for (auto v : {points[i + k].m_x, points[i + k].m_y})
                for (int b = 0; b < Bytes; ++b)
                    *out++ = static_cast<WT_Byte>(static_cast<WT_Unsigned_Integer32>(v) >> (8 * b));
        WT_Result result = file.write(n * 2 * Bytes, raw);
        if (result != WT_Result::Ok)
            return result;
    }
    return WT_Result::Ok;
}

} // namespace

WT_Result WT_File::write_points_16(int count, WT_Logical_Point_16 const* points)
{
    return write_point_runs<2>(*this, count, points);
}

WT_Result WT_File::write_points(int count, WT_Logical_Point const* points)
{
    return write_point_runs<4>(*this, count, points);
}

WT_Result WT_File::write_string(char const* text)
{
    // A null text counts as empty. The terminating zero is not written in either case.
    if (!text)
        return WT_Result::Ok;
    return write(static_cast<int>(std::strlen(text)), text);
}

WT_Result WT_File::write_rgba(WT_RGBA32 const& rgba)
{
    // The order red, green, blue, alpha is the one decode_rgba expects from version 33 on.
    WT_Byte b[4] = {rgba.m_r, rgba.m_g, rgba.m_b, rgba.m_a};
    return write(4, b);
}

// The counterpart of read_count, for counts from 1 to 65791: 255 goes out as one byte, 300 as a
// zero byte and then 44 in two bytes.
WT_Result WT_File::write_count(int count)
{
    if (count < 256)
        return write_byte(static_cast<WT_Byte>(count));
    WT_Result result = write_byte(0);
    if (result != WT_Result::Ok)
        return result;
    return write_uint16(static_cast<WT_Unsigned_Integer16>(count - 256));
}

WT_Result WT_File::printf_write(char const* format, ...)
{
    // vsnprintf cuts longer output to 63 characters. The formats used here stay below that; the
    // longest, a padded point, takes 23.
    char buffer[64];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n < 0)
        return WT_Result::Write_Failed;
    return write_ascii_number(buffer);
}

WT_Result WT_File::write_ascii_number(char const* text)
{
    return write_string(text);
}

WT_Result WT_File::write_ascii(WT_Integer32 value)
{
    return printf_write("%d", static_cast<int>(value));
}

WT_Result WT_File::write_ascii_uint32(WT_Unsigned_Integer32 value)
{
    return printf_write("%u", static_cast<unsigned>(value));
}

namespace {

// A locale's decimal comma becomes the stream's point.
void fix_decimal_point(char* text)
{
    // Only the first comma is changed, which is enough because a formatted double has at most one
    // decimal mark.
    if (char* comma = std::strchr(text, ','))
        *comma = '.';
}

} // namespace

WT_Result WT_File::write_ascii_double(double value)
{
    char buffer[64];
    // Keeps 11 significant digits, so 1234567890.123 goes out as 1234567890.1. Very large or small
    // values take the exponent form, as in 1e+20, which read_ascii_double accepts.
    std::snprintf(buffer, sizeof(buffer), "%.11g", value);
    fix_decimal_point(buffer);
    return write_string(buffer);
}

WT_Result WT_File::write_padded_ascii(WT_Integer32 value)
{
    // The lowest value, -2147483648, is 11 characters long, so with zero padding each 32-bit value
    // takes exactly 11 bytes. The sign comes before the zeros, and the number readers treat
    // leading zeros as decimal digits.
    return printf_write("%011d", static_cast<int>(value));
}

WT_Result WT_File::write_padded_ascii_uint32(WT_Unsigned_Integer32 value)
{
    return printf_write("%011u", static_cast<unsigned>(value));
}

WT_Result WT_File::write_padded_ascii_double(double value)
{
    char buffer[64];
    // Here 11 is only the least width. With six significant digits, a negative value with an
    // exponent, such as -1.23457e-05, takes 12 characters.
    std::snprintf(buffer, sizeof(buffer), "%011g", value);
    fix_decimal_point(buffer);
    return write_string(buffer);
}

WT_Result WT_File::write_padded_ascii_int16(WT_Integer16 value)
{
    // Padded with spaces instead of zeros. -32768 fills the width of 6, so 16-bit values, signed
    // or unsigned, come out equally wide.
    return printf_write("%6d", static_cast<int>(value));
}

WT_Result WT_File::write_padded_ascii_uint16(WT_Unsigned_Integer16 value)
{
    return printf_write("%6d", static_cast<int>(value));
}

WT_Result WT_File::write_ascii_point(WT_Logical_Point const& point)
{
    return printf_write("%d,%d", static_cast<int>(point.m_x), static_cast<int>(point.m_y));
}

WT_Result WT_File::write_ascii_points(int count, WT_Logical_Point const* points)
{
    for (int i = 0; i < count; ++i) {
        WT_Result result;
        // The space goes between points only, so the list has none at either end. A single point
        // is written exactly as write_ascii_point does.
        if (i > 0 && (result = write_byte(' ')) != WT_Result::Ok)
            return result;
        if ((result = write_ascii_point(points[i])) != WT_Result::Ok)
            return result;
    }
    return WT_Result::Ok;
}

WT_Result WT_File::write_padded_ascii_point(WT_Logical_Point const& point)
{
    return printf_write("%011d,%011d", static_cast<int>(point.m_x), static_cast<int>(point.m_y));
}

WT_Result WT_File::write_padded_ascii_points(int count, WT_Logical_Point const* points)
{
    for (int i = 0; i < count; ++i) {
        WT_Result result;
        if (i > 0 && (result = write_byte(' ')) != WT_Result::Ok)
            return result;
        if ((result = write_padded_ascii_point(points[i])) != WT_Result::Ok)
            return result;
    }
    return WT_Result::Ok;
}

WT_Result WT_File::write_ascii_rgba(WT_RGBA32 const& rgba)
{
    return printf_write("%d,%d,%d,%d", rgba.m_r, rgba.m_g, rgba.m_b, rgba.m_a);
}

WT_Result WT_File::write_hex_byte(WT_Byte value)
{
    static const char kDigits[] = "0123456789ABCDEF";
    char pair[2] = {kDigits[value >> 4], kDigits[value & 0xF]};
    return write(2, pair);
}

WT_Result WT_File::write_hex(int count, WT_Byte const* bytes)
{
    for (int i = 0; i < count; ++i) {
        WT_Result result;
        // A break comes before bytes 0, 30, 60 and so on, hence between pairs, where read_hex
        // accepts white space. With binary data allowed write_indent adds nothing, but the tab is
        // still written.
        if (i % 30 == 0) {
            if ((result = write_indent()) != WT_Result::Ok || (result = write_byte('\t')) != WT_Result::Ok)
                return result;
        }
        if ((result = write_hex_byte(bytes[i])) != WT_Result::Ok)
            return result;
    }
    return WT_Result::Ok;
}

// Returns text in a form read_ascii_string can read back, with quotes just when they are needed or
// forced. An empty or null text must be quoted, as nothing else would mark its place in the
// stream.
std::string WT_File::quoted_string(char const* text, WT_Boolean force_quotes)
{
    if (!text || !*text)
        return "''";
    // These characters would end, break or alter an unquoted text. A double quote matters only in
    // front, where the reader would take it for an opening quote; further in it is plain text.
    if (!force_quotes && text[0] != '"' && !std::strpbrk(text, " (){}\\'"))
        return text;
    std::string quoted = "'";
    for (char const* p = text; *p; ++p) {
        // Inside the quotes only the backslash and the single quote need escaping, so it's becomes
        // 'it\'s', while spaces and parentheses go in unchanged.
        if (*p == '\\' || *p == '\'')
            quoted += '\\';
        quoted += *p;
    }
    quoted += '\'';
    return quoted;
}

WT_Result WT_File::write_quoted_string(char const* text, WT_Boolean force_quotes)
{
    std::string const quoted = quoted_string(text, force_quotes);
    return write(static_cast<int>(quoted.size()), quoted.data());
}

// Writes UTF-16 units up to the first zero unit. The binary form is "{", the number of units and
// not of bytes, the units low byte first, and "}". The ASCII form is a double-quoted run of four
// hex digits per unit, the high digit first, so U+0041 becomes 0041. A null text is written as one
// with no units.
WT_Result WT_File::write_quoted_unicode(char16_t const* text)
{
    WT_Integer32 n = 0;
    if (text)
        while (text[n])
            ++n;
    WT_Result result;
    if (m_heuristics.allow_binary_data()) {
        if ((result = write_byte('{')) != WT_Result::Ok || (result = write_int32(n)) != WT_Result::Ok)
            return result;
        std::vector<WT_Unsigned_Integer16> units(text, text + n);
        if ((result = write_uint16_array(n, units.data())) != WT_Result::Ok)
            return result;
        return write_byte('}');
    }
    std::string hex = "\"";
    static const char kDigits[] = "0123456789ABCDEF";
    for (WT_Integer32 i = 0; i < n; ++i)
        for (int shift = 12; shift >= 0; shift -= 4)
            hex += kDigits[(text[i] >> shift) & 0xF];
    hex += '"';
    return write(static_cast<int>(hex.size()), hex.data());
}

WT_Result WT_File::write_indent()
{
    // Line breaks are layout for ASCII output alone, so with binary data allowed nothing is
    // written. A negative tab level counts as 0.
    if (m_heuristics.allow_binary_data())
        return WT_Result::Ok;
    std::string text = "\r\n";
    text.append(static_cast<std::size_t>(m_tab_level > 0 ? m_tab_level : 0), ' ');
    return write(static_cast<int>(text.size()), text.data());
}

WT_Result WT_File::write_geometry_indent()
{
    // Tested here as well, although write_indent does so itself: without it the three spaces below
    // would still go into a binary stream.
    if (m_heuristics.allow_binary_data())
        return WT_Result::Ok;
    WT_Result result = write_indent();
    if (result != WT_Result::Ok)
        return result;
    return write_string("   ");
}

// The raw writers hand their bytes directly to the stream action and go past write(). They
// therefore neither start nor stop the compressor, and their bytes are not compressed even while
// it is active.
WT_Result WT_File::write_raw_string(char const* text)
{
    if (!text)
        return WT_Result::Ok;
    return m_stream_write_action(*this, static_cast<int>(std::strlen(text)), text);
}

WT_Result WT_File::write_raw_byte(WT_Byte value)
{
    return m_stream_write_action(*this, 1, &value);
}

WT_Result WT_File::write_raw_indent()
{
    // Unlike write_indent, this does not look at the heuristics, so the line break is written with
    // binary data allowed too.
    std::string text = "\r\n";
    text.append(static_cast<std::size_t>(m_tab_level > 0 ? m_tab_level : 0), ' ');
    return m_stream_write_action(*this, static_cast<int>(text.size()), text.data());
}

// ---- relative coordinates ----

WT_Logical_Point WT_File::to_relative(WT_Logical_Point const& point)
{
    WT_Logical_Point relative(
        static_cast<WT_Integer32>(static_cast<WT_Unsigned_Integer32>(point.m_x) - static_cast<WT_Unsigned_Integer32>(m_current_point.m_x)),
        static_cast<WT_Integer32>(static_cast<WT_Unsigned_Integer32>(point.m_y) - static_cast<WT_Unsigned_Integer32>(m_current_point.m_y)));
    m_current_point = point;
    return relative;
}

WT_Logical_Point WT_File::from_relative(WT_Logical_Point const& relative)
{
    // Undoes to_relative by adding with the same wrap modulo 2^32, so offsets that wrapped on the
    // way out come back exact. Both sides have to start from the same current point and keep the
    // same order, since one offset missed or applied twice shifts the points after it.
    m_current_point = WT_Logical_Point(
        static_cast<WT_Integer32>(static_cast<WT_Unsigned_Integer32>(m_current_point.m_x) + static_cast<WT_Unsigned_Integer32>(relative.m_x)),
        static_cast<WT_Integer32>(static_cast<WT_Unsigned_Integer32>(m_current_point.m_y) + static_cast<WT_Unsigned_Integer32>(relative.m_y)));
    return m_current_point;
}
