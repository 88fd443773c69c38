/*
 * Reads, writes and compares hyperlink lists whose entries can appear once in full and later as a
 * bare number. Two lookup lists make this work: writing uses the one in file.desired_rendition(),
 * reading the one in file.rendition(). For output, add_url_optimized gives an entry its shared
 * index, and serialize then chooses the full or the short form by the emitted flag in the lookup
 * list. For input, materialize is a resumable state machine that puts each full entry into the URL
 * and into the lookup list, where later numbers find it. Below version 37 the stream carries a
 * single address and the lookup lists are not used.
 */
#include "w2d/objects/url.h"

#include <new>

#include "w2d/objects/result_check.h"
#include "w2d/stream/file.h"

namespace {

// Streams before this version carry one bare address.
const WT_Integer32 kEntryListVersion = 37;

// The new item is built from its three values, not by copy construction, so its emitted flag
// starts clear and nothing of the base class state comes along.
WT_URL_Item* copy_of(WT_URL_Item const& item)
{
    WT_URL_Item* copy = new (std::nothrow) WT_URL_Item(item.index(), item.address(), item.friendly_name());
    if (!copy)
        throw WT_Result::No_Memory;
    return copy;
}

WT_String text_or_empty(char const* text)
{
    return WT_String(text ? text : "");
}

} // namespace

// ---- WT_URL_Item ----

void WT_URL_Item::delete_item(WT_Item* item)
{
    // The item must have been allocated as a WT_URL_Item: the cast restores that type before the
    // delete.
    delete static_cast<WT_URL_Item*>(item);
}

void WT_URL_Item::set(WT_Integer32 index, char16_t const* address, char16_t const* friendly_name)
{
    m_index = index;
    m_address = WT_String(address);
    m_friendly_name = WT_String(friendly_name);
    // The flag says that the entry has been written in full, which no longer holds once its texts
    // are replaced.
    m_emitted = false;
}

void WT_URL_Item::set(WT_Integer32 index, char const* address, char const* friendly_name)
{
    m_index = index;
    m_address = text_or_empty(address);
    m_friendly_name = text_or_empty(friendly_name);
    m_emitted = false;
}

// ---- WT_URL_List ----

WT_URL_List::WT_URL_List(WT_URL_List const& other) : WT_Item_List(), WT_Object(other)
{
    set(other);
}

WT_URL_List& WT_URL_List::operator=(WT_URL_List const& other)
{
    set(other);
    return *this;
}

WT_URL_List::~WT_URL_List()
{
    remove_all();
}

void WT_URL_List::add(WT_URL_Item const& item)
{
    add_back(copy_of(item));
}

void WT_URL_List::add_item(WT_URL_Item* item)
{
    if (item)
        add_back(item);
}

// Setting a list to itself has to be caught, since remove_all would empty the source before it is
// copied. The copies start with emitted clear, so the target does not inherit which entries have
// been written.
void WT_URL_List::set(WT_URL_List const& other)
{
    if (this == &other)
        return;
    remove_all();
    for (WT_Item* item = other.head(); item; item = item->next())
        add(*static_cast<WT_URL_Item*>(item));
}

// The first match wins: when two entries carry the same index, the one added earlier is returned.
WT_URL_Item* WT_URL_List::find_by_index(WT_Integer32 index) const
{
    for (WT_Item* item = head(); item; item = item->next())
        if (static_cast<WT_URL_Item*>(item)->index() == index)
            return static_cast<WT_URL_Item*>(item);
    return nullptr;
}

// An index that is not in the list counts as not emitted, which makes serialize write the entry in
// full.
WT_Boolean WT_URL_List::is_emitted(WT_Integer32 index) const
{
    WT_URL_Item const* item = find_by_index(index);
    return item && item->emitted();
}

void WT_URL_List::set_emitted(WT_Integer32 index)
{
    if (WT_URL_Item* item = find_by_index(index))
        item->set_emitted(true);
}

// Returns the index stored in the matching entry, not its position in the list; the index of the
// wanted item plays no part.
WT_Integer32 WT_URL_List::index_of(WT_URL_Item const& wanted) const
{
    for (WT_Item* link = head(); link; link = link->next()) {
        WT_URL_Item const* item = static_cast<WT_URL_Item*>(link);
        if (item->address() == wanted.address() && item->friendly_name() == wanted.friendly_name())
            return item->index();
    }
    return -1;
}

bool WT_URL_List::operator==(WT_URL_List const& other) const
{
    WT_Item* a = head();
    WT_Item* b = other.head();
    for (; a && b; a = a->next(), b = b->next()) {
        WT_URL_Item const* x = static_cast<WT_URL_Item*>(a);
        WT_URL_Item const* y = static_cast<WT_URL_Item*>(b);
        if (x->address() != y->address() || x->friendly_name() != y->friendly_name())
            return false;
    }
    // Both ends must be reached together. Lists of two and three entries that agree on the first
    // two stop with one pointer still set and are unequal.
    return !a && !b;
}

