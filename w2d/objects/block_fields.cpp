// Block meaning, encryption, orientation, alignment, password, GUID and file time.
#include "w2d/objects/block_fields.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "w2d/objects/block_io.h"
#include "w2d/objects/result_check.h"
#include "w2d/stream/file.h"

namespace {

bool is_ascii_opcode(WT_Opcode const& opcode)
{
    return opcode.type() == WT_Opcode::Extended_ASCII;
}

bool is_binary_opcode(WT_Opcode const& opcode)
{
    return opcode.type() == WT_Opcode::Extended_Binary;
}

// "{", the size of what follows, the id.
WT_Result write_record_start(WT_File& file, WT_Integer32 size, WT_Unsigned_Integer16 id)
{
    // The size written here counts everything after the size field itself: the two id bytes, the
    // operands and the closing brace. Each caller works it out by hand, so adding or widening an
    // operand means changing the size passed in as well.
    WT_TRY(file.write_byte('{'));
    WT_TRY(file.write_int32(size));
    return file.write_uint16(id);
}

using wt_block_io::expect_byte;
using wt_block_io::read_record_end;

// In these four tables the trailing spaces are part of the keyword. They are written out as they
// stand and compared exactly on reading, so changing the padding changes both the output and what
// is recognised.
const WT_Keyword_Field::Keyword kBlockMeanings[] = {
    {1, "None     "}, {2, "Seal     "}, {4, "Stamp    "}, {8, "Label    "},
    {16, "Redline  "}, {32, "Reserved1"}, {64, "Reserved2"},
};
const WT_Keyword_Field::Keyword kEncryptions[] = {
    {1, "None     "}, {2, "Reserved1"}, {4, "Reserved2"}, {8, "Reserved3"},
};
const WT_Keyword_Field::Keyword kOrientations[] = {
    {1, "Always_In_Sync  "}, {2, "Always_Different"}, {4, "Decoupled       "},
};
const WT_Keyword_Field::Keyword kAlignments[] = {
    {1, "Align_Center      "}, {2, "Align_Title_Block "}, {4, "Align_Top         "},
    {8, "Align_Bottom      "}, {16, "Align_Left        "}, {32, "Align_Right       "},
    {64, "Align_Top_Left    "}, {128, "Align_Top_Right   "}, {256, "Align_Bottom_Left "},
    {512, "Align_Bottom_Right"}, {1024, "Align_None        "},
};

// Taking the array by reference lets the compiler supply the length, for example 11 for
// kAlignments. A plain pointer would not compile here, so the count cannot drift from the table.
template <std::size_t N>
int count_of(WT_Keyword_Field::Keyword const (&)[N])
{
    return static_cast<int>(N);
}

} // namespace

// ---- keyword fields

char const* WT_Keyword_Field::keyword() const
{
    // The value is matched as a whole number, not bit by bit. Block meaning 2 gives the Seal
    // keyword, but 3 matches no entry and gives null, although 1 and 2 are both in the table.
    Description const& d = description();
    for (int i = 0; i < d.count; ++i)
        if (d.keywords[i].value == m_value)
            return d.keywords[i].text;
    return nullptr;
}

WT_Result WT_Keyword_Field::serialize(WT_File& file) const
{
    Description const& d = description();
    WT_TRY(file.flush_delayed_drawable());
    if (file.heuristics().allow_binary_data()) {
        // 5 is two bytes of id, two of value and one closing brace.
        WT_TRY(write_record_start(file, 5, d.binary_id));
        WT_TRY(file.write_uint16(static_cast<WT_Unsigned_Integer16>(m_value)));
        return file.write_byte('}');
    }
    WT_TRY(file.write_geometry_indent());
    WT_TRY(file.write(d.opcode));
    char const* text = keyword();
    // Without a keyword the outcome depends on the class. A block meaning of 3 is written as
    // "(BlockMeaning )", while an alignment of 3 ends in Not_Supported.
    if (text)
        WT_TRY(file.write_quoted_string(text, true));
    else if (!d.closes_without_keyword)
        return WT_Result::Not_Supported;
    return file.write(")");
}

