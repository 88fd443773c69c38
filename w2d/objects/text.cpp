// Text: its three forms, the older single-byte layouts, and its bounds measured from the font.
#include "w2d/objects/text.h"

#include "platform/gdi/text_measure.h"
#include "w2d/objects/font.h"
#include "w2d/objects/result_check.h"
#include "w2d/stream/file.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

// Indexed by WT_Option_ID, so the order here must follow that enum. Entry 0 belongs to
// Unknown_Option and is null; option_id() starts its search at Overscore_Option and does not
// compare against it.
char const* const kTextOptionTokens[] = {nullptr, "(Overscore", "(Underscore", "(Bounds", "(CharPos"};

// Read progress of WT_Text::materialize.
enum Text_Stage {
    // The value is kept in WT_Text::m_stage between calls, so a read that returned early goes on
    // at the same field. Each layout has its own range of numbers.
    Start = 0,
    Binary_Position = 10,
    Binary_String = 11,
    Binary_Overscore = 12,
    Binary_Underscore = 13,
    Binary_Bounds = 14,
    // materialize_binary uses the next value, 16, as its finishing stage, so no other stage may
    // take it.
    Binary_CharPos = 15,
    Ascii_Position = 20,
    Ascii_String = 21,
    Ascii_Next_Option = 22,
    Ascii_In_Option = 23,
    Ascii_Close = 24,
    // Older complex layout (0x18 below version 32).
    Old_Complex_Rotation = 41,
    Old_Complex_Height = 42,
    Old_Complex_Position = 43,
    // The string stage has to be exactly one above the length stage, because read_old_string moves
    // on with count_stage + 1. The same holds for the basic pair 61 and 62.
    Old_Complex_Length = 44,
    Old_Complex_String = 45,
    // Older basic layout ('x' below version 32).
    Old_Basic_Width_Scale = 51,
    Old_Basic_Spacing = 52,
    Old_Basic_Flags = 53,
    Old_Basic_Oblique = 54,
    Old_Basic_Overscore = 55,
    Old_Basic_Underscore = 56,
    Old_Basic_Rotation = 57,
    Old_Basic_Height = 58,
    Old_Basic_Position = 59,
    Old_Basic_Box = 60,
    Old_Basic_Length = 61,
    Old_Basic_String = 62
};

// Options of the binary forms are read through a code that never read a token.
WT_Text_Optioncode const& binary_optioncode()
{
    // One instance serves all binary reads and is handed out const. The options compare its type
    // with Extended_ASCII to pick their layout, and this code leads them to the binary branch.
    static const WT_Text_Optioncode code;
    return code;
}

} // namespace

// ---- option code

WT_Integer32 WT_Text_Optioncode::option_id()
{
    // -1 means the token has not been looked up yet. The answer is cached, Unknown_Option
    // included, so reset_option_id() has to run before the next token is read or the previous
    // option's id would be returned.
    if (m_option_id == -1) {
        m_option_id = Unknown_Option;
        for (WT_Integer32 id = Overscore_Option; id <= CharPos_Option; ++id)
            if (token_is(kTextOptionTokens[id]))
                m_option_id = id;
    }
    return m_option_id;
}

// ---- position lists

WT_Text_Option_Position_List::WT_Text_Option_Position_List(WT_Text_Option_Position_List const& other)
    : WT_Option(other), m_count(0), m_index(0)
{
    *this = other;
}

WT_Text_Option_Position_List& WT_Text_Option_Position_List::operator=(WT_Text_Option_Position_List const& other)
{
    // Without this check set() would hand the vector a range of its own elements, which
    // vector::assign does not allow.
    if (this != &other) {
        WT_Option::operator=(other);
        set(other.m_count, other.positions());
        // A copy holds the values but not the read progress: it begins at this class's Start
        // (1001), even when the source is already Done.
        m_stage = Start;
    }
    return *this;
}

// Replaces the list with a copy of the caller's array. A count of zero or a null pointer gives an
// empty list, and running out of memory is thrown as a WT_Result since there is no return value.
void WT_Text_Option_Position_List::set(WT_Unsigned_Integer16 count, WT_Unsigned_Integer16 const* positions)
{
    try {
        if (count && positions)
            m_positions.assign(positions, positions + count);
        else
            m_positions.clear();
    } catch (std::bad_alloc const&) {
        throw WT_Result::No_Memory;
    }
    // Taken from the vector and not from the argument, so a non-zero count passed with a null
    // pointer still ends as 0.
    m_count = static_cast<WT_Unsigned_Integer16>(m_positions.size());
}

