// The predefined line patterns.
#include "w2d/objects/line_pattern.h"

#include "w2d/objects/dash_pattern.h"
#include "w2d/objects/result_check.h"
#include "w2d/stream/file.h"

#include <string>

namespace {

// Written and read.
char const* const kPrimaryNames[WT_Line_Pattern::Count] = {"",
                                                           "Solid",
                                                           "Dashed",
                                                           "Dotted",
                                                           "Dash_Dot",
                                                           "Short_Dash",
                                                           "Medium_Dash",
                                                           "Long_Dash",
                                                           "Short_Dash_X2",
                                                           "Medium_Dash_X2",
                                                           "Long_Dash_X2",
                                                           "Medium_Long_Dash",
                                                           "Medium_Dash_Short_Dash_Short_Dash",
                                                           "Long_Dash_Short_Dash",
                                                           "Long_Dash_Dot_Dot",
                                                           "Long_Dash_Dot",
                                                           "Medium_Dash_Dot_Short_Dash_Dot",
                                                           "Sparse_Dot",
                                                           "ISO_Dash",
                                                           "ISO_Dash_Space",
                                                           "ISO_Long_Dash_Dot",
                                                           "ISO_Long_Dash_Double_Dot",
                                                           "ISO_Long_Dash_Triple_Dot",
                                                           "ISO_Dot",
                                                           "ISO_Long_Dash_Short_Dash",
                                                           "ISO_Long_Dash_Double_Short_Dash",
                                                           "ISO_Dash_Dot",
                                                           "ISO_Double_Dash_Dot",
                                                           "ISO_Dash_Double_Dot",
                                                           "ISO_Double_Dash_Double_Dot",
                                                           "ISO_Dash_Triple_Dot",
                                                           "ISO_Double_Dash_Triple_Dot"};

// Read only.
char const* const kAlternateNames[WT_Line_Pattern::Count] = {"",
                                                             "----",
                                                             "- -",
                                                             "....",
                                                             "-.-.",
                                                             "- - ",
                                                             "Medium_Dash",
                                                             "Long_Dash",
                                                             "...",
                                                             "Medium_Dash_X2",
                                                             "-- --",
                                                             "Medium_Long_Dash",
                                                             "-...",
                                                             "Long_Dash_Short_Dash",
                                                             "-..-..",
                                                             "-..",
                                                             "center",
                                                             "phantom",
                                                             "__ __",
                                                             "__    __",
                                                             "____ . ____",
                                                             "____ .. ____",
                                                             "____ ... ____",
                                                             ". . . . . . .",
                                                             "____ __ ____",
                                                             "____ __ __ ____",
                                                             "__ . __",
                                                             "__ __ . __ __",
                                                             "__ . . __ . .",
                                                             "__ __ . . __ __",
                                                             "__ . . . __ . . .",
                                                             "__ __ . . . __ __"};

// Maps a name read from a file to its pattern number by a linear search through both tables, so
// the first id that matches either spelling wins. The comparison is exact, including case and
// spaces: "- -" gives 2 (Dashed), while "- - " with a trailing space gives 5 (Short_Dash).
WT_Integer32 pattern_of_name(std::string const& name)
{
    for (WT_Integer32 id = 0; id < WT_Line_Pattern::Count; ++id)
        if (name == kPrimaryNames[id] || name == kAlternateNames[id])
            return id;
    // An unknown name is not an error. It reads as Solid, so materialize() goes on to the closing
    // parenthesis and succeeds.
    return WT_Line_Pattern::Solid;
}

} // namespace

// The range test guards the table index, because set(), the constructor and a binary count can all
// put numbers outside 0 to 31 into m_id. serialize() uses the null result to refuse such numbers
// in the ASCII form.
char const* WT_Line_Pattern::name(WT_Integer32 id) { return id >= 0 && id < Count ? kPrimaryNames[id] : nullptr; }