// WT_URL::materialize reads the entries itself and fills the list through add, so the list's own
// entry points refuse.
WT_Result WT_URL_List::materialize(WT_Opcode const&, WT_File&)
{
    return WT_Result::Not_Supported;
}

WT_Result WT_URL_List::process(WT_File&)
{
    return WT_Result::Not_Supported;
}

WT_Result WT_URL_List::skip_operands(WT_Opcode const&, WT_File&)
{
    return WT_Result::Not_Supported;
}

WT_Result WT_URL_List::serialize(WT_File& file) const
{
    // Friendly names and all entries after the first are lost for such a target, and an empty list
    // writes nothing.
    if (file.heuristics().target_version() < kEntryListVersion) {
        // Old readers take one bare address.
        return head() ? static_cast<WT_URL_Item*>(head())->address().serialize(file) : WT_Result(WT_Result::Ok);
    }
    // Emitted flags are looked up and set in this shared list, not in the items being written, so
    // they carry over from one URL to the next. An entry whose index is absent from it goes out in
    // full each time.
    WT_URL_List& lookup = file.desired_rendition().url_lookup_list();
    for (WT_Item* link = head(); link; link = link->next()) {
        WT_URL_Item const* item = static_cast<WT_URL_Item*>(link);
        if (link != head())
            WT_TRY(file.write(" "));
        // If index 3 was written before and 4 was not, the output is 3 followed by a parenthesized
        // entry holding 4, its address and its name.
        if (lookup.is_emitted(item->index())) {
            WT_TRY(file.write_ascii(item->index()));
            continue;
        }
        WT_TRY(file.write("("));
        WT_TRY(file.write_ascii(item->index()));
        WT_TRY(file.write(" "));
        WT_TRY(item->address().serialize(file));
        WT_TRY(file.write(" "));
        WT_TRY(item->friendly_name().serialize(file));
        WT_TRY(file.write(")"));
        // Marked only after the closing parenthesis is out, so a write that fails midway does not
        // leave later URLs referring to an incomplete entry.
        lookup.set_emitted(item->index());
    }
    return WT_Result::Ok;
}

// ---- WT_URL ----

WT_URL::WT_URL()
    : m_incarnation(-1), m_current_index(0), m_entry_counter(0), m_stage(Start), m_address_read(false)
{
}

WT_URL::WT_URL(WT_URL_Item const& item) : WT_URL()
{
    m_list.add(item);
}

WT_URL::WT_URL(WT_Integer32 index, char16_t const* address, char16_t const* friendly_name) : WT_URL()
{
    add_url(index, address, friendly_name);
}

// The state of a read in progress is not copied: the new object starts at the first stage with its
// entry counter at 0.
WT_URL::WT_URL(WT_URL const& other)
    : WT_Attribute(other), m_incarnation(other.m_incarnation), m_current_index(0), m_list(other.m_list),
      m_entry_counter(0), m_stage(Start), m_address_read(false)
{
}

WT_URL& WT_URL::operator=(WT_URL const& other)
{
    if (this != &other) {
        m_list.set(other.m_list);
        m_incarnation = other.m_incarnation;
    }
    return *this;
}

void WT_URL::add_url(WT_Integer32 index, WT_String const& address, WT_String const& friendly_name)
{
    m_list.add(WT_URL_Item(index, address, friendly_name));
}

void WT_URL::add_url(WT_Integer32 index, char16_t const* address, char16_t const* friendly_name)
{
    add_url(index, WT_String(address), WT_String(friendly_name));
}

// The index passed in is replaced. With entries 0 and 1 in the lookup list, a new address and name
// pair gets 2, and the same pair added later gets 2 again. Using the count as the next index gives
// unique numbers only while the lookup list is numbered from 0 without gaps.
void WT_URL::add_url_optimized(WT_URL_Item const& item, WT_File& file)
{
    take_incarnation(file);
    WT_URL_Item copy(item.index(), item.address(), item.friendly_name());
    WT_URL_List& lookup = file.desired_rendition().url_lookup_list();
    WT_Integer32 const known = lookup.index_of(copy);
    if (known >= 0) {
        copy.set_index(known);
    } else {
        copy.set_index(lookup.count());
        lookup.add(copy);
    }
    m_list.add(copy);
}

void WT_URL::take_incarnation(WT_File& file)
{
    m_incarnation = file.next_incarnation();
}

// Equal incarnations are a shortcut past comparing the texts. The counts are checked as well
// because add_url and url_list() can change the entries without taking a new incarnation.
WT_Boolean WT_URL::operator==(WT_Attribute const& other) const
{
    if (other.object_id() != URL_ID)
        return false;
    WT_URL const& that = static_cast<WT_URL const&>(other);
    // -1 is no identity at all: two URLs that never took one are compared by their entries.
    if (m_incarnation != -1 && m_incarnation == that.m_incarnation && m_list.count() == that.m_list.count())
        return true;
    return m_list == that.m_list;
}

