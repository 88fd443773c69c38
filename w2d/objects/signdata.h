#pragma once
// Signature data: the GUIDs of the blocks a signature covers and the signature bytes, which
// are carried, not interpreted. Also the GUID list and the list of block references the
// signature's GUIDs name in a file's directory.
#include <memory>
#include <vector>

#include "w2d/objects/block_fields.h"
#include "w2d/objects/blockref.h"
#include "w2d/stream/object.h"
#include "w2d/stream/opcode.h"

class WT_Guid_List : public WT_Object, public WT_Item_List {
public:
    WT_Guid_List();
    WT_Guid_List(WT_Guid_List const& other);
    WT_Guid_List& operator=(WT_Guid_List const& other);
    ~WT_Guid_List() override;

    void add(WT_Guid const& guid); // a copy at the tail
    void set(WT_Guid_List const& other);
    WT_Integer32 binary_size() const { return 12 + 24 * count(); }
    WT_Guid* first() const { return static_cast<WT_Guid*>(m_head); }
    static WT_Guid* next(WT_Guid const& guid) { return static_cast<WT_Guid*>(guid.next()); }
    // Same GUIDs in the same order.
    WT_Boolean operator==(WT_Guid_List const& other) const;

    WT_Type object_type() const override { return Structure; }
    WT_ID object_id() const override { return Guid_List_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;

    static WT_Result default_process(WT_Guid_List& list, WT_File& file);

private:
    WT_Integer32 m_count;
    // 1 the count, 2 the GUIDs, 3 the closing byte; the GUID being read keeps its opcode.
    WT_Integer32 m_stage;
    WT_Integer32 m_index;
    std::unique_ptr<WT_Opcode> m_guid_opcode;
    std::unique_ptr<WT_Guid> m_guid;
};

class WT_BlockRef_List : public WT_Item_List {
public:
    WT_BlockRef_List() {}
    WT_BlockRef_List(WT_BlockRef_List const& other);
    WT_BlockRef_List& operator=(WT_BlockRef_List const& other);
    ~WT_BlockRef_List() override;

    void add(WT_BlockRef const& block_ref); // a copy at the tail
    void set(WT_BlockRef_List const& other);
    WT_BlockRef* first() const { return static_cast<WT_BlockRef*>(m_head); }
    static WT_BlockRef* next(WT_BlockRef const& entry) { return static_cast<WT_BlockRef*>(entry.next()); }
    WT_Boolean operator==(WT_BlockRef_List const& other) const;
};

class WT_SignData : public WT_Object {
public:
    WT_SignData();
    // With copy the bytes are copied and owned (throws WT_Result::No_Memory); without, the
    // caller's bytes are borrowed and must outlive the object.
    WT_SignData(WT_Guid_List guids, WT_Integer32 data_size, WT_Byte* data, WT_Boolean copy);
    WT_SignData(WT_SignData const&) = delete;
    WT_SignData& operator=(WT_SignData const&) = delete;
    ~WT_SignData() override;

    WT_Guid_List const& guids() const { return m_guids; }
    WT_Integer32 data_size() const { return m_data_size; }
    WT_Byte const* data() const { return m_data; }

    // Copies of the entries of file's directory whose block GUID is one of guids, GUID by
    // GUID, each in directory order.
    static WT_BlockRef_List collect_signed_blocks(WT_Guid_List const& guids, WT_File& file);

    WT_Type object_type() const override { return Structure; }
    WT_ID object_id() const override { return SignData_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;

    static WT_Result default_process(WT_SignData& sign_data, WT_File& file);

private:
    WT_Result read_data(WT_File& file, WT_Boolean ascii);

    WT_Guid_List m_guids;
    WT_Integer32 m_data_size;
    WT_Byte* m_data;
    WT_Boolean m_owns_data;
    // 1 the GUID flag, 2 the GUID list, 3 the data size, 4 the data, 5 the closing byte.
    WT_Integer32 m_stage;
    std::unique_ptr<WT_Opcode> m_list_opcode; // kept while the embedded list is unfinished
    WT_Boolean m_list_opcode_read;
    std::vector<WT_Byte> m_owned;             // the bytes when owned
    WT_Integer32 m_data_read;                 // bytes of the data read so far
};
