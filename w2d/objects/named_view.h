#pragma once
// Named views: rectangles of the drawing defined once in the stream so that a view can refer
// to them by name, and the list the drawing info keeps them in.
#include "w2d/stream/object.h"
#include "w2d/stream/point.h"
#include "w2d/stream/stream_string.h"

class WT_Named_View : public WT_Item, public WT_Object {
public:
    WT_Named_View();
    WT_Named_View(WT_Logical_Box const& box, WT_Byte const* name);
    WT_Named_View(WT_Logical_Box const& box, char const* name);
    WT_Named_View(WT_Logical_Box const& box, char16_t const* name);
    WT_Named_View(WT_Named_View const& other);
    WT_Named_View& operator=(WT_Named_View const& other);
    ~WT_Named_View() override;

    void delete_item(WT_Item* item) override;

    // Each change clears the written flag, so the next serialize writes the view again.
    void set_view(WT_Logical_Box const& box);
    void set_name(WT_Byte const* name);
    void set_name(char const* name);
    void set_name(char16_t const* name);
    void set_name(WT_String const& name);
    // Takes over box and name unless the two are already equal (the written flag is then kept).
    void set(WT_Named_View const& other);

    WT_String const& name() const { return m_name; }
    WT_Logical_Box const* view() const { return m_view; }
    WT_Boolean written() const { return m_written; }

    // Both have a box, equal corners and equal names (with case).
    bool operator==(WT_Named_View const& other) const;
    bool operator!=(WT_Named_View const& other) const { return !(*this == other); }

    WT_Type object_type() const override { return Definition; }
    WT_ID object_id() const override { return Named_View_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    // Writes the view unless it was written since its last change.
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;

    static WT_Result default_process(WT_Named_View& view, WT_File& file);

private:
    WT_Logical_Box* m_view;
    WT_String m_name;
    mutable WT_Boolean m_written;
    // Read: 0 leading white space, 1 the box, 2 white space, 3 the name, 4 the closing
    // parenthesis.
    WT_Integer32 m_stage;
};

class WT_Named_View_List : public WT_Item_List, public WT_Object {
public:
    WT_Named_View_List() {}
    WT_Named_View_List(WT_Named_View_List const& other);
    // Copies in reverse order (each copy goes in at the head).
    WT_Named_View_List& operator=(WT_Named_View_List const& other);
    ~WT_Named_View_List() override;

    // Appends a copy at the tail.
    void add(WT_Named_View const& view);
    // Inserts the view itself at the head and owns it; null changes nothing.
    void add_item(WT_Named_View* view);
    void set(WT_Named_View_List const& other);

    // The first view from the head with that name (with case), or null.
    WT_Named_View* find_by_name(WT_String const& name) const;
    WT_Named_View* find_by_name(WT_Byte const* name) const;
    WT_Named_View* find_by_name(char const* name) const;
    WT_Named_View* find_by_name(char16_t const* name) const;

    WT_Type object_type() const override { return Definition; }
    WT_ID object_id() const override { return Named_View_List_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    // Writes every view not yet written, head to tail.
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;

    static WT_Result default_process(WT_Named_View_List& list, WT_File& file);
};
