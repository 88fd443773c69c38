/*
 * Reads and writes two kinds of stream object: a binary opcode that moves the current point, and
 * the older text groups that stand for object nodes. For both, materialize pulls the operands from
 * the file and process passes the object to the action the file holds for it. They differ in when
 * the file's state changes: an origin takes effect in its default action, a group already at the
 * end of materialize, which puts its node into effect.
 */
#include "w2d/objects/origin.h"

#include "w2d/objects/result_check.h"

WT_Result WT_Origin::serialize_body(WT_File& file, WT_Boolean move) const
{
    WT_Result r = file.prepare_object_write();
    if (r != WT_Result::Ok)
        return r;
    // Binary in both output modes: there is no ASCII form.
    if ((r = file.write_byte('O')) != WT_Result::Ok || (r = file.write_points(1, &m_origin)) != WT_Result::Ok)
        return r;
    // A failed write has returned before this step, so the current point is not moved here for an
    // origin that did not reach the stream.
    if (move)
        file.set_current_point(m_origin);
    return WT_Result::Ok;
}

WT_Result WT_Origin::materialize(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Single_Byte)
        return WT_Result::Wrong_Opcode_Kind;
    WT_Result r = file.read_points(1, &m_origin);
    if (r != WT_Result::Ok)
        return r;
    m_materialized = true;
    return WT_Result::Ok;
}

WT_Result WT_Origin::skip_operands(WT_Opcode const&, WT_File& file)
{
    // The operand has a fixed binary size, so it is passed over without decoding the point.
    return file.skip(8);
}

WT_Result WT_Origin::process(WT_File& file)
{
    return file.call_action(file.origin_action(), *this);
}

// Reading leaves the current point alone; processing moves it.
WT_Result WT_Origin::default_process(WT_Origin& origin, WT_File& file)
{
    file.set_current_point(origin.origin());
    return WT_Result::Ok;
}

// ---- groups

namespace {

WT_Result write_group(WT_File& file, char const* head, WT_String const* name)
{
    if (file.heuristics().target_version() >= 600)
        return WT_Result::Bad_Usage;
    WT_TRY(file.prepare_object_write());
    WT_TRY(file.write_indent());
    WT_TRY(file.write(head));
    // A null name selects the bare form: "(GroupEnd" is followed directly by ")".
    if (name) {
        WT_TRY(file.write(" "));
        WT_TRY(name->serialize(file));
    }
    return file.write(")");
}

// Makes node (a copy of it enters the list when it is new) the node in effect.
void enter_node(WT_File& file, WT_Object_Node const* known, WT_Object_Node const& fresh)
{
    if (!known) {
        file.object_node_list().add(fresh);
        // The pointer to the caller's object is used only within this call, so a temporary will do
        // for fresh.
        known = &fresh;
    }
    file.rendition().object_node() = *known;
}

WT_Result skip_group(WT_Opcode const& opcode, WT_File& file)
{
    // Skipping a group neither adds a node nor changes the one in effect, unlike reading it.
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Kind;
    return opcode.skip_to_closing_paren(file);
}

} // namespace

WT_Result WT_Group_Begin::materialize(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Kind;
    // The stage survives a failed call, so a retry after the name was read goes straight to the
    // closing parenthesis instead of taking what follows for a second name.
    if (m_stage == 0) {
        WT_TRY(m_name.materialize(file));
        m_stage = 1;
    }
    WT_TRY(opcode.skip_to_closing_paren(file));
    m_stage = 0;
    set_materialized(true);
    // A name already in the list gets its old node back, so two groups of the same name share one
    // number; only an unknown name takes a free one.
    WT_Object_Node_List& nodes = file.object_node_list();
    WT_Object_Node const* known = nodes.find_by_name(m_name);
    if (known)
        enter_node(file, known, *known);
    else
        enter_node(file, nullptr, WT_Object_Node(file, nodes.next_free_number(), m_name));
    return WT_Result::Ok;
}

WT_Result WT_Group_Begin::process(WT_File& file) { return file.call_action(file.group_begin_action(), *this); }

WT_Result WT_Group_Begin::serialize(WT_File& file) const { return write_group(file, "(GroupBegin", &m_name); }

WT_Result WT_Group_Begin::skip_operands(WT_Opcode const& opcode, WT_File& file) { return skip_group(opcode, file); }

WT_Result WT_Group_End::materialize(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Kind;
    WT_TRY(opcode.skip_to_closing_paren(file));
    set_materialized(true);
    // Looked up by number because this node is created with a null name. The first group end that
    // finds it absent adds it.
    WT_Object_Node const* known = file.object_node_list().find_by_number(0);
    if (known)
        enter_node(file, known, *known);
    else
        enter_node(file, nullptr, WT_Object_Node(file, 0, static_cast<char const*>(nullptr)));
    return WT_Result::Ok;
}

WT_Result WT_Group_End::process(WT_File& file) { return file.call_action(file.group_end_action(), *this); }

WT_Result WT_Group_End::serialize(WT_File& file) const { return write_group(file, "(GroupEnd", nullptr); }

WT_Result WT_Group_End::skip_operands(WT_Opcode const& opcode, WT_File& file) { return skip_group(opcode, file); }