// Sizes the list before its values are read and starts the index again at 0. It runs once per
// list, in the count stage; a resumed value stage does not come back here and so keeps the values
// it has.
WT_Result WT_Text_Option_Position_List::allocate(WT_Integer32 count)
{
    // The count must fit the 16-bit m_count. The binary reader passes the stored number minus one,
    // so a stored 0 arrives as -1 and is rejected here.
    if (count < 0 || count > 65535)
        return WT_Result::Corrupt_Data;
    try {
        m_positions.assign(static_cast<size_t>(count), 0);
    } catch (std::bad_alloc const&) {
        m_count = 0;
        m_positions.clear();
        return WT_Result::No_Memory;
    }
    m_count = static_cast<WT_Unsigned_Integer16>(count);
    m_index = 0;
    return WT_Result::Ok;
}

// Reads the list as a state machine. m_stage and m_index record the progress, so after an early
// return the next call continues with the value that was not yet read.
WT_Result WT_Text_Option_Position_List::materialize(WT_Object&, WT_Optioncode const& optioncode, WT_File& file)
{
    const WT_Boolean ascii = optioncode.type() == WT_Opcode::Extended_ASCII;
    if (m_stage == Start && ascii)
        m_stage = Ascii_Open;
    for (;;) {
        switch (m_stage) {
        case Start: {
            WT_Integer32 stored = 0;
            WT_TRY(file.read_count(stored));
            // Binary counts and positions are stored one higher than their value: a stored 4 means
            // three positions, and a stored 1 in the loop below means position 0.
            WT_TRY(allocate(stored - 1));
            m_stage = Binary_Values;
            break;
        }
        case Binary_Values:
            for (; m_index < m_count; ++m_index) {
                WT_Integer32 stored = 0;
                WT_TRY(file.read_count(stored));
                m_positions[static_cast<size_t>(m_index)] = static_cast<WT_Unsigned_Integer16>(stored - 1);
            }
            m_stage = Done;
            set_materialized(true);
            return WT_Result::Ok;
        case Ascii_Open: {
            WT_TRY(file.skip_whitespace());
            WT_Byte open = 0;
            WT_TRY(file.read_byte(open));
            if (open != '(')
                return WT_Result::Corrupt_Data;
            // The inner parenthesis was taken with a plain read_byte, so the file's depth is
            // raised by hand. Ascii_Close relies on that depth to pass both closing parentheses.
            file.increment_paren_depth();
            m_stage = Ascii_Count;
            break;
        }
        case Ascii_Count: {
            WT_Unsigned_Integer16 count = 0;
            WT_TRY(file.read_ascii_uint16(count));
            WT_TRY(allocate(count));
            // An empty list has to skip Ascii_Value, which would index into an empty vector.
            m_stage = m_count ? Ascii_Value : Ascii_Close;
            break;
        }
        case Ascii_Value:
            WT_TRY(file.read_ascii_uint16(m_positions[static_cast<size_t>(m_index)]));
            // Advanced only after the read has succeeded, so a resumed call fills the same element
            // again. For "(3 0,1,2)" the index becomes 1 and 2, each leading to a comma, then 3,
            // which leads to the closing stage.
            ++m_index;
            m_stage = m_index < m_count ? Ascii_Comma : Ascii_Close;
            break;
        case Ascii_Comma: {
            WT_Byte comma = 0;
            WT_TRY(file.read_byte(comma));
            if (comma != ',')
                return WT_Result::Corrupt_Data;
            m_stage = Ascii_Value;
            break;
        }
        case Ascii_Close:
            WT_TRY(optioncode.skip_to_closing_paren(file));
            m_stage = Done;
            set_materialized(true);
            return WT_Result::Ok;
        case Done:
            // A second occurrence of the option in one "(Text".
            return WT_Result::Not_Supported;
        default:
            return WT_Result::Not_Supported;
        }
    }
}

