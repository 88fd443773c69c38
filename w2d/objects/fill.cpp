// Fill on and off, the fill pattern and the merge control.
#include "w2d/objects/fill.h"
#include "w2d/objects/fill_pattern.h"
#include "w2d/objects/merge_control.h"

#include "w2d/objects/result_check.h"
#include "w2d/stream/file.h"

#include <string>

// ---- fill

WT_Result WT_Fill::materialize(WT_Opcode const& opcode, WT_File&)
{
    // The opcode's single character is the whole record: 'F' switches filling on and 'f' switches
    // it off. Nothing is read from the file, so the read finishes in one call and needs no stage.
    if (opcode.type() != WT_Opcode::Single_Byte)
        return WT_Result::Wrong_Opcode_Kind;
    if (opcode.token()[0] == 'F')
        m_fill = 0xFF;
    else if (opcode.token()[0] == 'f')
        m_fill = 0;
    else
        return WT_Result::Wrong_Opcode_Kind;
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Fill::process(WT_File& file) { return file.call_action(file.fill_action(), *this); }

WT_Result WT_Fill::serialize(WT_File& file) const
{
    WT_TRY(file.prepare_object_write());
    WT_TRY(file.write_indent());
    // Any nonzero byte goes out as 'F'. A byte of 1 stored with set_byte therefore comes back from
    // materialize as 0xFF.
    return file.write_byte(m_fill ? 'F' : 'f');
}

// The value sits in the opcode itself, so there are no operands to pass over.
WT_Result WT_Fill::skip_operands(WT_Opcode const&, WT_File&) { return WT_Result::Ok; }

WT_Result WT_Fill::sync(WT_File& file) const { return sync_with(*this, file.rendition().fill(), file); }

WT_Boolean WT_Fill::operator==(WT_Attribute const& other) const
{
    // The id is tested first because the cast is valid only when the other attribute really is a
    // WT_Fill.
    return other.object_id() == Fill_ID && m_fill == static_cast<WT_Fill const&>(other).m_fill;
}

WT_Result WT_Fill::default_process(WT_Fill& item, WT_File& file)
{
    // Copies the fill into the rendition, the same state that sync compares against before
    // writing.
    file.rendition().fill() = item;
    return WT_Result::Ok;
}

// ---- fill pattern

namespace {

// Indexed by WT_Pattern_ID, so the order must follow the enum: entry 6 is "Slant Left" because
// Slant_Left is 6. Both materialize and serialize use this table, so a changed spelling changes
// what is read as well as what is written.
char const* const kFillPatternNames[WT_Fill_Pattern::Count] = {
    "",         "Solid",      "Checkerboard", "Crosshatch",  "Diamonds",     "Horizontal Bars",
    "Slant Left", "Slant Right", "Square Dots", "Vertical Bars", "User Defined"};

} // namespace

char const* WT_Fill_Pattern::name(WT_Integer32 id) { return id >= 0 && id < Count ? kFillPatternNames[id] : nullptr; }

WT_Integer32 WT_Fill_Pattern::WT_Fill_Pattern_Option_Code::option_id()
{
    // The answer is kept after the first call, with -1 meaning not looked up yet. A caller that
    // reads a new token into the same object must call reset_option_id first, or it gets the
    // previous token's answer.
    if (m_option_id == -1)
        m_option_id = token_is("(FillPatternScale") ? 1 : 0;
    return m_option_id;
}

// The copy takes the pattern but not the read progress: it starts at stage 0 with a fresh option
// code, even if the source is halfway through a read.
WT_Fill_Pattern::WT_Fill_Pattern(WT_Fill_Pattern const& other)
    : WT_Attribute(other), m_pattern_scale(other.m_pattern_scale), m_stage(0), m_id(other.m_id),
      m_fields_defined(other.m_fields_defined)
{
}

WT_Fill_Pattern& WT_Fill_Pattern::operator=(WT_Fill_Pattern const& other)
{
    WT_Attribute::operator=(other);
    m_id = other.m_id;
    m_pattern_scale = other.m_pattern_scale;
    m_fields_defined = other.m_fields_defined;
    return *this;
}

WT_Result WT_Fill_Pattern::materialize(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Kind;
    // Each pass runs one step, and m_stage moves on only after that step succeeds. A call that
    // returns early can therefore be repeated and continues at the unfinished step instead of
    // reading the name twice.
    for (;;) {
        switch (m_stage) {
        case 0:
            WT_TRY(file.skip_whitespace());
            m_stage = 1;
            break;
        case 1: {
            std::string token;
            WT_TRY(file.read_ascii_string(token, WT_String::kMaxReadLength));
            // Solid is set before the search, so a name that is not in the table gives a solid
            // fill rather than an error. "Diamonds" matches entry 4 and sets m_id to 4.
            m_id = Solid;
            for (WT_Integer32 id = 0; id < Count; ++id)
                if (token == kFillPatternNames[id])
                    m_id = id;
            m_stage = 2;
            break;
        }
        case 2: {
            // Looks one byte ahead and puts it back, so the step that follows still sees it. A ")"
            // means the pattern has no options and goes straight to the closing step; anything
            // else goes to the option reader.
            WT_Byte next = 0;
            WT_TRY(file.read_byte(next));
            WT_TRY(file.put_back_byte(next));
            m_stage = next == ')' ? 6 : 3;
            break;
        }
        case 3:
            m_optioncode.reset_option_id();
            WT_TRY(m_optioncode.read_next(file, true));
            m_stage = m_optioncode.type() == WT_Opcode::Close_Paren ? 6 : 4;
            break;
        case 4:
            // The scale is the one option accepted here. Any other token ends the read with an
            // error, unlike WT_Font, which skips options it does not know.
            if (m_optioncode.option_id() != 1)
                return WT_Result::Not_Supported;
            m_fields_defined |= PATTERN_SCALE_BIT;
            WT_TRY(m_pattern_scale.materialize(*this, m_optioncode, file));
            m_stage = 3;
            break;
        case 6:
            WT_TRY(opcode.skip_to_closing_paren(file));
            // Back to the first step, so that the same object can read another record.
            m_stage = 0;
            set_materialized(true);
            return WT_Result::Ok;
        default:
            return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_Fill_Pattern::process(WT_File& file) { return file.call_action(file.fill_pattern_action(), *this); }

WT_Result WT_Fill_Pattern::serialize(WT_File& file) const
{
    // Only the eleven named patterns have a written form.
    if (!name(m_id))
        return WT_Result::Not_Supported;
    // Must come before the rendition is changed further down: drawables still held back belong to
    // the pattern in effect until now.
    WT_TRY(file.flush_delayed_drawable());
    WT_Fill_Pattern& in_effect = file.rendition().fill_pattern();
    WT_Boolean scale_differs = false;
    if (m_fields_defined & PATTERN_SCALE_BIT) {
        in_effect.m_fields_defined |= PATTERN_SCALE_BIT;
        // The scale is written only if it is defined here and differs from the one in effect. A
        // pattern whose scale is already in effect goes out with its name alone.
        scale_differs = m_pattern_scale != in_effect.m_pattern_scale;
    }
    WT_TRY(file.write_indent());
    WT_TRY(file.write("(FillPattern "));
    WT_TRY(file.write_quoted_string(kFillPatternNames[m_id]));
    if (scale_differs) {
        WT_TRY(file.write(" "));
        WT_TRY(m_pattern_scale.serialize(*this, file));
    }
    // This method records the new state in the rendition itself, which is why sync just calls it
    // and does no copying of its own.
    in_effect.m_id = m_id;
    in_effect.m_pattern_scale = m_pattern_scale;
    in_effect.m_fields_defined = m_fields_defined;
    return file.write(")");
}

WT_Result WT_Fill_Pattern::skip_operands(WT_Opcode const& opcode, WT_File& file) { return opcode.skip_to_closing_paren(file); }

WT_Result WT_Fill_Pattern::sync(WT_File& file) const
{
    if (*this == static_cast<WT_Attribute const&>(file.rendition().fill_pattern()))
        return WT_Result::Ok;
    return serialize(file);
}

WT_Boolean WT_Fill_Pattern::operator==(WT_Attribute const& other) const
{
    if (other.object_id() != Fill_Pattern_ID)
        return false;
    WT_Fill_Pattern const& o = static_cast<WT_Fill_Pattern const&>(other);
    // The defined bits take part in the comparison. Two patterns with equal ids and scales still
    // differ if only one of them has its scale marked as defined, and sync then writes the pattern
    // again.
    return m_fields_defined == o.m_fields_defined && m_pattern_scale == o.m_pattern_scale && m_id == o.m_id;
}

WT_Result WT_Fill_Pattern::default_process(WT_Fill_Pattern& item, WT_File& file)
{
    WT_Fill_Pattern& in_effect = file.rendition().fill_pattern();
    in_effect.m_id = item.m_id;
    // A pattern read without a scale leaves the scale in effect untouched; only the id is replaced
    // in every case.
    if (item.m_fields_defined & PATTERN_SCALE_BIT) {
        in_effect.m_pattern_scale = item.m_pattern_scale;
        in_effect.m_fields_defined |= PATTERN_SCALE_BIT;
    }
    return WT_Result::Ok;
}

// ---- merge control

namespace {

// Gives null for a mode without a keyword, so callers must either test the result or stay within
// the three modes.
char const* merge_keyword(WT_Integer32 mode)
{
    switch (mode) {
    case WT_Merge_Control::Opaque:
        return "opaque";
    case WT_Merge_Control::Merge:
        return "merge";
    case WT_Merge_Control::Transparent:
        return "transparent";
    default:
        return nullptr;
    }
}

} // namespace

WT_Result WT_Merge_Control::materialize(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Kind;
    // Stage 0 reads the keyword and stage 1 looks for the closing parenthesis. A call repeated
    // after the keyword was read skips this block, so it does not take the next token for a mode.
    if (m_stage == 0) {
        std::string token;
        WT_TRY(file.read_ascii_string(token, 40));
        // The loop must stay within modes that merge_keyword knows, because comparing a
        // std::string with a null pointer is undefined. A keyword that matches none of them leaves
        // m_mode as it was.
        for (WT_Integer32 mode = Opaque; mode <= Transparent; ++mode)
            if (token == merge_keyword(mode))
                m_mode = mode;
        m_stage = 1;
    }
    WT_TRY(opcode.skip_to_closing_paren(file));
    m_stage = 0;
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Merge_Control::process(WT_File& file) { return file.call_action(file.merge_control_action(), *this); }

WT_Result WT_Merge_Control::serialize(WT_File& file) const
{
    WT_TRY(file.prepare_object_write());
    WT_TRY(file.write_indent());
    WT_TRY(file.write("(LinesOverwrite "));
    if (char const* keyword = merge_keyword(m_mode))
        WT_TRY(file.write_quoted_string(keyword, true));
    return file.write(")");
}

// Left unread, the operands still have to go: up to the opcode's ")".
WT_Result WT_Merge_Control::skip_operands(WT_Opcode const& opcode, WT_File& file) { return opcode.skip_to_closing_paren(file); }

WT_Result WT_Merge_Control::sync(WT_File& file) const { return sync_with(*this, file.rendition().merge_control(), file); }

WT_Boolean WT_Merge_Control::operator==(WT_Attribute const& other) const
{
    return other.object_id() == Merge_Control_ID && m_mode == static_cast<WT_Merge_Control const&>(other).m_mode;
}

WT_Result WT_Merge_Control::default_process(WT_Merge_Control& item, WT_File& file)
{
    file.rendition().merge_control() = item;
    return WT_Result::Ok;
}
