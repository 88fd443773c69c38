/*
 * Reads, writes, places and converts raster images. Reading is a state machine: materialize steps
 * m_stage from field to field and returns on any result but Ok, so a later call goes on at the
 * same stage; finish then applies the transform and readies the object for another read.
 * WT_Image::serialize syncs the rendition and passes to serialize_body, after coding bitonal rows
 * as Group 3X in a temporary that borrows the data. Pixel data and colour map may be borrowed or
 * owned; two flags record which, and the code that frees or replaces them follows those flags.
 */
#include "w2d/objects/image.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "w2d/objects/color.h"
#include "w2d/objects/group3x.h"
#include "w2d/stream/file.h"

namespace {

// The most bytes read_data asks for at once, 65536.
const WT_Integer32 read_chunk = 1 << 16;

// Returns a malloc'd copy, to match the free in the destructor, or null when there is nothing to
// copy. Throws No_Memory, as its caller is a constructor.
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

// Turns an exception from the allocation into null, so that materialize can return No_Memory in
// place of throwing.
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

// A binary image has no keyword or leading identifier to read, so it starts at Columns with the
// format given here; an ASCII image learns its format from the keyword.
WT_Image_Base::WT_Image_Base(WT_Byte format, bool binary) : m_format(format), m_stage(binary ? Columns : Keyword) {}

WT_Image_Base::WT_Image_Base(WT_Unsigned_Integer16 rows, WT_Unsigned_Integer16 columns, WT_Byte format,
                             WT_Integer32 identifier, WT_Color_Map const* color_map, WT_Integer32 data_size,
                             WT_Byte const* data, WT_Logical_Point const& min_corner,
                             WT_Logical_Point const& max_corner, bool copy)
    : m_rows(rows), m_columns(columns), m_format(format), m_identifier(identifier), m_data_size(data_size),
      m_min_corner(min_corner), m_max_corner(max_corner), m_stage(Columns)
{
    // Borrowed data and map must outlive the image. The ownership flags are not set, so neither is
    // freed here, and replace_data swaps the pointer without touching the caller's bytes.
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
            // The destructor does not run when a constructor throws, so the map and the data
            // copied above are released by hand.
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
    // The ownership flag stays as it was; code that installs a new map afterwards sets it to true.
    if (m_owns_color_map)
        delete m_color_map;
    m_color_map = nullptr;
}

// Takes over data, which must come from malloc since it is later passed to free. The old buffer is
// freed unless borrowed, so data must not point into it.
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
    // Both corners are computed before either reference is written, so an unsupported rotation
    // throws with the corners unchanged.
    const WT_Logical_Point a = min_corner.transform(transform);
    const WT_Logical_Point b = max_corner.transform(transform);
    switch (transform.rotation()) {
    case 0:
        min_corner = a;
        max_corner = b;
        break;
    case 90:
        // After a quarter turn the transformed corners are no longer lower left and upper right.
        // If (0,0) and (4,2) become a = (0,0) and b = (-2,4), the pair is rebuilt as min (-2,0)
        // and max (0,4).
        min_corner = WT_Logical_Point(b.m_x, a.m_y);
        max_corner = WT_Logical_Point(a.m_x, b.m_y);
        break;
    case 180:
        // Half a turn exchanges the two corners completely.
        min_corner = b;
        max_corner = a;
        break;
    case 270:
        // The mirror case of 90: (0,0) and (4,2) become a = (0,0) and b = (2,-4), giving min
        // (0,-4) and max (2,0).
        min_corner = WT_Logical_Point(a.m_x, b.m_y);
        max_corner = WT_Logical_Point(b.m_x, a.m_y);
        break;
    default:
        throw WT_Result::Not_Supported;
    }
}

void WT_Image_Base::transform(WT_Logical_Transform const& transform)
{
    // The flag keeps the transform from being applied twice; serialize_body checks it too before
    // transforming what it writes.
    if (m_transformed)
        return;
    transformed_corners(transform, m_min_corner, m_max_corner);
    m_transformed = true;
}

void WT_Image_Base::make_relative(WT_File& file)
{
    if (m_relative)
        return;
    // Min is converted before max, the order in which the corners stand in the stream;
    // make_absolute and serialize_body keep the same order.
    m_min_corner = file.to_relative(m_min_corner);
    m_max_corner = file.to_relative(m_max_corner);
    m_relative = true;
}

