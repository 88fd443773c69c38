// Object nodes and the file's list of them.
#include "w2d/objects/object_node.h"

#include <new>

#include "w2d/objects/result_check.h"
#include "w2d/stream/file.h"

namespace {

// Opcodes of the binary forms: Next_Node has no operand and means the number after the one in
// effect, Node_32 carries an absolute int32, and Node_16 a signed int16 distance.
const WT_Byte Next_Node = 0x0E;
const WT_Byte Node_32 = 'N';
const WT_Byte Node_16 = 'n';

} // namespace

void wt_set_name(WT_String& to, char const* name)
{
    to = name ? WT_String(name) : WT_String();
}

void wt_set_name(WT_String& to, char16_t const* name)
{
    // set_unicode needs a length, so the char16_t units are counted up to the NUL. A null name
    // never enters the loop and ends as the empty name.
    WT_Integer32 length = 0;
    while (name && name[length])
        ++length;
    if (length)
        to.set_unicode(length, name);
    else
        to = WT_String();
}

WT_Result wt_read_definition_text(WT_Opcode const& opcode, WT_File& file, WT_Integer32& stage, WT_Integer32& number,
                                  WT_String& name)
{
    for (;;) {
        switch (stage) {
        case 0:
            WT_TRY(file.read_ascii(number));
            stage = 1;
            break;
        case 1:
            // Absent in the short text form: the empty name.
            WT_TRY(name.materialize(file));
            stage = 2;
            break;
        default:
            WT_TRY(opcode.skip_to_closing_paren(file));
            // Ready for the next definition read with the same stage variable.
            stage = 0;
            return WT_Result::Ok;
        }
    }
}

void wt_link_in_front(WT_Item_List& list, WT_Item* item)
{
    item->set_previous(nullptr);
    item->set_next(list.head());
    if (list.head())
        list.head()->set_previous(item);
    list.set_head(item);
    // Only an empty list has no tail; the item is then both head and tail.
    if (!list.tail())
        list.set_tail(item);
}

void wt_unlink(WT_Item_List& list, WT_Item* item)
{
    // Both neighbours are fetched first, since the item's own links are cleared at the end. For
    // the only item of a list both are null, which leaves head and tail null.
    WT_Item* before = item->prev();
    WT_Item* after = item->next();
    if (before)
        before->set_next(after);
    if (after)
        after->set_previous(before);
    if (list.head() == item)
        list.set_head(after);
    if (list.tail() == item)
        list.set_tail(before);
    item->set_next(nullptr);
    item->set_previous(nullptr);
}

// set moves the old m_number into m_previous_number, so starting at -1 gives a new node no
// previous number.
WT_Object_Node::WT_Object_Node(WT_File& file, WT_Integer32 number, char const* name)
    : m_number(-1), m_previous_number(-1), m_incarnation(-1), m_stage(0)
{
    set(file, number, name);
}

WT_Object_Node::WT_Object_Node(WT_File& file, WT_Integer32 number, char16_t const* name)
    : m_number(-1), m_previous_number(-1), m_incarnation(-1), m_stage(0)
{
    set(file, number, name);
}

WT_Object_Node::WT_Object_Node(WT_File& file, WT_Integer32 number, WT_String const& name)
    : m_number(-1), m_previous_number(-1), m_incarnation(-1), m_stage(0)
{
    set(file, number, static_cast<char const*>(nullptr));
    // The null text above gave the node an empty name along with its number and stamp; the real
    // name replaces it here.
    m_name = name;
}

// The copy shares other's incarnation, so the two compare equal, but it does not take over other's
// previous number.
WT_Object_Node::WT_Object_Node(WT_Object_Node const& other)
    : WT_Item(), WT_Attribute(other), m_number(-1), m_previous_number(-1), m_incarnation(-1), m_stage(0)
{
    set(other);
}

