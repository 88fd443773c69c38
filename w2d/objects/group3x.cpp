/*
 * Converts bitonal pixel rows to and from Group 3X run-length code. Encoding measures runs of
 * equal pixels in packed rows and sends their codes through Bit_Writer, which owns the growing
 * output buffer. Decoding pulls bits through Bit_Reader, looks codes up in a table built once from
 * the same code lists the encoder uses, and hands finished rows to a callback that packs or copies
 * them. Both directions rely on rows starting with colour 0 and on the colour switching after a
 * terminating code.
 */
#include "w2d/objects/group3x.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Group 3X run-length coding of bitonal rows: one-dimensional Modified Huffman codes
// (white codes for colour index 0, black codes for index 1), a 2-bit mode per row,
// bits packed lowest bit first, each code sent most significant bit first.

struct Code {
    // The code's bits, right-aligned; leading zero bits do not show here, so the value means
    // something only together with bits.
    std::uint16_t value;
    // The code length. It tells apart codes of equal value: white 2 is 0x07 in 4 bits, white 10 is
    // 0x07 in 5 and white 1 is 0x07 in 6.
    std::uint8_t bits;
};

// Terminating codes 0..63.
const Code white_terminating[64] = {
    {0x35, 8}, {0x07, 6}, {0x07, 4}, {0x08, 4}, {0x0B, 4}, {0x0C, 4}, {0x0E, 4}, {0x0F, 4},
    {0x13, 5}, {0x14, 5}, {0x07, 5}, {0x08, 5}, {0x08, 6}, {0x03, 6}, {0x34, 6}, {0x35, 6},
    {0x2A, 6}, {0x2B, 6}, {0x27, 7}, {0x0C, 7}, {0x08, 7}, {0x17, 7}, {0x03, 7}, {0x04, 7},
    {0x28, 7}, {0x2B, 7}, {0x13, 7}, {0x24, 7}, {0x18, 7}, {0x02, 8}, {0x03, 8}, {0x1A, 8},
    {0x1B, 8}, {0x12, 8}, {0x13, 8}, {0x14, 8}, {0x15, 8}, {0x16, 8}, {0x17, 8}, {0x28, 8},
    {0x29, 8}, {0x2A, 8}, {0x2B, 8}, {0x2C, 8}, {0x2D, 8}, {0x04, 8}, {0x05, 8}, {0x0A, 8},
    {0x0B, 8}, {0x52, 8}, {0x53, 8}, {0x54, 8}, {0x55, 8}, {0x24, 8}, {0x25, 8}, {0x58, 8},
    {0x59, 8}, {0x5A, 8}, {0x5B, 8}, {0x4A, 8}, {0x4B, 8}, {0x32, 8}, {0x33, 8}, {0x34, 8},
};

// Indexed by run length like the white list; the entry's position is the run it stands for.
const Code black_terminating[64] = {
    {0x37, 10}, {0x02, 3},  {0x03, 2},  {0x02, 2},  {0x03, 3},  {0x03, 4},  {0x02, 4},  {0x03, 5},
    {0x05, 6},  {0x04, 6},  {0x04, 7},  {0x05, 7},  {0x07, 7},  {0x04, 8},  {0x07, 8},  {0x18, 9},
    {0x17, 10}, {0x18, 10}, {0x08, 10}, {0x67, 11}, {0x68, 11}, {0x6C, 11}, {0x37, 11}, {0x28, 11},
    {0x17, 11}, {0x18, 11}, {0xCA, 12}, {0xCB, 12}, {0xCC, 12}, {0xCD, 12}, {0x68, 12}, {0x69, 12},
    {0x6A, 12}, {0x6B, 12}, {0xD2, 12}, {0xD3, 12}, {0xD4, 12}, {0xD5, 12}, {0xD6, 12}, {0xD7, 12},
    {0x6C, 12}, {0x6D, 12}, {0xDA, 12}, {0xDB, 12}, {0x54, 12}, {0x55, 12}, {0x56, 12}, {0x57, 12},
    {0x64, 12}, {0x65, 12}, {0x52, 12}, {0x53, 12}, {0x24, 12}, {0x37, 12}, {0x38, 12}, {0x27, 12},
    {0x28, 12}, {0x58, 12}, {0x59, 12}, {0x2B, 12}, {0x2C, 12}, {0x5A, 12}, {0x66, 12}, {0x67, 12},
};