void WT_Image_Base::make_absolute(WT_File& file)
{
    // Does nothing for corners that are already absolute, so materialize can call it for ASCII
    // images as well.
    if (!m_relative)
        return;
    m_min_corner = file.from_relative(m_min_corner);
    m_max_corner = file.from_relative(m_max_corner);
    m_relative = false;
}

void WT_Image_Base::update_bounds(WT_File*)
{
    // Two opposite corners are enough to span the image's box. The file argument is not used.
    WT_Drawable::update_bounds(m_min_corner, nullptr);
    WT_Drawable::update_bounds(m_max_corner, nullptr);
}

// Data is read in pieces into a buffer that grows with what has arrived, so a size
// claimed by the stream is never allocated before its bytes exist.
WT_Result WT_Image_Base::read_data(WT_File& file, bool hex)
{
    while (m_data_read < m_data_size) {
        // Depends on m_data_read alone, so after an interrupted read the same chunk is asked for
        // again.
        const WT_Integer32 chunk = std::min(read_chunk, m_data_size - m_data_read);
        if (m_data_capacity - m_data_read < chunk) {
            const std::int64_t doubled = 2 * static_cast<std::int64_t>(m_data_capacity);
            // Doubles the buffer, but not past the data size and never below what this chunk
            // needs. For 200000 bytes the capacity goes 65536, 131072, 200000, and the last 3392
            // bytes fit without growing. The doubling is done in 64 bits to avoid overflow.
            const std::int64_t wanted = std::max<std::int64_t>(m_data_read + chunk, std::min<std::int64_t>(doubled, m_data_size));
            // On failure m_data still holds the old block, which stays owned and is freed later.
            auto* grown = static_cast<WT_Byte*>(std::realloc(m_data, static_cast<std::size_t>(wanted)));
            if (grown == nullptr)
                return WT_Result::No_Memory;
            m_data = grown;
            m_data_capacity = static_cast<WT_Integer32>(wanted);
        }
        WT_Result result = hex ? file.read_hex(chunk, m_data + m_data_read) : file.read(chunk, m_data + m_data_read);
        if (result != WT_Result::Ok)
            return result;
        // Advances after a complete chunk, so m_data_read counts just the bytes that are really in
        // the buffer.
        m_data_read += chunk;
    }
    return WT_Result::Ok;
}