WT_Object_Node& WT_Object_Node::operator=(WT_Object_Node const& other)
{
    // Assigning a node to itself must change nothing; set would overwrite the previous number with
    // the current one.
    if (this != &other) {
        WT_Attribute::operator=(other);
        set(other);
    }
    return *this;
}

void WT_Object_Node::set(WT_File& file, WT_Integer32 number, char const* name)
{
    m_incarnation = file.next_incarnation();
    m_previous_number = m_number;
    m_number = number;
    wt_set_name(m_name, name);
}

void WT_Object_Node::set(WT_File& file, WT_Integer32 number, char16_t const* name)
{
    m_incarnation = file.next_incarnation();
    m_previous_number = m_number;
    m_number = number;
    wt_set_name(m_name, name);
}

void WT_Object_Node::set(WT_Object_Node const& other)
{
    m_incarnation = other.m_incarnation;
    m_previous_number = m_number;
    m_number = other.m_number;
    m_name = other.m_name;
}

void WT_Object_Node::assign_as_copy(WT_Object_Node const& other)
{
    if (this == &other)
        return;
    // Only the attribute part and the values are taken. wt_add_definition calls this while the
    // entry is still linked in its list, so the WT_Item links must stay as they are.
    WT_Attribute::operator=(other);
    set(other);
    m_previous_number = -1;
}

WT_Result WT_Object_Node::materialize(WT_Opcode const& opcode, WT_File& file)
{
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte: {
        // Relative forms count from the node in effect in the stream.
        WT_Integer32 const in_effect = file.rendition().object_node().object_node_num();
        switch (opcode.token()[0]) {
        case Next_Node:
            // Added as unsigned to avoid signed overflow at the top of the range; with node 7 in
            // effect this gives 8.
            m_number = static_cast<WT_Integer32>(static_cast<WT_Unsigned_Integer32>(in_effect) + 1u);
            break;
        case Node_32:
            WT_TRY(file.read_int32(m_number));
            break;
        case Node_16: {
            WT_Integer16 delta = 0;
            WT_TRY(file.read_int16(delta));
            // The delta is widened with its sign before the unsigned addition, so 10 in effect and
            // a delta of -3 give 7.
            m_number = static_cast<WT_Integer32>(static_cast<WT_Unsigned_Integer32>(in_effect) +
                                                 static_cast<WT_Unsigned_Integer32>(WT_Integer32(delta)));
            break;
        }
        default:
            return WT_Result::Wrong_Opcode_Kind;
        }
        break;
    }
    case WT_Opcode::Extended_ASCII:
        WT_TRY(wt_read_definition_text(opcode, file, m_stage, m_number, m_name));
        break;
    default:
        return WT_Result::Wrong_Opcode_Kind;
    }
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Object_Node::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    // The sizes must match what materialize reads for the same opcode, or the next opcode would be
    // taken from the wrong byte.
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte:
        switch (opcode.token()[0]) {
        case Next_Node:
            return WT_Result::Ok;
        case Node_32:
            return file.skip(4);
        case Node_16:
            return file.skip(2);
        default:
            return WT_Result::Wrong_Opcode_Kind;
        }
    case WT_Opcode::Extended_ASCII:
        return opcode.skip_to_closing_paren(file);
    default:
        return WT_Result::Wrong_Opcode_Kind;
    }
}

WT_Result WT_Object_Node::process(WT_File& file) { return file.call_action(file.node_action(), *this); }

