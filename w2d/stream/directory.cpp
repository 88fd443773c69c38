/*
 * Builds, searches, writes and reads a list of block references together with the offset of the
 * list's own record. Writing works out that offset before the entries go out and repeats it at the
 * end of the record. Reading is a state machine: read moves through numbered stages and read_entry
 * handles one entry, both keeping their progress in members so that a later call goes on where an
 * earlier one stopped. default_process then copies the result into the file's own directory.
 */
#include "w2d/stream/directory.h"

#include <new>

#include "w2d/objects/block_io.h"
#include "w2d/objects/result_check.h"
#include "w2d/stream/file.h"

WT_Directory::WT_Directory() : m_file_offset(0), m_stage(0), m_entry_count(0), m_entry_index(0) {}

WT_Directory::WT_Directory(WT_Directory const& other)
    : WT_Object(), WT_Item_List(), m_file_offset(0), m_stage(0), m_entry_count(0), m_entry_index(0)
{
    set(other);
}

WT_Directory& WT_Directory::operator=(WT_Directory const& other)
{
    set(other);
    return *this;
}

WT_Directory::~WT_Directory()
{
    remove_all();
}

WT_Result WT_Directory::add(WT_BlockRef const& block_ref)
{
    WT_BlockRef* previous = last();
    WT_Result result = wt_block_io::append_copy(*this, block_ref);
    // The tail moves only when a copy was appended, and a first entry has no predecessor, so both
    // are checked before the new tail is compared with the entry before it.
    if (result == WT_Result::Ok && previous && last() != previous)
        last()->share_fields_if_same(*previous);
    return result;
}

void WT_Directory::set(WT_Directory const& other)
{
    if (&other == this)
        return;
    m_file_offset = other.m_file_offset;
    wt_block_io::copy_items<WT_BlockRef>(*this, other);
}

WT_Boolean WT_Directory::operator==(WT_Directory const& other) const
{
    // The file offset takes no part: directories at different offsets are equal when their entries
    // are.
    return wt_block_io::same_items<WT_BlockRef>(*this, other);
}

WT_BlockRef* WT_Directory::find_by_index(WT_Integer32 index) const
{
    for (WT_BlockRef* entry = first(); entry; entry = next(*entry))
        if (entry->directory_index() == index)
            return entry;
    return nullptr;
}

WT_Integer32 WT_Directory::index_of(WT_BlockRef const& block_ref) const
{
    // Matches by GUID and returns the index stored in the entry, not its position in the list; -1
    // means no match.
    for (WT_BlockRef* entry = first(); entry; entry = next(*entry))
        if (entry->block_guid() == block_ref.block_guid())
            return entry->directory_index();
    return -1;
}

WT_Result WT_Directory::process(WT_File& file)
{
    return file.call_action(file.directory_action(), *this);
}

WT_Result WT_Directory::default_process(WT_Directory& directory, WT_File& file)
{
    file.directory_in_place().set(directory);
    return WT_Result::Ok;
}

