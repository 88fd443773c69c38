/*
 * Reads, writes and stores named rectangles of a drawing. On input, materialize reads a view in
 * stages and can resume after an early return; default_process then adds a copy to the list in the
 * file's rendition. On output, serialize defines a view once and sets its written flag, which a
 * change of box or name clears. A view owns its box on the heap and a list owns its views, so
 * copies are deep and a failed allocation of either throws WT_Result::No_Memory.
 */
#include "w2d/objects/named_view.h"

#include <cstdint>
#include <new>

#include "w2d/stream/file.h"

namespace {

// The throw replaces a null result, so callers can store the pointer without a test of their own.
WT_Logical_Box* copy_box(WT_Logical_Box const& box)
{
    WT_Logical_Box* copy = new (std::nothrow) WT_Logical_Box(box);
    if (!copy)
        throw WT_Result::No_Memory;
    return copy;
}

// The int32 sum saturates, then the scaled value does, as the point transforms do.
WT_Integer32 offset_and_scale(WT_Integer32 c, WT_Integer32 offset, double scale)
{
    // Summed in 64 bits because two int32 values can exceed 32: 2147483647 + 10 is 2147483657 here
    // and is clamped to 2147483647 before it is scaled.
    std::int64_t const sum = static_cast<std::int64_t>(c) + offset;
    WT_Integer32 const clamped = sum > 0x7FFFFFFF ? 0x7FFFFFFF : sum < -0x7FFFFFFF - 1 ? -0x7FFFFFFF - 1 : static_cast<WT_Integer32>(sum);
    return WT_Logical_Point::saturated(static_cast<double>(clamped) * scale);
}

} // namespace

// ---- WT_Named_View ----

WT_Named_View::WT_Named_View() : m_view(nullptr), m_written(false), m_stage(0) {}

// Delegating to the default constructor makes the object count as constructed before the body
// runs, so if set_name throws, the destructor still frees the box that set_view allocated.
WT_Named_View::WT_Named_View(WT_Logical_Box const& box, WT_Byte const* name) : WT_Named_View()
{
    set_view(box);
    set_name(name);
}

WT_Named_View::WT_Named_View(WT_Logical_Box const& box, char const* name) : WT_Named_View()
{
    set_view(box);
    set_name(name);
}

WT_Named_View::WT_Named_View(WT_Logical_Box const& box, char16_t const* name) : WT_Named_View()
{
    set_view(box);
    set_name(name);
}

// With m_view null, set finds the two views unequal and copies, so the new view is unwritten even
// if other was written. The fresh WT_Item base keeps other's list links out of the copy.
WT_Named_View::WT_Named_View(WT_Named_View const& other) : WT_Item(), WT_Object(other), m_view(nullptr), m_written(false), m_stage(0)
{
    set(other);
}

WT_Named_View& WT_Named_View::operator=(WT_Named_View const& other)
{
    set(other);
    return *this;
}

WT_Named_View::~WT_Named_View()
{
    delete m_view;
}

void WT_Named_View::delete_item(WT_Item* item)
{
    delete static_cast<WT_Named_View*>(item);
}

void WT_Named_View::set_view(WT_Logical_Box const& box)
{
    // The copy comes first because box may be this view's own *m_view, and because a failed
    // allocation must leave the old box in place.
    WT_Logical_Box* copy = copy_box(box);
    m_written = false;
    delete m_view;
    m_view = copy;
}

void WT_Named_View::set_name(WT_Byte const* name)
{
    m_written = false;
    m_name = name;
}

void WT_Named_View::set_name(char const* name)
{
    m_written = false;
    m_name = name;
}

void WT_Named_View::set_name(char16_t const* name)
{
    m_written = false;
    m_name = name;
}

void WT_Named_View::set_name(WT_String const& name)
{
    m_written = false;
    m_name = name;
}

