// Pen patterns with their own colour map.
#include "w2d/objects/pen_pattern.h"

#include "w2d/objects/color.h"
#include "w2d/objects/result_check.h"
#include "w2d/stream/file.h"

#include <new>

namespace {

// Failure leaves as a thrown No_Memory because the constructor and operator= that call this have
// no result to return.
WT_Color_Map* copy_map(WT_Color_Map const& map)
{
    WT_Color_Map* copy = new (std::nothrow) WT_Color_Map(map);
    if (!copy)
        throw WT_Result::No_Memory;
    return copy;
}

// Values of m_stage, the step a resumed materialize goes on with. Zero stands for no read in
// progress, so the steps start at 1.
enum Stage { Pattern = 1, Value = 2, Map_Flag = 3, Map_Opcode = 4, Map = 5, End = 8 };

} // namespace

WT_Pen_Pattern::WT_Pen_Pattern() : m_pattern(1), m_value(0), m_map(nullptr), m_owns_map(false), m_stage(0) {}

WT_Pen_Pattern::WT_Pen_Pattern(WT_Integer32 pattern, WT_Unsigned_Integer32 value, WT_Boolean keep_map,
                               WT_Color_Map const* map, WT_Boolean owns)
    : m_pattern(pattern), m_value(value), m_map(nullptr), m_owns_map(owns), m_stage(0)
{
    if (!keep_map)
        return;
    // An owned map is duplicated, so the caller keeps its own; a borrowed one must outlive this
    // pattern. The const_cast just fits the member's type: materialize drops a borrowed pointer
    // before it creates the map it fills.
    if (map && owns)
        m_map = copy_map(*map);
    else
        m_map = const_cast<WT_Color_Map*>(map);
}

// Delegating first gives operator= a null map to release, and lets the destructor run if copying
// the map throws.
WT_Pen_Pattern::WT_Pen_Pattern(WT_Pen_Pattern const& other) : WT_Pen_Pattern() { *this = other; }

WT_Pen_Pattern& WT_Pen_Pattern::operator=(WT_Pen_Pattern const& other)
{
    if (this == &other)
        return *this;
    WT_Attribute::operator=(other);
    m_pattern = other.m_pattern;
    m_value = other.m_value;
    // Also clears the ownership flag, which the borrowed case below relies on. If copy_map then
    // throws, this object is left without a map but with the new pattern and value.
    release_map();
    if (other.m_map && other.m_owns_map) {
        m_map = copy_map(*other.m_map);
        m_owns_map = true;
    } else {
        m_map = other.m_map;
    }
    return *this;
}

WT_Pen_Pattern::~WT_Pen_Pattern() { release_map(); }

void WT_Pen_Pattern::release_map()
{
    if (m_owns_map)
        delete m_map;
    m_map = nullptr;
    m_owns_map = false;
}