// Reads the pattern from either of its two forms. The binary form is a single count, while the
// ASCII form goes through m_stage, so that a call that left early continues at the step it had
// reached instead of starting over.
WT_Result WT_Line_Pattern::materialize(WT_Opcode const& opcode, WT_File& file)
{
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte:
        if (opcode.token()[0] != 0xCC)
            return WT_Result::Corrupt_Data;
        // The count goes into m_id without a check against Count. A number such as 40 is therefore
        // kept as it is: name() gives null for it, and only the binary form can write it again.
        WT_TRY(file.read_count(m_id));
        break;
    case WT_Opcode::Extended_ASCII:
        switch (m_stage) {
        case 0:
            WT_TRY(file.skip_whitespace());
            // Each stage number moves on only after its step has succeeded. A repeated call then
            // does not skip white space or read the name a second time.
            m_stage = 1;
            // fall through
        case 1: {
            std::string token;
            WT_TRY(file.read_ascii_string(token, WT_String::kMaxReadLength));
            // The number is stored before the stage moves to 2, since the token is a local
            // variable and is gone if the next step has to wait for another call.
            m_id = pattern_of_name(token);
            m_stage = 2;
        }
            // fall through
        case 2:
            WT_TRY(opcode.skip_to_closing_paren(file));
            // Back to the start, so the same object can read another pattern later.
            m_stage = 0;
            break;
        default:
            return WT_Result::Not_Supported;
        }
        break;
    default:
        return WT_Result::Wrong_Opcode_Kind;
    }
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Line_Pattern::process(WT_File& file) { return file.call_action(file.line_pattern_action(), *this); }

// Writes the pattern as opcode 0xCC and a count, or as "(LinePattern " with the quoted name. Which
// one is used depends on whether the file allows binary data and on the number itself. For
// example, 2 becomes 0xCC and the count 2 in a binary file, and the name "Dashed" in an ASCII one.
WT_Result WT_Line_Pattern::serialize(WT_File& file) const
{
    // Numbers without a name cannot be written in the ASCII form, nor those past the binary
    // count's range in the binary one.
    const WT_Boolean binary = file.heuristics().allow_binary_data();
    // The test comes before any output, so a refused number leaves nothing of this pattern in the
    // file. The limits differ by form: 40 passes in a binary file, but has no name and is refused
    // in an ASCII one.
    if (binary ? (m_id < 0 || m_id > 65791) : !name(m_id))
        return WT_Result::Not_Supported;
    WT_TRY(file.prepare_object_write());
    WT_TRY(file.write_indent());
    // Patterns from 2 up have the desired line style synced before their own bytes are written.
    // Numbers 0 and 1 do without this step.
    if (m_id > 1)
        WT_TRY(file.desired_rendition().sync(file, WT_Attribute_State::Line_Style_Bit));
    // A binary count cannot hold 0 (a 0 byte announces a 16-bit count): pattern 0 goes out
    // in the extended ASCII form, which binary readers take as well.
    if (binary && m_id != 0) {
        // This must stay the same byte that materialize() checks for in its single-byte case.
        WT_TRY(file.write_byte(0xCC));
        return file.write_count(m_id);
    }
    WT_TRY(file.write("(LinePattern "));
    // The index is within the table here: in ASCII mode name() has accepted it above, and in
    // binary mode only 0 gets this far.
    WT_TRY(file.write_quoted_string(kPrimaryNames[m_id]));
    return file.write(")");
}

// The parenthesized form can be passed over without looking inside. The single-byte form has no
// closing mark, so its count has to be read to find its end. That goes through materialize(),
// which means skipping this form also overwrites m_id and marks the object materialized.
WT_Result WT_Line_Pattern::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte:
        return materialize(opcode, file);
    case WT_Opcode::Extended_ASCII:
        return opcode.skip_to_closing_paren(file);
    default:
        return WT_Result::Wrong_Opcode_Kind;
    }
}

WT_Result WT_Line_Pattern::sync(WT_File& file) const { return sync_with(*this, file.rendition().line_pattern(), file); }

// The id test comes first because the cast is valid only for another line pattern. Read progress
// in m_stage does not count towards equality.
WT_Boolean WT_Line_Pattern::operator==(WT_Attribute const& other) const
{
    return other.object_id() == Line_Pattern_ID && m_id == static_cast<WT_Line_Pattern const&>(other).m_id;
}

// Makes the pattern just read the current one in the file's rendition, which is also what sync()
// passes along for comparison. The dash pattern is reset in the same step, so the rendition does
// not hold both at once.
WT_Result WT_Line_Pattern::default_process(WT_Line_Pattern& item, WT_File& file)
{
    file.rendition().dash_pattern() = WT_Dash_Pattern::kNull;
    file.rendition().line_pattern() = item;
    return WT_Result::Ok;
}