WT_Result WT_Directory::serialize(WT_File& file) const
{
    if (file.heuristics().target_version() >= 600)
        return WT_Result::Bad_Usage;
    WT_Integer32 n = count();
    WT_TRY(file.flush_delayed_drawable());
    WT_Uncompressed_Write uncompressed(file.heuristics());
    WT_Unsigned_Integer32 position = 0;
    if (!file.heuristics().allow_binary_data()) {
        WT_TRY(file.write_indent());
        WT_TRY(file.stream_tell_action()(file, position));
        WT_Integer32 indent = file.tab_level() > 0 ? file.tab_level() : 0;
        // The position is asked after the indent, so two bytes and one per tab level come off to
        // reach the record's start: position 500 at tab level 3 gives 495.
        m_file_offset = position - 2 - static_cast<WT_Unsigned_Integer32>(indent);
        WT_TRY(file.write("(Directory "));
        WT_TRY(file.write_padded_ascii(n));
        WT_TRY(file.write(" "));
        if (n > 0)
            WT_TRY(file.end_block_at(m_file_offset));
        for (WT_BlockRef* entry = first(); entry; entry = next(*entry)) {
            if (entry != first())
                WT_TRY(file.write(" "));
            WT_TRY(entry->serialize(file, true, false));
        }
        WT_TRY(file.write(" "));
        WT_TRY(file.write_padded_ascii_uint32(m_file_offset));
        return file.write(")");
    }
    // The bytes after the size field apart from the entries: 2 for the id, 4 for the count, 4 for
    // the offset and 1 for the closing brace. Two entries of 60 bytes make the size 131.
    WT_Integer32 size = 11;
    for (WT_BlockRef* entry = first(); entry; entry = next(*entry))
        size += entry->list_entry_size();
    WT_TRY(file.write_byte('{'));
    WT_TRY(file.stream_tell_action()(file, position));
    // The brace is already written, so the record starts one byte back.
    m_file_offset = position - 1;
    WT_TRY(file.write_int32(size));
    WT_TRY(file.write_uint16(352));
    WT_TRY(file.write_int32(n));
    if (n > 0)
        WT_TRY(file.end_block_at(m_file_offset));
    for (WT_BlockRef* entry = first(); entry; entry = next(*entry))
        WT_TRY(entry->serialize(file, true, false));
    WT_TRY(file.write_uint32(m_file_offset));
    return file.write_byte('}');
}

WT_Result WT_Directory::read_entry(WT_Opcode const& opcode, WT_File& file, WT_Boolean keep)
{
    // An entry left from an interrupted call is taken up again; its opcode must not be read twice.
    if (!m_entry) {
        WT_TRY(wt_block_io::read_embedded_opcode(m_entry_opcode, file));
        m_entry.reset(new (std::nothrow) WT_BlockRef());
        if (!m_entry)
            return WT_Result::No_Memory;
        // A binary entry names its format by its id; an ASCII entry by the name it carries.
        if (opcode.type() == WT_Opcode::Extended_Binary)
            m_entry->set_format(m_entry_opcode->binary_id());
    }
    WT_TRY(m_entry->materialize(*m_entry_opcode, file, true));
    if (keep)
        WT_TRY(add(*m_entry));
    // Empty pointers make the next call start a new entry.
    m_entry.reset();
    m_entry_opcode.reset();
    return WT_Result::Ok;
}

WT_Result WT_Directory::read(WT_Opcode const& opcode, WT_File& file, WT_Boolean keep)
{
    bool ascii = opcode.type() == WT_Opcode::Extended_ASCII;
    if (!ascii && opcode.type() != WT_Opcode::Extended_Binary)
        return WT_Result::Wrong_Opcode_Kind;
    // m_stage changes only after a stage's work succeeds, so a call after an early return repeats
    // just the unfinished step.
    for (;;) {
        switch (m_stage) {
        case 0:
            m_stage = 1;
            break;
        case 1:
            WT_TRY(ascii ? file.read_ascii(m_entry_count) : file.read_int32(m_entry_count));
            m_entry_index = 0;
            m_stage = 2;
            break;
        case 2:
            // Entries are read one at a time, so a huge count only runs into the stream's end.
            while (m_entry_index < m_entry_count) {
                // The index counts finished entries: stopping inside the third of five leaves it
                // at 2, and the next call resumes there.
                WT_TRY(read_entry(opcode, file, keep));
                ++m_entry_index;
            }
            m_stage = 3;
            break;
        case 3: {
            WT_Unsigned_Integer32 offset = 0;
            WT_TRY(ascii ? file.read_ascii_uint32(offset) : file.read_uint32(offset));
            if (keep)
                m_file_offset = offset;
            m_stage = 4;
            break;
        }
        case 4:
            WT_TRY(wt_block_io::read_record_end(opcode, file));
            m_stage = 0;
            set_materialized(true);
            return WT_Result::Ok;
        default: return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_Directory::materialize(WT_Opcode const& opcode, WT_File& file)
{
    return read(opcode, file, true);
}

WT_Result WT_Directory::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    // ASCII operands can be passed over by looking for the closing parenthesis. The binary form is
    // parsed entry by entry, with keep false so that neither the list nor the offset changes.
    if (opcode.type() == WT_Opcode::Extended_ASCII)
        return opcode.skip_to_closing_paren(file);
    return read(opcode, file, false);
}