// Make-up codes 64, 128, ..., 1728 (index k is run 64 * (k + 1)).
const Code white_makeup[27] = {
    {0x1B, 5}, {0x12, 5}, {0x17, 6}, {0x37, 7}, {0x36, 8}, {0x37, 8}, {0x64, 8}, {0x65, 8}, {0x68, 8},
    {0x67, 8}, {0xCC, 9}, {0xCD, 9}, {0xD2, 9}, {0xD3, 9}, {0xD4, 9}, {0xD5, 9}, {0xD6, 9}, {0xD7, 9},
    {0xD8, 9}, {0xD9, 9}, {0xDA, 9}, {0xDB, 9}, {0x98, 9}, {0x99, 9}, {0x9A, 9}, {0x18, 6}, {0x9B, 9},
};

const Code black_makeup[27] = {
    {0x0F, 10}, {0xC8, 12}, {0xC9, 12}, {0x5B, 12}, {0x33, 12}, {0x34, 12}, {0x35, 12},
    {0x6C, 13}, {0x6D, 13}, {0x4A, 13}, {0x4B, 13}, {0x4C, 13}, {0x4D, 13}, {0x72, 13},
    {0x73, 13}, {0x74, 13}, {0x75, 13}, {0x76, 13}, {0x77, 13}, {0x52, 13}, {0x53, 13},
    {0x54, 13}, {0x55, 13}, {0x5A, 13}, {0x5B, 13}, {0x64, 13}, {0x65, 13},
};

// Extended make-up codes 1792, 1856, ..., 2560, shared by both colours.
const Code extended_makeup[13] = {
    {0x08, 11}, {0x0C, 11}, {0x0D, 11}, {0x12, 12}, {0x13, 12}, {0x14, 12}, {0x15, 12},
    {0x16, 12}, {0x17, 12}, {0x1C, 12}, {0x1D, 12}, {0x1E, 12}, {0x1F, 12},
};

// The longest code in the lists, reached by black make-up codes. Together with max_code_value it
// sizes the decoding table and must grow if a longer code is added.
const int max_code_bits = 13;
// The largest code value in the lists, 0xDB.
const int max_code_value = 219;

// Decoding table per colour: run length for (bit count, value), -1 when no code.
struct Decode_Table {
    // First index is the colour, then the bit count, then the value. The longest run stored is
    // 2560, which fits 16 bits.
    std::int16_t run[2][max_code_bits + 1][max_code_value + 1];

    Decode_Table()
    {
        // Cleared first, because 0 is a real run length and could not mark a missing code.
        for (auto& colour : run)
            for (auto& row : colour)
                for (auto& v : row)
                    v = -1;
        // Colour 0 takes the white lists and colour 1 the black ones; the extended codes are
        // entered for both.
        for (int c = 0; c < 2; ++c) {
            const Code* term = c == 0 ? white_terminating : black_terminating;
            const Code* makeup = c == 0 ? white_makeup : black_makeup;
            for (int i = 0; i < 64; ++i)
                run[c][term[i].bits][term[i].value] = static_cast<std::int16_t>(i);
            for (int i = 0; i < 27; ++i)
                run[c][makeup[i].bits][makeup[i].value] = static_cast<std::int16_t>(64 * (i + 1));
            for (int i = 0; i < 13; ++i)
                run[c][extended_makeup[i].bits][extended_makeup[i].value] = static_cast<std::int16_t>(1792 + 64 * i);
        }
    }
};

const Decode_Table& decode_table()
{
    // Built on the first call and shared afterwards; C++ makes the initialization of a local
    // static happen once even with several threads.
    static const Decode_Table table;
    return table;
}

// Bits from coded data, lowest bit of each byte first.
class Bit_Reader {
public:
    // The data is not copied and must outlive the reader.
    Bit_Reader(const std::uint8_t* data, std::int64_t size) : m_data(data), m_size(size) {}

