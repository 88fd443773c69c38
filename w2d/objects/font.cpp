// The font attribute and its eleven options.
#include "w2d/objects/font.h"

#include "w2d/objects/result_check.h"
#include "w2d/stream/file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Pairs a stored byte with its word in the ASCII form. The same tables serve reading and writing,
// so a word added here works in both directions.
struct Keyword {
    WT_Byte value;
    char const* word;
};

// The values have gaps, so the table is searched from the front instead of indexed. Words must
// match exactly, including case.
const Keyword kCharsets[] = {{0, "ANSI"},         {1, "DEFAULT"},     {2, "SYMBOL"},  {77, "MAC"},
                             {87, "UNICODE"},     {128, "SHIFTJIS"},  {129, "HANGEUL"}, {130, "JOHAB"},
                             {134, "GB2312"},     {136, "CHINESEBIG5"}, {161, "GREEK"}, {162, "TURKISH"},
                             {163, "VIETNAMESE"}, {177, "HEBREW"},    {178, "ARABIC"}, {186, "BALTIC"},
                             {204, "RUSSIAN"},    {222, "THAI"},      {238, "EASTEUROPE"}, {255, "OEM"}};
const Keyword kPitches[] = {{0, "default"}, {1, "fixed"}, {2, "variable"}};
// The families are multiples of 16 and the pitches above fit in two bits, so both can share one
// number in the older binary layout, where masks separate them again.
const Keyword kFamilies[] = {{0, "unknown"}, {16, "roman"}, {32, "swiss"}, {48, "modern"}, {64, "script"}, {80, "decorative"}};

template <size_t N>
char const* keyword_of(Keyword const (&table)[N], WT_Byte value)
{
    // Null means that the value has no word. The caller decides what follows: a charset is then
    // written as a number, while a pitch or family is refused.
    for (Keyword const& k : table)
        if (k.value == value)
            return k.word;
    return nullptr;
}

template <size_t N>
bool value_of(Keyword const (&table)[N], std::string const& word, WT_Byte& value)
{
    // On a miss the output is left alone, so the caller can go on to try the word as a number.
    for (Keyword const& k : table) {
        if (word == k.word) {
            value = k.value;
            return true;
        }
    }
    return false;
}

// Indexed by option id, which starts at 1, so entry 0 is a null placeholder that must not reach
// token_is. The number options also write their opening token from this table, which keeps the
// spelling read and written the same.
char const* const kOptionTokens[] = {nullptr,    "(Name",      "(Charset",    "(Pitch",
                                     "(Family",  "(Style",     "(Height",     "(Rotation",
                                     "(Widthscale", "(Spacing", "(Oblique",   "(Flags"};

// Truncated toward zero and kept within int32.
WT_Integer32 clamp_to_int32(double value)
{
    // Only NaN is unequal to itself. It has to be caught first, because it would fail both range
    // tests below and reach a cast that is undefined for it.
    if (!(value == value))
        return 0;
    // The two range tests keep the final cast defined, since converting an out-of-range double to
    // an integer is not. For example, 3000000000.0 gives 2147483647, while -2.7 passes both tests
    // and becomes -2.
    if (value >= 2147483647.0)
        return std::numeric_limits<WT_Integer32>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<WT_Integer32>::min();
    return static_cast<WT_Integer32>(value);
}

} // namespace

WT_Integer32 WT_Font::height_read(WT_Integer32 value, WT_File& file)
{
    // Shared by the binary and the ASCII reader so that both scale alike: a height of 1000 with a
    // y scale of 0.5 becomes 500. The sign is kept here, whereas written() drops it on the way
    // out.
    if (!file.heuristics().apply_transform())
        return value;
    return clamp_to_int32(value * file.heuristics().transform().m_scale_y);
}

// ---- option code

WT_Integer32 WT_Font_Optioncode::option_id()
{
    if (m_option_id == -1) {
        // Set before the search, so that a token matching no entry ends up as an unknown option,
        // which materialize_ascii skips.
        m_option_id = Unknown_Option;
        for (WT_Integer32 id = Name_Option; id <= Flags_Option; ++id)
            if (token_is(kOptionTokens[id]))
                m_option_id = id;
    }
    return m_option_id;
}

// ---- the shared option reading