void WT_Named_View::set(WT_Named_View const& other)
{
    if (this == &other || *this == other)
        return;
    // Allocated before the old box is deleted, so a throw leaves the view unchanged. If other has
    // no box, this view loses its own.
    WT_Logical_Box* copy = other.m_view ? copy_box(*other.m_view) : nullptr;
    delete m_view;
    m_view = copy;
    m_name = other.m_name;
    m_written = false;
}

bool WT_Named_View::operator==(WT_Named_View const& other) const
{
    // A view without a box equals nothing, not even itself, which is why set also compares
    // addresses.
    return m_view && other.m_view && *m_view == *other.m_view && m_name == other.m_name;
}

WT_Result WT_Named_View::serialize(WT_File& file) const
{
    if (m_written)
        return WT_Result::Ok;
    // Only the default constructor leaves a view without a box; there is nothing to define.
    if (!m_view)
        return WT_Result::Bad_Usage;
    WT_Result result = file.prepare_object_write();
    if (result != WT_Result::Ok || (result = file.write_indent()) != WT_Result::Ok ||
        (result = file.write("(NamedView ")) != WT_Result::Ok)
        return result;
    // The transform works on these copies; the view keeps its own coordinates.
    WT_Logical_Point a = m_view->m_min, b = m_view->m_max;
    if (file.heuristics().apply_transform()) {
        a = a.transform(file.heuristics().transform());
        b = b.transform(file.heuristics().transform());
    }
    // Sorts x and y separately, since a transform can reverse the corners: x values that come out
    // as -10 and -20 are written as -20 in low and -10 in high.
    WT_Logical_Point low(a.m_x < b.m_x ? a.m_x : b.m_x, a.m_y < b.m_y ? a.m_y : b.m_y);
    WT_Logical_Point high(a.m_x < b.m_x ? b.m_x : a.m_x, a.m_y < b.m_y ? b.m_y : a.m_y);
    if ((result = file.write_ascii_points(1, &low)) != WT_Result::Ok || (result = file.write(" ")) != WT_Result::Ok ||
        (result = file.write_ascii_points(1, &high)) != WT_Result::Ok || (result = file.write(" ")) != WT_Result::Ok ||
        (result = m_name.serialize(file)) != WT_Result::Ok || (result = file.write(")")) != WT_Result::Ok)
        return result;
    // Set only after the closing parenthesis is out, so a call that failed midway leaves the view
    // marked as unwritten.
    m_written = true;
    return WT_Result::Ok;
}

