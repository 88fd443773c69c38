// User dash patterns and the file's list of them.
#include "w2d/objects/dash_pattern.h"

#include "w2d/objects/result_check.h"
#include "w2d/stream/file.h"

#include <new>

// find() returns a reference to this object when nothing matches, so its callers need no null
// check.
const WT_Dash_Pattern WT_Dash_Pattern::kNull;

// WT_Item is built afresh, not copied, so the new pattern is not linked into the list the other
// one belongs to. Read progress also starts at 0.
WT_Dash_Pattern::WT_Dash_Pattern(WT_Dash_Pattern const& other) : WT_Attribute(other), WT_Item(), m_number(-1), m_stage(0)
{
    copy_values(other);
}

WT_Dash_Pattern::WT_Dash_Pattern(WT_Integer32 number, WT_Integer16 count, WT_Integer16 const* dashes)
    : m_number(-1), m_stage(0)
{
    set(number, count, dashes);
}

// Not through set(): a pattern read from a stream may hold an odd count, and the rendition
// and the list keep it as read.
WT_Dash_Pattern& WT_Dash_Pattern::operator=(WT_Dash_Pattern const& other)
{
    // The WT_Item part is deliberately absent from the assignment: the links stay as they are, and
    // a pattern keeps its own place in a list while its values change.
    if (this != &other) {
        WT_Attribute::operator=(other);
        copy_values(other);
    }
    return *this;
}

void WT_Dash_Pattern::copy_values(WT_Dash_Pattern const& other)
{
    m_number = other.m_number;
    // Allocation failure is passed on as WT_Result::No_Memory, the form of error used across these
    // classes.
    try {
        m_dashes = other.m_dashes;
    } catch (std::bad_alloc const&) {
        throw WT_Result::No_Memory;
    }
}

void WT_Dash_Pattern::set(WT_Integer32 number, WT_Integer16 count, WT_Integer16 const* dashes)
{
    // The sign needs its own test, because -2 % 2 is 0. Both are checked before a member changes,
    // so a refused call leaves the pattern as it was.
    if (count % 2 != 0 || count < 0)
        throw WT_Result::Bad_Usage;
    m_number = number;
    m_dashes.clear();
    // A null pointer with a non-zero count is accepted and leaves the pattern without dashes.
    if (count != 0 && dashes) {
        try {
            m_dashes.assign(dashes, dashes + count);
        } catch (std::bad_alloc const&) {
            throw WT_Result::No_Memory;
        }
    }
}

WT_Integer16& WT_Dash_Pattern::dash(WT_Integer32 index)
{
    if (index < 0 || index >= static_cast<WT_Integer32>(m_dashes.size()))
        throw WT_Result::Bad_Usage;
    return m_dashes[static_cast<size_t>(index)];
}

