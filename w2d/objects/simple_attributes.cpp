// Visibility, line weight, marker size and symbol, projection, code page and font extension.
#include "w2d/objects/code_page.h"
#include "w2d/objects/font_extension.h"
#include "w2d/objects/line_weight.h"
#include "w2d/objects/marker_size.h"
#include "w2d/objects/marker_symbol.h"
#include "w2d/objects/projection.h"
#include "w2d/objects/result_check.h"
#include "w2d/objects/visibility.h"
#include "w2d/stream/file.h"

#include <cstring>
#include <string>

namespace {

// White space, a signed decimal, the opcode's ")": the extended ASCII form of the
// single-number attributes.
WT_Result read_ascii_number(WT_Integer32& stage, WT_Integer32& value, WT_Opcode const& opcode, WT_File& file)
{
    // The stage lives in the caller's object and moves on after each successful read, so a call
    // repeated after a failure enters at the unfinished step and falls through to the rest. For
    // "(LineWeight 5)" stage 0 passes the blank, stage 1 reads 5 and stage 2 goes to the
    // parenthesis. The value is stored at stage 1, before the closing parenthesis has been seen.
    switch (stage) {
    case 0:
        WT_TRY(file.skip_whitespace());
        stage = 1;
        // fall through
    case 1:
        WT_TRY(file.read_ascii(value));
        stage = 2;
        // fall through
    case 2:
        WT_TRY(opcode.skip_to_closing_paren(file));
        // Ready for the next record read into the same object.
        stage = 0;
        return WT_Result::Ok;
    default:
        return WT_Result::Not_Supported;
    }
}

// The kind is tested along with the byte, since an extended opcode's token could begin with the
// same character.
WT_Boolean is_single_byte(WT_Opcode const& opcode, WT_Byte byte)
{
    return opcode.type() == WT_Opcode::Single_Byte && opcode.token()[0] == byte;
}

// Indexed by WT_Projection_Type, so the order must follow that enum. Reading searches this table
// and writing indexes it; a new name also needs the loop bound in materialize and the range test
// in serialize raised.
char const* const kProjectionNames[] = {"normal", "stretch", "chop"};

} // namespace

// ---- visibility

WT_Result WT_Visibility::materialize(WT_Opcode const& opcode, WT_File&)
{
    // The opcode is the whole record: its letter case carries the value, and nothing is read from
    // the file.
    if (is_single_byte(opcode, 'V'))
        m_visible = 0xFF;
    else if (is_single_byte(opcode, 'v'))
        m_visible = 0;
    else
        return WT_Result::Wrong_Opcode_Kind;
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Visibility::process(WT_File& file) { return file.call_action(file.visibility_action(), *this); }

WT_Result WT_Visibility::serialize(WT_File& file) const
{
    WT_TRY(file.prepare_object_write());
    WT_TRY(file.write_indent());
    // Whatever is not zero is written as 'V' and so reads back as 0xFF.
    return file.write_byte(m_visible ? 'V' : 'v');
}

// There are no operands after the letter, so the stream is already at the next opcode.
WT_Result WT_Visibility::skip_operands(WT_Opcode const&, WT_File&) { return WT_Result::Ok; }

WT_Result WT_Visibility::sync(WT_File& file) const { return sync_with(*this, file.rendition().visibility(), file); }

WT_Boolean WT_Visibility::operator==(WT_Attribute const& other) const
{
    // The id test comes first because it is what makes the cast valid; && keeps the cast from
    // being used on another kind of attribute. The other comparisons here rely on the same order.
    return other.object_id() == Visibility_ID && visible() == static_cast<WT_Visibility const&>(other).visible();
}

WT_Result WT_Visibility::default_process(WT_Visibility& item, WT_File& file)
{
    // The rendition holds the values in effect, and sync passes this same entry to sync_with.
    file.rendition().visibility() = item;
    return WT_Result::Ok;
}

// ---- line weight

WT_Result WT_Line_Weight::materialize(WT_Opcode const& opcode, WT_File& file)
{
    // Two forms are accepted: the byte 0x17 with a 32-bit integer, and the parenthesized text
    // form. The binary one is a single read and needs no stage; the text one keeps its place in
    // m_stage.
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte:
        if (opcode.token()[0] != 0x17)
            return WT_Result::Wrong_Opcode_Kind;
        WT_TRY(file.read_int32(m_weight));
        break;
    case WT_Opcode::Extended_ASCII:
        WT_TRY(read_ascii_number(m_stage, m_weight, opcode, file));
        break;
    default:
        return WT_Result::Wrong_Opcode_Kind;
    }
    // Reached after a complete read in either form; an unfinished one has already returned through
    // WT_TRY.
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Line_Weight::process(WT_File& file) { return file.call_action(file.line_weight_action(), *this); }

WT_Result WT_Line_Weight::serialize(WT_File& file) const
{
    WT_TRY(file.prepare_object_write());
    // The binary form needs both permission for binary data and a target version of at least 37.
    // With binary allowed and a target of 36, a weight of 5 is still written as "(LineWeight 5)".
    if (file.heuristics().allow_binary_data() && file.heuristics().target_version() >= 37) {
        WT_TRY(file.write_byte(0x17));
        return file.write_int32(m_weight);
    }
    WT_TRY(file.write_indent());
    WT_TRY(file.write("(LineWeight "));
    WT_TRY(file.write_ascii(m_weight));
    return file.write(")");
}

WT_Result WT_Line_Weight::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte:
        // The size of the 32-bit weight that materialize would have read.
        return file.skip(4);
    case WT_Opcode::Extended_ASCII:
        return opcode.skip_to_closing_paren(file);
    default:
        return WT_Result::Wrong_Opcode_Kind;
    }
}

