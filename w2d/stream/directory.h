#pragma once
// The directory of a block-structured stream: a copy of every block reference with the
// offset of its record, and the directory's own offset, written just before the trailer.
#include <memory>

#include "w2d/objects/blockref.h"
#include "w2d/stream/object.h"
#include "w2d/stream/opcode.h"

class WT_Directory : public WT_Object, public WT_Item_List {
public:
    WT_Directory();
    WT_Directory(WT_Directory const& other);
    WT_Directory& operator=(WT_Directory const& other);
    ~WT_Directory() override;

    // Appends a copy.
    WT_Result add(WT_BlockRef const& block_ref);
    // Becomes a copy of other: its offset and copies of its entries (not its read state).
    void set(WT_Directory const& other);
    WT_Boolean operator==(WT_Directory const& other) const;
    WT_Boolean operator!=(WT_Directory const& other) const { return !(*this == other); }

    WT_BlockRef* find_by_index(WT_Integer32 index) const;
    WT_Integer32 index_of(WT_BlockRef const& block_ref) const;
    WT_BlockRef* first() const { return static_cast<WT_BlockRef*>(m_head); }
    WT_BlockRef* last() const { return static_cast<WT_BlockRef*>(m_tail); }
    static WT_BlockRef* next(WT_BlockRef const& entry) { return static_cast<WT_BlockRef*>(entry.next()); }

    WT_Unsigned_Integer32 file_offset() const { return m_file_offset; }
    void set_file_offset(WT_Unsigned_Integer32 offset) { m_file_offset = offset; }

    WT_Type object_type() const override { return Structure; }
    WT_ID object_id() const override { return Directory_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;

    static WT_Result default_process(WT_Directory& directory, WT_File& file);

private:
    // Reader stages: 1 the entry count, 2 the entries, 3 the offset, 4 the closing byte.
    WT_Result read(WT_Opcode const& opcode, WT_File& file, WT_Boolean keep);
    WT_Result read_entry(WT_Opcode const& opcode, WT_File& file, WT_Boolean keep);

    // mutable: the writer records where the record begins.
    mutable WT_Unsigned_Integer32 m_file_offset;
    std::unique_ptr<WT_Opcode> m_entry_opcode;
    WT_Integer32 m_stage;
    WT_Integer32 m_entry_count;
    WT_Integer32 m_entry_index;
    std::unique_ptr<WT_BlockRef> m_entry;
};