// Reads either form with one set of stages. ASCII order is keyword, identifier, columns and rows,
// corners, optional map, then data in parentheses; binary order is columns, rows, corners,
// identifier, optional map, data.
WT_Result WT_Image_Base::materialize(WT_Opcode const& opcode, WT_File& file)
{
    const bool ascii = opcode.type() == WT_Opcode::Extended_ASCII;
    if (!ascii && opcode.type() != WT_Opcode::Extended_Binary)
        return WT_Result::Wrong_Opcode_Kind;
    // An object made for ASCII, or reused after finish, stands at Keyword, a stage the binary form
    // does not have.
    if (!ascii && m_stage == Keyword)
        m_stage = Columns;
    WT_Result result;
    for (;;) {
        switch (m_stage) {
        case Keyword: {
            std::string keyword;
            if ((result = file.read_ascii_string(keyword, 40)) != WT_Result::Ok)
                return result;
            // The keyword decides the format, and with it whether a colour map is expected later.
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
            // Checked here because both forms pass through this stage, the binary one with the
            // format set at construction.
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
            // Binary corners come as differences and are made absolute at once; for ASCII the flag
            // is false and the call below changes nothing.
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
            // In the binary form the map, when the format has one, stands between the identifier
            // and the data size.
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
            // A byte count of 0 announces that no map follows, so the opcode stage is passed over.
            m_stage = m_map_byte_count != 0 ? Map_Opcode : Whitespace;
            break;
        }
        case Map_Opcode:
            if ((result = m_token_reader.read_next(file, false)) != WT_Result::Ok)
                return result;
            // Any other opcode at this place means the image is malformed.
            if (!is_color_map_opcode(m_token_reader))
                return WT_Result::Corrupt_Data;
            // A map from an earlier read, or a borrowed one, is let go before the new one is
            // installed.
            free_color_map();
            if ((m_color_map = new_cleared_map()) == nullptr)
                return WT_Result::No_Memory;
            m_owns_color_map = true;
            m_stage = Map_Entries;
            break;
        case Map_Entries:
            // The ASCII map is a nested opcode of its own, read with the token found in the stage
            // before. The binary map has no opcode, so just its entries are read.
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
            // The parenthesis was taken as a plain byte, so the file's depth is raised by hand.
            file.increment_paren_depth();
            m_stage = Data_Size;
            break;
        }
        case Data_Size:
            if ((result = ascii ? file.read_ascii(m_data_size) : file.read_int32(m_data_size)) != WT_Result::Ok)
                return result;
            // A size of 0 is accepted and leaves m_data null.
            if (m_data_size < 0)
                return WT_Result::Corrupt_Data;
            if (!ascii) {
                // The data may not run past the end the opcode's size field declares.
                const std::int64_t map_bytes = m_color_map != nullptr && format_has_color_map(m_format)
                                                   ? 4 * static_cast<std::int64_t>(m_color_map->size()) + 1
                                                   : 0;
                // 31 is what surrounds map and data in the declared size: format, columns and rows
                // 2 bytes apiece, two corners of 8, identifier 4, data size 4 and the closing
                // brace 1. With 10 data bytes and a 2-entry map of 4 * 2 + 1 = 9, the declared
                // size must be at least 50. The sum is in 64 bits, so a huge size cannot wrap and
                // pass.
                if (static_cast<std::int64_t>(m_data_size) + map_bytes + 31 > opcode.binary_size())
                    return WT_Result::Corrupt_Data;
            }
            // Earlier data goes before the new read starts. Resetting the counters with it
            // matters: read_data would otherwise write behind a null pointer or believe it had
            // finished.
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
                // Bounded by the data received as well as by rows times columns, so the exchange
                // stays inside the buffer when the two disagree.
                const std::int64_t pixels = std::min<std::int64_t>(static_cast<std::int64_t>(m_rows) * m_columns, m_data_size / 4);
                // Exchanges red and blue, as the binary stream is red first and memory blue first.
                // The stage moves on right after, so a resumed call does not swap them back. ASCII
                // data is neither swapped here nor when written.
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
                // A missing brace shows that the sizes did not match the contents.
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
    // Puts the state machine back to its start; a binary read moves on from Keyword by itself.
    m_stage = Keyword;
    // The corners just read are fresh from the stream, so a flag left from earlier use must not
    // suppress the transform.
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
    // An image already transformed keeps its corners, or the transform would be applied a second
    // time.
    if (file.heuristics().apply_transform() && !m_transformed)
        transformed_corners(file.heuristics().transform(), min_corner, max_corner);
    const bool with_map = format_has_color_map(m_format) && m_color_map != nullptr;
    WT_Result result;
    // The ASCII form repeats the field order that materialize expects, with a comma between
    // columns and rows.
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
            // The count is the size of the map in its binary form, a count byte and 4 bytes per
            // entry: 9 for 2 entries. It is written just for image kinds that also read it.
            if (ascii_map_byte_count() &&
                ((result = file.write_ascii(4 * m_color_map->size() + 1)) != WT_Result::Ok || (result = file.write(" ")) != WT_Result::Ok))
                return result;
            if ((result = m_color_map->serialize(file)) != WT_Result::Ok)
                return result;
        }
        // Opens the inner parenthesis around size and hex data; the "))" below closes it and the
        // image.
        if ((result = file.write(" (")) != WT_Result::Ok || (result = file.write_ascii(m_data_size)) != WT_Result::Ok ||
            (result = file.write(" ")) != WT_Result::Ok || (result = file.write_hex(m_data_size, m_data)) != WT_Result::Ok)
            return result;
        return file.write("))");
    }

    if (with_map && (m_color_map->size() < 1 || m_color_map->size() > 256))
        return WT_Result::Bad_Usage; // the binary count byte holds 1 to 256 entries
    const bool rgba = m_format == WT_Image::RGBA;
    // Binary RGBA must hold exactly 4 bytes per pixel. This is checked before the first byte of
    // the opcode goes out, and it makes the size a multiple of 4 for the swapping below.
    if (rgba && static_cast<std::int64_t>(m_rows) * m_columns * 4 != m_data_size)
        return WT_Result::Bad_Usage;
    const WT_Integer32 map_bytes = with_map ? 4 * m_color_map->size() + 1 : 0;
    // Works on the local copies. Corners that are already relative are written as they stand.
    if (!m_relative) {
        min_corner = file.to_relative(min_corner);
        max_corner = file.to_relative(max_corner);
    }
    // The size counts what follows it up to and including the closing brace, by the same sum that
    // Data_Size checks on reading.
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

