/*
 * Supplies the shared behaviour of stream objects: the slower path of keeping finished objects for
 * reuse, the bounding box of drawables, the refusals of an option used without its owner, and the
 * intrusive list. A drawable's box is built on first request, grown point by point and then
 * cached. List items carry their own links, so the list allocates nothing.
 */
#include "w2d/stream/object.h"

#include <atomic>
#include <new>

#include "w2d/stream/file.h"
#include "w2d/stream/opcode.h"

// Reached when keep cannot take its short path: the table does not exist yet, the class slot is
// occupied, or the object is not the last one made. A newer object replaces the one kept in its
// slot.
void WT_Object_Storage::keep_slowly(WT_Object* object)
{
    if (!object)
        return;
    bool const ours = object == m_made && m_recycler;
    int const slot = m_made_slot;
    Recycler const recycler = m_recycler;
    // Forgotten before the object is deleted or recycled, so that is_last_made cannot match a dead
    // address.
    m_made = nullptr;
    m_recycler = nullptr;
    if (!ours || slot < 0 || slot >= kSlots) {
        delete object;
        return;
    }
    if (!m_slots) {
        m_slots = new (std::nothrow) WT_Object*[kSlots]();
        if (!m_slots) {
            delete object;
            return;
        }
        m_count = kSlots;
    }
    if (!recycler(object))
        return; // destroyed: a reset failed
    if (m_slots[slot])
        delete m_slots[slot];
    m_slots[slot] = object;
}

void WT_Object_Storage::release()
{
    for (int i = 0; i < m_count; ++i)
        delete m_slots[i];
    delete[] m_slots;
    m_slots = nullptr;
    m_count = 0;
    m_made = nullptr;
    m_recycler = nullptr;
}

int WT_Object_Storage::new_slot()
{
    // Numbers from 128 on lie outside the table, so keep_slowly deletes objects of those classes.
    static std::atomic<int> next{0};
    return next++;
}

WT_Result WT_Object::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    return materialize(opcode, file);
}

WT_Result WT_Drawable::delay(WT_File&) const
{
    return WT_Result::Not_Supported;
}

WT_Result WT_Drawable::dump(WT_File&) const
{
    return WT_Result::Not_Supported;
}

WT_Boolean WT_Drawable::merge(WT_Drawable const&)
{
    throw WT_Result::Not_Supported;
}

void WT_Drawable::update_bounds(WT_File*) {}

WT_Logical_Box WT_Drawable::bounds(WT_File* file)
{
    if (!m_bounds_set) {
        // The box starts inside out, so the first point replaces both corners: after (5, 7) alone,
        // minimum and maximum are both (5, 7). With no points it stays inverted.
        m_bounds = WT_Logical_Box(0x7FFFFFFF, 0x7FFFFFFF, static_cast<WT_Integer32>(-0x7FFFFFFF - 1),
                                  static_cast<WT_Integer32>(-0x7FFFFFFF - 1));
        update_bounds(file);
        m_bounds_set = true;
    }
    return m_bounds;
}

namespace {

void extend(WT_Logical_Box& box, WT_Integer32 x, WT_Integer32 y)
{
    if (x < box.m_min.m_x)
        box.m_min.m_x = x;
    if (y < box.m_min.m_y)
        box.m_min.m_y = y;
    if (x > box.m_max.m_x)
        box.m_max.m_x = x;
    if (y > box.m_max.m_y)
        box.m_max.m_y = y;
}

WT_Integer32 clamp_to_int32(double value)
{
    // Converting a double outside the int32 range is undefined in C++, hence the limits first.
    if (value > 2147483647.0)
        return 2147483647;
    if (value < -2147483648.0)
        return static_cast<WT_Integer32>(-0x7FFFFFFF - 1);
    return static_cast<WT_Integer32>(value);
}

} // namespace

void WT_Drawable::update_bounds(WT_Logical_Point const& point, WT_File* file)
{
    WT_Integer32 weight = file ? file->rendition().bounds_line_weight() : 0;
    if (weight > 0) {
        // Half the weight, rounded down, goes to each side: weight 5 at x = 10 gives 8 to 12.
        // Doubles keep the sum from overflowing near the int32 limits.
        double half = static_cast<double>(weight / 2);
        extend(m_bounds, clamp_to_int32(point.m_x + half), clamp_to_int32(point.m_y + half));
        extend(m_bounds, clamp_to_int32(point.m_x - half), clamp_to_int32(point.m_y - half));
    } else {
        extend(m_bounds, point.m_x, point.m_y);
    }
}

void WT_Drawable::update_bounds(WT_Logical_Point const* points, WT_Integer32 count, WT_File* file)
{
    for (WT_Integer32 i = 0; i < count; ++i)
        update_bounds(points[i], file);
}

WT_Result WT_Option::materialize(WT_Opcode const&, WT_File&)
{
    return WT_Result::Bad_Usage;
}

WT_Result WT_Option::process(WT_File&)
{
    return WT_Result::Ok;
}

WT_Result WT_Option::serialize(WT_File&) const
{
    return WT_Result::Bad_Usage;
}

WT_Result WT_Option::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    return WT_Object::skip_operands(opcode, file);
}

WT_Result WT_Option::skip_operands(WT_Optioncode const& optioncode, WT_File& file)
{
    // A bare token opened no group, and a closing parenthesis leaves an empty token; neither has
    // anything to skip.
    if (optioncode.token_length() > 0 && optioncode.token()[0] == '(')
        return optioncode.skip_to_closing_paren(file);
    return WT_Result::Ok;
}

WT_Integer32 WT_Item_List::count() const
{
    WT_Integer32 n = 0;
    for (WT_Item* item = m_head; item; item = item->next())
        ++n;
    return n;
}

void WT_Item_List::set_head(WT_Item* item)
{
    m_head = item;
    if (!m_tail)
        m_tail = item;
}

void WT_Item_List::set_tail(WT_Item* item)
{
    m_tail = item;
    if (!m_head)
        m_head = item;
}

void WT_Item_List::add_back(WT_Item* item)
{
    item->set_next(nullptr);
    item->set_previous(m_tail);
    if (m_tail)
        m_tail->set_next(item);
    m_tail = item;
    if (!m_head)
        m_head = item;
}

void WT_Item_List::remove_all()
{
    while (m_head || m_tail) {
        WT_Item* item = m_head;
        if (!item) {
            m_tail = nullptr;
            break;
        }
        // Read before the item is destroyed, as the link lives inside it.
        WT_Item* next = item->next();
        item->delete_item(item);
        m_head = next;
        if (!next)
            m_tail = nullptr;
        else if (!m_tail)
            m_tail = next;
    }
}