WT_Result WT_Keyword_Field::materialize(WT_Opcode const& opcode, WT_File& file)
{
    Description const& d = description();
    bool ascii = is_ascii_opcode(opcode);
    if (!ascii && !is_binary_opcode(opcode))
        return WT_Result::Wrong_Opcode_Kind;
    // Stages 0 and 1 both start with the value. If the read fails, the stage stays at 1 and the
    // next call reads the value again; at stage 2 the value is already consumed and only the
    // closing byte is left.
    if (m_stage < 2) {
        m_stage = 1;
        bool matched = false;
        WT_Unsigned_Integer32 value = 0;
        if (ascii) {
            std::string text;
            WT_TRY(file.read_ascii_string(text, 40));
            for (int i = 0; i < d.count && !matched; ++i)
                if (text == d.keywords[i].text) {
                    matched = true;
                    value = d.keywords[i].value;
                }
            // Block meaning is the one class that accepts an unknown ASCII keyword and goes on to
            // the closing byte. The others stop here with the keyword consumed.
            if (!matched && !d.keeps_unknown_keyword) {
                m_stage = 2; // the closing byte is left for a skip
                return WT_Result::Not_Supported;
            }
        } else {
            WT_Unsigned_Integer16 number;
            WT_TRY(file.read_uint16(number));
            for (int i = 0; i < d.count && !matched; ++i)
                matched = d.keywords[i].value == number;
            // The flag that tolerates unknown keywords has no say in the binary form: a number
            // outside the table is refused for all four classes. The stage is 2 because the two
            // bytes of the number are already gone from the stream.
            if (!matched) {
                m_stage = 2;
                return WT_Result::Not_Supported;
            }
            value = number;
        }
        // The member is assigned only after a match, so a failed read or an unknown keyword leaves
        // the earlier value in place.
        if (matched)
            m_value = value;
        m_stage = 2;
    }
    if (m_stage != 2)
        return WT_Result::Not_Supported;
    // If this fails the stage is still 2, so a repeated call tries the closing byte alone.
    WT_TRY(read_record_end(opcode, file));
    m_stage = 0;
    set_materialized(true);
    return WT_Result::Ok;
}

// Skipping is a real read that replaces the value, unless materialize has already stopped at stage
// 2. After a binary encryption of 16 is refused, for instance, a skip on the same object takes
// just the closing brace.
WT_Result WT_Keyword_Field::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    return materialize(opcode, file);
}

// The table argument must be the array itself, since count_of takes its length. The last two
// arguments fill keeps_unknown_keyword and closes_without_keyword, in that order.
#define WT_DEFINE_KEYWORD_FIELD(Class, id, action, opcode_text, binary, table, keeps, closes)                         \
    WT_Object::WT_ID Class::object_id() const { return id; }                                                           \
    WT_Result Class::process(WT_File& file) { return file.call_action(file.action(), *this); }                         \
    WT_Result Class::default_process(Class&, WT_File&) { return WT_Result::Ok; }                                       \
    WT_Keyword_Field::Description const& Class::description() const                                                   \
    {                                                                                                                  \
        static const Description d = {opcode_text, binary, table, count_of(table), keeps, closes};                     \
        return d;                                                                                                      \
    }

WT_DEFINE_KEYWORD_FIELD(WT_Block_Meaning, Block_Meaning_ID, block_meaning_action, "(BlockMeaning ", 322, kBlockMeanings,
                        true, true)
WT_DEFINE_KEYWORD_FIELD(WT_Encryption, Encryption_ID, encryption_action, "(Encryption ", 323, kEncryptions, false, true)
WT_DEFINE_KEYWORD_FIELD(WT_Orientation, Orientation_ID, orientation_action, "(Orientation ", 325, kOrientations, false,
                        true)
WT_DEFINE_KEYWORD_FIELD(WT_Alignment, Alignment_ID, alignment_action, "(Alignment ", 327, kAlignments, false, false)
#undef WT_DEFINE_KEYWORD_FIELD

// ---- password