// Starts at the keyword stage; RGBA is a placeholder until an ASCII keyword sets the format, and
// binary reads should use the constructor that takes one.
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
    // The format is the position plus 2: "bitonal" gives 2 and "RGB", at index 4, gives 6. The
    // match is exact, including case, and -1 means unknown.
    for (int i = 0; i < 7; ++i)
        if (std::strcmp(keyword, names[i]) == 0)
            return i + 2;
    return -1;
}

char const* WT_Image::keyword_of_format(int format) const
{
    // Must list the same names in the same order as format_of_keyword, or an image would be read
    // back in another format. Format 7 gives names[5], "RGBA"; a format outside 2 to 8 gives an
    // empty string.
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
    // A held drawable is flushed before this image's attributes are synced, which keeps the order
    // of drawing.
    WT_Result result = file.flush_delayed_drawable();
    if (result != WT_Result::Ok)
        return result;
    WT_Integer32 mask = 0x24210C;
    switch (m_format) {
    case Bitonal_Mapped: {
        // Streams carry bitonal rows as Group 3X: a coded copy is written.
        WT_Image coded(m_rows, m_columns, m_format, m_identifier, m_color_map, m_data_size, m_data, m_min_corner,
                       m_max_corner, false);
        // The constructor does not take these flags. Without them the copy would be transformed,
        // or its corners made relative, a second time.
        coded.m_transformed = m_transformed;
        coded.m_relative = m_relative;
        // The conversion gives the copy its own buffer and does not free the borrowed one, so this
        // image keeps its pixels and format.
        if ((result = coded.convert_bitonal_to_group_3X()) != WT_Result::Ok)
            return result;
        // The copy is now Group3X_Mapped and takes the ordinary path below, so this recursion goes
        // one level deep.
        return coded.serialize(file);
    }
    case Group3X_Mapped:
    case Mapped:
        // Mapped pixels mean nothing without a map, so this fails before any attribute is synced.
        if (m_color_map == nullptr)
            return WT_Result::Write_Failed;
        break;
    case Indexed:
        // Indexed images have no map of their own in this switch and sync with a different mask.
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
    // A bit can name just two colours, so the map must have exactly two entries.
    if (m_format != Bitonal_Mapped || m_color_map == nullptr || m_color_map->size() != 2)
        return WT_Result::Bad_Usage;
    const std::int64_t stride = (m_columns + 7) / 8;
    // The encoder reads whole rows without knowing the buffer's size, so the data must cover them:
    // 20 columns and 10 rows need 3 * 10 = 30 bytes.
    if (m_data == nullptr || m_data_size < stride * m_rows)
        return WT_Result::Corrupt_Data;
    WT_Byte* code = nullptr;
    WT_Integer32 size = 0;
    WT_Result result = WT_Group3X::encode(m_data, m_rows, m_columns, code, size);
    if (result != WT_Result::Ok)
        return result;
    // Reached after the encoding has succeeded, so on failure data and format stay as they were.
    // From here on the image owns the coded buffer.
    replace_data(code, size);
    m_format = Group3X_Mapped;
    return WT_Result::Ok;
}

WT_Result WT_Image::convert_group_3X_to_bitonal()
{
    // Already in the wanted format, so a repeated call is harmless; other formats than Group 3X
    // get Bad_Usage from decode_group_3X.
    if (m_format == Bitonal_Mapped)
        return WT_Result::Ok;
    return decode_group_3X(true);
}

WT_Result WT_Image::convert_group_3X_to_mapped()
{
    if (m_format == Mapped)
        return WT_Result::Ok;
    // Unpacked rows give one byte per pixel, holding the colour index 0 or 1, which suits the
    // Mapped format with the map unchanged.
    return decode_group_3X(false);
}

// On failure the image is unchanged.
WT_Result WT_Image::decode_group_3X(bool packed)
{
    if (m_format != Group3X_Mapped)
        return WT_Result::Bad_Usage;
    WT_Byte* rows = nullptr;
    WT_Integer32 size = 0;
    WT_Result result = WT_Group3X::decode(m_data, m_data_size, m_rows, m_columns, packed, rows, size);
    if (result != WT_Result::Ok)
        return result;
    // Data and format change together after the decoding succeeded, since the format tells how the
    // bytes are to be read.
    replace_data(rows, size);
    m_format = packed ? Bitonal_Mapped : Mapped;
    return WT_Result::Ok;
}
