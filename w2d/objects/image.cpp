#include "w2d/objects/image.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "w2d/objects/color.h"
#include "w2d/stream/file.h"

namespace {

// Group 3X run-length coding of bitonal rows: one-dimensional Modified Huffman codes
// (white codes for colour index 0, black codes for index 1), a 2-bit mode per row,
// bits packed lowest bit first, each code sent most significant bit first.

namespace g3x {

struct Code {
    std::uint16_t value;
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

const int max_code_bits = 13;
const int max_code_value = 219;

// Decoding table per colour: run length for (bit count, value), -1 when no code.
struct Decode_Table {
    std::int16_t run[2][max_code_bits + 1][max_code_value + 1];

    Decode_Table()
    {
        for (auto& colour : run)
            for (auto& row : colour)
                for (auto& v : row)
                    v = -1;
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
    static const Decode_Table table;
    return table;
}

// Bits from coded data, lowest bit of each byte first.
class Bit_Reader {
public:
    Bit_Reader(const std::uint8_t* data, std::int64_t size) : m_data(data), m_size(size) {}

    // False when the data is used up.
    bool next(int& bit)
    {
        if (m_byte >= m_size)
            return false;
        bit = (m_data[m_byte] >> m_bit) & 1;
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
WT_Result::Enum decode(const std::uint8_t* data, std::int64_t size, int rows, int columns, Emit emit)
{
    const Decode_Table& table = decode_table();
    Bit_Reader in(data, size);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(columns));
    std::vector<std::uint8_t> previous(static_cast<std::size_t>(columns));
    for (int r = 0; r < rows; ++r) {
        int high = 0, low = 0;
        if (!in.next(high) || !in.next(low))
            return WT_Result::Corrupt_Data;
        const int mode = (high << 1) | low;
        if (mode == 3)
            return WT_Result::Corrupt_Data;
        if (mode == 1 && r == 0)
            return WT_Result::Corrupt_Data; // a delta row needs a row before it
        if (mode == 2) {
            for (int x = 0; x < columns; ++x) {
                int bit = 0;
                if (!in.next(bit))
                    return WT_Result::Corrupt_Data;
                row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(bit);
            }
        } else {
            int done = 0;
            int colour = 0;
            while (done < columns) {
                int value = 0, bits = 0, run = -1;
                while (run < 0) {
                    int bit = 0;
                    if (!in.next(bit))
                        return WT_Result::Corrupt_Data;
                    value = (value << 1) | bit;
                    ++bits;
                    if (bits > max_code_bits || value > max_code_value)
                        return WT_Result::Corrupt_Data;
                    run = table.run[colour][bits][value];
                }
                if (run > columns - done)
                    return WT_Result::Corrupt_Data;
                std::memset(row.data() + done, colour, static_cast<std::size_t>(run));
                done += run;
                if (run < 64)
                    colour ^= 1;
            }
            if (mode == 1)
                for (int x = 0; x < columns; ++x)
                    row[static_cast<std::size_t>(x)] ^= previous[static_cast<std::size_t>(x)];
        }
        if (!emit(r, row.data()))
            return WT_Result::No_Memory;
        previous.swap(row);
    }
    return WT_Result::Ok;
}

// Output of the encoder: bits lowest first in each byte, the buffer grown in steps.
class Bit_Writer {
public:
    explicit Bit_Writer(std::size_t initial) : m_capacity(initial) {}
    ~Bit_Writer() { std::free(m_data); }

    bool start()
    {
        if (m_capacity == 0)
            return true;
        m_data = static_cast<std::uint8_t*>(std::calloc(m_capacity, 1));
        return m_data != nullptr;
    }

    bool put(const Code& code)
    {
        for (int b = code.bits - 1; b >= 0; --b)
            if (!put_bit((code.value >> b) & 1))
                return false;
        return true;
    }

