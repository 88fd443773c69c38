// Layers and the file's list of them.
#include "w2d/objects/layer.h"

#include <new>

#include "w2d/objects/result_check.h"
#include "w2d/stream/file.h"

namespace {

// Leads the one-byte form; serialize follows it with the layer number as a count, and no name.
const WT_Byte Layer_Byte = 0xAC;

} // namespace

WT_Layer::WT_Layer(WT_File& file, WT_Integer32 number, char const* name)
    : m_number(number), m_visibility(true), m_incarnation(-1), m_stage(0)
{
    set(name, file);
}

WT_Layer::WT_Layer(WT_File& file, WT_Integer32 number, char16_t const* name)
    : m_number(number), m_visibility(true), m_incarnation(-1), m_stage(0)
{
    set(name, file);
}

// The WT_Item base is built fresh instead of copied, and m_stage restarts at 0, so a copy of a
// half-read layer starts at the number. The incarnation is carried over, which lets operator==
// match copy and source without comparing names.
WT_Layer::WT_Layer(WT_Layer const& other)
    : WT_Item(), WT_Attribute(other), m_name(other.m_name), m_number(other.m_number),
      m_visibility(other.m_visibility), m_incarnation(other.m_incarnation), m_stage(0)
{
}

WT_Layer& WT_Layer::operator=(WT_Layer const& other)
{
    if (this != &other) {
        // The WT_Item base and m_stage are left out on purpose of value copying: this object keeps
        // its own.
        WT_Attribute::operator=(other);
        m_number = other.m_number;
        m_visibility = other.m_visibility;
        m_incarnation = other.m_incarnation;
        m_name = other.m_name;
    }
    return *this;
}

void WT_Layer::set(char const* name, WT_File& file)
{
    // A new incarnation marks the name as possibly changed, so operator== has to compare the text
    // against earlier copies.
    m_incarnation = file.next_incarnation();
    wt_set_name(m_name, name);
}

void WT_Layer::set(char16_t const* name, WT_File& file)
{
    m_incarnation = file.next_incarnation();
    wt_set_name(m_name, name);
}

WT_Result WT_Layer::materialize(WT_Opcode const& opcode, WT_File& file)
{
    m_incarnation = file.next_incarnation();
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte:
        // This form holds the number alone, so m_name keeps its previous value.
        WT_TRY(file.read_count(m_number));
        break;
    case WT_Opcode::Extended_ASCII:
        // m_stage and the members filled so far persist between calls, so a text read that stopped
        // early resumes at the part still due.
        WT_TRY(wt_read_definition_text(opcode, file, m_stage, m_number, m_name));
        break;
    default:
        return WT_Result::Wrong_Opcode_Kind;
    }
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Layer::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte: {
        // The count is decoded only to move the stream past it; m_number stays untouched.
        WT_Integer32 scratch = 0;
        return file.read_count(scratch);
    }
    case WT_Opcode::Extended_ASCII:
        return opcode.skip_to_closing_paren(file);
    default:
        return WT_Result::Wrong_Opcode_Kind;
    }
}

WT_Result WT_Layer::process(WT_File& file) { return file.call_action(file.layer_action(), *this); }

WT_Result WT_Layer::serialize(WT_File& file) const
{
    WT_TRY(file.prepare_object_write());
    // The lookup goes by number alone. The first write of layer 5 gives the full text definition
    // with its name; the next gives 0xAC and the count 5, or "(Layer 5)" without binary data.
    // Layer 70000 is always repeated as text.
    if (file.layer_list().find_by_number(m_number)) {
        // The one-byte form cannot carry 0 (its escape byte) nor numbers past the count's
        // range; those take the text short form, which reads back the same in any stream.
        if (file.heuristics().allow_binary_data() && m_number >= 1 && m_number <= 65791) {
            WT_TRY(file.write_byte(Layer_Byte));
            return file.write_count(m_number);
        }
        WT_TRY(file.write_indent());
        WT_TRY(file.write("(Layer "));
        WT_TRY(file.write_ascii(m_number));
        return file.write(")");
    }
    WT_TRY(file.write_indent());
    WT_TRY(file.write("(Layer "));
    WT_TRY(file.write_ascii(m_number));
    WT_TRY(file.write(" "));
    WT_TRY(m_name.serialize(file));
    WT_TRY(file.write(")"));
    // Recorded only after every write succeeded, so a failed definition is not later referred to
    // by number.
    file.layer_list().add(*this);
    return WT_Result::Ok;
}

WT_Result WT_Layer::sync(WT_File& file) const { return sync_with(*this, file.rendition().layer(), file); }

WT_Boolean WT_Layer::operator==(WT_Attribute const& other) const
{
    if (other.object_id() != Layer_ID)
        return false;
    WT_Layer const& o = static_cast<WT_Layer const&>(other);
    if (m_number != o.m_number)
        return false;
    // Equal incarnations settle the match without a name comparison; differing ones, such as 10
    // and 14, still match when the names agree. Visibility plays no part.
    return m_incarnation == o.m_incarnation || m_name == o.m_name;
}

WT_Result WT_Layer::default_process(WT_Layer& layer, WT_File& file)
{
    file.rendition().layer() = layer;
    // Once listed, this number is written to the same file in its short form.
    file.layer_list().add(layer);
    return WT_Result::Ok;
}

// ---- the list

WT_Result WT_Layer_List::serialize(WT_File& file) const
{
    // A failure here is returned in place of Not_Supported.
    WT_TRY(file.prepare_object_write());
    return WT_Result::Not_Supported;
}
