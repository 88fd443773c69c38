// The line style, its nine options and the pattern scale it shares with the fill pattern.
#include "w2d/objects/line_style.h"

#include "w2d/objects/result_check.h"
#include "w2d/stream/file.h"

#include <cstring>
#include <string>

namespace {

// The position of a word is the value stored for it, so the order must match WT_Capstyle_ID:
// "square" is 1 and is written back from 1.
char const* const kCapKeywords[] = {"butt", "square", "round", "diamond"};
// Ordered as WT_Joinstyle_ID. The first two words differ from the caps, so value 1 means "bevel"
// here but "square" for a cap.
char const* const kJoinKeywords[] = {"miter", "bevel", "round", "diamond"};

// Option tokens by option id (index 0 unused).
char const* const kOptionTokens[] = {nullptr,       "(AdaptPatterns", "(LinePatternScale", "(LineJoin",   "(DashStartCap",
                                     "(DashEndCap", "(LineStartCap",  "(LineEndCap",       "(MiterAngle", "(MiterLength"};

} // namespace

// ---- the shared option shape

WT_Result WT_Valued_Option::materialize(WT_Object&, WT_Optioncode const& optioncode, WT_File& file)
{
    // Options have only the parenthesized form. The result for another kind comes from a virtual
    // method, so an option class can choose its own error.
    if (optioncode.type() != WT_Opcode::Extended_ASCII)
        return wrong_kind();
    // The stage is a member, so a read that left early resumes inside this option when the line
    // style calls again. Only read_value() and finished() differ between the option classes.
    switch (m_stage) {
    case Skip_Whitespace:
        WT_TRY(file.skip_whitespace());
        m_stage = Read_Value;
        // fall through
    case Read_Value:
        WT_TRY(read_value(file));
        m_stage = Close_Paren;
        // fall through
    case Close_Paren:
        WT_TRY(optioncode.skip_to_closing_paren(file));
        // Reset before finished() is asked, so the option is ready for another read even when
        // finished() reports an error.
        m_stage = Skip_Whitespace;
        return finished();
    default:
        return WT_Result::Not_Supported;
    }
}

WT_Result WT_Valued_Option::serialize(WT_Object const& owner, WT_File& file) const
{
    WT_TRY(file.flush_delayed_drawable());
    if (syncs_blockref()) {
        file.desired_rendition().mark(WT_Attribute_State::BlockRef_Bit);
        WT_TRY(file.desired_rendition().sync(file, WT_Attribute_State::BlockRef_Bit));
    }
    // The token already carries its opening parenthesis, so only the closing one is added at the
    // end. A join with value 1 comes out as "(LineJoin bevel)".
    WT_TRY(file.write_indent());
    WT_TRY(file.write(token(owner)));
    WT_TRY(file.write(" "));
    WT_TRY(write_value(file));
    return file.write(")");
}

// ---- pattern scale

char const* WT_Pattern_Scale::token(WT_Object const& owner) const
{
    // The same class serves as an option of both the fill pattern and the line style. The owner
    // passed to serialize() decides which token is written.
    return owner.object_id() == Fill_Pattern_ID ? "(FillPatternScale" : "(LinePatternScale";
}

