/*
 * Reads and writes an embedded font as a record of flags and three byte buffers, in a binary or an
 * ASCII form, and a list of trusted font names in ASCII only. A font points either at the caller's
 * arrays or, after reading, at its own vectors. Writing checks the values first and falls back to
 * binary where ASCII would lose bytes. Both readers keep their place in m_stage, so a call that
 * stops early is taken up again at the same field. The list holds its own copies of the items, in
 * order.
 */
#include "w2d/objects/embedded_font.h"

#include <algorithm>
#include <new>
#include <string>

#include "w2d/objects/result_check.h"
#include "w2d/stream/file.h"

namespace {

const WT_Unsigned_Integer16 kBinaryId = 318;
// The binary size field counts, beside the three buffers: id 2, request 4, privilege 1,
// character set 1, three lengths 4 each, the closing brace 1.
const WT_Integer32 kBinaryFixedSize = 21;
// Logfont names are read in pieces of this many bytes, so storage follows the input.
const WT_Integer32 kHexChunk = 4096;
// Longest trusted font name read.
const int kMaxFontName = 65535;

WT_Byte const* data_or_null(std::vector<WT_Byte> const& buffer)
{
    return buffer.empty() ? nullptr : buffer.data();
}

} // namespace

// ---- WT_Embedded_Font ----

WT_Embedded_Font::WT_Embedded_Font()
    : m_request_type(1), m_privilege(0), m_character_set_type(0), m_data_size(0), m_data(nullptr),
      m_face_name_length(0), m_face_name(nullptr), m_owns_buffers(false), m_logfont_name_length(0),
      m_logfont_name(nullptr), m_stage(Start), m_hex_done(0)
{
}

// Stores the three pointers without copying what they point at, so the arrays must stay alive and
// unchanged as long as the font uses them.
WT_Embedded_Font::WT_Embedded_Font(WT_Integer32 request_type, WT_Byte privilege, WT_Byte character_set_type,
                                   WT_Integer32 data_size, WT_Byte const* data, WT_Integer32 face_name_length,
                                   WT_Byte const* face_name, WT_Integer32 logfont_name_length,
                                   WT_Byte const* logfont_name)
    : m_request_type(request_type), m_privilege(privilege), m_character_set_type(character_set_type),
      m_data_size(data_size), m_data(data), m_face_name_length(face_name_length), m_face_name(face_name),
      m_owns_buffers(false), m_logfont_name_length(logfont_name_length), m_logfont_name(logfont_name),
      m_stage(Start), m_hex_done(0)
{
}

// Must run after the last byte is read: growing a vector can move its storage, which would leave
// pointers taken earlier dangling. The same goes for later changes to the vectors.
void WT_Embedded_Font::take_buffers()
{
    m_owns_buffers = true;
    m_data = data_or_null(m_data_buffer);
    m_face_name = data_or_null(m_face_name_buffer);
    m_logfont_name = data_or_null(m_logfont_name_buffer);
}

// At least one bit of Request_Bits has to be set; further bits do not make the font invalid. A
// null pointer is accepted only together with a length of 0, which is what data_or_null gives for
// an empty buffer.
WT_Boolean WT_Embedded_Font::valid() const
{
    return (m_request_type & Request_Bits) != 0 && m_privilege >= Privilege_Min && m_privilege <= Privilege_Max &&
           m_character_set_type >= Character_Set_Min && m_character_set_type <= Character_Set_Max &&
           m_data_size >= 0 && m_face_name_length >= 0 && m_logfont_name_length >= 0 &&
           (m_data || !m_data_size) && (m_face_name || !m_face_name_length) &&
           (m_logfont_name || !m_logfont_name_length);
}

// The ASCII reader skips white space before the first raw byte, so a block that itself starts with
// white space would lose it. Data of 2 bytes, a space and A, would come back as A and the
// separator after it. Only the first byte matters, and the logfont name needs no test because it
// is written in hexadecimal.
WT_Boolean WT_Embedded_Font::ascii_form_carries_values() const
{
    return !(m_data_size > 0 && WT_File::is_whitespace(m_data[0])) &&
           !(m_face_name_length > 0 && WT_File::is_whitespace(m_face_name[0]));
}

