#pragma once
// Layers: a numbered, named layer the drawables that follow belong to, defined in full once
// per stream and referred to by number afterwards; the file's list of the layers it has
// seen or written.
#include "w2d/objects/object_node.h"

class WT_Layer : public WT_Item, public WT_Attribute {
public:
    WT_Layer() : m_number(0), m_visibility(true), m_incarnation(-1), m_stage(0) {}
    // Each takes a fresh incarnation from file; a null name is the empty name.
    WT_Layer(WT_File& file, WT_Integer32 number, char const* name);
    WT_Layer(WT_File& file, WT_Integer32 number, char16_t const* name);
    WT_Layer(WT_Layer const& other);
    WT_Layer& operator=(WT_Layer const& other);
    ~WT_Layer() override {}

    // Takes other's values as a copy of it has them.
    void assign_as_copy(WT_Layer const& other) { *this = other; }

    void set(char const* name, WT_File& file);
    void set(char16_t const* name, WT_File& file);

    WT_Integer32 layer_num() const { return m_number; }
    WT_String const& layer_name() const { return m_name; }
    WT_Boolean visibility() const { return m_visibility; }
    void set_visibility(WT_Boolean visible) { m_visibility = visible; }
    WT_Integer32 incarnation() const { return m_incarnation; }

    WT_ID object_id() const override { return Layer_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;
    void delete_item(WT_Item* item) override { delete static_cast<WT_Layer*>(item); }

    static WT_Result default_process(WT_Layer& layer, WT_File& file);

private:
    WT_String m_name;
    WT_Integer32 m_number;
    WT_Boolean m_visibility; // kept with the layer, never in the stream
    WT_Integer32 m_incarnation;
    // Read progress of the text form: 0 the number, 1 the name, 2 the closing ")".
    WT_Integer32 m_stage;
};

class WT_Layer_List : public WT_Item_List, public WT_Object {
public:
    WT_Layer_List() {}
    ~WT_Layer_List() override { remove_all(); }

    // Keeps a copy in front of the others, dropping an older one of the same number and name
    // (throws WT_Result::No_Memory).
    void add(WT_Layer const& layer) { wt_add_definition<WT_Layer, &WT_Layer::layer_num, &WT_Layer::layer_name>(*this, layer); }
    // The newest layer with that number, or null.
    WT_Layer* find_by_number(WT_Integer32 number) const
    {
        return wt_find_by_number<WT_Layer, &WT_Layer::layer_num>(*this, number);
    }

    // A list is never part of a stream.
    WT_Type object_type() const override { return Definition; }
    WT_ID object_id() const override { return Layer_List_ID; }
    WT_Result materialize(WT_Opcode const&, WT_File&) override { return WT_Result::Not_Supported; }
    WT_Result process(WT_File&) override { return WT_Result::Not_Supported; }
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const&, WT_File&) override { return WT_Result::Not_Supported; }
};