// Writes what materialize reads. The binary form has fixed fields, so an empty list is still
// written, as a count of 1; the ASCII form leaves an empty option out.
WT_Result WT_Text_Option_Position_List::serialize(WT_Object const&, WT_File& file) const
{
    if (file.heuristics().allow_binary_data()) {
        WT_TRY(file.write_count(m_count + 1));
        for (WT_Unsigned_Integer16 position : m_positions)
            WT_TRY(file.write_count(position + 1));
        return WT_Result::Ok;
    }
    if (m_count == 0)
        return WT_Result::Ok;
    WT_TRY(file.write(" "));
    WT_TRY(file.write(token()));
    WT_TRY(file.write(" ("));
    WT_TRY(file.write_ascii_uint16(m_count));
    WT_TRY(file.write(" "));
    for (size_t i = 0; i < m_positions.size(); ++i) {
        if (i)
            WT_TRY(file.write(","));
        WT_TRY(file.write_ascii_uint16(m_positions[i]));
    }
    // Closes the value list and the option. Positions 4 and 7 of an overscore come out as
    // "(Overscore (2 4,7))" after a leading space.
    return file.write("))");
}

// ---- bounds

void WT_Text_Option_Bounds::set(WT_Logical_Point const* corners)
{
    // A non-null pointer must lead to four points, which are copied. Null clears the corners, so
    // the vector holds four or none.
    try {
        if (corners)
            m_corners.assign(corners, corners + 4);
        else
            m_corners.clear();
    } catch (std::bad_alloc const&) {
        throw WT_Result::No_Memory;
    }
}

void WT_Text_Option_Bounds::transform(WT_Logical_Transform const& transform)
{
    for (WT_Logical_Point& corner : m_corners)
        corner = corner.transform(transform);
}

// The first corner becomes the difference from the file's current point, so the text's position
// has to be converted before this call. make_absolute has the same need in the other direction.
void WT_Text_Option_Bounds::make_relative(WT_File& file)
{
    for (WT_Logical_Point& corner : m_corners)
        corner = file.to_relative(corner);
}

void WT_Text_Option_Bounds::make_absolute(WT_File& file)
{
    for (WT_Logical_Point& corner : m_corners)
        corner = file.from_relative(corner);
}