WT_Result WT_Embedded_Font::serialize(WT_File& file) const
{
    WT_TRY(file.prepare_object_write());
    if (!valid())
        return WT_Result::Not_Supported;
    // Binary is chosen even when the heuristics do not allow it if the ASCII form could not be
    // read back.
    if (file.heuristics().allow_binary_data() || !ascii_form_carries_values())
        return serialize_binary(file);
    WT_TRY(file.write_geometry_indent());
    WT_TRY(file.write("(Embedded_Font "));
    WT_TRY(file.write_ascii(m_request_type));
    WT_TRY(file.write(" "));
    WT_TRY(file.write_ascii(m_privilege));
    WT_TRY(file.write(" "));
    WT_TRY(file.write_ascii(m_character_set_type));
    WT_TRY(file.write(" "));
    WT_TRY(file.write_ascii(m_data_size));
    WT_TRY(file.write(" "));
    WT_TRY(file.write_bytes(m_data_size, m_data));
    WT_TRY(file.write(" "));
    WT_TRY(file.write_ascii(m_face_name_length));
    WT_TRY(file.write(" "));
    WT_TRY(file.write_bytes(m_face_name_length, m_face_name));
    WT_TRY(file.write(" ("));
    WT_TRY(file.write_ascii(m_logfont_name_length));
    WT_TRY(file.write(" "));
    WT_TRY(file.write_hex(m_logfont_name_length, m_logfont_name));
    return file.write("))");
}

// The sum is taken in long long because three 32-bit lengths could overflow an int. The size
// covers what follows the size field, closing brace included: 100 data bytes, a face name of 10
// and a logfont name of 20 give 130 + 21 = 151. The three buffers together can hold at most
// 2147483626 bytes.
WT_Result WT_Embedded_Font::serialize_binary(WT_File& file) const
{
    // Sizes that would overflow the size field cannot be framed.
    long long const size = static_cast<long long>(m_data_size) + m_face_name_length + m_logfont_name_length +
                           kBinaryFixedSize;
    if (size > 0x7FFFFFFF)
        return WT_Result::Not_Supported;
    WT_TRY(file.write("{"));
    WT_TRY(file.write_int32(static_cast<WT_Integer32>(size)));
    WT_TRY(file.write_uint16(kBinaryId));
    WT_TRY(file.write_int32(m_request_type));
    WT_TRY(file.write_byte(m_privilege));
    WT_TRY(file.write_byte(m_character_set_type));
    WT_TRY(file.write_int32(m_data_size));
    WT_TRY(file.write_bytes(m_data_size, m_data));
    WT_TRY(file.write_int32(m_face_name_length));
    WT_TRY(file.write_bytes(m_face_name_length, m_face_name));
    WT_TRY(file.write_int32(m_logfont_name_length));
    WT_TRY(file.write_bytes(m_logfont_name_length, m_logfont_name));
    return file.write("}");
}

// A negative length is refused here, before it can serve as the count of a block read or be cast
// to an unsigned size in read_hex_block.
WT_Result WT_Embedded_Font::read_length(WT_File& file, WT_Boolean ascii, WT_Integer32& length)
{
    WT_TRY(ascii ? file.read_ascii(length) : file.read_int32(length));
    return length < 0 ? WT_Result(WT_Result::Corrupt_Data) : WT_Result(WT_Result::Ok);
}

WT_Result WT_Embedded_Font::read_hex_block(WT_File& file, WT_Integer32 total, std::vector<WT_Byte>& into)
{
    // Storage grows a piece at a time as the digits arrive; a resumed call repeats read_hex
    // with the same count and buffer.
    std::size_t const target = static_cast<std::size_t>(total);
    // m_hex_done counts finished bytes and moves on only after a piece is complete. For a total of
    // 5000 the pieces are 4096 and 904 bytes; for 0 the loop does not run.
    while (m_hex_done < target) {
        std::size_t const piece = std::min<std::size_t>(kHexChunk, target - m_hex_done);
        // On a resumed call the room is already there, so the buffer is not resized and the digits
        // read so far stay where they are.
        if (into.size() < m_hex_done + piece)
            into.resize(m_hex_done + piece);
        WT_TRY(file.read_hex(static_cast<int>(piece), into.data() + m_hex_done));
        m_hex_done += piece;
    }
    return WT_Result::Ok;
}

WT_Result WT_Embedded_Font::materialize(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Extended_Binary && opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Kind;
    WT_TRY(materialize_record(opcode, file, opcode.type() == WT_Opcode::Extended_ASCII));
    take_buffers();
    // Reset on success alone: after an early return m_stage marks the field where the next call
    // goes on.
    m_stage = Start;
    set_materialized(true);
    return WT_Result::Ok;
}