WT_Password::WT_Password() : m_stage(0)
{
    // This covers the extra byte too, so the value is NUL-terminated from the start.
    std::memset(m_value, 0, sizeof(m_value));
}

WT_Password::WT_Password(char const* bytes) : WT_Password()
{
    set(bytes);
}

WT_Password::WT_Password(WT_Byte const* bytes) : WT_Password()
{
    set(bytes);
}

// The read stage is not copied. A copy starts its own read from the beginning even if the source
// was partway through one.
WT_Password::WT_Password(WT_Password const& other) : WT_Object(other), m_stage(0)
{
    std::memcpy(m_value, other.m_value, sizeof(m_value));
}

WT_Password& WT_Password::operator=(WT_Password const& other)
{
    if (&other != this) {
        WT_Object::operator=(other);
        std::memcpy(m_value, other.m_value, sizeof(m_value));
    }
    return *this;
}

WT_Password::~WT_Password()
{
    wipe();
}

void WT_Password::wipe()
{
    // volatile: the clearing of a secret must not be optimised away.
    volatile WT_Byte* p = m_value;
    for (std::size_t i = 0; i < sizeof(m_value); ++i)
        p[i] = 0;
}

void WT_Password::set(char const* bytes)
{
    set(reinterpret_cast<WT_Byte const*>(bytes));
}

void WT_Password::set(WT_Byte const* bytes)
{
    // The copy takes 32 bytes whatever they hold and does not stop at a NUL, so the caller's
    // buffer must be at least that long. A null pointer clears the password instead.
    if (bytes)
        std::memcpy(m_value, bytes, kLength);
    else
        wipe();
    m_value[kLength] = 0;
}

void WT_Password::set(WT_String const& text)
{
    // Wiping first removes the old password and supplies the zero fill. Text that is empty or not
    // ASCII therefore leaves an all-zero password, with no error reported.
    wipe();
    if (!text.is_ascii() || text.length() <= 0)
        return;
    // Three characters are copied as three bytes with 29 zeros after them; 40 characters are cut
    // to the first 32.
    std::size_t n = static_cast<std::size_t>(text.length() < kLength ? text.length() : kLength);
    std::memcpy(m_value, text.ascii(), n);
}

WT_Boolean WT_Password::operator==(WT_Password const& other) const
{
    // All 32 bytes count, including those after a first NUL, so two values that read as the same
    // text can still differ.
    return std::memcmp(m_value, other.m_value, kLength) == 0;
}

WT_Result WT_Password::serialize(WT_File& file) const
{
    WT_TRY(file.flush_delayed_drawable());
    // This changes the object although the method is const. A value that starts with 0 but has
    // other bytes behind it equals a default password once it has been written.
    if (m_value[0] == 0)
        std::memset(m_value, 0, kLength);
    if (file.heuristics().allow_binary_data()) {
        // kLength + 3 is 35: two bytes of id, 32 of password and one closing brace.
        WT_TRY(write_record_start(file, kLength + 3, 331));
        WT_TRY(file.write(kLength, m_value));
        return file.write_byte('}');
    }
    WT_TRY(file.write_geometry_indent());
    WT_TRY(file.write("(Psswd '"));
    // The length is fixed and materialize reads by count, not up to the next quote, so a quote
    // character inside the password does not end it early.
    WT_TRY(file.write(kLength, m_value));
    return file.write("')");
}