WT_Result WT_Text_Option_Bounds::materialize(WT_Object&, WT_Optioncode const& optioncode, WT_File& file)
{
    const WT_Boolean ascii = optioncode.type() == WT_Opcode::Extended_ASCII;
    // A second "(Bounds" within one ASCII text is refused. The binary branch below does not set or
    // test the stage.
    if (m_stage == Done && ascii)
        return WT_Result::Not_Supported;
    // The four corners are created on the first call only. A resumed ASCII read finds them in
    // place and goes on at m_index without losing those already read.
    if (m_corners.empty()) {
        try {
            m_corners.assign(4, WT_Logical_Point());
        } catch (std::bad_alloc const&) {
            return WT_Result::No_Memory;
        }
        m_index = 0;
    }
    // Binary corners are read in one go and are still differences here;
    // WT_Text::materialize_binary turns them into absolute points once the whole text is in.
    if (!ascii) {
        WT_TRY(file.read_points(4, m_corners.data()));
        set_materialized(true);
        return WT_Result::Ok;
    }
    if (m_stage == Read_Corners) {
        for (; m_index < 4; ++m_index)
            WT_TRY(file.read_ascii_point(m_corners[static_cast<size_t>(m_index)]));
        m_stage = Close_Paren;
    }
    WT_TRY(optioncode.skip_to_closing_paren(file));
    m_stage = Done;
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Text_Option_Bounds::serialize(WT_Object const&, WT_File& file) const
{
    // Nothing is written without corners, in binary as well. The complex binary form has no way to
    // mark them as absent, so WT_Text::serialize refuses that case before it gets here.
    if (m_corners.empty())
        return WT_Result::Ok;
    if (file.heuristics().allow_binary_data())
        return file.write_points(4, m_corners.data());
    WT_TRY(file.write(" (Bounds "));
    WT_TRY(file.write_ascii_points(4, m_corners.data()));
    return file.write(")");
}

// ---- the text

WT_Text::WT_Text()
    : m_stage(Start), m_transformed(false), m_relative(false), m_old_string_length(0)
{
}

WT_Text::WT_Text(WT_Logical_Point const& position, WT_String const& string)
    : m_position(position), m_string(string), m_stage(Start), m_transformed(false), m_relative(false),
      m_old_string_length(0)
{
}

// Null bounds and zero counts leave the option empty. Scoring without bounds can be built and
// written as ASCII, but serialize returns Bad_Usage for it in binary.
WT_Text::WT_Text(WT_Logical_Point const& position, WT_String const& string, WT_Logical_Point const* bounds,
                 WT_Unsigned_Integer16 overscore_count, WT_Unsigned_Integer16 const* overscore,
                 WT_Unsigned_Integer16 underscore_count, WT_Unsigned_Integer16 const* underscore)
    : WT_Text(position, string)
{
    m_bounds.set(bounds);
    if (overscore_count)
        m_overscore.set(overscore_count, overscore);
    if (underscore_count)
        m_underscore.set(underscore_count, underscore);
}

// The coordinates are copied as they stand, so the two flags describing them must be copied too.
// Read progress, the font of an older layout and its string buffer stay behind; the copy starts
// with none.
WT_Text::WT_Text(WT_Text const& other)
    : WT_Drawable(other), m_position(other.m_position), m_string(other.m_string), m_bounds(other.m_bounds),
      m_overscore(other.m_overscore), m_underscore(other.m_underscore), m_charpos(other.m_charpos), m_stage(Start),
      m_transformed(other.m_transformed), m_relative(other.m_relative), m_old_string_length(0)
{
}

WT_Text::~WT_Text() {}

void WT_Text::transform(WT_File& file)
{
    // Applying the transform twice would move the text again. serialize checks the same flag
    // before it transforms its copies.
    if (m_transformed)
        return;
    WT_Logical_Transform const& xform = file.heuristics().transform();
    m_position = m_position.transform(xform);
    m_bounds.transform(xform);
    m_transformed = true;
}

void WT_Text::make_relative(WT_File& file)
{
    if (m_relative)
        return;
    // The position goes first, since to_relative chains each point to the one before it and the
    // corners follow the position in the stream. make_absolute keeps the same order.
    m_position = file.to_relative(m_position);
    m_bounds.make_relative(file);
    m_relative = true;
}

void WT_Text::make_absolute(WT_File& file)
{
    if (!m_relative)
        return;
    m_position = file.from_relative(m_position);
    m_bounds.make_absolute(file);
    m_relative = false;
}

// Chooses the reader by opcode type and, for the single-byte forms, by stream version. After any
// result other than Ok the stage is kept, so the read has to be continued with the same opcode.
WT_Result WT_Text::materialize(WT_Opcode const& opcode, WT_File& file)
{
    WT_Result result = WT_Result::Ok;
    if (opcode.type() == WT_Opcode::Single_Byte) {
        const WT_Byte byte = opcode.token()[0];
        if (byte != 'x' && byte != 0x18)
            return WT_Result::Wrong_Opcode_Kind;
        result = file.stream_version() < 32 ? materialize_old(byte, file) : materialize_binary(byte, file);
    } else if (opcode.type() == WT_Opcode::Extended_ASCII) {
        result = materialize_ascii(opcode, file);
    } else {
        return WT_Result::Wrong_Opcode_Kind;
    }
    // Only a finished read returns to Start; otherwise the next call resumes at the field that
    // stopped.
    if (result == WT_Result::Ok)
        m_stage = Start;
    return result;
}

WT_Result WT_Text::materialize_binary(WT_Byte opcode, WT_File& file)
{
    const WT_Optioncode& code = binary_optioncode();
    for (;;) {
        switch (m_stage) {
        case Start:
        case Binary_Position:
            WT_TRY(file.read_points(1, &m_position));
            m_stage = Binary_String;
            break;
        case Binary_String:
            WT_TRY(m_string.materialize(file));
            // The basic 'x' form ends with the string and goes straight to the finishing stage;
            // only 0x18 carries the options.
            m_stage = opcode == 0x18 ? Binary_Overscore : Binary_CharPos + 1;
            break;
        case Binary_Overscore:
            WT_TRY(m_overscore.materialize(*this, code, file));
            m_stage = Binary_Underscore;
            break;
        case Binary_Underscore:
            WT_TRY(m_underscore.materialize(*this, code, file));
            m_stage = Binary_Bounds;
            break;
        case Binary_Bounds:
            WT_TRY(m_bounds.materialize(*this, code, file));
            // Character positions are part of the complex form from version 600 on. Reading them
            // from an earlier stream would consume bytes of the next object.
            m_stage = file.stream_version() >= 600 ? Binary_CharPos : Binary_CharPos + 1;
            break;
        case Binary_CharPos:
            WT_TRY(m_charpos.materialize(*this, code, file));
            m_stage = Binary_CharPos + 1;
            break;
        case Binary_CharPos + 1:
            // Position and corners arrived as differences, each from the point before.
            m_relative = true;
            // Does its work only because m_relative was just set. It has to come before the
            // transform, which expects absolute coordinates and not differences.
            make_absolute(file);
            if (file.heuristics().apply_transform())
                transform(file);
            set_materialized(true);
            return WT_Result::Ok;
        default:
            return WT_Result::Not_Supported;
        }
    }
}

// Reads the length in count_stage and the units in the stage after it, then hands them to
// m_string. The caller moves the stage on once this returns Ok.
WT_Result WT_Text::read_old_string(WT_Integer32 count_stage, WT_File& file)
{
    if (m_stage == count_stage) {
        WT_TRY(file.read_count(m_old_string_length));
        // The count is at most 65,791 units, so the buffer is bounded; it is kept for resumed
        // calls.
        try {
            // One element more than the count keeps data() pointing at real storage even for an
            // empty string.
            m_old_string.assign(static_cast<size_t>(m_old_string_length) + 1, 0);
        } catch (std::bad_alloc const&) {
            return WT_Result::No_Memory;
        }
        m_stage = count_stage + 1;
    }
    WT_TRY(file.read_uint16_array(m_old_string_length, m_old_string.data()));
    try {
        // The units were read as 16-bit integers; this copy turns them into char16_t, the type
        // set_unicode is given.
        const std::u16string text(m_old_string.begin(), m_old_string.begin() + m_old_string_length);
        m_string.set_unicode(m_old_string_length, text.c_str());
    } catch (std::bad_alloc const&) {
        return WT_Result::No_Memory;
    }
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<WT_Unsigned_Integer16>().swap(m_old_string);
    return WT_Result::Ok;
}

// Reads the layouts used below version 32. They hold font values as well, gathered in m_own_font
// and sent to the font action at the end. The font is a member so that values already read survive
// an early return.
WT_Result WT_Text::materialize_old(WT_Byte opcode, WT_File& file)
{
    if (m_stage == Start) {
        m_own_font.reset(new (std::nothrow) WT_Font());
        if (!m_own_font)
            return WT_Result::No_Memory;
        // The mask has as many bits set as the layout has font values: two for 0x18 (rotation,
        // height) and six for 'x' (width scale, spacing, flags, oblique, rotation, height).
        m_own_font->set_fields_defined(opcode == 0x18 ? 0x060 : 0x7E0);
        m_stage = opcode == 0x18 ? Old_Complex_Rotation : Old_Basic_Width_Scale;
    }
    WT_Font& font = *m_own_font;
    const WT_Optioncode& code = binary_optioncode();
    for (;;) {
        WT_Integer16 word = 0;
        WT_Integer32 number = 0;
        switch (m_stage) {
        case Old_Basic_Width_Scale:
            WT_TRY(file.read_int16(word));
            font.width_scale().set(static_cast<WT_Unsigned_Integer16>(word));
            m_stage = Old_Basic_Spacing;
            break;
        case Old_Basic_Spacing:
            WT_TRY(file.read_int16(word));
            font.spacing().set(static_cast<WT_Unsigned_Integer16>(word));
            m_stage = Old_Basic_Flags;
            break;
        case Old_Basic_Flags:
            WT_TRY(file.read_int32(number));
            font.flags().set(static_cast<WT_Unsigned_Integer32>(number));
            m_stage = Old_Basic_Oblique;
            break;
        case Old_Basic_Oblique:
            WT_TRY(file.read_int16(word));
            font.oblique().set(static_cast<WT_Unsigned_Integer16>(word));
            m_stage = Old_Basic_Overscore;
            break;
        case Old_Basic_Overscore:
            WT_TRY(m_overscore.materialize(*this, code, file));
            m_stage = Old_Basic_Underscore;
            break;
        case Old_Basic_Underscore:
            WT_TRY(m_underscore.materialize(*this, code, file));
            m_stage = Old_Basic_Rotation;
            break;
        case Old_Complex_Rotation:
        // Rotation, height and position are read alike in both layouts, so they share their cases;
        // the current stage tells which layout's next stage to take.
        case Old_Basic_Rotation:
            WT_TRY(file.read_int16(word));
            font.rotation().set(static_cast<WT_Unsigned_Integer16>(word));
            m_stage = m_stage == Old_Complex_Rotation ? Old_Complex_Height : Old_Basic_Height;
            break;
        case Old_Complex_Height:
        case Old_Basic_Height:
            WT_TRY(file.read_int32(number));
            font.height().set(WT_Font::height_read(number, file));
            m_stage = m_stage == Old_Complex_Height ? Old_Complex_Position : Old_Basic_Position;
            break;
        case Old_Complex_Position:
        case Old_Basic_Position:
            WT_TRY(file.read_points(1, &m_position));
            m_relative = true;
            m_stage = m_stage == Old_Complex_Position ? Old_Complex_Length : Old_Basic_Box;
            break;
        case Old_Basic_Box: {
            // The four points only carry eight plain numbers, used below as offsets. With position
            // (100,200) and points (0,20), (0,20), (5,0), (0,60) the corners become (105,200),
            // (165,200), (165,220) and (105,220).
            WT_Logical_Point box[4];
            WT_TRY(file.read_points(4, box));
            m_position = file.from_relative(m_position);
            // Cleared because position and corners are absolute from here on; otherwise
            // make_absolute in the last stage would add the current point to them a second time.
            m_relative = false;
            const WT_Integer32 a[8] = {box[0].m_x, box[0].m_y, box[1].m_x, box[1].m_y,
                                       box[2].m_x, box[2].m_y, box[3].m_x, box[3].m_y};
            // 32-bit wrapping, as relative coordinates are.
            auto add = [](WT_Integer32 x, WT_Integer32 y) {
                // Added as unsigned because signed overflow is undefined in C++. 2147483647 plus 1
                // gives -2147483648.
                return static_cast<WT_Integer32>(static_cast<WT_Unsigned_Integer32>(x) + static_cast<WT_Unsigned_Integer32>(y));
            };
            WT_Logical_Point corners[4];
            corners[0] = WT_Logical_Point(add(m_position.m_x, a[4]), add(m_position.m_y, a[6]));
            corners[1] = WT_Logical_Point(add(corners[0].m_x, a[7]), add(corners[0].m_y, a[5]));
            corners[2] = WT_Logical_Point(add(corners[1].m_x, a[2]), add(corners[1].m_y, a[3]));
            corners[3] = WT_Logical_Point(add(corners[0].m_x, a[0]), add(corners[0].m_y, a[1]));
            m_bounds.set(corners);
            m_stage = Old_Basic_Length;
            break;
        }
        case Old_Complex_Length:
        case Old_Complex_String:
            WT_TRY(read_old_string(Old_Complex_Length, file));
            // Finishing stage of both older layouts, outside the numbers of Text_Stage.
            m_stage = 0x7F;
            break;
        case Old_Basic_Length:
        case Old_Basic_String:
            WT_TRY(read_old_string(Old_Basic_Length, file));
            m_stage = 0x7F;
            break;
        case 0x7F: {
            // Resolves the position of the complex layout. For the basic layout this does nothing,
            // as the box stage has already done it.
            make_absolute(file);
            if (file.heuristics().apply_transform())
                transform(file);
            set_materialized(true);
            // The font values go to the font action before the text is delivered.
            std::unique_ptr<WT_Font> own(std::move(m_own_font));
            // The member is already empty when the action runs, and the font is destroyed when
            // this function returns, so the action must not keep a pointer to it.
            own->process(file);
            return WT_Result::Ok;
        }
        default:
            return WT_Result::Not_Supported;
        }
    }
}

// Reads position and string, then options in whatever order they come until the closing
// parenthesis. The points are taken as absolute, so there is no make_absolute step here.
WT_Result WT_Text::materialize_ascii(WT_Opcode const& opcode, WT_File& file)
{
    for (;;) {
        switch (m_stage) {
        case Start:
        case Ascii_Position:
            WT_TRY(file.read_ascii_point(m_position));
            m_stage = Ascii_String;
            break;
        case Ascii_String:
            WT_TRY(m_string.materialize(file));
            m_stage = Ascii_Next_Option;
            break;
        case Ascii_Next_Option:
            // Drops the cached id of the previous option; without it the new token would be
            // handled as the old one.
            m_optioncode.reset_option_id();
            WT_TRY(m_optioncode.read_next(file, true));
            m_stage = m_optioncode.type() == WT_Opcode::Close_Paren ? Ascii_Close : Ascii_In_Option;
            break;
        case Ascii_In_Option:
            switch (m_optioncode.option_id()) {
            case WT_Text_Optioncode::Overscore_Option:
                WT_TRY(m_overscore.materialize(*this, m_optioncode, file));
                break;
            case WT_Text_Optioncode::Underscore_Option:
                WT_TRY(m_underscore.materialize(*this, m_optioncode, file));
                break;
            case WT_Text_Optioncode::Bounds_Option:
                WT_TRY(m_bounds.materialize(*this, m_optioncode, file));
                break;
            case WT_Text_Optioncode::CharPos_Option:
                WT_TRY(m_charpos.materialize(*this, m_optioncode, file));
                break;
            default:
                // An unknown option is passed over up to its closing parenthesis, so the rest of
                // the text can still be read.
                WT_TRY(m_optioncode.skip_to_closing_paren(file));
                break;
            }
            // Reached only when the option is complete. After an early return the stage and the
            // cached option id both stand, and the next call goes back into the same option.
            m_stage = Ascii_Next_Option;
            break;
        case Ascii_Close:
            WT_TRY(opcode.skip_to_closing_paren(file));
            if (file.heuristics().apply_transform())
                transform(file);
            set_materialized(true);
            return WT_Result::Ok;
        default:
            return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_Text::process(WT_File& file) { return file.call_action(file.text_action(), *this); }

WT_Result WT_Text::serialize(WT_File& file) const
{
    WT_TRY(file.flush_delayed_drawable());
    // Text is drawn with the font in effect, so the font is marked before sync, and sync runs
    // before the first byte of the text is written.
    file.desired_rendition().mark(WT_Attribute_State::Font_Bit);
    WT_TRY(file.desired_rendition().sync(file, 0x3C310D));
    // Written from copies: the text keeps its own values, so writing it again gives the same
    // stream.
    WT_Logical_Point position = m_position;
    WT_Text_Option_Bounds bounds(m_bounds);
    if (file.heuristics().apply_transform() && !m_transformed) {
        position = position.transform(file.heuristics().transform());
        bounds.transform(file.heuristics().transform());
    }
    // Mirrors the version test in materialize_binary, so a reader of the target version finds
    // exactly the fields it expects.
    const WT_Boolean charpos = file.heuristics().target_version() >= 600;
    if (file.heuristics().allow_binary_data()) {
        const WT_Boolean complex = bounds.bounds() || m_overscore.count() || m_underscore.count();
        // The complex form needs the corners.
        if (complex && !bounds.bounds())
            return WT_Result::Bad_Usage;
        if (!m_relative) {
            // Position first, then corners, the order in which they are written, because each
            // difference starts from the point before.
            position = file.to_relative(position);
            bounds.make_relative(file);
        }
        WT_TRY(file.write_byte(complex ? 0x18 : 'x'));
        WT_TRY(file.write_points(1, &position));
        WT_TRY(m_string.serialize(file, true));
        // The basic form ends here, matching the jump past the options in materialize_binary.
        if (!complex)
            return WT_Result::Ok;
        WT_TRY(m_overscore.serialize(*this, file));
        WT_TRY(m_underscore.serialize(*this, file));
        WT_TRY(bounds.serialize(*this, file));
        return charpos ? m_charpos.serialize(*this, file) : WT_Result(WT_Result::Ok);
    }
    WT_TRY(file.write_geometry_indent());
    WT_TRY(file.write("(Text "));
    WT_TRY(file.write_ascii_point(position));
    WT_TRY(file.write(" "));
    WT_TRY(m_string.serialize(file, false));
    // Options without content write nothing in ASCII, so a plain text is just "(Text", the
    // position, the string and the closing parenthesis.
    WT_TRY(m_overscore.serialize(*this, file));
    WT_TRY(m_underscore.serialize(*this, file));
    WT_TRY(bounds.serialize(*this, file));
    if (charpos)
        WT_TRY(m_charpos.serialize(*this, file));
    return file.write(")");
}

WT_Result WT_Text::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte:
        // The single-byte forms have no closing parenthesis to look for, so the fields must be
        // read to find their end. This fills the object, and an older layout still delivers its
        // font values.
        return materialize(opcode, file);
    case WT_Opcode::Extended_ASCII:
        return opcode.skip_to_closing_paren(file);
    default:
        return WT_Result::Wrong_Opcode_Kind;
    }
}

// Uses the stored corners when there are any. Otherwise the string is measured in the current font
// and its extent scaled to the font's height.
void WT_Text::update_bounds(WT_File* file)
{
    if (WT_Logical_Point const* corners = m_bounds.bounds()) {
        WT_Drawable::update_bounds(corners[0], nullptr);
        WT_Drawable::update_bounds(corners[1], nullptr);
        return;
    }
    // Added before anything can fail, so each early return below still leaves the insertion point
    // in the bounds.
    WT_Drawable::update_bounds(m_position, file);
    if (!file || m_string.length() <= 0)
        return;
    WT_Font const& font = file->rendition().font();
    WT_String const& name = font.font_name().string();
    if (name.length() <= 0)
        return;
    char16_t const* name_units = name.unicode();
    char16_t const* text_units = m_string.unicode();
    if (!name_units || !text_units)
        return;

    gdi::Logical_Font measuring;
    measuring.height = 2048;
    measuring.weight = font.style().bold() ? 700 : 0;
    measuring.italic = font.style().italic() ? 1 : 0;
    measuring.underline = font.style().underlined() ? 1 : 0;
    measuring.charset = font.charset().value();
    measuring.pitch_and_family = static_cast<WT_Byte>(font.family().value() | font.pitch().value());
    // A GDI face name holds 32 units with its terminator, so at most 31 are copied and longer
    // names are cut.
    for (WT_Integer32 i = 0; i < 31 && i < name.length(); ++i)
        measuring.face_name[i] = name_units[i];

    gdi::Text_Measurer& measurer = gdi::text_measurer();
    // Stands when the font reports no outline em square or reports 0, which also keeps the
    // divisions below from dividing by zero.
    uint32_t em_square = 1000;
    {
        // This first font is created only to ask for its em square; the block releases it before
        // the second one is made.
        std::unique_ptr<gdi::Measuring_Font> probe = measurer.create_font(measuring);
        if (!probe)
            return;
        uint32_t reported = 0;
        if (probe->outline_em_square(reported) && reported != 0)
            em_square = reported;
    }
    // Measuring at the em square's own size keeps rounding small; the extent is scaled afterwards.
    // With an em square of 2048, a width of 4096 and a font height of 500, dx is 4096 * 500 / 2048
    // = 1000.
    measuring.height = static_cast<int32_t>(em_square > 0x7FFFFFFFu ? 0x7FFFFFFFu : em_square);
    std::unique_ptr<gdi::Measuring_Font> sized = measurer.create_font(measuring);
    gdi::Text_Extent extent;
    if (!sized || !sized->text_extent(text_units, m_string.length(), extent))
        return;
    const double height = font.height().value();
    const double dx = static_cast<double>(extent.cx) * height / em_square;
    const double dy = static_cast<double>(extent.cy) * height / em_square;
    // Past the int32 range the edge sits at the largest coordinate.
    auto edge = [](WT_Integer32 start, double offset) {
        // Summed in double and tested before the cast, because converting an out-of-range double
        // to an integer is undefined. A start of 2147483000 with offset 1000.9 gives 2147484000,
        // which becomes 2147483647.
        const double sum = static_cast<double>(start) + std::trunc(offset);
        if (sum > 2147483647.0 || sum < -2147483648.0)
            return static_cast<WT_Integer32>(0x7FFFFFFF);
        return static_cast<WT_Integer32>(sum);
    };
    // With the insertion point already added, the opposite corner is enough to span the measured
    // box.
    WT_Drawable::update_bounds(WT_Logical_Point(edge(m_position.m_x, dx), edge(m_position.m_y, dy)), file);
}

WT_Result WT_Text::default_process(WT_Text&, WT_File&) { return WT_Result::Ok; }
