// GUID lists, block-reference lists and signature data.
#include "w2d/objects/signdata.h"

#include <cstring>
#include <new>

#include "w2d/objects/block_io.h"
#include "w2d/objects/result_check.h"
#include "w2d/stream/file.h"

using wt_block_io::read_embedded_opcode;
using wt_block_io::read_record_end;

// ---- GUID list

WT_Guid_List::WT_Guid_List() : m_count(0), m_stage(0), m_index(0) {}

// The new list takes over the GUIDs alone. Its base object is default-constructed and its reading
// state starts at stage 0, so copying a list that is halfway through materialize gives one that is
// ready to read from the start.
WT_Guid_List::WT_Guid_List(WT_Guid_List const& other) : WT_Object(), WT_Item_List(), m_count(0), m_stage(0), m_index(0)
{
    set(other);
}

// Replaces the items through set and leaves m_stage, m_index and the GUID in hand as they were.
WT_Guid_List& WT_Guid_List::operator=(WT_Guid_List const& other)
{
    set(other);
    return *this;
}

WT_Guid_List::~WT_Guid_List()
{
    remove_all();
}

// There is no return value to carry a failure, so whatever result append_copy gives other than Ok
// leaves as a thrown No_Memory. materialize adds through here too.
void WT_Guid_List::add(WT_Guid const& guid)
{
    if (wt_block_io::append_copy(*this, guid) != WT_Result::Ok)
        throw WT_Result::No_Memory;
}

void WT_Guid_List::set(WT_Guid_List const& other)
{
    wt_block_io::copy_items<WT_Guid>(*this, other);
}

WT_Boolean WT_Guid_List::operator==(WT_Guid_List const& other) const
{
    return wt_block_io::same_items<WT_Guid>(*this, other);
}

WT_Result WT_Guid_List::serialize(WT_File& file) const
{
    WT_TRY(file.prepare_object_write());
    WT_Integer32 n = count();
    if (!file.heuristics().allow_binary_data()) {
        WT_TRY(file.write_geometry_indent());
        WT_TRY(file.write("(GuidList "));
        WT_TRY(file.write_ascii(n));
        WT_TRY(file.write(" "));
        for (WT_Guid* guid = first(); guid; guid = next(*guid)) {
            WT_TRY(guid->serialize(file));
            WT_TRY(file.write(" "));
        }
        return file.write(")");
    }
    WT_TRY(file.write_byte('{'));
    // The size counts what follows the size field itself: 2 bytes of opcode number, 4 of count, 24
    // for each GUID record and 1 for the closing brace. Two GUIDs give 24 * 2 + 7 = 55.
    // binary_size() adds the opening brace and the 4 size bytes, hence 60 for the same list; the
    // two formulas must change together.
    WT_TRY(file.write_int32(24 * n + 7));
    WT_TRY(file.write_uint16(360));
    WT_TRY(file.write_int32(n));
    for (WT_Guid* guid = first(); guid; guid = next(*guid))
        WT_TRY(guid->serialize(file));
    return file.write_byte('}');
}

// Can be called again after a read that did not finish: WT_TRY leaves with m_stage unchanged, and
// the next call enters the switch at the same step. GUIDs are appended to what the list already
// holds, so a caller that reuses a list empties it first, as WT_SignData does.
WT_Result WT_Guid_List::materialize(WT_Opcode const& opcode, WT_File& file)
{
    bool ascii = opcode.type() == WT_Opcode::Extended_ASCII;
    if (!ascii && opcode.type() != WT_Opcode::Extended_Binary)
        return WT_Result::Wrong_Opcode_Kind;
    for (;;) {
        switch (m_stage) {
        case 0:
            m_stage = 1;
            break;
        case 1:
            WT_TRY(ascii ? file.read_ascii(m_count) : file.read_int32(m_count));
            if (m_count < 0 && !ascii)
                return WT_Result::Not_Supported;
            m_index = 0;
            m_stage = 2;
            break;
        case 2:
            // One GUID at a time: a huge count runs into the stream's end, not into memory.
            while (m_index < m_count) {
                // A GUID in hand means its opcode has been read. A resumed call then skips this
                // block and goes on with the same GUID and opcode instead of taking operand bytes
                // for a new opcode.
                if (!m_guid) {
                    WT_TRY(read_embedded_opcode(m_guid_opcode, file));
                    m_guid.reset(new (std::nothrow) WT_Guid());
                    if (!m_guid)
                        return WT_Result::No_Memory;
                }
                WT_TRY(m_guid->materialize(*m_guid_opcode, file));
                // The list gets its own copy, so both holders can be cleared; that makes the next
                // round read a fresh opcode.
                add(*m_guid);
                m_guid.reset();
                m_guid_opcode.reset();
                ++m_index;
            }
            m_stage = 3;
            break;
        case 3:
            WT_TRY(read_record_end(opcode, file));
            // Back at stage 0, the same object can read another record.
            m_stage = 0;
            set_materialized(true);
            return WT_Result::Ok;
        default: return WT_Result::Not_Supported;
        }
    }
}