// Both forms carry the same fields in the same order; the ASCII one has decimal numbers,
// white space before the raw bytes, and the logfont name in hexadecimal inside "( )".
WT_Result WT_Embedded_Font::materialize_record(WT_Opcode const& opcode, WT_File& file, WT_Boolean ascii)
{
    for (;;) {
        switch (m_stage) {
        case Start:
            // Done once per record. Clearing at every call would throw away bytes that an earlier,
            // interrupted call had already read.
            m_data_buffer.clear();
            m_face_name_buffer.clear();
            m_logfont_name_buffer.clear();
            m_owns_buffers = true;
            m_hex_done = 0;
            m_stage = Request_Type;
            break;
        case Request_Type:
            // The opening brace, size and id that serialize_binary writes first are not read here;
            // the stream must already stand at the request type.
            WT_TRY(ascii ? file.read_ascii(m_request_type) : file.read_int32(m_request_type));
            m_stage = Privilege;
            break;
        case Privilege:
        case Character_Set: {
            // One case serves both byte fields; the increment below needs Character_Set to follow
            // Privilege and Data_Size to follow Character_Set in the enum.
            WT_Byte& field = m_stage == Privilege ? m_privilege : m_character_set_type;
            if (ascii) {
                WT_Unsigned_Integer16 value = 0;
                WT_TRY(file.read_ascii_uint16(value));
                field = static_cast<WT_Byte>(value);
            } else {
                WT_TRY(file.read_byte(field));
            }
            ++m_stage;
            break;
        }
        case Data_Size:
            WT_TRY(read_length(file, ascii, m_data_size));
            m_stage = Data;
            break;
        case Data:
            // White space is skipped only before the first byte: once bytes arrived they are data.
            if (ascii && m_data_buffer.empty())
                WT_TRY(file.skip_whitespace());
            WT_TRY(file.read_byte_block(m_data_size, m_data_buffer));
            m_stage = Face_Name_Length;
            break;
        case Face_Name_Length:
            WT_TRY(read_length(file, ascii, m_face_name_length));
            m_stage = Face_Name;
            break;
        case Face_Name:
            if (ascii && m_face_name_buffer.empty())
                WT_TRY(file.skip_whitespace());
            WT_TRY(file.read_byte_block(m_face_name_length, m_face_name_buffer));
            // Only the ASCII form has parentheses around the logfont name; in binary its length
            // follows directly.
            m_stage = ascii ? Before_Logfont : Logfont_Length;
            break;
        case Before_Logfont:
            WT_TRY(file.skip_whitespace());
            m_stage = Logfont_Open;
            break;
        case Logfont_Open: {
            WT_Byte paren = 0;
            WT_TRY(file.read_byte(paren));
            if (paren != '(')
                return WT_Result::Corrupt_Data;
            // The final skip then passes both closing parentheses.
            file.increment_paren_depth();
            m_stage = Logfont_Length;
            break;
        }
        case Logfont_Length:
            WT_TRY(read_length(file, ascii, m_logfont_name_length));
            m_stage = Logfont_Name;
            break;
        case Logfont_Name:
            WT_TRY(ascii ? read_hex_block(file, m_logfont_name_length, m_logfont_name_buffer)
                         : file.read_byte_block(m_logfont_name_length, m_logfont_name_buffer));
            m_stage = Close;
            break;
        case Close: {
            if (ascii)
                return opcode.skip_to_closing_paren(file);
            WT_Byte brace = 0;
            WT_TRY(file.read_byte(brace));
            return brace == '}' ? WT_Result(WT_Result::Ok) : WT_Result(WT_Result::Corrupt_Data);
        }
        default: return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_Embedded_Font::process(WT_File& file)
{
    return file.call_action(file.embedded_font_action(), *this);
}

WT_Result WT_Embedded_Font::default_process(WT_Embedded_Font&, WT_File&)
{
    return WT_Result::Ok;
}

// ---- WT_Trusted_Font_Item ----

void WT_Trusted_Font_Item::delete_item(WT_Item* item)
{
    delete static_cast<WT_Trusted_Font_Item*>(item);
}

void WT_Trusted_Font_Item::set(WT_Integer32 index, char16_t const* name)
{
    m_index = index;
    m_name = WT_String(name);
}

void WT_Trusted_Font_Item::set(WT_Integer32 index, char const* name)
{
    m_index = index;
    m_name = name ? name : "";
}

// ---- WT_Trusted_Font_List ----

WT_Trusted_Font_List::WT_Trusted_Font_List(WT_Trusted_Font_List const& other)
    : WT_Object(other), WT_Item_List(), m_stage(Gap)
{
    set(other);
}

WT_Trusted_Font_List& WT_Trusted_Font_List::operator=(WT_Trusted_Font_List const& other)
{
    set(other);
    return *this;
}

WT_Trusted_Font_List::~WT_Trusted_Font_List()
{
    remove_all();
}

// Stores a copy, so the caller may drop or reuse the item. A failed allocation is thrown, since
// there is no return value, and neither set nor materialize catches it.
void WT_Trusted_Font_List::add(WT_Trusted_Font_Item const& item)
{
    WT_Trusted_Font_Item* copy = new (std::nothrow) WT_Trusted_Font_Item(item.index(), item.name());
    if (!copy)
        throw WT_Result::No_Memory;
    add_back(copy);
}

void WT_Trusted_Font_List::set(WT_Trusted_Font_List const& other)
{
    // Assigning a list to itself would otherwise empty it before its items could be copied.
    if (this == &other)
        return;
    remove_all();
    for (WT_Item* item = other.head(); item; item = item->next())
        add(*static_cast<WT_Trusted_Font_Item*>(item));
}

WT_Trusted_Font_Item* WT_Trusted_Font_List::find_by_index(WT_Integer32 index) const
{
    for (WT_Item* item = head(); item; item = item->next())
        if (static_cast<WT_Trusted_Font_Item*>(item)->index() == index)
            return static_cast<WT_Trusted_Font_Item*>(item);
    return nullptr;
}

// Looks up by name, ignoring the index of wanted, and returns the index stored in the first match,
// not its position in the list; -1 means no such name.
WT_Integer32 WT_Trusted_Font_List::index_of(WT_Trusted_Font_Item const& wanted) const
{
    for (WT_Item* item = head(); item; item = item->next())
        if (static_cast<WT_Trusted_Font_Item*>(item)->name() == wanted.name())
            return static_cast<WT_Trusted_Font_Item*>(item)->index();
    return -1;
}

bool WT_Trusted_Font_List::operator==(WT_Trusted_Font_List const& other) const
{
    WT_Item* a = head();
    WT_Item* b = other.head();
    for (; a && b; a = a->next(), b = b->next())
        if (static_cast<WT_Trusted_Font_Item*>(a)->name() != static_cast<WT_Trusted_Font_Item*>(b)->name())
            return false;
    // Lists of different length end the loop with one pointer left: A, B against A leaves a at B
    // and b null, so they differ. Order counts, while indexes are not compared.
    return !a && !b;
}

WT_Result WT_Trusted_Font_List::serialize(WT_File& file) const
{
    WT_TRY(file.prepare_object_write());
    WT_TRY(file.write_indent());
    WT_TRY(file.write("(TrustedFontList "));
    // Two names end up two spaces apart, one written after the first and one before the second;
    // the Gap stage of materialize skips both.
    for (WT_Item* item = head(); item; item = item->next()) {
        if (item != head())
            WT_TRY(file.write(" "));
        char const* name = static_cast<WT_Trusted_Font_Item*>(item)->name().ascii();
        WT_TRY(file.write_quoted_string(name ? name : "", true));
        WT_TRY(file.write(" "));
    }
    return file.write(")");
}

// The stages run Gap, Peek_End, Name and back to Gap until the closing parenthesis. Names join the
// list as they are read, so an interrupted read keeps those it already has.
WT_Result WT_Trusted_Font_List::materialize(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Kind;
    for (;;) {
        switch (m_stage) {
        case Name: {
            std::string name;
            WT_TRY(file.read_ascii_string(name, kMaxFontName));
            // The stream holds names only, so each item read gets index 0.
            add(WT_Trusted_Font_Item(0, WT_String(static_cast<WT_Integer32>(name.size()), name.data())));
            m_stage = Gap;
            break;
        }
        case Gap:
            WT_TRY(file.skip_whitespace());
            m_stage = Peek_End;
            break;
        case Peek_End: {
            WT_Byte byte = 0;
            // Whether another name follows can be told only by taking a byte; if it is not the
            // parenthesis, it belongs to the next name and is put back.
            WT_TRY(file.read_byte(byte));
            if (byte == ')') {
                // The list's own parenthesis: the opcode is complete.
                file.decrement_paren_depth();
                m_stage = Gap;
                set_materialized(true);
                return WT_Result::Ok;
            }
            WT_TRY(file.put_back_byte(byte));
            m_stage = Name;
            break;
        }
        default: return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_Trusted_Font_List::process(WT_File& file)
{
    return file.call_action(file.trusted_font_list_action(), *this);
}

WT_Result WT_Trusted_Font_List::default_process(WT_Trusted_Font_List&, WT_File&)
{
    return WT_Result::Ok;
}