WT_Result WT_Object_Node::serialize(WT_File& file) const
{
    // A drawable still held back belongs to the node in effect until now, so it has to go out
    // before that node changes.
    WT_TRY(file.flush_delayed_drawable());
    WT_Object_Node& in_effect = file.rendition().object_node();
    // Streams before version 6 have no nodes: nothing is written, yet the node still takes effect
    // so that sync finds it current.
    if (file.heuristics().target_version() < 600) {
        in_effect = *this;
        return WT_Result::Ok;
    }
    WT_Integer32 const base = in_effect.object_node_num();
    // A named node whose number is not in the list is defined in full and then added, so later
    // writes need only the number. A nameless node takes one of the short forms even the first
    // time.
    if (!file.object_node_list().find_by_number(m_number) && m_name.length() > 0) {
        WT_TRY(file.write_indent());
        WT_TRY(file.write("(Node "));
        WT_TRY(file.write_ascii(m_number));
        WT_TRY(file.write(" "));
        WT_TRY(m_name.serialize(file));
        WT_TRY(file.write(")"));
        file.object_node_list().add(*this);
    } else if (file.heuristics().allow_binary_data()) {
        // Taken in 64 bits, as the difference of two int32 values may not fit in 32. With base 5,
        // node 6 takes the one-byte form, node 3 is written as delta -2, and node 40000 gives
        // 39995, too large for an int16, so its full number goes out. A negative base also forces
        // the full number.
        int64_t const delta = int64_t(m_number) - base;
        if (delta == 1 && base >= 0) {
            WT_TRY(file.write_byte(Next_Node));
        } else if (delta > -32768 && delta < 32768 && base >= 0) {
            WT_TRY(file.write_byte(Node_16));
            WT_TRY(file.write_int16(static_cast<WT_Integer16>(delta)));
        } else {
            WT_TRY(file.write_byte(Node_32));
            WT_TRY(file.write_int32(m_number));
        }
    } else {
        WT_TRY(file.write_indent());
        WT_TRY(file.write("(Node "));
        WT_TRY(file.write_ascii(m_number));
        WT_TRY(file.write(")"));
    }
    // Assigned only after the writes have succeeded, so a failed one leaves the rendition at the
    // node that later relative numbers count from.
    in_effect = *this;
    return WT_Result::Ok;
}

// serialize makes this the node in effect itself, after it has read the number it counts from.
WT_Result WT_Object_Node::sync(WT_File& file) const
{
    if (*this == static_cast<WT_Attribute const&>(file.rendition().object_node()))
        return WT_Result::Ok;
    return serialize(file);
}

WT_Boolean WT_Object_Node::operator==(WT_Attribute const& other) const
{
    // Must come before the cast, which is valid only for another node.
    if (other.object_id() != Object_Node_ID)
        return false;
    WT_Object_Node const& o = static_cast<WT_Object_Node const&>(other);
    // -1 is no stamp at all (the nodes a reader builds), not an identity.
    if (m_incarnation == o.m_incarnation && m_incarnation != -1)
        return true;
    if (m_number != o.m_number)
        return false;
    return m_name == o.m_name;
}

WT_Result WT_Object_Node::default_process(WT_Object_Node& node, WT_File& file)
{
    // Relative opcodes that follow count from this node, so it becomes the one in effect even if
    // the list already holds it.
    file.rendition().object_node() = node;
    file.object_node_list().add(node);
    return WT_Result::Ok;
}

// ---- the list

WT_Object_Node* WT_Object_Node_List::find_by_name(WT_String name) const
{
    if (name.length() == 0)
        return nullptr;
    for (WT_Item* item = head(); item; item = item->next()) {
        WT_Object_Node* node = static_cast<WT_Object_Node*>(item);
        if (node->object_node_name() == name)
            return node;
    }
    return nullptr;
}

WT_Integer32 WT_Object_Node_List::next_free_number() const
{
    WT_Integer32 next = 0;
    for (WT_Item* item = head(); item; item = item->next()) {
        WT_Integer32 n = static_cast<WT_Object_Node*>(item)->object_node_num();
        // Numbers 3, 7 and 5 give 8; an empty list or only negative numbers give 0. INT32_MAX is
        // passed over because adding 1 to it would overflow.
        if (n >= next && n < INT32_MAX)
            next = n + 1;
    }
    return next;
}

WT_Result WT_Object_Node_List::serialize(WT_File& file) const
{
    // An error from the preparation is reported ahead of Not_Supported. Nodes are written singly,
    // through WT_Object_Node::serialize.
    WT_TRY(file.prepare_object_write());
    return WT_Result::Not_Supported;
}
