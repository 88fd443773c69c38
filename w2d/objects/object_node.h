#pragma once
// Object nodes: a numbered, optionally named node the drawables that follow belong to
// (streams of version 6 on), defined in full once and referred to by number afterwards;
// the file's list of the nodes it has seen or written.
#include <new>

#include "w2d/stream/object.h"
#include "w2d/stream/stream_string.h"

// The name of a layer or node from a NUL-terminated text; null is the empty name.
void wt_set_name(WT_String& to, char const* name);
void wt_set_name(WT_String& to, char16_t const* name);
// The text form "(Layer" or "(Node" number [name] ")" in the stages 0 number, 1 name,
// 2 closing parenthesis; resumes at stage after Need_More_Data.
WT_Result wt_read_definition_text(WT_Opcode const& opcode, WT_File& file, WT_Integer32& stage, WT_Integer32& number,
                                  WT_String& name);
// Links item in front of the list's head (the layer and node lists keep the newest first).
void wt_link_in_front(WT_Item_List& list, WT_Item* item);

// A copy of item in front of the list (throws WT_Result::No_Memory).
template <class T>
void wt_add_copy(WT_Item_List& list, T const& item)
{
    T* copy = new (std::nothrow) T(item);
    if (!copy)
        throw WT_Result::No_Memory;
    wt_link_in_front(list, copy);
}

// Takes item out of the list without deleting it.
void wt_unlink(WT_Item_List& list, WT_Item* item);

// Entries a new definition is compared with (the newest first).
const int kDefinitionSearch = 256;

// A copy of item in front of the list, as wt_add_copy; an older entry with the same number
// and name takes item's values instead and moves to the front, so a stream switching among
// its definitions keeps one entry for each and the newest of a number or name is still the
// one found.
template <class T, WT_Integer32 (T::*Number)() const, WT_String const& (T::*Name)() const>
void wt_add_definition(WT_Item_List& list, T const& item)
{
    int looked = 0;
    for (WT_Item* entry = list.head(); entry && looked < kDefinitionSearch; entry = entry->next(), ++looked) {
        T* old = static_cast<T*>(entry);
        if ((old->*Number)() == (item.*Number)() && (old->*Name)() == (item.*Name)()) {
            old->assign_as_copy(item);
            wt_unlink(list, old);
            wt_link_in_front(list, old);
            return;
        }
    }
    wt_add_copy(list, item);
}

// The newest item of the list whose number is number, or null.
template <class T, WT_Integer32 (T::*Number)() const>
T* wt_find_by_number(WT_Item_List const& list, WT_Integer32 number)
{
    for (WT_Item* item = list.head(); item; item = item->next()) {
        T* found = static_cast<T*>(item);
        if ((found->*Number)() == number)
            return found;
    }
    return nullptr;
}

class WT_Object_Node : public WT_Item, public WT_Attribute {
public:
    WT_Object_Node() : m_number(0), m_previous_number(-1), m_incarnation(-1), m_stage(0) {}
    // Each takes a fresh incarnation from file; a null name is the empty name.
    WT_Object_Node(WT_File& file, WT_Integer32 number, char const* name);
    WT_Object_Node(WT_File& file, WT_Integer32 number, char16_t const* name);
    WT_Object_Node(WT_File& file, WT_Integer32 number, WT_String const& name);
    WT_Object_Node(WT_Object_Node const& other);
    // Keeps this node's old number as its previous number.
    WT_Object_Node& operator=(WT_Object_Node const& other);
    ~WT_Object_Node() override {}

    void set(WT_File& file, WT_Integer32 number, char const* name);
    void set(WT_File& file, WT_Integer32 number, char16_t const* name);
    void set(WT_Object_Node const& other);
    // Takes other's values as a copy of it has them (no previous number).
    void assign_as_copy(WT_Object_Node const& other);

    WT_Integer32 object_node_num() const { return m_number; }
    WT_Integer32 previous_number() const { return m_previous_number; }
    WT_String const& object_node_name() const { return m_name; }
    WT_Integer32 incarnation() const { return m_incarnation; }

    WT_ID object_id() const override { return Object_Node_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    // Writes the node and makes it the node in effect: the short binary forms count from
    // the node in effect in the stream, which is what a reader counts from.
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;
    void delete_item(WT_Item* item) override { delete static_cast<WT_Object_Node*>(item); }

    static WT_Result default_process(WT_Object_Node& node, WT_File& file);

private:
    WT_String m_name;
    WT_Integer32 m_number;
    WT_Integer32 m_previous_number;
    WT_Integer32 m_incarnation;
    // Read progress of the text form: 0 the number, 1 the name, 2 the closing ")".
    WT_Integer32 m_stage;
};

class WT_Object_Node_List : public WT_Item_List, public WT_Object {
public:
    WT_Object_Node_List() {}
    ~WT_Object_Node_List() override { remove_all(); }

    // Keeps a copy in front of the others, dropping an older one of the same number and name
    // (throws WT_Result::No_Memory).
    void add(WT_Object_Node const& node)
    {
        wt_add_definition<WT_Object_Node, &WT_Object_Node::object_node_num, &WT_Object_Node::object_node_name>(*this,
                                                                                                             node);
    }
    // The newest node with that number, or null.
    WT_Object_Node* find_by_number(WT_Integer32 number) const
    {
        return wt_find_by_number<WT_Object_Node, &WT_Object_Node::object_node_num>(*this, number);
    }
    // The newest node of that name (case counts); null for an empty name.
    WT_Object_Node* find_by_name(WT_String name) const;
    // The smallest number, 0 or more, above every number in the list.
    WT_Integer32 next_free_number() const;

    WT_Type object_type() const override { return Definition; }
    WT_ID object_id() const override { return Object_Node_List_ID; }
    WT_Result materialize(WT_Opcode const&, WT_File&) override { return WT_Result::Not_Supported; }
    WT_Result process(WT_File&) override { return WT_Result::Not_Supported; }
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const&, WT_File&) override { return WT_Result::Not_Supported; }
};