WT_Result WT_Font_Option::materialize(WT_Object&, WT_Optioncode const& optioncode, WT_File& file)
{
    // Any option code that is not extended ASCII selects the binary form.
    // WT_Font::materialize_binary relies on this by passing a code that has read nothing. A binary
    // value has no closing parenthesis, so m_stage plays no part.
    if (optioncode.type() != WT_Opcode::Extended_ASCII) {
        WT_TRY(read_binary(file));
        set_materialized(true);
        return WT_Result::Ok;
    }
    // A second occurrence of the option in one "(Font".
    if (m_stage == Done)
        return WT_Result::Not_Supported;
    // Once the value is read, a repeated call goes straight to the closing parenthesis. The stage
    // is set only after read_ascii succeeds, because the style option uses m_stage for its own
    // steps in the meantime.
    if (m_stage != Close_Paren) {
        WT_TRY(read_ascii(optioncode, file));
        m_stage = Close_Paren;
    }
    WT_TRY(optioncode.skip_to_closing_paren(file));
    m_stage = Done;
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Font_Option::serialize(WT_Object const& owner, WT_File& file) const
{
    // The cast is unchecked, so the owner passed in must be a WT_Font. The file's heuristics then
    // choose the form, and WT_Font::serialize asks the same question, so the options match the
    // record around them.
    WT_Font const& font = static_cast<WT_Font const&>(owner);
    return file.heuristics().allow_binary_data() ? write_binary(font, file) : write_ascii(font, file);
}

// ---- name

WT_Result WT_Font_Option_Font_Name::write_binary(WT_Font const&, WT_File& file) const { return m_name.serialize(file, true); }

WT_Result WT_Font_Option_Font_Name::write_ascii(WT_Font const&, WT_File& file) const
{
    // The leading space separates the option from "(Font" or from the option before it.
    WT_TRY(file.write(" (Name "));
    WT_TRY(m_name.serialize(file, false));
    return file.write(")");
}

// ---- charset, pitch, family

template <>
WT_Font_Byte_Option<WT_Font_Optioncode::Charset_Option>::WT_Font_Byte_Option() : m_value(0) {}
// The starting values are those of the tables above: 2 is the "variable" pitch and 16 the "roman"
// family. These specializations have to stand before the explicit instantiations further down.
template <>
WT_Font_Byte_Option<WT_Font_Optioncode::Pitch_Option>::WT_Font_Byte_Option() : m_value(2) {}
template <>
WT_Font_Byte_Option<WT_Font_Optioncode::Family_Option>::WT_Font_Byte_Option() : m_value(16) {}

template <int Option_Id>
WT_Object::WT_ID WT_Font_Byte_Option<Option_Id>::object_id() const
{
    // Relies on the object ids of the options being consecutive and in the same order as the
    // option ids. The charset, option 2, gets the id one after the name's.
    return static_cast<WT_ID>(Font_Option_Font_Name_ID + Option_Id - 1);
}

template <int Option_Id>
WT_Result WT_Font_Byte_Option<Option_Id>::read_binary(WT_File& file)
{
    return file.read_byte(m_value);
}

template <int Option_Id>
WT_Result WT_Font_Byte_Option<Option_Id>::read_ascii(WT_Optioncode const&, WT_File& file)
{
    std::string word;
    WT_TRY(file.read_ascii_string(word, 80));
    bool known = false;
    // Option_Id is fixed for each instantiation, so each one searches only its own table.
    switch (Option_Id) {
    case WT_Font_Optioncode::Charset_Option:
        known = value_of(kCharsets, word, m_value);
        break;
    case WT_Font_Optioncode::Pitch_Option:
        known = value_of(kPitches, word, m_value);
        break;
    default:
        known = value_of(kFamilies, word, m_value);
        break;
    }
    if (known)
        return WT_Result::Ok;
    // Not a keyword: a decimal number 0 to 255.
    errno = 0;
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it on success, which is why errno
    // is set to 0 beforehand.
    const long long number = std::strtoll(word.c_str(), &end, 10);
    // The range is checked before the value is narrowed. Without this, 256 would be cut to 0 by
    // the cast instead of being refused.
    if (errno != 0 || number < 0 || number > 255)
        return WT_Result::Corrupt_Data;
    m_value = static_cast<WT_Byte>(number);
    return WT_Result::Ok;
}

template <int Option_Id>
WT_Result WT_Font_Byte_Option<Option_Id>::write_binary(WT_Font const&, WT_File& file) const
{
    return file.write_byte(m_value);
}

template <int Option_Id>
WT_Result WT_Font_Byte_Option<Option_Id>::write_ascii(WT_Font const&, WT_File& file) const
{
    char const* word = nullptr;
    switch (Option_Id) {
    case WT_Font_Optioncode::Charset_Option:
        WT_TRY(file.write(" (Charset "));
        word = keyword_of(kCharsets, m_value);
        // A charset without a word is still written, as a decimal number. Charset 200, for
        // example, is not in the table, and read_ascii takes the number back through its numeric
        // branch.
        if (!word) {
            WT_TRY(file.write_ascii(m_value));
            return file.write(")");
        }
        break;
    case WT_Font_Optioncode::Pitch_Option:
        WT_TRY(file.write(" (Pitch "));
        word = keyword_of(kPitches, m_value);
        break;
    default:
        WT_TRY(file.write(" (Family "));
        word = keyword_of(kFamilies, m_value);
        break;
    }
    // Pitch and family have no numeric ASCII form.
    if (!word)
        return WT_Result::Not_Supported;
    WT_TRY(file.write(word));
    return file.write(")");
}

// The member bodies are defined in this file, so other source files can link only to the
// instantiations listed here. Another byte option needs its own line, and its own constructor
// specialization above.
template class WT_Font_Byte_Option<WT_Font_Optioncode::Charset_Option>;
template class WT_Font_Byte_Option<WT_Font_Optioncode::Pitch_Option>;
template class WT_Font_Byte_Option<WT_Font_Optioncode::Family_Option>;

// ---- style

void WT_Font_Option_Style::unpack(WT_Byte byte)
{
    // Bit 0 is bold, bit 1 italic and bit 2 underlined, so a byte of 5 means bold and underlined.
    // Each flag becomes 0xFF or 0, and the higher bits are dropped.
    m_bold = (byte & 1) ? 0xFF : 0;
    m_italic = (byte & 2) ? 0xFF : 0;
    m_underlined = (byte & 4) ? 0xFF : 0;
}

WT_Result WT_Font_Option_Style::read_binary(WT_File& file)
{
    WT_Byte byte = 0;
    WT_TRY(file.read_byte(byte));
    unpack(byte);
    return WT_Result::Ok;
}

WT_Result WT_Font_Option_Style::read_ascii(WT_Optioncode const&, WT_File& file)
{
    // Collects words until the closing parenthesis. Words it does not know are ignored and nested
    // groups are skipped whole. The stage lives in the object, so an interrupted read keeps the
    // flags found so far.
    for (;;) {
        switch (m_stage) {
        case In_Group:
            // m_words still holds the token that opened the group, so the skip can continue after
            // an early return.
            WT_TRY(m_words.skip_to_closing_paren(file));
            m_stage = Read_Words;
            break;
        case Read_Words:
            WT_TRY(m_words.read_next(file, true));
            switch (m_words.type()) {
            case WT_Opcode::Bare_Token:
                if (m_words.token_is("bold"))
                    m_bold = 0xFF;
                else if (m_words.token_is("italic"))
                    m_italic = 0xFF;
                else if (m_words.token_is("underlined"))
                    m_underlined = 0xFF;
                break;
            case WT_Opcode::Extended_ASCII:
                m_stage = In_Group;
                break;
            case WT_Opcode::Close_Paren:
                return WT_Result::Ok;
            default:
                return WT_Result::Corrupt_Data;
            }
            break;
        default: // Clear_Flags, or a style never read
            // Clearing is a step of its own, run once at the start. If it were repeated on each
            // call, a resumed read would lose the words already seen.
            m_bold = m_italic = m_underlined = 0;
            m_stage = Read_Words;
            break;
        }
    }
}

WT_Result WT_Font_Option_Style::write_binary(WT_Font const&, WT_File& file) const { return file.write_byte(packed()); }

WT_Result WT_Font_Option_Style::write_ascii(WT_Font const&, WT_File& file) const
{
    WT_TRY(file.write(" (Style"));
    // With no flag set the option is just " (Style)". It reads back as a plain style, because
    // read_ascii clears the flags before looking for words.
    if (m_bold)
        WT_TRY(file.write(" bold"));
    if (m_italic)
        WT_TRY(file.write(" italic"));
    if (m_underlined)
        WT_TRY(file.write(" underlined"));
    return file.write(")");
}

// ---- numbers

template <int Option_Id, class Value>
WT_Font_Number_Option<Option_Id, Value>::WT_Font_Number_Option()
    : m_value(Option_Id == WT_Font_Optioncode::Height_Option
                  ? 1000
                  : (Option_Id == WT_Font_Optioncode::Width_Scale_Option || Option_Id == WT_Font_Optioncode::Spacing_Option)
                        ? 1024
                        : 0)
{
}

template <int Option_Id, class Value>
WT_Object::WT_ID WT_Font_Number_Option<Option_Id, Value>::object_id() const
{
    return static_cast<WT_ID>(Font_Option_Font_Name_ID + Option_Id - 1);
}

template <int Option_Id, class Value>
WT_Result WT_Font_Number_Option<Option_Id, Value>::read_binary(WT_File& file)
{
    // The width in the stream depends on the option: 32 bits for height and flags, 16 bits for the
    // rest. It must agree with write_binary, since nothing in the binary record states the size of
    // a value.
    if (Option_Id == WT_Font_Optioncode::Height_Option) {
        WT_Integer32 value = 0;
        WT_TRY(file.read_int32(value));
        m_value = static_cast<Value>(WT_Font::height_read(value, file));
    } else if (Option_Id == WT_Font_Optioncode::Flags_Option) {
        WT_Unsigned_Integer32 value = 0;
        WT_TRY(file.read_uint32(value));
        m_value = static_cast<Value>(value);
    } else {
        WT_Unsigned_Integer16 value = 0;
        WT_TRY(file.read_uint16(value));
        m_value = static_cast<Value>(value);
    }
    return WT_Result::Ok;
}

template <int Option_Id, class Value>
WT_Result WT_Font_Number_Option<Option_Id, Value>::read_ascii(WT_Optioncode const&, WT_File& file)
{
    // Flags pass through a signed number here and in write_ascii. A value with the top bit set,
    // such as 0x80000000, is written as -2147483648 and cast back to the same bits on reading.
    if (Option_Id == WT_Font_Optioncode::Height_Option || Option_Id == WT_Font_Optioncode::Flags_Option) {
        WT_Integer32 value = 0;
        WT_TRY(file.read_ascii(value));
        if (Option_Id == WT_Font_Optioncode::Height_Option)
            value = WT_Font::height_read(value, file);
        m_value = static_cast<Value>(value);
    } else {
        WT_Unsigned_Integer16 value = 0;
        WT_TRY(file.read_ascii_uint16(value));
        m_value = static_cast<Value>(value);
    }
    return WT_Result::Ok;
}

// Gives the value as it goes into the stream, with the transform applied, and leaves the member
// unchanged. Both write methods use it, so the binary and ASCII forms carry the same number.
template <int Option_Id, class Value>
Value WT_Font_Number_Option<Option_Id, Value>::written(WT_Font const&, WT_File& file) const
{
    WT_File_Heuristics const& heuristics = file.heuristics();
    if (Option_Id == WT_Font_Optioncode::Height_Option) {
        double height = static_cast<double>(static_cast<WT_Integer32>(m_value));
        if (heuristics.apply_transform())
            height = static_cast<double>(clamp_to_int32(height * heuristics.transform().m_scale_y));
        // The height is written without its sign. The second clamp matters for -2147483648, whose
        // absolute value does not fit in int32 and becomes 2147483647.
        return static_cast<Value>(clamp_to_int32(std::fabs(height)));
    }
    if (Option_Id == WT_Font_Optioncode::Rotation_Option && heuristics.apply_transform()) {
        // A full turn is 65536 units, so each quarter of the transform adds 16384 and the mask
        // wraps the sum. A rotation of 57344 with a 90 degree transform gives 73728, which wraps
        // to 8192. Unsigned arithmetic makes a negative quarter count wrap correctly too: -1 adds
        // 49152.
        const WT_Integer32 quarters = heuristics.transform().rotation() / 90;
        return static_cast<Value>((static_cast<WT_Unsigned_Integer32>(m_value) +
                                   static_cast<WT_Unsigned_Integer32>(quarters) * 16384u) &
                                  0xFFFFu);
    }
    return m_value;
}

template <int Option_Id, class Value>
WT_Result WT_Font_Number_Option<Option_Id, Value>::write_binary(WT_Font const& font, WT_File& file) const
{
    const Value value = written(font, file);
    // The height is already non-negative after written(), so the unsigned cast does not change it.
    if (Option_Id == WT_Font_Optioncode::Height_Option || Option_Id == WT_Font_Optioncode::Flags_Option)
        return file.write_uint32(static_cast<WT_Unsigned_Integer32>(value));
    return file.write_uint16(static_cast<WT_Unsigned_Integer16>(value));
}

template <int Option_Id, class Value>
WT_Result WT_Font_Number_Option<Option_Id, Value>::write_ascii(WT_Font const& font, WT_File& file) const
{
    WT_TRY(file.write(" "));
    WT_TRY(file.write(kOptionTokens[Option_Id]));
    WT_TRY(file.write(" "));
    const Value value = written(font, file);
    if (Option_Id == WT_Font_Optioncode::Height_Option || Option_Id == WT_Font_Optioncode::Flags_Option)
        WT_TRY(file.write_ascii(static_cast<WT_Integer32>(value)));
    else
        WT_TRY(file.write_ascii_uint16(static_cast<WT_Unsigned_Integer16>(value)));
    return file.write(")");
}

// The value type of each line must be the one the font's member uses, or that member's code is not
// instantiated here.
template class WT_Font_Number_Option<WT_Font_Optioncode::Height_Option, WT_Integer32>;
template class WT_Font_Number_Option<WT_Font_Optioncode::Rotation_Option, WT_Unsigned_Integer16>;
template class WT_Font_Number_Option<WT_Font_Optioncode::Width_Scale_Option, WT_Unsigned_Integer16>;
template class WT_Font_Number_Option<WT_Font_Optioncode::Spacing_Option, WT_Unsigned_Integer16>;
template class WT_Font_Number_Option<WT_Font_Optioncode::Oblique_Option, WT_Unsigned_Integer16>;
template class WT_Font_Number_Option<WT_Font_Optioncode::Flags_Option, WT_Unsigned_Integer32>;

// ---- the font

namespace {

// Read progress of WT_Font::materialize.
enum Font_Stage {
    // The ranges carry meaning: materialize sends stages from 300 up to the older layout, from 200
    // up to the masked one, and the rest to ASCII. The binary option stages run from 201 to 211,
    // so they stay clear of 300.
    Start = 0,
    Ascii_Next_Option = 101,   // read the next option token
    Ascii_In_Option = 102,     // inside an option (or skipping an unknown one)
    Ascii_Close = 103,         // the font's own ")"
    Binary_Mask = 200,         // the fields-defined mask
    Binary_Option = 201,       // 201 + bit index: that option's value
    Old_Name_Length = 300,     // older binary layout: the name's byte count
    Old_Name = 301,
    Old_Style = 302,
    Old_Charset = 303,
    Old_Pitch_Family = 304
};

} // namespace

// Every bit starts out set, so a default font defines, and writes, all of its options. The loops
// over the options look only at the bits below OPTION_COUNT.
WT_Font::WT_Font() : m_name_length(0), m_rotation_adjusted(0), m_stage(Start), m_fields_defined(0xFFFF) {}

WT_Font::WT_Font(WT_String const& name, WT_Boolean bold, WT_Boolean italic, WT_Boolean underlined, WT_Byte charset,
                 WT_Byte pitch, WT_Byte family, WT_Integer32 height, WT_Unsigned_Integer16 rotation,
                 WT_Unsigned_Integer16 width_scale, WT_Unsigned_Integer16 spacing, WT_Unsigned_Integer16 oblique,
                 WT_Unsigned_Integer32 flags)
    : m_font_name(name), m_charset(charset), m_pitch(pitch), m_family(family), m_style(bold, italic, underlined),
      m_height(height), m_rotation(rotation), m_width_scale(width_scale), m_spacing(spacing), m_oblique(oblique),
      m_flags(flags), m_name_length(0), m_rotation_adjusted(0), m_stage(Start), m_fields_defined(0xFFFF)
{
}

// The index is the option's bit number in m_fields_defined and also its option id minus 1. It sets
// the order of the values in the binary record as well, so reordering the cases would change the
// format. Callers use the pointer without a null test and must keep the index below OPTION_COUNT.
WT_Font_Option const* WT_Font::option(int index) const
{
    switch (index) {
    case 0: return &m_font_name;
    case 1: return &m_charset;
    case 2: return &m_pitch;
    case 3: return &m_family;
    case 4: return &m_style;
    case 5: return &m_height;
    case 6: return &m_rotation;
    case 7: return &m_width_scale;
    case 8: return &m_spacing;
    case 9: return &m_oblique;
    case 10: return &m_flags;
    default: return nullptr;
    }
}

void WT_Font::copy_option(int index, WT_Font const& source)
{
    // The numbering must match option(), since operator= picks the index from the mask bits.
    switch (index) {
    case 0:
        // Only the text: the name's read state stays fresh.
        m_font_name = WT_Font_Option_Font_Name(source.m_font_name.string());
        break;
    case 1: m_charset = source.m_charset; break;
    case 2: m_pitch = source.m_pitch; break;
    case 3: m_family = source.m_family; break;
    case 4: m_style = source.m_style; break;
    case 5: m_height = source.m_height; break;
    case 6: m_rotation = source.m_rotation; break;
    case 7: m_width_scale = source.m_width_scale; break;
    case 8: m_spacing = source.m_spacing; break;
    case 9: m_oblique = source.m_oblique; break;
    case 10: m_flags = source.m_flags; break;
    default: break;
    }
}

WT_Font& WT_Font::operator=(WT_Font const& other)
{
    if (this == &other)
        return *this;
    // Assignment merges instead of replacing: options the source does not define keep their
    // present value, and the masks are combined. Assigning a font that defines just a name leaves
    // the height here unchanged. The read stage is not copied.
    for (int index = 0; index < OPTION_COUNT; ++index)
        if (other.m_fields_defined & (1u << index))
            copy_option(index, other);
    m_fields_defined |= other.m_fields_defined;
    return *this;
}

WT_Result WT_Font::materialize(WT_Opcode const& opcode, WT_File& file)
{
    if (m_stage == Start) {
        if (opcode.type() == WT_Opcode::Extended_ASCII) {
            // Cleared only when a read starts, since materialize_ascii adds a bit for each option
            // it meets and a resumed read must keep those.
            m_fields_defined = 0;
            m_stage = Ascii_Next_Option;
        } else if (opcode.type() == WT_Opcode::Single_Byte) {
            // Streams from version 31 on begin the binary font with a mask of the options present;
            // earlier ones use a fixed layout without a mask.
            m_stage = file.stream_version() >= 31 ? Binary_Mask : Old_Name_Length;
        } else {
            return WT_Result::Wrong_Opcode_Kind;
        }
    }
    // The highest range is tested first, because the stages of the older layout would also pass
    // the test for the masked one.
    WT_Result result = m_stage >= Old_Name_Length ? materialize_old_binary(file)
                       : m_stage >= Binary_Mask   ? materialize_binary(file)
                                                  : materialize_ascii(opcode, file);
    // m_stage is left where it stopped, so the next call enters the same reader at the same step.
    if (result != WT_Result::Ok)
        return result;
    m_stage = Start;
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Font::materialize_ascii(WT_Opcode const& opcode, WT_File& file)
{
    for (;;) {
        switch (m_stage) {
        case Ascii_Next_Option:
            // The option code object is reused for each token. Without the reset, option_id would
            // keep answering with the option before.
            m_optioncode.reset_option_id();
            WT_TRY(m_optioncode.read_next(file, true));
            m_stage = m_optioncode.type() == WT_Opcode::Close_Paren ? Ascii_Close : Ascii_In_Option;
            break;
        case Ascii_In_Option: {
            const WT_Integer32 id = m_optioncode.option_id();
            if (id >= WT_Font_Optioncode::Name_Option && id <= WT_Font_Optioncode::Flags_Option) {
                // Setting the bit again on a resumed read changes nothing, and the option itself
                // remembers how far it got.
                m_fields_defined |= static_cast<WT_Unsigned_Integer16>(1u << (id - 1));
                WT_TRY(option(id - 1)->materialize(*this, m_optioncode, file));
            } else {
                // An option this reader does not know is passed over up to its closing
                // parenthesis, so the options after it are still read.
                WT_TRY(m_optioncode.skip_to_closing_paren(file));
            }
            m_stage = Ascii_Next_Option;
            break;
        }
        case Ascii_Close:
            return opcode.skip_to_closing_paren(file);
        default:
            return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_Font::materialize_binary(WT_File& file)
{
    if (m_stage == Binary_Mask) {
        WT_Unsigned_Integer16 mask = 0;
        WT_TRY(file.read_uint16(mask));
        m_fields_defined = mask;
        m_stage = Binary_Option;
    }
    // A code that never read a token: every option reads its binary value.
    const WT_Font_Optioncode binary_code;
    // m_stage is the loop counter, so a resumed read returns to the option that was not finished;
    // stage 206, for example, is bit 5, the height. The values carry no tags, so the mask and the
    // fixed order alone tell which option comes next.
    for (; m_stage < Binary_Option + OPTION_COUNT; ++m_stage) {
        const int index = m_stage - Binary_Option;
        if (m_fields_defined & (1u << index))
            WT_TRY(option(index)->materialize(*this, binary_code, file));
    }
    return WT_Result::Ok;
}

WT_Result WT_Font::materialize_old_binary(WT_File& file)
{
    for (;;) {
        switch (m_stage) {
        case Old_Name_Length:
            // The count is kept in a member because the name may have to be read in a later call.
            WT_TRY(file.read_count(m_name_length));
            m_stage = Old_Name;
            break;
        case Old_Name: {
            // The count is at most 65,791, so the buffer is bounded.
            std::vector<WT_Byte> name(static_cast<size_t>(m_name_length));
            WT_TRY(file.read_bytes(m_name_length, name.data()));
            m_font_name.string().set(m_name_length, name.data());
            m_stage = Old_Style;
            break;
        }
        case Old_Style: {
            WT_Byte style = 0;
            WT_TRY(file.read_byte(style));
            // Only bold and italic are taken from this byte; the underlined flag keeps its value.
            m_style.set_bold((style & 1) != 0);
            m_style.set_italic((style & 2) != 0);
            m_stage = Old_Charset;
            break;
        }
        case Old_Charset: {
            WT_Integer32 charset = 0;
            WT_TRY(file.read_int32(charset));
            // The charset takes 32 bits here but one byte in the font, so a value that does not
            // fit is refused instead of being cut.
            if (charset < 0 || charset > 255)
                return WT_Result::Corrupt_Data;
            m_charset.set(static_cast<WT_Byte>(charset));
            m_stage = Old_Pitch_Family;
            break;
        }
        case Old_Pitch_Family: {
            WT_Integer32 value = 0;
            WT_TRY(file.read_int32(value));
            // One number holds both: the low two bits are the pitch, and bits 4 to 6 are the
            // family, already in the table's multiples of 16. A value of 0x22 gives pitch 2,
            // "variable", and family 32, "swiss".
            m_pitch.set(static_cast<WT_Byte>(value & 3));
            m_family.set(static_cast<WT_Byte>(value & 0x70));
            // Names just the five options this layout carries. When the font is later assigned to
            // the rendition, the height, rotation and other options there stay as they were.
            m_fields_defined = FONT_NAME_BIT | CHARSET_BIT | PITCH_BIT | FAMILY_BIT | STYLE_BIT;
            return WT_Result::Ok;
        }
        default:
            return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_Font::process(WT_File& file) { return file.call_action(file.font_action(), *this); }

WT_Result WT_Font::serialize(WT_File& file) const
{
    WT_TRY(file.prepare_object_write());
    // The font extension is marked and synced before the font's opcode is written, so anything
    // that sync writes lands ahead of this record and not inside it.
    file.desired_rendition().mark(WT_Attribute_State::Font_Extension_Bit);
    WT_TRY(file.desired_rendition().sync(file, WT_Attribute_State::Font_Extension_Bit));
    WT_File_Heuristics const& heuristics = file.heuristics();
    // A turned transform changes the written rotation even if the font did not define one, so the
    // option is added to the mask. This has to happen before the mask is written, or the binary
    // record would hold a value its mask does not announce.
    if (heuristics.apply_transform() && !m_rotation_adjusted && heuristics.transform().rotation() != 0) {
        m_fields_defined |= ROTATION_BIT;
        m_rotation_adjusted = 0xFF;
    }
    const WT_Boolean binary = heuristics.allow_binary_data();
    if (binary) {
        WT_TRY(file.write_byte(0x06));
        WT_TRY(file.write_uint16(m_fields_defined));
    } else {
        WT_TRY(file.write_indent());
        WT_TRY(file.write("(Font"));
    }
    // Ascending order is part of the binary format: materialize_binary walks the same indexes to
    // assign the values.
    for (int index = 0; index < OPTION_COUNT; ++index)
        if (m_fields_defined & (1u << index))
            WT_TRY(option(index)->serialize(*this, file));
    return binary ? WT_Result(WT_Result::Ok) : file.write(")");
}

WT_Result WT_Font::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte:
        // A binary font has neither a closing parenthesis nor a total length, so reading it is the
        // way to find its end. The ASCII form can be skipped by parentheses.
        return materialize(opcode, file);
    case WT_Opcode::Extended_ASCII:
        return opcode.skip_to_closing_paren(file);
    default:
        return WT_Result::Wrong_Opcode_Kind;
    }
}

WT_Result WT_Font::sync(WT_File& file) const
{
    WT_Font& in_effect = file.rendition().font();
    if (*this == static_cast<WT_Attribute const&>(in_effect))
        return WT_Result::Ok;
    // Collects the options that differ from the font in effect, so that only those are written. If
    // just the height changed to 500, with no transform, the ASCII record is "(Font (Height
    // 500))".
    WT_Unsigned_Integer16 differ = 0;
    if (m_font_name != in_effect.m_font_name) differ |= FONT_NAME_BIT;
    if (m_charset != in_effect.m_charset) differ |= CHARSET_BIT;
    if (m_pitch != in_effect.m_pitch) differ |= PITCH_BIT;
    if (m_family != in_effect.m_family) differ |= FAMILY_BIT;
    if (m_style != in_effect.m_style) differ |= STYLE_BIT;
    if (m_height != in_effect.m_height) differ |= HEIGHT_BIT;
    if (m_width_scale != in_effect.m_width_scale) differ |= WIDTH_SCALE_BIT;
    if (m_spacing != in_effect.m_spacing) differ |= SPACING_BIT;
    if (m_oblique != in_effect.m_oblique) differ |= OBLIQUE_BIT;
    if (m_flags != in_effect.m_flags) differ |= FLAGS_BIT;
    if (m_rotation != in_effect.m_rotation) differ |= ROTATION_BIT;
    // Replaces the font's own mask. Both serialize and the assignment below follow it, so the
    // options written are the options copied.
    m_fields_defined = differ;
    WT_TRY(serialize(file));
    // Done only after a successful write, so a failed one leaves the rendition unchanged. It
    // copies the font's own values, not the transformed ones from written(), and so later
    // comparisons are made before any transform.
    in_effect = *this;
    return WT_Result::Ok;
}

WT_Boolean WT_Font::operator==(WT_Attribute const& other) const
{
    if (other.object_id() != Font_ID)
        return false;
    WT_Font const& o = static_cast<WT_Font const&>(other);
    // Compares the option values but not m_fields_defined, so fonts with equal values and
    // different masks count as equal and sync writes nothing for them.
    return m_style == o.m_style && m_charset == o.m_charset && m_pitch == o.m_pitch && m_family == o.m_family &&
           m_font_name == o.m_font_name && m_height == o.m_height && m_rotation == o.m_rotation &&
           m_width_scale == o.m_width_scale && m_spacing == o.m_spacing && m_oblique == o.m_oblique &&
           m_flags == o.m_flags;
}

WT_Result WT_Font::default_process(WT_Font& item, WT_File& file)
{
    // Relies on the merging assignment: options missing from the font just read keep the values
    // already in effect.
    file.rendition().font() = item;
    return WT_Result::Ok;
}