WT_Result WT_Pattern_Scale::read_value(WT_File& file)
{
    WT_TRY(file.read_ascii_double(m_value));
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Pattern_Scale::write_value(WT_File& file) const { return file.write_ascii_double(m_value); }

// ---- adapt patterns

char const* WT_Line_Style::WT_Adapt_Patterns::token(WT_Object const&) const { return kOptionTokens[Adapt_Patterns_Option]; }

// An unrecognized word returns Ok and leaves both value and materialized flag alone. The shared
// materialize() then still consumes the closing parenthesis, and finished() decides the result
// afterwards. The match is exact, so "True" is not recognized.
WT_Result WT_Line_Style::WT_Adapt_Patterns::read_value(WT_File& file)
{
    std::string word;
    WT_TRY(file.read_ascii_string(word, WT_String::kMaxReadLength));
    if (word == "true" || word == "TRUE" || word == "1") {
        m_value = true;
        set_materialized(true);
    } else if (word == "false" || word == "FALSE" || word == "0") {
        m_value = false;
        set_materialized(true);
    }
    return WT_Result::Ok;
}

// Writes one spelling only: an option read as "1" or "TRUE" goes out as "true".
WT_Result WT_Line_Style::WT_Adapt_Patterns::write_value(WT_File& file) const { return file.write(m_value ? "true" : "false"); }

// Called after the closing parenthesis has been consumed. It turns an option that has not been
// materialized into Corrupt_Data.
WT_Result WT_Line_Style::WT_Adapt_Patterns::finished() { return materialized() ? WT_Result::Ok : WT_Result::Corrupt_Data; }

// ---- caps and join

template <int Option_Id>
char const* WT_Line_Style::WT_Style_Option<Option_Id>::token(WT_Object const&) const
{
    return kOptionTokens[Option_Id];
}

// Looks the word up in the four keywords of its table and stores the position, so "round" gives 2.
// An unknown word fails at once and leaves the old value in place, unlike the adapt-patterns
// option, which reads on to its closing parenthesis first.
template <int Option_Id>
WT_Result WT_Line_Style::WT_Style_Option<Option_Id>::read_value(WT_File& file)
{
    char const* const* keywords = Option_Id == Line_Join_Option ? kJoinKeywords : kCapKeywords;
    std::string word;
    WT_TRY(file.read_ascii_string(word, WT_String::kMaxReadLength));
    for (WT_Integer32 i = 0; i < 4; ++i) {
        if (word == keywords[i]) {
            m_value = i;
            set_materialized(true);
            return WT_Result::Ok;
        }
    }
    return WT_Result::Corrupt_Data;
}

template <int Option_Id>
WT_Result WT_Line_Style::WT_Style_Option<Option_Id>::write_value(WT_File& file) const
{
    // set() takes any integer, so the range is checked here before the value is used as a table
    // index.
    if (m_value < 0 || m_value > 3)
        return WT_Result::Not_Supported;
    return file.write((Option_Id == Line_Join_Option ? kJoinKeywords : kCapKeywords)[m_value]);
}

// ---- miter values

template <int Option_Id>
char const* WT_Line_Style::WT_Miter_Option<Option_Id>::token(WT_Object const&) const
{
    return kOptionTokens[Option_Id];
}

template <int Option_Id>
WT_Result WT_Line_Style::WT_Miter_Option<Option_Id>::read_value(WT_File& file)
{
    WT_TRY(file.read_ascii_uint16(m_value));
    set_materialized(true);
    return WT_Result::Ok;
}

template <int Option_Id>
WT_Result WT_Line_Style::WT_Miter_Option<Option_Id>::write_value(WT_File& file) const
{
    return file.write_ascii_uint16(m_value);
}

// The template members are defined in this source file, where other source files cannot
// instantiate them. These lines generate the code for each option id in use. A new cap, join or
// miter option needs its own line here, or the program will not link.
template class WT_Line_Style::WT_Style_Option<WT_Line_Style::Line_Join_Option>;
template class WT_Line_Style::WT_Style_Option<WT_Line_Style::Dash_Start_Cap_Option>;
template class WT_Line_Style::WT_Style_Option<WT_Line_Style::Dash_End_Cap_Option>;
template class WT_Line_Style::WT_Style_Option<WT_Line_Style::Line_Start_Cap_Option>;
template class WT_Line_Style::WT_Style_Option<WT_Line_Style::Line_End_Cap_Option>;
template class WT_Line_Style::WT_Miter_Option<WT_Line_Style::Miter_Angle_Option>;
template class WT_Line_Style::WT_Miter_Option<WT_Line_Style::Miter_Length_Option>;

// ---- option code

WT_Integer32 WT_Line_Style::WT_Line_Style_Option_Code::option_id()
{
    // -1 means the current token has not been looked up yet. The result is kept, including
    // Unknown_Option for a token that matches nothing, so reset_option_id() has to run before each
    // new token or the previous id would be returned.
    if (m_option_id == -1) {
        m_option_id = Unknown_Option;
        for (WT_Integer32 id = Adapt_Patterns_Option; id <= Miter_Length_Option; ++id)
            if (token_is(kOptionTokens[id]))
                m_option_id = id;
    }
    return m_option_id;
}

// ---- the line style

WT_Line_Style::WT_Line_Style() : m_stage(0), m_fields_defined(0) {}

// Members start out default-constructed and the assignment operator then fills them in, so the
// list of copied members is kept in one place.
WT_Line_Style::WT_Line_Style(WT_Line_Style const& other) : WT_Attribute(other), m_stage(0), m_fields_defined(0)
{
    *this = other;
}

// Copies the read progress and the current option code along with the options and the mask. A new
// option must be added here too, since the members are assigned one by one.
WT_Line_Style& WT_Line_Style::operator=(WT_Line_Style const& other)
{
    if (this == &other)
        return *this;
    WT_Attribute::operator=(other);
    m_optioncode = other.m_optioncode;
    m_pattern_scale = other.m_pattern_scale;
    m_adapt_patterns = other.m_adapt_patterns;
    m_dash_end_cap = other.m_dash_end_cap;
    m_dash_start_cap = other.m_dash_start_cap;
    m_line_end_cap = other.m_line_end_cap;
    m_line_join = other.m_line_join;
    m_line_start_cap = other.m_line_start_cap;
    m_miter_angle = other.m_miter_angle;
    m_miter_length = other.m_miter_length;
    m_stage = other.m_stage;
    m_fields_defined = other.m_fields_defined;
    return *this;
}

// The one place that ties an option id to its member and mask bit; merge(), materialize() and
// serialize() all go through it. The bits do not follow the ids, so they cannot be computed by
// shifting: id 2 has bit 0x100 and id 3 has bit 0x10.
WT_Valued_Option const* WT_Line_Style::option(WT_Integer32 id, WT_Unsigned_Integer16& bit) const
{
    switch (id) {
    case Adapt_Patterns_Option:
        bit = ADAPT_PATTERNS_BIT;
        return &m_adapt_patterns;
    case Pattern_Scale_Option:
        bit = PATTERN_SCALE_BIT;
        return &m_pattern_scale;
    case Line_Join_Option:
        bit = LINE_JOIN_BIT;
        return &m_line_join;
    case Dash_Start_Cap_Option:
        bit = DASH_START_CAP_BIT;
        return &m_dash_start_cap;
    case Dash_End_Cap_Option:
        bit = DASH_END_CAP_BIT;
        return &m_dash_end_cap;
    case Line_Start_Cap_Option:
        bit = LINE_START_CAP_BIT;
        return &m_line_start_cap;
    case Line_End_Cap_Option:
        bit = LINE_END_CAP_BIT;
        return &m_line_end_cap;
    case Miter_Angle_Option:
        bit = MITER_ANGLE_BIT;
        return &m_miter_angle;
    case Miter_Length_Option:
        bit = MITER_LENGTH_BIT;
        return &m_miter_length;
    default:
        // An id outside 1 to 9 gives null and no bit, which materialize() takes as an option to
        // skip.
        bit = 0;
        return nullptr;
    }
}

void WT_Line_Style::merge(WT_Line_Style const& other)
{
    // Both lookups use the same id, so they set the same bit and return options of the same class,
    // as copying between them requires. With masks 0x10 here and 0x100 in other, only the pattern
    // scale is copied, and the mask becomes 0x110.
    for (WT_Integer32 id = Adapt_Patterns_Option; id <= Miter_Length_Option; ++id) {
        WT_Unsigned_Integer16 bit = 0;
        WT_Valued_Option* mine = option(id, bit);
        WT_Valued_Option const* theirs = other.option(id, bit);
        if (other.m_fields_defined & bit)
            mine->copy_from(*theirs);
    }
    m_fields_defined |= other.m_fields_defined;
}

WT_Result WT_Line_Style::materialize(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Kind;
    // Runs from stage to stage until the style is closed or a step leaves early. In the latter
    // case m_stage still names the unfinished step, and the next call repeats just that one.
    for (;;) {
        switch (m_stage) {
        case 0:
            WT_TRY(file.skip_whitespace());
            m_stage = 2;
            break;
        case 2: {
            WT_Byte next = 0;
            WT_TRY(file.read_byte(next));
            // The byte is only looked at. It goes back because it is either the closing
            // parenthesis, which stage 14 consumes, or the start of an option token, which stage 3
            // reads.
            WT_TRY(file.put_back_byte(next));
            m_stage = next == ')' ? 14 : 3;
            break;
        }
        case 3:
            // Forgets the id cached for the previous option, which option_id() would otherwise
            // return for this token too.
            m_optioncode.reset_option_id();
            WT_TRY(m_optioncode.read_next(file, true));
            m_stage = m_optioncode.type() == WT_Opcode::Close_Paren ? 14 : 4;
            break;
        case 4: {
            WT_Unsigned_Integer16 bit = 0;
            // If the option's read has to be continued in a later call, the cached id leads to the
            // same member again, and that member's own stage carries on from there.
            WT_Valued_Option* target = option(m_optioncode.option_id(), bit);
            if (target) {
                m_fields_defined |= bit;
                WT_TRY(target->materialize(*this, m_optioncode, file));
            } else {
                // An unknown option is passed over up to its closing parenthesis and does not make
                // the style fail.
                WT_TRY(m_optioncode.skip_to_closing_paren(file));
            }
            m_stage = 3;
            break;
        }
        case 14:
            WT_TRY(opcode.skip_to_closing_paren(file));
            m_stage = 0;
            set_materialized(true);
            return WT_Result::Ok;
        default:
            return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_Line_Style::process(WT_File& file) { return file.call_action(file.line_style_action(), *this); }

WT_Result WT_Line_Style::serialize(WT_File& file) const
{
    WT_TRY(file.flush_delayed_drawable());
    WT_Line_Style& in_effect = file.rendition().line_style();
    // The weight comes from the desired rendition, the one the coming drawables are meant to have,
    // not from the one already in effect in the file.
    const WT_Boolean weighted = file.desired_rendition().line_weight().weight_value() > 0;
    // Written in this order; the caps, join and miters only for lines with a width.
    static const WT_Integer32 kOrder[] = {Adapt_Patterns_Option, Pattern_Scale_Option,  Line_Join_Option,
                                          Dash_Start_Cap_Option, Dash_End_Cap_Option,   Line_Start_Cap_Option,
                                          Line_End_Cap_Option,   Miter_Angle_Option,    Miter_Length_Option};
    // The first pass only collects what must be written. This way a style with nothing new puts no
    // empty "(LineStyle" into the file.
    WT_Unsigned_Integer16 differ = 0;
    for (WT_Integer32 id : kOrder) {
        WT_Unsigned_Integer16 bit = 0;
        WT_Valued_Option const* mine = option(id, bit);
        WT_Valued_Option* theirs = in_effect.option(id, bit);
        // Relies on the numbering of the ids: 1 and 2 apply at any weight, and from 3 up a width
        // is needed. With weight 0 and a changed scale and join, differ becomes 0x100 and the join
        // stays pending until a later call with a positive weight.
        if (!(m_fields_defined & bit) || (id >= Line_Join_Option && !weighted))
            continue;
        // Marked even when the values agree and nothing is written. Otherwise the masks would stay
        // different and sync() would come back here each time.
        in_effect.m_fields_defined |= bit;
        if (!mine->same_value(*theirs))
            differ |= bit;
    }
    if (differ == 0)
        return WT_Result::Ok;
    WT_TRY(file.write_indent());
    WT_TRY(file.write("(LineStyle"));
    for (WT_Integer32 id : kOrder) {
        WT_Unsigned_Integer16 bit = 0;
        WT_Valued_Option const* mine = option(id, bit);
        WT_Valued_Option* theirs = in_effect.option(id, bit);
        if (!(differ & bit))
            continue;
        WT_TRY(file.write(" "));
        WT_TRY(mine->serialize(*this, file));
        // The rendition takes over each option only after it has been written, so an error partway
        // leaves the remaining values as they were.
        theirs->copy_from(*mine);
        in_effect.m_fields_defined |= bit;
    }
    return file.write(")");
}

WT_Result WT_Line_Style::skip_operands(WT_Opcode const& opcode, WT_File& file) { return opcode.skip_to_closing_paren(file); }

WT_Result WT_Line_Style::sync(WT_File& file) const
{
    // A cheap first test that also compares the masks. If the rendition merely has more options
    // defined, the styles count as different, but serialize() then finds nothing to write.
    if (*this == static_cast<WT_Attribute const&>(file.rendition().line_style()))
        return WT_Result::Ok;
    return serialize(file);
}

// Compares the mask and all nine values, including the values of options that are not defined.
// Read progress is ignored. The id test must come first, because it makes the cast valid.
WT_Boolean WT_Line_Style::operator==(WT_Attribute const& other) const
{
    if (other.object_id() != Line_Style_ID)
        return false;
    WT_Line_Style const& o = static_cast<WT_Line_Style const&>(other);
    return m_fields_defined == o.m_fields_defined && m_adapt_patterns == o.m_adapt_patterns &&
           m_pattern_scale == o.m_pattern_scale && m_line_join == o.m_line_join &&
           m_dash_start_cap == o.m_dash_start_cap && m_dash_end_cap == o.m_dash_end_cap &&
           m_line_start_cap == o.m_line_start_cap && m_line_end_cap == o.m_line_end_cap &&
           m_miter_angle == o.m_miter_angle && m_miter_length == o.m_miter_length;
}

WT_Result WT_Line_Style::default_process(WT_Line_Style& item, WT_File& file)
{
    // Merges instead of assigning, so options that the style just read did not mention keep the
    // values from earlier ones.
    file.rendition().line_style().merge(item);
    return WT_Result::Ok;
}