WT_Result WT_URL::serialize(WT_File& file) const
{
    WT_TRY(file.prepare_object_write());
    WT_TRY(file.desired_rendition().sync(file, WT_Attribute_State::Code_Page_Bit));
    WT_TRY(file.write_indent());
    WT_TRY(file.write("(URL"));
    // An empty list gives "(URL)", which materialize reads back as a URL without entries.
    if (!m_list.is_empty()) {
        WT_TRY(file.write(" "));
        WT_TRY(m_list.serialize(file));
    }
    return file.write(")");
}

WT_Result WT_URL::materialize_old(WT_Opcode const& opcode, WT_File& file)
{
    for (;;) {
        switch (m_stage) {
        case Start:
            WT_TRY(file.skip_whitespace());
            m_stage = Old_Address;
            break;
        case Old_Address:
            WT_TRY(m_address.materialize(file));
            m_stage = Old_Close;
            break;
        case Old_Close:
            WT_TRY(opcode.skip_to_closing_paren(file));
            m_stage = Start;
            // The old form holds one address, so it replaces the list instead of adding to it.
            m_list.remove_all();
            m_list.add(WT_URL_Item(m_entry_counter++, m_address, m_name));
            return WT_Result::Ok;
        default: return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_URL::materialize(WT_Opcode const& opcode, WT_File& file)
{
    m_incarnation = file.next_incarnation();
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Kind;
    if (file.stream_version() < kEntryListVersion) {
        WT_TRY(materialize_old(opcode, file));
        set_materialized(true);
        return WT_Result::Ok;
    }
    WT_URL_List& lookup = file.rendition().url_lookup_list();
    for (;;) {
        switch (m_stage) {
        // This stage is passed before every operand, not just the first, so nothing that belongs
        // to the URL as a whole may be reset here.
        case Start:
            WT_TRY(file.skip_whitespace());
            m_stage = Next_Operand;
            break;
        case Next_Operand: {
            WT_Byte byte = 0;
            WT_TRY(file.read_byte(byte));
            if (byte == ')') {
                // The URL's own parenthesis, read here rather than skipped to.
                file.decrement_paren_depth();
                m_stage = Start;
                set_materialized(true);
                return WT_Result::Ok;
            }
            if (byte == '(') {
                m_stage = Entry_Index;
            } else {
                // This byte is already the quote or the first digit of an index. Without putting
                // it back, 12 would be read as 2.
                WT_TRY(file.put_back_byte(byte));
                m_stage = byte == '\'' ? Quoted_Address : Bare_Index;
                m_address_read = false;
            }
            break;
        }
        case Entry_Index:
            // Index, address and name go into members, not locals, so they are still there if the
            // input runs out before the entry is closed.
            WT_TRY(file.read_ascii(m_current_index));
            m_stage = Entry_Address;
            break;
        case Entry_Address:
            WT_TRY(m_address.materialize(file));
            m_stage = Entry_Name;
            break;
        case Entry_Name:
            WT_TRY(m_name.materialize(file));
            m_stage = Entry_Close;
            break;
        case Entry_Close: {
            WT_Byte byte = 0;
            WT_TRY(file.read_byte(byte));
            if (byte != ')')
                return WT_Result::Corrupt_Data;
            WT_URL_Item const entry(m_current_index, m_address, m_name);
            m_list.add(entry);
            // Entering it here is what lets a later URL in the stream name this entry by its index
            // alone.
            lookup.add(entry);
            m_stage = Start;
            break;
        }
        case Bare_Index:
            WT_TRY(file.read_ascii(m_current_index));
            // A known index adds the stored texts under index -1; an unknown one adds nothing and
            // reading goes on with the next operand.
            if (WT_URL_Item const* known = lookup.find_by_index(m_current_index))
                m_list.add(WT_URL_Item(-1, known->address(), known->friendly_name()));
            m_stage = Start;
            break;
        case Quoted_Address:
            // A lone address as old streams carry it: kept as an entry of its own, as the
            // old form would give it, rather than dropped.
            if (!m_address_read) {
                // Address and closing parenthesis share one stage, so the flag keeps a resumed
                // call from reading a second address out of what follows the first.
                WT_TRY(m_address.materialize(file));
                m_address_read = true;
            }
            WT_TRY(opcode.skip_to_closing_paren(file));
            m_list.add(WT_URL_Item(m_entry_counter++, m_address, WT_String()));
            m_address_read = false;
            m_stage = Start;
            set_materialized(true);
            return WT_Result::Ok;
        default: return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_URL::process(WT_File& file)
{
    return file.call_action(file.url_action(), *this);
}

WT_Result WT_URL::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    return opcode.skip_to_closing_paren(file);
}

// Makes the URL just read the one in effect, against which sync later compares.
WT_Result WT_URL::default_process(WT_URL& url, WT_File& file)
{
    file.rendition().url() = url;
    return WT_Result::Ok;
}

WT_Result WT_URL::sync(WT_File& file) const
{
    WT_URL& in_effect = file.rendition().url();
    // Nothing is written while the same links are in effect, so a run of objects with equal URLs
    // costs one output.
    if (*this == static_cast<WT_Attribute const&>(in_effect))
        return WT_Result::Ok;
    file.rendition().url() = *this;
    return serialize(file);
}