// A state machine that can be resumed: the stage moves on only after its step succeeded, so a call
// after a failed read continues there. For "5 10,20)" stage 1 reads 5, stage 2 sees more than a
// parenthesis, stages 4 and 5 alternate over 10, the comma and 20, and stage 6 closes.
WT_Result WT_Dash_Pattern::materialize(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Kind;
    for (;;) {
        switch (m_stage) {
        case 0:
            WT_TRY(file.skip_whitespace());
            m_stage = 1;
            break;
        case 1:
            WT_TRY(file.read_ascii(m_number));
            m_stage = 2;
            break;
        case 2: {
            WT_Byte next = 0;
            WT_TRY(file.read_byte(next));
            // Only a look ahead: the byte goes back because it is either the parenthesis stage 6
            // needs or the start of the values.
            WT_TRY(file.put_back_byte(next));
            if (next == ')') {
                m_stage = 6;
                break;
            }
            m_dashes.clear();
            m_stage = 4;
            break;
        }
        case 4: {
            WT_Integer32 value = 0;
            WT_TRY(file.read_ascii(value));
            // The limit is tested before adding, so 32766 values are kept and one more is corrupt
            // data. This also keeps the size within the 16-bit result of count().
            if (static_cast<WT_Integer32>(m_dashes.size()) >= kMaxDashes)
                return WT_Result::Corrupt_Data;
            try {
                m_dashes.push_back(static_cast<WT_Integer16>(value));
            } catch (std::bad_alloc const&) {
                return WT_Result::No_Memory;
            }
            m_stage = 5;
            break;
        }
        case 5: {
            WT_Byte next = 0;
            // A comma is consumed and promises another value; anything else is put back and ends
            // the list.
            WT_TRY(file.read_byte(next));
            if (next == ',') {
                m_stage = 4;
                break;
            }
            WT_TRY(file.put_back_byte(next));
            m_stage = 6;
            break;
        }
        case 6:
            WT_TRY(opcode.skip_to_closing_paren(file));
            // Back to 0 so that the object can read another pattern.
            m_stage = 0;
            set_materialized(true);
            return WT_Result::Ok;
        default:
            return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_Dash_Pattern::process(WT_File& file) { return file.call_action(file.dash_pattern_action(), *this); }

WT_Result WT_Dash_Pattern::serialize(WT_File& file) const
{
    WT_TRY(file.prepare_object_write());
    // Must come before the opening parenthesis, as sync may write attributes of its own to the
    // same file.
    WT_TRY(file.desired_rendition().sync(file, WT_Attribute_State::Line_Style_Bit));
    WT_TRY(file.write_indent());
    WT_TRY(file.write("(DashPattern "));
    WT_TRY(file.write_ascii(m_number));
    // A pattern the list already holds as it is goes out by number alone.
    if (!(*this == static_cast<WT_Attribute const&>(file.dash_pattern_list().find(m_number))) && !m_dashes.empty()) {
        WT_TRY(file.write(" "));
        for (size_t i = 0; i < m_dashes.size(); ++i) {
            // Starts a new indented line before values 0, 6, 12 and so on. The comma is written
            // straight after a value, so it ends the line and does not begin the next.
            if (i % 6 == 0) {
                WT_TRY(file.write_indent());
                WT_TRY(file.write("\t"));
            }
            WT_TRY(file.write_ascii_int16(m_dashes[i]));
            if (i + 1 < m_dashes.size())
                WT_TRY(file.write(","));
        }
    }
    return file.write(")");
}

WT_Result WT_Dash_Pattern::skip_operands(WT_Opcode const& opcode, WT_File& file) { return opcode.skip_to_closing_paren(file); }

WT_Result WT_Dash_Pattern::sync(WT_File& file) const { return sync_with(*this, file.rendition().dash_pattern(), file); }

WT_Boolean WT_Dash_Pattern::operator==(WT_Attribute const& other) const
{
    // The class has to be confirmed before the cast below. Patterns with the same number but
    // different dashes are unequal, which makes serialize write the dashes out.
    if (other.object_id() != Dash_Pattern_ID)
        return false;
    WT_Dash_Pattern const& o = static_cast<WT_Dash_Pattern const&>(other);
    return m_number == o.m_number && m_dashes == o.m_dashes;
}

WT_Result WT_Dash_Pattern::default_process(WT_Dash_Pattern& item, WT_File& file)
{
    file.rendition().dash_pattern() = item;
    return WT_Result::Ok;
}

WT_Dash_Pattern const& WT_Dash_Pattern_List::find(WT_Integer32 number) const
{
    for (WT_Item* item = head(); item; item = item->next()) {
        // WT_Item is the second base class, so this must be a static_cast, which adjusts the
        // address to the start of the pattern.
        WT_Dash_Pattern const* pattern = static_cast<WT_Dash_Pattern const*>(item);
        if (pattern->number() == number)
            return *pattern;
    }
    return WT_Dash_Pattern::kNull;
}

WT_Dash_Pattern* WT_Dash_Pattern_List::add(WT_Dash_Pattern const& pattern)
{
    // Duplicates are not looked for: a second pattern with the same number goes in front and hides
    // the older one from find(). The copy belongs to the list, so the caller must not delete it.
    WT_Dash_Pattern* copy = new (std::nothrow) WT_Dash_Pattern(pattern);
    if (!copy)
        throw WT_Result::No_Memory;
    copy->set_previous(nullptr);
    copy->set_next(head());
    // The old head needs its back link before m_head is replaced. The tail changes only for the
    // first item, which is both ends at once.
    if (head())
        head()->set_previous(copy);
    m_head = copy;
    if (!m_tail)
        m_tail = copy;
    return copy;
}