    bool put_bit(int bit)
    {
        if (m_bit == 0 && m_used + 3 >= m_capacity) {
            const std::size_t grown = m_capacity + 65535;
            auto* p = static_cast<std::uint8_t*>(std::realloc(m_data, grown));
            if (p == nullptr)
                return false;
            std::memset(p + m_capacity, 0, grown - m_capacity);
            m_data = p;
            m_capacity = grown;
        }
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
    while (run >= 2560) {
        if (!out.put(extended_makeup[12]))
            return false;
        run -= 2560;
    }
    if (run >= 64) {
        const int k = run / 64;
        const Code& code = k <= 27 ? (colour == 0 ? white_makeup : black_makeup)[k - 1] : extended_makeup[k - 28];
        if (!out.put(code))
            return false;
        run -= 64 * k;
    }
    if (run == 0 && last)
        return true;
    return out.put((colour == 0 ? white_terminating : black_terminating)[run]);
}

} // namespace g3x

} // namespace

namespace {

const WT_Integer32 read_chunk = 1 << 16;

WT_Byte* copy_bytes(WT_Byte const* data, WT_Integer32 size)
{
    if (data == nullptr || size <= 0)
        return nullptr;
    auto* p = static_cast<WT_Byte*>(std::malloc(static_cast<std::size_t>(size)));
    if (p == nullptr)
        throw WT_Result::No_Memory;
    std::memcpy(p, data, static_cast<std::size_t>(size));
    return p;
}

WT_Color_Map* new_cleared_map()
{
    try {
        auto* map = new WT_Color_Map(38);
        map->clear();
        return map;
    } catch (...) {
        return nullptr;
    }
}

// A colour map travels inside an image as "(ColorMap" or as the binary map opcode.
bool is_color_map_opcode(WT_Opcode const& opcode)
{
    if (opcode.type() == WT_Opcode::Extended_ASCII)
        return opcode.token_is("(ColorMap");
    return opcode.type() == WT_Opcode::Extended_Binary && opcode.binary_id() == 1;
}

} // namespace

WT_Image_Base::WT_Image_Base(WT_Byte format, bool binary) : m_format(format), m_stage(binary ? Columns : Keyword) {}

WT_Image_Base::WT_Image_Base(WT_Unsigned_Integer16 rows, WT_Unsigned_Integer16 columns, WT_Byte format,
                             WT_Integer32 identifier, WT_Color_Map const* color_map, WT_Integer32 data_size,
                             WT_Byte const* data, WT_Logical_Point const& min_corner,
                             WT_Logical_Point const& max_corner, bool copy)
    : m_rows(rows), m_columns(columns), m_format(format), m_identifier(identifier), m_data_size(data_size),
      m_min_corner(min_corner), m_max_corner(max_corner), m_stage(Columns)
{
    if (!copy) {
        m_color_map = const_cast<WT_Color_Map*>(color_map);
        m_data = const_cast<WT_Byte*>(data);
        return;
    }
    m_owns_data = true;
    m_owns_color_map = true;
    m_data = copy_bytes(data, data_size);
    if (color_map != nullptr) {
        try {
            m_color_map = new WT_Color_Map(38);
            *m_color_map = *color_map;
        } catch (...) {
            delete m_color_map;
            std::free(m_data);
            throw WT_Result::No_Memory;
        }
    }
}

WT_Image_Base::~WT_Image_Base()
{
    if (m_owns_data)
        std::free(m_data);
    free_color_map();
}

void WT_Image_Base::free_color_map()
{
    if (m_owns_color_map)
        delete m_color_map;
    m_color_map = nullptr;
}

void WT_Image_Base::replace_data(WT_Byte* data, WT_Integer32 size)
{
    if (m_owns_data)
        std::free(m_data);
    m_data = data;
    m_data_size = size;
    m_owns_data = true;
}

// Each corner is transformed, then the two are paired again so min stays the lower left.
void WT_Image_Base::transformed_corners(WT_Logical_Transform const& transform, WT_Logical_Point& min_corner,
                                        WT_Logical_Point& max_corner)
{
    const WT_Logical_Point a = min_corner.transform(transform);
    const WT_Logical_Point b = max_corner.transform(transform);
    switch (transform.rotation()) {
    case 0:
        min_corner = a;
        max_corner = b;
        break;
    case 90:
        min_corner = WT_Logical_Point(b.m_x, a.m_y);
        max_corner = WT_Logical_Point(a.m_x, b.m_y);
        break;
    case 180:
        min_corner = b;
        max_corner = a;
        break;
    case 270:
        min_corner = WT_Logical_Point(a.m_x, b.m_y);
        max_corner = WT_Logical_Point(b.m_x, a.m_y);
        break;
    default:
        throw WT_Result::Not_Supported;
    }
}

void WT_Image_Base::transform(WT_Logical_Transform const& transform)
{
    if (m_transformed)
        return;
    transformed_corners(transform, m_min_corner, m_max_corner);
    m_transformed = true;
}

void WT_Image_Base::make_relative(WT_File& file)
{
    if (m_relative)
        return;
    m_min_corner = file.to_relative(m_min_corner);
    m_max_corner = file.to_relative(m_max_corner);
    m_relative = true;
}

void WT_Image_Base::make_absolute(WT_File& file)
{
    if (!m_relative)
        return;
    m_min_corner = file.from_relative(m_min_corner);
    m_max_corner = file.from_relative(m_max_corner);
    m_relative = false;
}

void WT_Image_Base::update_bounds(WT_File*)
{
    WT_Drawable::update_bounds(m_min_corner, nullptr);
    WT_Drawable::update_bounds(m_max_corner, nullptr);
}

// Data is read in pieces into a buffer that grows with what has arrived, so a size
// claimed by the stream is never allocated before its bytes exist.
WT_Result WT_Image_Base::read_data(WT_File& file, bool hex)
{
    while (m_data_read < m_data_size) {
        const WT_Integer32 chunk = std::min(read_chunk, m_data_size - m_data_read);
        if (m_data_capacity - m_data_read < chunk) {
            const std::int64_t doubled = 2 * static_cast<std::int64_t>(m_data_capacity);
            const std::int64_t wanted = std::max<std::int64_t>(m_data_read + chunk, std::min<std::int64_t>(doubled, m_data_size));
            auto* grown = static_cast<WT_Byte*>(std::realloc(m_data, static_cast<std::size_t>(wanted)));
            if (grown == nullptr)
                return WT_Result::No_Memory;
            m_data = grown;
            m_data_capacity = static_cast<WT_Integer32>(wanted);
        }
        WT_Result result = hex ? file.read_hex(chunk, m_data + m_data_read) : file.read(chunk, m_data + m_data_read);
        if (result != WT_Result::Ok)
            return result;
        m_data_read += chunk;
    }
    return WT_Result::Ok;
}

WT_Result WT_Image_Base::materialize(WT_Opcode const& opcode, WT_File& file)
{
    const bool ascii = opcode.type() == WT_Opcode::Extended_ASCII;
    if (!ascii && opcode.type() != WT_Opcode::Extended_Binary)
        return WT_Result::Wrong_Opcode_Kind;
    if (!ascii && m_stage == Keyword)
        m_stage = Columns;
    WT_Result result;
    for (;;) {
        switch (m_stage) {
        case Keyword: {
            std::string keyword;
            if ((result = file.read_ascii_string(keyword, 40)) != WT_Result::Ok)
                return result;
            const int format = format_of_keyword(keyword.c_str());
            if (format < 0)
                return WT_Result::Unknown_Format;
            m_format = static_cast<WT_Byte>(format);
            m_stage = Ascii_Identifier;
            break;
        }
        case Ascii_Identifier:
            if ((result = file.read_ascii(m_identifier)) != WT_Result::Ok)
                return result;
            m_stage = Columns;
            break;
        case Columns:
            if (!format_readable(m_format))
                return WT_Result::Corrupt_Data;
            if ((result = ascii ? file.read_ascii_uint16(m_columns) : file.read_uint16(m_columns)) != WT_Result::Ok)
                return result;
            m_stage = ascii ? Comma : Rows;
            break;
        case Comma: {
            WT_Byte comma;
            if ((result = file.read(comma)) != WT_Result::Ok)
                return result;
            if (comma != ',')
                return WT_Result::Corrupt_Data;
            m_stage = Rows;
            break;
        }
        case Rows:
            if ((result = ascii ? file.read_ascii_uint16(m_rows) : file.read_uint16(m_rows)) != WT_Result::Ok)
                return result;
            m_stage = Min_Corner;
            break;
        case Min_Corner:
            if ((result = ascii ? file.read_ascii_point(m_min_corner) : file.read_points(1, &m_min_corner)) != WT_Result::Ok)
                return result;
            m_stage = Max_Corner;
            break;
        case Max_Corner:
            if ((result = ascii ? file.read_ascii_point(m_max_corner) : file.read_points(1, &m_max_corner)) != WT_Result::Ok)
                return result;
            m_relative = !ascii;
            make_absolute(file);
            if (!ascii)
                m_stage = Binary_Identifier;
            else if (!format_has_color_map(m_format))
                m_stage = Whitespace;
            else
                m_stage = ascii_map_byte_count() ? Map_Byte_Count : Map_Opcode;
            break;
        case Binary_Identifier:
            if ((result = file.read_int32(m_identifier)) != WT_Result::Ok)
                return result;
            m_stage = Data_Size;
            if (format_has_color_map(m_format)) {
                free_color_map();
                if ((m_color_map = new_cleared_map()) == nullptr)
                    return WT_Result::No_Memory;
                m_owns_color_map = true;
                m_stage = Map_Entries;
            }
            break;
        case Map_Byte_Count: {
            WT_Unsigned_Integer16 count;
            if ((result = file.read_ascii_uint16(count)) != WT_Result::Ok)
                return result;
            m_map_byte_count = count;
            m_stage = m_map_byte_count != 0 ? Map_Opcode : Whitespace;
            break;
        }
        case Map_Opcode:
            if ((result = m_token_reader.read_next(file, false)) != WT_Result::Ok)
                return result;
            if (!is_color_map_opcode(m_token_reader))
                return WT_Result::Corrupt_Data;
            free_color_map();
            if ((m_color_map = new_cleared_map()) == nullptr)
                return WT_Result::No_Memory;
            m_owns_color_map = true;
            m_stage = Map_Entries;
            break;
        case Map_Entries:
            result = ascii ? m_color_map->materialize(m_token_reader, file)
                           : m_color_map->materialize_entries(opcode, file, true, false);
            if (result != WT_Result::Ok)
                return result;
            m_map_byte_count = 0;
            m_stage = ascii ? Whitespace : Data_Size;
            break;
        case Whitespace:
            if ((result = file.skip_whitespace()) != WT_Result::Ok)
                return result;
            m_stage = Open_Paren;
            break;
        case Open_Paren: {
            WT_Byte paren;
            if ((result = file.read(paren)) != WT_Result::Ok)
                return result;
            if (paren != '(')
                return WT_Result::Corrupt_Data;
            file.increment_paren_depth();
            m_stage = Data_Size;
            break;
        }
        case Data_Size:
            if ((result = ascii ? file.read_ascii(m_data_size) : file.read_int32(m_data_size)) != WT_Result::Ok)
                return result;
            if (m_data_size < 0)
                return WT_Result::Corrupt_Data;
            if (!ascii) {
                // The data may not run past the end the opcode's size field declares.
                const std::int64_t map_bytes = m_color_map != nullptr && format_has_color_map(m_format)
                                                   ? 4 * static_cast<std::int64_t>(m_color_map->size()) + 1
                                                   : 0;
                if (static_cast<std::int64_t>(m_data_size) + map_bytes + 31 > opcode.binary_size())
                    return WT_Result::Corrupt_Data;
            }
            if (m_owns_data)
                std::free(m_data);
            m_data = nullptr;
            m_owns_data = true;
            m_data_read = 0;
            m_data_capacity = 0;
            m_stage = Data;
            break;
        case Data:
            if ((result = read_data(file, ascii)) != WT_Result::Ok)
                return result;
            if (!ascii && m_format == WT_Image::RGBA) {
                const std::int64_t pixels = std::min<std::int64_t>(static_cast<std::int64_t>(m_rows) * m_columns, m_data_size / 4);
                for (std::int64_t i = 0; i < pixels; ++i)
                    std::swap(m_data[4 * i], m_data[4 * i + 2]);
            }
            m_stage = Close;
            break;
        case Close:
            if (ascii) {
                if ((result = opcode.skip_to_closing_paren(file)) != WT_Result::Ok)
                    return result;
            } else {
                WT_Byte brace;
                if ((result = file.read(brace)) != WT_Result::Ok)
                    return result;
                if (brace != '}')
                    return WT_Result::Corrupt_Data;
            }
            return finish(file);
        default:
            return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_Image_Base::finish(WT_File& file)
{
    m_stage = Keyword;
    m_transformed = false;
    if (file.heuristics().apply_transform())
        transform(file.heuristics().transform());
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Image_Base::serialize_body(WT_File& file) const
{
    // The image itself is left as it is: transform and differences apply to what is written.
    WT_Logical_Point min_corner = m_min_corner, max_corner = m_max_corner;
    if (file.heuristics().apply_transform() && !m_transformed)
        transformed_corners(file.heuristics().transform(), min_corner, max_corner);
    const bool with_map = format_has_color_map(m_format) && m_color_map != nullptr;
    WT_Result result;
    if (!file.heuristics().allow_binary_data()) {
        if ((result = file.write_geometry_indent()) != WT_Result::Ok || (result = file.write(ascii_name())) != WT_Result::Ok ||
            (result = file.write_quoted_string(keyword_of_format(m_format), true)) != WT_Result::Ok ||
            (result = file.write(" ")) != WT_Result::Ok || (result = file.write_ascii(m_identifier)) != WT_Result::Ok ||
            (result = file.write(" ")) != WT_Result::Ok || (result = file.write_ascii_uint16(m_columns)) != WT_Result::Ok ||
            (result = file.write(",")) != WT_Result::Ok || (result = file.write_ascii_uint16(m_rows)) != WT_Result::Ok ||
            (result = file.write(" ")) != WT_Result::Ok || (result = file.write_ascii_point(min_corner)) != WT_Result::Ok ||
            (result = file.write(" ")) != WT_Result::Ok || (result = file.write_ascii_point(max_corner)) != WT_Result::Ok)
            return result;
        if (with_map) {
            if ((result = file.write(" ")) != WT_Result::Ok)
                return result;
            if (ascii_map_byte_count() &&
                ((result = file.write_ascii(4 * m_color_map->size() + 1)) != WT_Result::Ok || (result = file.write(" ")) != WT_Result::Ok))
                return result;
            if ((result = m_color_map->serialize(file)) != WT_Result::Ok)
                return result;
        }
        if ((result = file.write(" (")) != WT_Result::Ok || (result = file.write_ascii(m_data_size)) != WT_Result::Ok ||
            (result = file.write(" ")) != WT_Result::Ok || (result = file.write_hex(m_data_size, m_data)) != WT_Result::Ok)
            return result;
        return file.write("))");
    }

    if (with_map && (m_color_map->size() < 1 || m_color_map->size() > 256))
        return WT_Result::Bad_Usage; // the binary count byte holds 1 to 256 entries
    const bool rgba = m_format == WT_Image::RGBA;
    if (rgba && static_cast<std::int64_t>(m_rows) * m_columns * 4 != m_data_size)
        return WT_Result::Bad_Usage;
    const WT_Integer32 map_bytes = with_map ? 4 * m_color_map->size() + 1 : 0;
    if (!m_relative) {
        min_corner = file.to_relative(min_corner);
        max_corner = file.to_relative(max_corner);
    }
    if ((result = file.write_byte('{')) != WT_Result::Ok ||
        (result = file.write_int32(m_data_size + map_bytes + 31)) != WT_Result::Ok ||
        (result = file.write_uint16(m_format)) != WT_Result::Ok || (result = file.write_uint16(m_columns)) != WT_Result::Ok ||
        (result = file.write_uint16(m_rows)) != WT_Result::Ok || (result = file.write_points(1, &min_corner)) != WT_Result::Ok ||
        (result = file.write_points(1, &max_corner)) != WT_Result::Ok || (result = file.write_int32(m_identifier)) != WT_Result::Ok)
        return result;
    if (with_map && (result = m_color_map->serialize_entries(file)) != WT_Result::Ok)
        return result;
    if ((result = file.write_int32(m_data_size)) != WT_Result::Ok)
        return result;
    if (rgba) {
        // Pixels travel red first; memory holds blue first.
        WT_Byte swapped[4096];
        for (WT_Integer32 done = 0; done < m_data_size;) {
            const WT_Integer32 n = std::min<WT_Integer32>(sizeof swapped, m_data_size - done);
            std::memcpy(swapped, m_data + done, static_cast<std::size_t>(n));
            for (WT_Integer32 i = 0; i + 3 < n; i += 4)
                std::swap(swapped[i], swapped[i + 2]);
            if ((result = file.write(n, swapped)) != WT_Result::Ok)
                return result;
            done += n;
        }
    } else if (m_data_size > 0 && (result = file.write(m_data_size, m_data)) != WT_Result::Ok) {
        return result;
    }
    return file.write_byte('}');
}

WT_Image::WT_Image() : WT_Image_Base(RGBA, false) {}

WT_Image::WT_Image(WT_Byte format) : WT_Image_Base(format, true) {}

WT_Image::WT_Image(WT_Unsigned_Integer16 rows, WT_Unsigned_Integer16 columns, WT_Byte format, WT_Integer32 identifier,
                   WT_Color_Map const* color_map, WT_Integer32 data_size, WT_Byte const* data,
                   WT_Logical_Point const& min_corner, WT_Logical_Point const& max_corner, bool copy)
    : WT_Image_Base(rows, columns, format, identifier, color_map, data_size, data, min_corner, max_corner, copy)
{
}

int WT_Image::format_of_keyword(char const* keyword) const
{
    static char const* const names[] = {"bitonal", "group 3X", "indexed", "mapped", "RGB", "RGBA", "JPEG"};
    for (int i = 0; i < 7; ++i)
        if (std::strcmp(keyword, names[i]) == 0)
            return i + 2;
    return -1;
}

char const* WT_Image::keyword_of_format(int format) const
{
    static char const* const names[] = {"bitonal", "group 3X", "indexed", "mapped", "RGB", "RGBA", "JPEG"};
    return format >= 2 && format <= 8 ? names[format - 2] : "";
}

WT_Result WT_Image::process(WT_File& file)
{
    return file.call_action(file.image_action(), *this);
}

WT_Result WT_Image::default_process(WT_Image&, WT_File&)
{
    return WT_Result::Ok;
}

WT_Result WT_Image::serialize(WT_File& file) const
{
    WT_Result result = file.flush_delayed_drawable();
    if (result != WT_Result::Ok)
        return result;
    WT_Integer32 mask = 0x24210C;
    switch (m_format) {
    case Bitonal_Mapped: {
        // Streams carry bitonal rows as Group 3X: a coded copy is written.
        WT_Image coded(m_rows, m_columns, m_format, m_identifier, m_color_map, m_data_size, m_data, m_min_corner,
                       m_max_corner, false);
        coded.m_transformed = m_transformed;
        coded.m_relative = m_relative;
        if ((result = coded.convert_bitonal_to_group_3X()) != WT_Result::Ok)
            return result;
        return coded.serialize(file);
    }
    case Group3X_Mapped:
    case Mapped:
        if (m_color_map == nullptr)
            return WT_Result::Write_Failed;
        break;
    case Indexed:
        mask = 0x24230C;
        break;
    case RGB:
    case RGBA:
    case JPEG:
        break;
    default:
        return WT_Result::Not_Supported;
    }
    if ((result = file.desired_rendition().sync(file, mask)) != WT_Result::Ok)
        return result;
    return serialize_body(file);
}

WT_Result WT_Image::convert_bitonal_to_group_3X()
{
    if (m_format == Group3X_Mapped)
        return WT_Result::Ok;
    if (m_format != Bitonal_Mapped || m_color_map == nullptr || m_color_map->size() != 2)
        return WT_Result::Bad_Usage;
    const std::int64_t stride = (m_columns + 7) / 8;
    if (m_data == nullptr || m_data_size < stride * m_rows)
        return WT_Result::Corrupt_Data;
    const float estimate = static_cast<float>(m_rows) * static_cast<float>(m_columns) * 0.125f * 0.2f * 1.2f;
    g3x::Bit_Writer out(static_cast<std::size_t>(estimate));
    if (!out.start())
        return WT_Result::No_Memory;
    for (int r = 0; r < m_rows; ++r) {
        WT_Byte const* row = m_data + r * stride;
        if (!out.put_bit(0) || !out.put_bit(0))
            return WT_Result::No_Memory;
        int x = 0;
        int colour = 0;
        while (x < m_columns) {
            int run = 0;
            while (x + run < m_columns && ((row[(x + run) / 8] >> (7 - (x + run) % 8)) & 1) == colour)
                ++run;
            if (!g3x::write_run(out, colour, run, x + run == m_columns))
                return WT_Result::No_Memory;
            x += run;
            colour ^= 1;
        }
    }
    const auto size = static_cast<WT_Integer32>(out.size());
    replace_data(out.release(), size);
    m_format = Group3X_Mapped;
    return WT_Result::Ok;
}

WT_Result WT_Image::convert_group_3X_to_bitonal()
{
    if (m_format == Bitonal_Mapped)
        return WT_Result::Ok;
    return decode_group_3X(true);
}

WT_Result WT_Image::convert_group_3X_to_mapped()
{
    if (m_format == Mapped)
        return WT_Result::Ok;
    return decode_group_3X(false);
}

// Decodes into rows that grow with the data decoded; on failure the image is unchanged.
WT_Result WT_Image::decode_group_3X(bool packed)
{
    if (m_format != Group3X_Mapped)
        return WT_Result::Bad_Usage;
    const std::int64_t stride = packed ? (m_columns + 7) / 8 : m_columns;
    const std::int64_t total = stride * m_rows;
    if (total > 0x7FFFFFFF)
        return WT_Result::Corrupt_Data;
    WT_Byte* out = nullptr;
    std::int64_t capacity = 0;
    auto emit = [&](int r, std::uint8_t const* row) {
        const std::int64_t need = (r + 1) * stride;
        if (need > capacity) {
            const std::int64_t grown = std::min(total, std::max(need, 2 * capacity));
            auto* p = static_cast<WT_Byte*>(std::realloc(out, static_cast<std::size_t>(grown)));
            if (p == nullptr)
                return false;
            out = p;
            capacity = grown;
        }
        WT_Byte* dst = out + r * stride;
        if (packed) {
            std::memset(dst, 0, static_cast<std::size_t>(stride));
            for (int x = 0; x < m_columns; ++x)
                if (row[x])
                    dst[x / 8] = static_cast<WT_Byte>(dst[x / 8] | (0x80 >> (x % 8)));
        } else if (stride > 0) {
            std::memcpy(dst, row, static_cast<std::size_t>(stride));
        }
        return true;
    };
    const WT_Result::Enum result = g3x::decode(m_data, m_data == nullptr ? 0 : m_data_size, m_rows, m_columns, emit);
    if (result != WT_Result::Ok) {
        std::free(out);
        return result;
    }
    replace_data(out, static_cast<WT_Integer32>(total));
    m_format = packed ? Bitonal_Mapped : Mapped;
    return WT_Result::Ok;
}
