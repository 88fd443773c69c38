/*
 * Writes the plot information opcode of a stream, reads it back and stores the result in the
 * file's rendition. The reader is a state machine: m_stage names the next field, and a result
 * other than Ok returns at once with the stage kept, so a later call takes up at the same field.
 * Writer and reader must agree on field order and on which stream versions carry a rotation, since
 * the fields have no tags. Once read, the object passes through process to the file's action, and
 * default_process may rescale the paper before storing it.
 */
#include "w2d/stream/plot_info.h"

#include <cmath>

#include "w2d/stream/file.h"

// The defaults describe an 8.5 by 11 inch sheet with a margin of 0.25 on each side: 8.5 - 8.25 and
// 11.0 - 10.75 are both 0.25.
WT_Plot_Info::WT_Plot_Info()
    : m_paper_height(11.0), m_paper_width(8.5), m_lower_left(0.25, 0.25), m_upper_right(8.25, 10.75),
      m_paper_units(Inches), m_show(false), m_rotation(0), m_stage(0)
{
}

WT_Plot_Info& WT_Plot_Info::operator=(WT_Plot_Info const& other)
{
    if (this == &other)
        return *this;
    WT_Object::operator=(other);
    m_paper_height = other.m_paper_height;
    m_paper_width = other.m_paper_width;
    m_lower_left = other.m_lower_left;
    m_upper_right = other.m_upper_right;
    m_transform = other.m_transform;
    m_paper_units = other.m_paper_units;
    m_show = other.m_show;
    // The reader's token and stage are copied too, so a copy taken in mid-read stands at the same
    // field as its source.
    m_token.assign(other.m_token);
    m_rotation = other.m_rotation;
    m_stage = other.m_stage;
    return *this;
}

WT_Result WT_Plot_Info::serialize(WT_File& file) const
{
    // The block reference is marked and synced before the opening parenthesis, so anything sync
    // writes lands ahead of this opcode instead of inside it.
    file.desired_rendition().mark(WT_Attribute_State::BlockRef_Bit);
    WT_Result result = file.desired_rendition().sync(file, WT_Attribute_State::BlockRef_Bit);
    if (result != WT_Result::Ok || (result = file.write_indent()) != WT_Result::Ok ||
        (result = file.write("(PlotInfo ")) != WT_Result::Ok || (result = file.write(m_show ? "show " : "hide ")) != WT_Result::Ok)
        return result;
    WT_Integer32 version = file.heuristics().target_version();
    // The rotation written comes from the file's heuristics transform; m_rotation is not consulted
    // here.
    WT_Integer32 rotation = file.heuristics().transform().rotation();
    // Versions 37 to 39 match neither branch and get no rotation field at all. The reader makes
    // the same three-way choice in its stage 2, so the two must change together.
    if (version == 40 || version <= 36) {
        // Readers of these versions take a word here: "flipped" for a quarter turn.
        if ((result = file.write(rotation == 90 ? "flipped " : "normal ")) != WT_Result::Ok)
            return result;
    } else if (version > 40) {
        if ((result = file.write_ascii(rotation)) != WT_Result::Ok || (result = file.write(" ")) != WT_Result::Ok)
            return result;
    }
    if (m_paper_units != Millimeters && m_paper_units != Inches)
        return WT_Result::Not_Supported;
    if ((result = file.write(m_paper_units == Millimeters ? "mm " : "in ")) != WT_Result::Ok)
        return result;
    // Width goes before height, the reverse of the order the members are declared in; the reader's
    // pointer table lists the same sequence.
    double const numbers[6] = {m_paper_width, m_paper_height, m_lower_left.m_x,
                               m_lower_left.m_y, m_upper_right.m_x, m_upper_right.m_y};
    for (double number : numbers)
        if ((result = file.write_ascii_double(number)) != WT_Result::Ok || (result = file.write(" ")) != WT_Result::Ok)
            return result;
    if ((result = m_transform.write(file)) != WT_Result::Ok)
        return result;
    return file.write(")");
}

WT_Result WT_Plot_Info::materialize(WT_Opcode const& opcode, WT_File& file)
{
    WT_Result result;
    double* const numbers[6] = {&m_paper_width, &m_paper_height, &m_lower_left.m_x,
                                &m_lower_left.m_y, &m_upper_right.m_x, &m_upper_right.m_y};
    for (;;) {
        switch (m_stage) {
        case 0:
            if ((result = file.skip_whitespace()) != WT_Result::Ok)
                return result;
            m_stage = 1;
            break;
        case 1:
            if ((result = m_token.materialize(file)) != WT_Result::Ok)
                return result;
            // Any word other than "show", in either case, hides the sheet.
            m_show = m_token.equals_no_case("show");
            m_stage = 2;
            break;
        case 2: {
            WT_Integer32 version = file.stream_version();
            if (version >= 41) {
                WT_Integer32 r;
                if ((result = file.read_ascii(r)) != WT_Result::Ok)
                    return result;
                // Rounds to a quarter turn: 100 gives trunc(1.11 + 0.5) * 90 = 90, and 44 gives
                // trunc(0.99) * 90 = 0.
                m_rotation = static_cast<WT_Integer32>(std::trunc(r / 90.0 + 0.5)) * 90;
            } else if (version == 40 || version <= 36) {
                if ((result = m_token.materialize(file)) != WT_Result::Ok)
                    return result;
                m_rotation = m_token.equals_no_case("flipped") ? 90 : 0;
            }
            m_stage = 3;
            break;
        }
        case 3:
            if ((result = m_token.materialize(file)) != WT_Result::Ok)
                return result;
            m_paper_units = m_token.equals_no_case("mm") ? Millimeters : Inches;
            m_stage = 4;
            break;
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
            // Stages 4 to 9 index the table directly, so stage 6 fills numbers[2], the lower left
            // x.
            if ((result = file.read_ascii_double(*numbers[m_stage - 4])) != WT_Result::Ok)
                return result;
            ++m_stage;
            break;
        case 10:
            if ((result = m_transform.read(file)) != WT_Result::Ok)
                return result;
            m_stage = 11;
            break;
        case 11:
            if ((result = opcode.skip_to_closing_paren(file)) != WT_Result::Ok)
                return result;
            // Back to stage 0, so that the same object can read another opcode from its start.
            m_stage = 0;
            set_materialized(true);
            return WT_Result::Ok;
        default: return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_Plot_Info::process(WT_File& file)
{
    return file.call_action(file.plot_info_action(), *this);
}

WT_Result WT_Plot_Info::default_process(WT_Plot_Info& plot_info, WT_File& file)
{
    if (file.heuristics().compatibility() && plot_info.m_paper_units != Inches) {
        // The old values are saved first because the corner needs them after the size has been
        // overwritten. The distance from the corner to the far edge keeps its number: width 8.5
        // with x 8.25 becomes 215.9 with x 215.65.
        double w = plot_info.m_paper_width, h = plot_info.m_paper_height;
        double x = plot_info.m_upper_right.m_x, y = plot_info.m_upper_right.m_y;
        plot_info.m_paper_width = w * 25.4;
        plot_info.m_paper_height = h * 25.4;
        plot_info.m_upper_right = WT_Point2D(w * 25.4 - (w - x), h * 25.4 - (h - y));
    }
    file.rendition().plot_info() = plot_info;
    return WT_Result::Ok;
}