WT_Result WT_Line_Weight::sync(WT_File& file) const { return sync_with(*this, file.rendition().line_weight(), file); }

WT_Boolean WT_Line_Weight::operator==(WT_Attribute const& other) const
{
    // Compares the weights alone; the reading stage and the materialized flag play no part.
    return other.object_id() == Line_Weight_ID && m_weight == static_cast<WT_Line_Weight const&>(other).m_weight;
}

WT_Result WT_Line_Weight::default_process(WT_Line_Weight& item, WT_File& file)
{
    file.rendition().line_weight() = item;
    return WT_Result::Ok;
}

// ---- marker size

WT_Result WT_Marker_Size::materialize(WT_Opcode const& opcode, WT_File& file)
{
    // Letter case selects the encoding here, not the value as it does for visibility: 's' is
    // followed by a binary 32-bit size, 'S' by a decimal one. Each form is one read, so no stage
    // is kept.
    if (is_single_byte(opcode, 's'))
        WT_TRY(file.read_int32(m_size));
    else if (is_single_byte(opcode, 'S'))
        WT_TRY(file.read_ascii(m_size));
    else
        return WT_Result::Wrong_Opcode_Kind;
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Marker_Size::process(WT_File& file) { return file.call_action(file.marker_size_action(), *this); }

WT_Result WT_Marker_Size::serialize(WT_File& file) const
{
    WT_TRY(file.prepare_object_write());
    // Unlike the line weight, the binary form depends on no target version.
    if (file.heuristics().allow_binary_data()) {
        WT_TRY(file.write_byte('s'));
        return file.write_int32(m_size);
    }
    WT_TRY(file.write_indent());
    // The single-letter text form has no closing parenthesis, so the record ends with the number.
    WT_TRY(file.write("S "));
    return file.write_ascii(m_size);
}

WT_Result WT_Marker_Size::sync(WT_File& file) const { return sync_with(*this, file.rendition().marker_size(), file); }

WT_Boolean WT_Marker_Size::operator==(WT_Attribute const& other) const
{
    return other.object_id() == Marker_Size_ID && m_size == static_cast<WT_Marker_Size const&>(other).m_size;
}

WT_Result WT_Marker_Size::default_process(WT_Marker_Size& item, WT_File& file)
{
    file.rendition().marker_size() = item;
    return WT_Result::Ok;
}

// ---- marker symbol

WT_Result WT_Marker_Symbol::materialize(WT_Opcode const& opcode, WT_File& file)
{
    // There is one form, 'G' with a decimal number, and serialize writes it even when binary data
    // is allowed.
    if (!is_single_byte(opcode, 'G'))
        return WT_Result::Wrong_Opcode_Kind;
    // The number is stored as read, without a check that it names a known symbol.
    WT_TRY(file.read_ascii(m_symbol));
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Marker_Symbol::process(WT_File& file) { return file.call_action(file.marker_symbol_action(), *this); }

WT_Result WT_Marker_Symbol::serialize(WT_File& file) const
{
    WT_TRY(file.prepare_object_write());
    WT_TRY(file.write_geometry_indent());
    WT_TRY(file.write("G "));
    return file.write_ascii(m_symbol);
}

WT_Result WT_Marker_Symbol::sync(WT_File& file) const { return sync_with(*this, file.rendition().marker_symbol(), file); }

WT_Boolean WT_Marker_Symbol::operator==(WT_Attribute const& other) const
{
    return other.object_id() == Marker_Symbol_ID && m_symbol == static_cast<WT_Marker_Symbol const&>(other).m_symbol;
}

WT_Result WT_Marker_Symbol::default_process(WT_Marker_Symbol& item, WT_File& file)
{
    file.rendition().marker_symbol() = item;
    return WT_Result::Ok;
}

// ---- projection

WT_Result WT_Projection::materialize(WT_Opcode const& opcode, WT_File& file)
{
    // Projection exists as parenthesized text alone, and stage 2 depends on that, since it looks
    // for the opcode's closing parenthesis.
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Kind;
    switch (m_stage) {
    case 0:
        WT_TRY(file.skip_whitespace());
        m_stage = 1;
        // fall through
    case 1: {
        std::string token;
        WT_TRY(file.read_ascii_string(token, WT_String::kMaxReadLength));
        // The match is exact and case-sensitive: "chop" gives 2, while "Chop" leaves -1 and ends
        // as Corrupt_Data.
        WT_Integer32 found = -1;
        for (WT_Integer32 i = 0; i < 3; ++i)
            if (token == kProjectionNames[i])
                found = i;
        if (found < 0)
            return WT_Result::Corrupt_Data;
        // Stored after the match, so an unknown keyword leaves the previous projection in place.
        m_projection = found;
        m_stage = 2;
    }
        // fall through
    case 2:
        WT_TRY(opcode.skip_to_closing_paren(file));
        m_stage = 0;
        set_materialized(true);
        return WT_Result::Ok;
    default:
        return WT_Result::Not_Supported;
    }
}

WT_Result WT_Projection::process(WT_File& file) { return file.call_action(file.projection_action(), *this); }

WT_Result WT_Projection::serialize(WT_File& file) const
{
    // The constructor and set() take any integer, so the range is tested here. It keeps the index
    // inside the three names, and it comes before the first write so that a refusal puts nothing
    // into the file.
    if (m_projection < 0 || m_projection > 2)
        return WT_Result::Not_Supported;
    WT_TRY(file.prepare_object_write());
    WT_TRY(file.write("(Projection "));
    WT_TRY(file.write_quoted_string(kProjectionNames[m_projection]));
    return file.write(")");
}

WT_Result WT_Projection::skip_operands(WT_Opcode const& opcode, WT_File& file) { return opcode.skip_to_closing_paren(file); }

WT_Result WT_Projection::sync(WT_File& file) const { return sync_with(*this, file.rendition().projection(), file); }

WT_Boolean WT_Projection::operator==(WT_Attribute const& other) const
{
    return other.object_id() == Projection_ID && m_projection == static_cast<WT_Projection const&>(other).m_projection;
}

// Since nothing is stored, reading a projection does not change the rendition entry that sync
// passes to sync_with.
WT_Result WT_Projection::default_process(WT_Projection&, WT_File&) { return WT_Result::Ok; }

// ---- code page

WT_Result WT_Code_Page::materialize(WT_Opcode const& opcode, WT_File& file)
{
    // read_ascii_number does not look at the opcode kind itself and expects a closing parenthesis,
    // so other kinds are turned away first.
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Kind;
    WT_TRY(read_ascii_number(m_stage, m_number, opcode, file));
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Code_Page::process(WT_File& file) { return file.call_action(file.code_page_action(), *this); }

WT_Result WT_Code_Page::serialize(WT_File& file) const
{
    // Written as text whatever the binary setting, which matches the single form materialize
    // accepts.
    WT_TRY(file.prepare_object_write());
    WT_TRY(file.write_indent());
    WT_TRY(file.write("(CodePage "));
    WT_TRY(file.write_ascii(m_number));
    return file.write(")");
}

// Needs no stage: the number is passed over unread on the way to the parenthesis.
WT_Result WT_Code_Page::skip_operands(WT_Opcode const& opcode, WT_File& file) { return opcode.skip_to_closing_paren(file); }

WT_Result WT_Code_Page::sync(WT_File& file) const { return sync_with(*this, file.rendition().code_page(), file); }

WT_Boolean WT_Code_Page::operator==(WT_Attribute const& other) const
{
    return other.object_id() == Code_Page_ID && m_number == static_cast<WT_Code_Page const&>(other).m_number;
}

WT_Result WT_Code_Page::default_process(WT_Code_Page& item, WT_File& file)
{
    file.rendition().code_page() = item;
    return WT_Result::Ok;
}

// ---- font extension

WT_Result WT_Font_Extension::materialize(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Kind;
    // Five steps, because either string can stop partway. While a string is unfinished m_stage
    // stays on it, and the next call continues with that string instead of skipping white space or
    // starting on the other one.
    switch (m_stage) {
    case 0:
        WT_TRY(file.skip_whitespace());
        m_stage = 1;
        // fall through
    case 1:
        WT_TRY(m_first_string.materialize(file));
        m_stage = 2;
        // fall through
    case 2:
        // Passes the blank that serialize puts between the two strings.
        WT_TRY(file.skip_whitespace());
        m_stage = 3;
        // fall through
    case 3:
        WT_TRY(m_second_string.materialize(file));
        m_stage = 4;
        // fall through
    case 4:
        WT_TRY(opcode.skip_to_closing_paren(file));
        // Reset after the parenthesis is consumed; until then a repeated call resumes at stage 4
        // with both strings kept.
        m_stage = 0;
        set_materialized(true);
        return WT_Result::Ok;
    default:
        return WT_Result::Not_Supported;
    }
}

WT_Result WT_Font_Extension::process(WT_File& file) { return file.call_action(file.font_extension_action(), *this); }

WT_Result WT_Font_Extension::serialize(WT_File& file) const
{
    WT_TRY(file.prepare_object_write());
    WT_TRY(file.write_indent());
    WT_TRY(file.write("(FontExtension "));
    WT_TRY(m_first_string.serialize(file, true));
    WT_TRY(file.write(" "));
    WT_TRY(m_second_string.serialize(file, true));
    return file.write(")");
}

// Left unread, the operands still have to go: up to the opcode's ")".
WT_Result WT_Font_Extension::skip_operands(WT_Opcode const& opcode, WT_File& file) { return opcode.skip_to_closing_paren(file); }

WT_Result WT_Font_Extension::sync(WT_File& file) const { return sync_with(*this, file.rendition().font_extension(), file); }

WT_Boolean WT_Font_Extension::operator==(WT_Attribute const& other) const
{
    // Returns before the cast when the other attribute is of a different kind.
    if (other.object_id() != Font_Extension_ID)
        return false;
    WT_Font_Extension const& o = static_cast<WT_Font_Extension const&>(other);
    // Both strings have to match, and their order counts: the same pair swapped is a different
    // extension.
    return m_first_string == o.m_first_string && m_second_string == o.m_second_string;
}

WT_Result WT_Font_Extension::default_process(WT_Font_Extension& item, WT_File& file)
{
    // The strings are assigned one by one rather than the whole object, so the rendition's entry
    // keeps its own reading stage. The materialized flag is not part of the strings and has to be
    // carried over separately.
    WT_Font_Extension& in_effect = file.rendition().font_extension();
    in_effect.m_first_string.assign(item.m_first_string);
    in_effect.m_second_string.assign(item.m_second_string);
    in_effect.set_materialized(item.materialized());
    return WT_Result::Ok;
}