    // False when the data is used up.
    bool next(int& bit)
    {
        if (m_byte >= m_size)
            return false;
        bit = (m_data[m_byte] >> m_bit) & 1;
        // After the eighth bit the reader moves to the next byte, so m_byte equals m_size exactly
        // when nothing is left.
        if (++m_bit == 8) {
            m_bit = 0;
            ++m_byte;
        }
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::int64_t m_size;
    std::int64_t m_byte = 0;
    int m_bit = 0;
};

// Decodes every row into `row` (one byte 0 or 1 per pixel) and hands it to emit(row_index, row).
// Returns Corrupt_Data for malformed data; emit returns false to stop with No_Memory.
template <typename Emit>
WT_Result::Enum decode_rows(const std::uint8_t* data, std::int64_t size, int rows, int columns, Emit emit)
{
    const Decode_Table& table = decode_table();
    Bit_Reader in(data, size);
    // One byte per pixel while decoding, which keeps runs a plain memset and the combination with
    // the previous row a plain xor.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(columns));
    std::vector<std::uint8_t> previous(static_cast<std::size_t>(columns));
    for (int r = 0; r < rows; ++r) {
        // The two mode bits come before any pixel, even in a row of zero columns.
        int high = 0, low = 0;
        if (!in.next(high) || !in.next(low))
            return WT_Result::Corrupt_Data;
        const int mode = (high << 1) | low;
        if (mode == 3)
            return WT_Result::Corrupt_Data;
        if (mode == 1 && r == 0)
            return WT_Result::Corrupt_Data; // a delta row needs a row before it
        // Uncoded row: one bit per pixel, in order from the left, with no run codes.
        if (mode == 2) {
            for (int x = 0; x < columns; ++x) {
                int bit = 0;
                if (!in.next(bit))
                    return WT_Result::Corrupt_Data;
                row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(bit);
            }
        } else {
            int done = 0;
            // A row starts with white. One that begins with black therefore carries a white run of
            // 0 first.
            int colour = 0;
            while (done < columns) {
                int value = 0, bits = 0, run = -1;
                // Collects bits until they form a code of the current colour. For the white bits
                // 0111 the value goes 0, 1, 3, 7 and the table first answers at 4 bits, with run
                // 2.
                while (run < 0) {
                    int bit = 0;
                    if (!in.next(bit))
                        return WT_Result::Corrupt_Data;
                    value = (value << 1) | bit;
                    ++bits;
                    // Checked before the lookup to keep both indexes inside the table. Further
                    // bits can only make the value and the length larger, so no code could match
                    // any more.
                    if (bits > max_code_bits || value > max_code_value)
                        return WT_Result::Corrupt_Data;
                    run = table.run[colour][bits][value];
                }
                // A run may end at the row's edge but not pass it; this also keeps the memset
                // below inside the row.
                if (run > columns - done)
                    return WT_Result::Corrupt_Data;
                std::memset(row.data() + done, colour, static_cast<std::size_t>(run));
                done += run;
                // A run of 64 or more came from a make-up code and the same colour goes on. White
                // 70 arrives as 64, colour kept, then 6, after which black follows. If a make-up
                // code fills the row, the loop ends with no terminating code.
                if (run < 64)
                    colour ^= 1;
            }
            // In mode 1 the decoded pixels are differences: a 1 flips the pixel of the row above.
            if (mode == 1)
                for (int x = 0; x < columns; ++x)
                    row[static_cast<std::size_t>(x)] ^= previous[static_cast<std::size_t>(x)];
        }
        if (!emit(r, row.data()))
            return WT_Result::No_Memory;
        // The finished row becomes the reference for the next one. The old buffer needs no
        // clearing, because an accepted row overwrites every column.
        previous.swap(row);
    }
    return WT_Result::Ok;
}

// Output of the encoder: bits lowest first in each byte, the buffer grown in steps.
class Bit_Writer {
public:
    // Allocates nothing yet; start must succeed before the first bit is put.
    explicit Bit_Writer(std::size_t initial) : m_capacity(initial) {}
    ~Bit_Writer() { std::free(m_data); }