WT_Result WT_Password::materialize(WT_Opcode const& opcode, WT_File& file)
{
    bool ascii = is_ascii_opcode(opcode);
    if (!ascii && !is_binary_opcode(opcode))
        return WT_Result::Wrong_Opcode_Kind;
    // The stage moves on only after its step has succeeded, so a call that fails partway is
    // resumed by the next one at the same step. The object must be kept between those calls.
    for (;;) {
        switch (m_stage) {
        case 0:
            if (ascii) {
                WT_TRY(file.skip_whitespace());
                WT_TRY(expect_byte(file, '\''));
            }
            m_stage = 1;
            break;
        case 1:
            // The bytes go straight into the member, so the old password is already overwritten if
            // a later step fails.
            WT_TRY(file.read(kLength, m_value));
            m_value[kLength] = 0;
            m_stage = 2;
            break;
        case 2:
            WT_TRY(expect_byte(file, ascii ? '\'' : '}'));
            // The brace already ends a binary record, so stage 3 is left out. In ASCII the closing
            // parenthesis still follows the quote.
            m_stage = ascii ? 3 : 4;
            break;
        case 3:
            WT_TRY(opcode.skip_to_closing_paren(file));
            m_stage = 4;
            break;
        case 4:
            // Back to 0 so that the same object can read another record.
            m_stage = 0;
            set_materialized(true);
            return WT_Result::Ok;
        default: return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_Password::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    return materialize(opcode, file);
}

WT_Result WT_Password::process(WT_File& file)
{
    return file.call_action(file.password_action(), *this);
}

WT_Result WT_Password::default_process(WT_Password&, WT_File&)
{
    return WT_Result::Ok;
}

// ---- GUID

WT_Guid::WT_Guid() : m_stage(0)
{
    std::memset(&m_value, 0, sizeof(m_value));
}

WT_Guid::WT_Guid(Value const& value) : m_value(value), m_stage(0) {}

// WT_Item is default-constructed instead of copied, so the copy does not take over the source's
// list links.
WT_Guid::WT_Guid(WT_Guid const& other) : WT_Object(other), WT_Item(), m_value(other.m_value), m_stage(0) {}

WT_Guid& WT_Guid::operator=(WT_Guid const& other)
{
    // The list links are left alone, so assigning to an item does not move it within its list.
    m_value = other.m_value;
    return *this;
}

WT_Guid::~WT_Guid()
{
    m_next = m_prev = nullptr;
}

WT_Boolean WT_Guid::operator==(WT_Guid const& other) const
{
    return m_value.data1 == other.m_value.data1 && m_value.data2 == other.m_value.data2 &&
           m_value.data3 == other.m_value.data3 && std::memcmp(m_value.data4, other.m_value.data4, 8) == 0;
}

void WT_Guid::delete_item(WT_Item* item)
{
    // WT_Item is the second base, so the cast may have to adjust the address. The item must really
    // be a WT_Guid; the object this is called on plays no part.
    delete static_cast<WT_Guid*>(item);
}

WT_Result WT_Guid::serialize(WT_File& file) const
{
    WT_TRY(file.flush_delayed_drawable());
    if (file.heuristics().allow_binary_data()) {
        // 19 is two bytes of id, 4 + 2 + 2 + 8 of GUID and one closing brace.
        WT_TRY(write_record_start(file, 19, 330));
        WT_TRY(file.write_uint32(m_value.data1));
        WT_TRY(file.write_uint16(m_value.data2));
        WT_TRY(file.write_uint16(m_value.data3));
        WT_TRY(file.write(8, m_value.data4));
        return file.write_byte('}');
    }
    // The longest text has 29 characters: 6 for "(Guid ", 10 for the first number, 5 for each of
    // the other two and three spaces. With its NUL it fits in 48.
    char text[48];
    std::snprintf(text, sizeof(text), "(Guid %u %d %d ", static_cast<unsigned>(m_value.data1), m_value.data2,
                  m_value.data3);
    WT_TRY(file.write_geometry_indent());
    WT_TRY(file.write(text));
    // Only the last eight bytes are in hex; the three numbers before them are decimal, and
    // materialize relies on the same split.
    WT_TRY(file.write_hex(8, m_value.data4));
    return file.write(" )");
}

WT_Result WT_Guid::materialize(WT_Opcode const& opcode, WT_File& file)
{
    bool ascii = is_ascii_opcode(opcode);
    if (!ascii && !is_binary_opcode(opcode))
        return WT_Result::Wrong_Opcode_Kind;
    // Each field has its own stage. If data3 cannot be read yet, the stage stays at 3 and the next
    // call starts there, keeping data1 and data2. Until the last stage succeeds the value may mix
    // new fields with old ones.
    for (;;) {
        switch (m_stage) {
        case 0:
            m_stage = 1;
            break;
        case 1:
            WT_TRY(ascii ? file.read_ascii_uint32(m_value.data1) : file.read_uint32(m_value.data1));
            m_stage = 2;
            break;
        case 2:
            WT_TRY(ascii ? file.read_ascii_uint16(m_value.data2) : file.read_uint16(m_value.data2));
            m_stage = 3;
            break;
        case 3:
            WT_TRY(ascii ? file.read_ascii_uint16(m_value.data3) : file.read_uint16(m_value.data3));
            m_stage = 4;
            break;
        case 4:
            WT_TRY(ascii ? file.read_hex(8, m_value.data4) : file.read(8, m_value.data4));
            m_stage = 5;
            break;
        case 5:
            WT_TRY(read_record_end(opcode, file));
            m_stage = 0;
            set_materialized(true);
            return WT_Result::Ok;
        default: return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_Guid::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    return materialize(opcode, file);
}

WT_Result WT_Guid::process(WT_File& file)
{
    return file.call_action(file.guid_action(), *this);
}

WT_Result WT_Guid::default_process(WT_Guid&, WT_File&)
{
    return WT_Result::Ok;
}

// ---- file time

WT_Boolean WT_FileTime::operator==(WT_Object const& other) const
{
    // The parameter can be any stream object, so the id is checked before the cast. An object of
    // another kind is simply unequal.
    if (other.object_id() != FileTime_ID)
        return false;
    WT_FileTime const& time = static_cast<WT_FileTime const&>(other);
    return m_low == time.m_low && m_high == time.m_high;
}

WT_Result WT_FileTime::serialize(WT_File& file) const
{
    // This preparation is the only difference from serialize_field, which a caller embedding the
    // time uses directly to get the record without it.
    WT_TRY(file.prepare_object_write());
    return serialize_field(file);
}

WT_Result WT_FileTime::serialize_field(WT_File& file) const
{
    WT_TRY(file.flush_delayed_drawable());
    if (file.heuristics().allow_binary_data()) {
        // 11 is two bytes of id, four for each word and one closing brace.
        WT_TRY(write_record_start(file, 11, 333));
        WT_TRY(file.write_uint32(m_low));
        WT_TRY(file.write_uint32(m_high));
        return file.write_byte('}');
    }
    WT_TRY(file.write_geometry_indent());
    WT_TRY(file.write("(Time "));
    // The low word comes first in both forms, and materialize reads in that order.
    WT_TRY(file.write_padded_ascii_uint32(m_low));
    WT_TRY(file.write(" "));
    WT_TRY(file.write_padded_ascii_uint32(m_high));
    return file.write(")");
}

WT_Result WT_FileTime::materialize(WT_Opcode const& opcode, WT_File& file)
{
    bool ascii = is_ascii_opcode(opcode);
    if (!ascii && !is_binary_opcode(opcode))
        return WT_Result::Wrong_Opcode_Kind;
    for (;;) {
        // The words are stored as they arrive, so a failure on the high word leaves the new low
        // word beside the old high word until a later call resumes at stage 2.
        switch (m_stage) {
        case 0:
            m_stage = 1;
            break;
        case 1:
            WT_TRY(ascii ? file.read_ascii_uint32(m_low) : file.read_uint32(m_low));
            m_stage = 2;
            break;
        case 2:
            WT_TRY(ascii ? file.read_ascii_uint32(m_high) : file.read_uint32(m_high));
            m_stage = 3;
            break;
        case 3:
            WT_TRY(read_record_end(opcode, file));
            m_stage = 0;
            set_materialized(true);
            return WT_Result::Ok;
        default: return WT_Result::Not_Supported;
        }
    }
}

// As with the other fields here, skipping stores what it reads and marks the object as
// materialized.
WT_Result WT_FileTime::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    return materialize(opcode, file);
}

WT_Result WT_FileTime::process(WT_File& file)
{
    return file.call_action(file.filetime_action(), *this);
}

WT_Result WT_FileTime::default_process(WT_FileTime&, WT_File&)
{
    return WT_Result::Ok;
}