// Skipping parses the record in full: the GUIDs end up in the list and the object counts as
// materialized.
WT_Result WT_Guid_List::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    return materialize(opcode, file);
}

WT_Result WT_Guid_List::process(WT_File& file)
{
    return file.call_action(file.guid_list_action(), *this);
}

WT_Result WT_Guid_List::default_process(WT_Guid_List&, WT_File&)
{
    return WT_Result::Ok;
}

// ---- block-reference list

WT_BlockRef_List::WT_BlockRef_List(WT_BlockRef_List const& other) : WT_Item_List()
{
    set(other);
}

WT_BlockRef_List& WT_BlockRef_List::operator=(WT_BlockRef_List const& other)
{
    set(other);
    return *this;
}

WT_BlockRef_List::~WT_BlockRef_List()
{
    remove_all();
}

// Reports failure as WT_Guid_List::add does, by throwing.
void WT_BlockRef_List::add(WT_BlockRef const& block_ref)
{
    if (wt_block_io::append_copy(*this, block_ref) != WT_Result::Ok)
        throw WT_Result::No_Memory;
}

void WT_BlockRef_List::set(WT_BlockRef_List const& other)
{
    wt_block_io::copy_items<WT_BlockRef>(*this, other);
}

WT_Boolean WT_BlockRef_List::operator==(WT_BlockRef_List const& other) const
{
    return wt_block_io::same_items<WT_BlockRef>(*this, other);
}

// ---- signature data

WT_SignData::WT_SignData() : m_data_size(0), m_data(nullptr), m_owns_data(false), m_stage(0), m_list_opcode_read(false), m_data_read(0) {}

// A negative size is taken as 0. The GUIDs are copied into the member in either mode; the copy
// flag concerns the signature bytes alone.
WT_SignData::WT_SignData(WT_Guid_List guids, WT_Integer32 data_size, WT_Byte* data, WT_Boolean copy)
    : m_data_size(data_size > 0 ? data_size : 0), m_data(nullptr), m_owns_data(false), m_stage(0),
      m_list_opcode_read(false), m_data_read(0)
{
    m_guids.set(guids);
    if (copy) {
        try {
            m_owned.assign(data, data + m_data_size);
        } catch (std::bad_alloc const&) {
            throw WT_Result::No_Memory;
        }
        // An empty vector may return a non-null pointer from data(), so no bytes is made to mean a
        // null m_data here, as in read_data.
        m_data = m_owned.empty() ? nullptr : m_owned.data();
        m_owns_data = true;
    } else {
        m_data = data;
    }
}

WT_SignData::~WT_SignData() {}

WT_BlockRef_List WT_SignData::collect_signed_blocks(WT_Guid_List const& guids, WT_File& file)
{
    WT_BlockRef_List found;
    WT_Directory const& directory = file.directory_in_place();
    // The GUIDs drive the outer loop, which sets the order of the result. A GUID listed twice
    // brings its entries in twice, one shared by two directory entries brings in both, and one
    // without an entry adds nothing.
    for (WT_Guid* guid = guids.first(); guid; guid = WT_Guid_List::next(*guid))
        for (WT_BlockRef* entry = directory.first(); entry; entry = WT_Directory::next(*entry))
            if (entry->block_guid() == *guid)
                found.add(*entry);
    return found;
}

WT_Result WT_SignData::serialize(WT_File& file) const
{
    // Checked ahead of the first write, so a refused call leaves no partial record in the file.
    if (file.heuristics().target_version() >= 600)
        return WT_Result::Bad_Usage;
    WT_TRY(file.prepare_object_write());
    bool with_guids = !m_guids.is_empty();
    if (!file.heuristics().allow_binary_data()) {
        WT_TRY(file.write_indent());
        WT_TRY(file.write("(SignData "));
        if (with_guids) {
            WT_TRY(file.write("1"));
            WT_TRY(m_guids.serialize(file));
        } else {
            WT_TRY(file.write("0"));
        }
        WT_TRY(file.write(" "));
        WT_TRY(file.write_ascii(m_data_size));
        WT_TRY(file.write(" "));
        // With no data the hex part is left out, and a null m_data is not passed on.
        if (m_data_size > 0)
            WT_TRY(file.write_hex(m_data_size, m_data));
        return file.write(" )");
    }
    // The 8 stands for 2 bytes of opcode number, 1 flag, 4 of data size and 1 closing brace. With
    // two GUIDs and 100 data bytes the size is 100 + 8 + 60 = 168. The embedded list tests the
    // same binary setting, so it writes the form that binary_size() measures.
    WT_Integer32 size = m_data_size + 8 + (with_guids ? m_guids.binary_size() : 0);
    WT_TRY(file.write_byte('{'));
    WT_TRY(file.write_int32(size));
    WT_TRY(file.write_uint16(358));
    // The flag is the character '1' or '0', not the number; materialize compares the byte with '0'
    // accordingly.
    WT_TRY(file.write_byte(with_guids ? '1' : '0'));
    if (with_guids)
        WT_TRY(m_guids.serialize(file));
    WT_TRY(file.write_int32(m_data_size));
    if (m_data_size > 0)
        WT_TRY(file.write(m_data_size, m_data));
    return file.write_byte('}');
}