    bool start()
    {
        // A capacity of 0 is valid: the buffer stays null and the first put_bit allocates it
        // through realloc.
        if (m_capacity == 0)
            return true;
        m_data = static_cast<std::uint8_t*>(std::calloc(m_capacity, 1));
        return m_data != nullptr;
    }

    bool put(const Code& code)
    {
        // Sends the highest bit first, while put_bit fills bytes from the lowest bit up. The code
        // 0x07 in 4 bits, put at a byte boundary, yields the bits 0, 1, 1, 1 and so the byte 0x0E.
        for (int b = code.bits - 1; b >= 0; --b)
            if (!put_bit((code.value >> b) & 1))
                return false;
        return true;
    }

    bool put_bit(int bit)
    {
        // Room is checked when a new byte is about to start, so the seven bits after it need no
        // check.
        if (m_bit == 0 && m_used + 3 >= m_capacity) {
            const std::size_t grown = m_capacity + 65535;
            // The result is held apart from m_data: if realloc fails, the old block is still valid
            // and the destructor frees it.
            auto* p = static_cast<std::uint8_t*>(std::realloc(m_data, grown));
            if (p == nullptr)
                return false;
            // New bytes must be zero, since bits are only ever set, and the unused bits of the
            // last byte stay 0.
            std::memset(p + m_capacity, 0, grown - m_capacity);
            m_data = p;
            m_capacity = grown;
        }
        // m_used counts bytes that have been started, so a partly filled last byte is included in
        // size().
        if (m_bit == 0)
            ++m_used;
        if (bit)
            m_data[m_used - 1] = static_cast<std::uint8_t>(m_data[m_used - 1] | (1u << m_bit));
        m_bit = (m_bit + 1) & 7;
        return true;
    }

    std::size_t size() const { return m_used; }

    std::uint8_t* release()
    {
        // Gives the buffer to the caller, who frees it; with m_data null the destructor has
        // nothing left to free. Null if no bit was ever put into a buffer of capacity 0.
        std::uint8_t* p = m_data;
        m_data = nullptr;
        return p;
    }

private:
    std::uint8_t* m_data = nullptr;
    std::size_t m_capacity;
    std::size_t m_used = 0;
    int m_bit = 0;
};

// Emits one run: extended make-up codes of 2560, then one make-up code, then the
// terminating code, which the last run of a row leaves out for a rest of 0.
bool write_run(Bit_Writer& out, int colour, int run, bool last)
{
    // 2560 is the longest run with a code of its own. A run of 3000 goes out as 2560, then 384,
    // then the terminating code for 56.
    while (run >= 2560) {
        if (!out.put(extended_makeup[12]))
            return false;
        run -= 2560;
    }
    if (run >= 64) {
        const int k = run / 64;
        // Make-up codes reach 1728 at k = 27, index 26; from k = 28, run 1792, the extended list
        // takes over at index 0. The loop above leaves run below 2560, so k is at most 39.
        const Code& code = k <= 27 ? (colour == 0 ? white_makeup : black_makeup)[k - 1] : extended_makeup[k - 28];
        if (!out.put(code))
            return false;
        run -= 64 * k;
    }
    // The decoder stops once the row is full, so a terminating 0 here would be misread as the
    // start of the next row. Elsewhere the 0 is needed to switch the colour.
    if (run == 0 && last)
        return true;
    return out.put((colour == 0 ? white_terminating : black_terminating)[run]);
}

} // namespace