WT_Result WT_Named_View::materialize(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Kind;
    WT_Result result;
    // m_stage moves on only when a stage has succeeded, so a call that returned early resumes at
    // the same stage and keeps the operands already read.
    for (;;) {
        switch (m_stage) {
        case 0:
        case 2:
            if ((result = file.skip_whitespace()) != WT_Result::Ok)
                return result;
            ++m_stage;
            break;
        case 1: {
            WT_Logical_Box box;
            if ((result = file.read_ascii_box(box)) != WT_Result::Ok)
                return result;
            if (file.heuristics().apply_transform()) {
                WT_Logical_Transform const& t = file.heuristics().transform();
                // The offset is added before scaling: 100 with offset 20 and scale 0.5 gives 60.
                box.m_min.m_x = offset_and_scale(box.m_min.m_x, t.m_translate_x, t.m_scale_x);
                box.m_min.m_y = offset_and_scale(box.m_min.m_y, t.m_translate_y, t.m_scale_y);
                box.m_max.m_x = offset_and_scale(box.m_max.m_x, t.m_translate_x, t.m_scale_x);
                box.m_max.m_y = offset_and_scale(box.m_max.m_y, t.m_translate_y, t.m_scale_y);
            }
            set_view(box);
            m_stage = 2;
            break;
        }
        case 3:
            if ((result = m_name.materialize(file)) != WT_Result::Ok)
                return result;
            // The name was read straight into m_name, past set_name, so the flag is cleared here.
            m_written = false;
            m_stage = 4;
            break;
        case 4:
            if ((result = opcode.skip_to_closing_paren(file)) != WT_Result::Ok)
                return result;
            // Back to the first stage, so the same object can read another view.
            m_stage = 0;
            set_materialized(true);
            return WT_Result::Ok;
        default: return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_Named_View::process(WT_File& file)
{
    return file.call_action(file.named_view_action(), *this);
}

WT_Result WT_Named_View::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    return opcode.skip_to_closing_paren(file);
}

WT_Result WT_Named_View::default_process(WT_Named_View& view, WT_File& file)
{
    // The list gets a copy at its tail and names are not checked for duplicates, so find_by_name
    // returns the earlier of two views with the same name.
    file.rendition().drawing_info().named_views().add(view);
    return WT_Result::Ok;
}

// ---- WT_Named_View_List ----

WT_Named_View_List::WT_Named_View_List(WT_Named_View_List const& other) : WT_Item_List(), WT_Object(other)
{
    set(other);
}

WT_Named_View_List& WT_Named_View_List::operator=(WT_Named_View_List const& other)
{
    set(other);
    return *this;
}

WT_Named_View_List::~WT_Named_View_List()
{
    remove_all();
}

void WT_Named_View_List::add(WT_Named_View const& view)
{
    WT_Named_View* copy = new (std::nothrow) WT_Named_View(view);
    if (!copy)
        throw WT_Result::No_Memory;
    add_back(copy);
}

void WT_Named_View_List::add_item(WT_Named_View* view)
{
    if (!view)
        return;
    view->set_previous(nullptr);
    view->set_next(m_head);
    if (m_head)
        m_head->set_previous(view);
    set_head(view);
}

void WT_Named_View_List::set(WT_Named_View_List const& other)
{
    // Without this test, remove_all would empty the source as well.
    if (this == &other)
        return;
    remove_all();
    for (WT_Item* item = other.head(); item; item = item->next()) {
        WT_Named_View* copy = new (std::nothrow) WT_Named_View(*static_cast<WT_Named_View*>(item));
        if (!copy)
            throw WT_Result::No_Memory;
        // Inserting at the head turns A, B, C into C, B, A, so of two views with the same name the
        // new list finds the one that came later in other.
        add_item(copy);
    }
}

WT_Named_View* WT_Named_View_List::find_by_name(WT_String const& name) const
{
    for (WT_Item* item = head(); item; item = item->next()) {
        WT_Named_View* view = static_cast<WT_Named_View*>(item);
        if (view->name() == name)
            return view;
    }
    return nullptr;
}

WT_Named_View* WT_Named_View_List::find_by_name(WT_Byte const* name) const
{
    return find_by_name(WT_String(name));
}

WT_Named_View* WT_Named_View_List::find_by_name(char const* name) const
{
    return find_by_name(WT_String(name));
}

WT_Named_View* WT_Named_View_List::find_by_name(char16_t const* name) const
{
    return find_by_name(WT_String(name));
}

WT_Result WT_Named_View_List::serialize(WT_File& file) const
{
    WT_Result result = file.prepare_object_write();
    if (result != WT_Result::Ok)
        return result;
    // Stops at the first failure. Views already written keep their flag, so a repeated call passes
    // over them.
    for (WT_Item* item = head(); item; item = item->next())
        if ((result = static_cast<WT_Named_View*>(item)->serialize(file)) != WT_Result::Ok)
            return result;
    return WT_Result::Ok;
}

WT_Result WT_Named_View_List::materialize(WT_Opcode const&, WT_File&)
{
    // A list is not read as an object; views arrive one by one through WT_Named_View and
    // default_process.
    return WT_Result::Not_Supported;
}

WT_Result WT_Named_View_List::process(WT_File&)
{
    return WT_Result::Not_Supported;
}

WT_Result WT_Named_View_List::skip_operands(WT_Opcode const&, WT_File&)
{
    return WT_Result::Not_Supported;
}

WT_Result WT_Named_View_List::default_process(WT_Named_View_List&, WT_File&)
{
    return WT_Result::Ok;
}