// The bytes arrive into owned storage that grows with them: a size from the stream is
// never allocated before its bytes are there.
WT_Result WT_SignData::read_data(WT_File& file, WT_Boolean ascii)
{
    static const WT_Integer32 kPiece = 4096;
    while (m_data_read < m_data_size) {
        // Full pieces first, then the rest: 10000 bytes are read as 4096, 4096 and 1808.
        WT_Integer32 piece = m_data_size - m_data_read < kPiece ? m_data_size - m_data_read : kPiece;
        std::size_t needed = static_cast<std::size_t>(m_data_read) + static_cast<std::size_t>(piece);
        if (m_owned.size() < needed)
            m_owned.resize(needed);
        // Taken after the resize, which may have moved the storage.
        WT_Byte* into = m_owned.data() + m_data_read;
        WT_TRY(ascii ? file.read_hex(piece, into) : file.read(piece, into));
        // Counted once the whole piece is in. A call that stops earlier asks for its piece at the
        // same offset next time.
        m_data_read += piece;
    }
    // m_data is set after the last piece, because a pointer taken earlier could be left dangling
    // by a later resize.
    m_data = m_owned.empty() ? nullptr : m_owned.data();
    m_owns_data = true;
    return WT_Result::Ok;
}

// Resumable in the same way as the GUID list: each stage advances m_stage after its read
// succeeded. Stage 2 is passed over when the flag says that no list follows.
WT_Result WT_SignData::materialize(WT_Opcode const& opcode, WT_File& file)
{
    bool ascii = opcode.type() == WT_Opcode::Extended_ASCII;
    if (!ascii && opcode.type() != WT_Opcode::Extended_Binary)
        return WT_Result::Wrong_Opcode_Kind;
    for (;;) {
        switch (m_stage) {
        case 0:
            m_stage = 1;
            break;
        case 1: {
            bool follows;
            if (ascii) {
                WT_Integer32 flag;
                WT_TRY(file.read_ascii(flag));
                follows = flag != 0;
            } else {
                WT_Byte flag;
                WT_TRY(file.read_byte(flag));
                follows = flag != '0';
            }
            // GUIDs from an earlier read go here, before the branch, so a record without a list
            // ends up with none.
            m_guids.remove_all();
            m_stage = follows ? 2 : 3;
            break;
        }
        case 2:
            // The list's opcode is kept once read, so a resumed call goes on with the list.
            if (!m_list_opcode_read) {
                WT_TRY(read_embedded_opcode(m_list_opcode, file));
                // Set after the opcode was read completely; this flag, not the pointer, decides
                // whether a resumed call reads it.
                m_list_opcode_read = true;
            }
            WT_TRY(m_guids.materialize(*m_list_opcode, file));
            m_list_opcode.reset();
            m_list_opcode_read = false;
            m_stage = 3;
            break;
        case 3:
            WT_TRY(ascii ? file.read_ascii(m_data_size) : file.read_int32(m_data_size));
            if (m_data_size < 0)
                return WT_Result::Corrupt_Data;
            // Old bytes are dropped before new ones arrive. m_data is cleared with them, so data()
            // does not point into the emptied storage if reading stops midway, and m_data_read
            // makes read_data start at offset 0.
            m_owned.clear();
            m_data = nullptr;
            m_data_read = 0;
            m_stage = 4;
            break;
        case 4:
            WT_TRY(read_data(file, ascii));
            m_stage = 5;
            break;
        case 5:
            WT_TRY(read_record_end(opcode, file));
            m_stage = 0;
            set_materialized(true);
            return WT_Result::Ok;
        default: return WT_Result::Not_Supported;
        }
    }
}

// As with the GUID list, skipping reads and keeps everything, signature bytes included.
WT_Result WT_SignData::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    return materialize(opcode, file);
}

WT_Result WT_SignData::process(WT_File& file)
{
    return file.call_action(file.signdata_action(), *this);
}

// Nothing is applied to the file or its rendition; an application that wants the signature handles
// it in its own action.
WT_Result WT_SignData::default_process(WT_SignData&, WT_File&)
{
    return WT_Result::Ok;
}