WT_Result WT_Group3X::encode(WT_Byte const* rows, WT_Integer32 row_count, WT_Integer32 columns, WT_Byte*& code,
                             WT_Integer32& code_size)
{
    // Outputs are cleared before the checks, so a failing call never leaves an old pointer for the
    // caller to free.
    code = nullptr;
    code_size = 0;
    if (row_count < 0 || columns < 0 || (row_count > 0 && columns > 0 && !rows))
        return WT_Result::Bad_Usage;
    // Rows start on whole bytes: 20 columns take 3 bytes, and the 4 bits left over are ignored.
    const std::int64_t stride = (columns + 7) / 8;
    // The first guess of the coded size; the buffer grows as needed.
    const float estimate = static_cast<float>(row_count) * static_cast<float>(columns) * 0.125f * 0.2f * 1.2f;
    // One bit per pixel, reduced to a fifth and raised by 20 percent: 1000 by 1000 pixels start
    // with about 30000 bytes. For small images this can round down to 0.
    Bit_Writer out(static_cast<std::size_t>(estimate));
    if (!out.start())
        return WT_Result::No_Memory;
    for (WT_Integer32 r = 0; r < row_count; ++r) {
        WT_Byte const* row = rows + r * stride;
        // Mode 0, a plain coded row.
        if (!out.put_bit(0) || !out.put_bit(0))
            return WT_Result::No_Memory;
        WT_Integer32 x = 0;
        int colour = 0;
        while (x < columns) {
            WT_Integer32 run = 0;
            // Pixels are taken from the highest bit of a byte down, the reverse of the code's own
            // bit order. The run may be 0 at the start of a row that begins with black.
            while (x + run < columns && ((row[(x + run) / 8] >> (7 - (x + run) % 8)) & 1) == colour)
                ++run;
            if (!write_run(out, colour, run, x + run == columns))
                return WT_Result::No_Memory;
            x += run;
            colour ^= 1;
        }
    }
    // The size must fit the signed 32-bit result. On this return the writer still owns the buffer
    // and frees it.
    if (out.size() > 0x7FFFFFFF)
        return WT_Result::No_Memory;
    code_size = static_cast<WT_Integer32>(out.size());
    code = out.release();
    return WT_Result::Ok;
}

// The output grows with the rows decoded, so a claimed size is never allocated before the
// code behind it has proved itself.
WT_Result WT_Group3X::decode(WT_Byte const* code, WT_Integer32 code_size, WT_Integer32 row_count, WT_Integer32 columns,
                             bool packed, WT_Byte*& out, WT_Integer32& out_size)
{
    out = nullptr;
    out_size = 0;
    if (row_count < 0 || columns < 0 || code_size < 0)
        return WT_Result::Bad_Usage;
    // Bytes per output row: for 20 columns 3 when packed, otherwise 20.
    const std::int64_t stride = packed ? (columns + 7) / 8 : columns;
    const std::int64_t total = stride * row_count;
    // Computed in 64 bits, so a large claim is caught here and not wrapped around.
    if (total > 0x7FFFFFFF)
        return WT_Result::Corrupt_Data;
    WT_Byte* buffer = nullptr;
    std::int64_t capacity = 0;
    // Receives rows in order from decode_rows, makes room for row r and stores it.
    auto emit = [&](int r, std::uint8_t const* row) {
        const std::int64_t need = (r + 1) * stride;
        if (need > capacity) {
            // Capacity doubles but stops at the full size. With a stride of 100 and 7 rows it goes
            // 100, 200, 400, 700.
            const std::int64_t grown = std::min(total, std::max(need, 2 * capacity));
            auto* p = static_cast<WT_Byte*>(std::realloc(buffer, static_cast<std::size_t>(grown)));
            if (p == nullptr)
                return false;
            buffer = p;
            capacity = grown;
        }
        if (stride <= 0)
            return true; // rows without columns hold no bytes
        WT_Byte* dst = buffer + r * stride;
        if (packed) {
            // The grown memory is uninitialized, and the loop below sets just the 1 bits, so the
            // row is zeroed first.
            std::memset(dst, 0, static_cast<std::size_t>(stride));
            for (WT_Integer32 x = 0; x < columns; ++x)
                if (row[x])
                    dst[x / 8] = static_cast<WT_Byte>(dst[x / 8] | (0x80 >> (x % 8)));
        } else {
            std::memcpy(dst, row, static_cast<std::size_t>(stride));
        }
        return true;
    };
    // Null code counts as empty, which is corrupt as soon as a row is expected.
    const WT_Result::Enum result = decode_rows(code, code ? code_size : 0, row_count, columns, emit);
    if (result != WT_Result::Ok) {
        // Rows already decoded are dropped with the buffer, leaving out null and out_size 0.
        std::free(buffer);
        return result;
    }
    out = buffer;
    // With every row emitted, the bytes filled equal total; for no rows or no columns the result
    // is Ok with a null buffer.
    out_size = static_cast<WT_Integer32>(total);
    return WT_Result::Ok;
}