// Works as a state machine over m_stage: a read that stops early leaves m_stage on the unfinished
// step, and the next call re-enters there. ASCII and binary share the steps and differ in how each
// operand is read.
WT_Result WT_Pen_Pattern::materialize(WT_Opcode const& opcode, WT_File& file)
{
    const WT_Boolean ascii = opcode.type() == WT_Opcode::Extended_ASCII;
    if (!ascii && opcode.type() != WT_Opcode::Extended_Binary)
        return WT_Result::Wrong_Opcode_Kind;
    if (m_stage == 0)
        m_stage = Pattern;
    for (;;) {
        switch (m_stage) {
        case Pattern:
            WT_TRY(ascii ? file.read_ascii(m_pattern) : file.read_int32(m_pattern));
            if (m_pattern < Min_Pattern || m_pattern > Max_Pattern)
                return WT_Result::Not_Supported;
            // Patterns 1 to 5 carry a value, so pattern 3 goes on to Value while pattern 7 goes
            // straight to Map_Flag.
            m_stage = has_value(m_pattern) ? Value : Map_Flag;
            break;
        case Value:
            WT_TRY(ascii ? file.read_ascii_uint32(m_value) : file.read_uint32(m_value));
            m_stage = Map_Flag;
            break;
        case Map_Flag: {
            WT_Integer32 flag = 0;
            if (ascii) {
                WT_TRY(file.read_ascii(flag));
            } else {
                WT_Byte byte = 0;
                WT_TRY(file.read_byte(byte));
                // The binary flag is the character '0' or '1', not the number; another byte
                // becomes -1 and is refused below.
                flag = byte == '1' ? 1 : byte == '0' ? 0 : -1;
            }
            if (flag != 0 && flag != 1)
                return WT_Result::Not_Supported;
            m_stage = flag ? Map_Opcode : End;
            break;
        }
        case Map_Opcode: {
            // The ASCII map has its own opcode, kept in m_opcode because the Map step may run in a
            // later call. In binary the entries follow directly, so this step just creates the
            // map.
            if (ascii) {
                WT_TRY(m_opcode.read_next(file));
                if (!m_opcode.token_is("(ColorMap"))
                    return WT_Result::Corrupt_Data;
            }
            release_map();
            m_map = new (std::nothrow) WT_Color_Map(38);
            if (!m_map)
                return WT_Result::No_Memory;
            m_owns_map = true;
            m_map->clear();
            m_stage = Map;
            break;
        }
        case Map:
            WT_TRY(ascii ? m_map->materialize(m_opcode, file) : m_map->materialize_entries(opcode, file, true, false));
            m_stage = End;
            break;
        case End:
            if (ascii) {
                WT_TRY(opcode.skip_to_closing_paren(file));
            } else {
                WT_Byte close = 0;
                WT_TRY(file.read_byte(close));
                if (close != '}')
                    return WT_Result::Corrupt_Data;
            }
            // Back to zero, so that the next call starts a new read.
            m_stage = 0;
            set_materialized(true);
            return WT_Result::Ok;
        default:
            return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_Pen_Pattern::process(WT_File& file) { return file.call_action(file.pen_pattern_action(), *this); }

WT_Result WT_Pen_Pattern::serialize(WT_File& file) const
{
    WT_TRY(file.prepare_object_write());
    if (m_pattern < Min_Pattern || m_pattern > Max_Pattern)
        return WT_Result::Not_Supported;
    const WT_Boolean valued = has_value(m_pattern);
    if (file.heuristics().allow_binary_data()) {
        // Counts what follows the size field: 2 bytes of id, 4 of pattern, 1 of map flag and 1 for
        // the closing brace make 8, and a value adds 4. A map adds 1 byte plus 4 per colour, so
        // pattern 3 with a two-colour map gives 12 + 9 = 21.
        WT_Integer32 size = valued ? 12 : 8;
        if (m_map)
            size += 4 * m_map->size() + 1;
        WT_TRY(file.write_byte('{'));
        WT_TRY(file.write_int32(size));
        WT_TRY(file.write_uint16(kBinaryId));
        WT_TRY(file.write_int32(m_pattern));
        if (valued)
            WT_TRY(file.write_uint32(m_value));
        WT_TRY(file.write_byte(m_map ? '1' : '0'));
        if (m_map)
            WT_TRY(m_map->serialize_entries(file));
        return file.write_byte('}');
    }
    WT_TRY(file.write_indent());
    WT_TRY(file.write("(PenPattern "));
    WT_TRY(file.write_ascii(m_pattern));
    WT_TRY(file.write(" "));
    if (valued) {
        WT_TRY(file.write_ascii_uint32(m_value));
        WT_TRY(file.write(" "));
    }
    WT_TRY(file.write(m_map ? "1" : "0"));
    // Pattern 7 without a map ends in two spaces, "(PenPattern 7 0  )", while pattern 3 with value
    // 9 ends in one, "(PenPattern 3 9 0 )".
    if (!valued)
        WT_TRY(file.write(" "));
    if (m_map) {
        WT_TRY(file.write(" "));
        WT_TRY(m_map->serialize(file));
    }
    return file.write(" )");
}

// Left unread, the operands still have to go: the ASCII form to its ")", the binary form by
// its size (which counts the id already read).
WT_Result WT_Pen_Pattern::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    switch (opcode.type()) {
    case WT_Opcode::Extended_ASCII:
        return opcode.skip_to_closing_paren(file);
    case WT_Opcode::Extended_Binary:
        // A smaller size would make the skip length negative; a size of 8 leaves 6 bytes to skip.
        if (opcode.binary_size() < 2)
            return WT_Result::Corrupt_Data;
        return file.skip(opcode.binary_size() - 2);
    default:
        return WT_Result::Wrong_Opcode_Kind;
    }
}

WT_Result WT_Pen_Pattern::sync(WT_File& file) const
{
    WT_Pen_Pattern& in_effect = file.rendition().pen_pattern();
    if (*this == static_cast<WT_Attribute const&>(in_effect))
        return WT_Result::Ok;
    WT_TRY(serialize(file));
    // Updated after the write has succeeded, so a failed write leaves the difference standing and
    // the next sync tries again.
    in_effect = *this;
    return WT_Result::Ok;
}

WT_Boolean WT_Pen_Pattern::operator==(WT_Attribute const& other) const
{
    if (other.object_id() != Pen_Pattern_ID)
        return false;
    WT_Pen_Pattern const& o = static_cast<WT_Pen_Pattern const&>(other);
    if (m_pattern != o.m_pattern || m_value != o.m_value || (m_map == nullptr) != (o.m_map == nullptr))
        return false;
    // Here both maps are null or both are set. They are compared through the map's own operator==,
    // so neither the pointer nor its ownership matters.
    return !m_map || *m_map == static_cast<WT_Attribute const&>(*o.m_map);
}

WT_Result WT_Pen_Pattern::default_process(WT_Pen_Pattern& item, WT_File& file)
{
    file.rendition().pen_pattern() = item;
    return WT_Result::Ok;
}
