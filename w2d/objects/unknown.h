#pragma once
// Opcodes the reader does not know, kept byte for byte, and an application's own data.
#include <vector>

#include "w2d/stream/object.h"
#include "w2d/stream/stream_string.h"

class WT_Unknown : public WT_Object {
public:
    WT_Unknown() {}

    WT_Type object_type() const override { return Unknown; }
    WT_ID object_id() const override { return Unknown_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    // Captures the whole opcode, opening byte to closing byte.
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;

    WT_Byte const* bytes() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    // Bytes held (not limited to 16 bits).
    WT_Integer32 length() const { return static_cast<WT_Integer32>(m_bytes.size()); }
    void clear() { std::vector<WT_Byte>().swap(m_bytes); m_stage = 0; }

    static WT_Result default_process(WT_Unknown& unknown, WT_File& file);

private:
    std::vector<WT_Byte> m_bytes;
    // 0 start (the token goes in), 1 collecting the operands.
    WT_Integer32 m_stage = 0;
};

class WT_UserData : public WT_Object {
public:
    WT_UserData();
    // With copy the data is copied and owned (throws WT_Result::No_Memory); without, the
    // caller's buffer is borrowed for the object's life.
    WT_UserData(WT_String const& description, WT_Integer32 size, WT_Byte* data, WT_Boolean copy);
    WT_UserData(WT_UserData const& other);
    WT_UserData& operator=(WT_UserData const& other);
    ~WT_UserData();

    WT_String const& data_description() const { return m_description; }
    WT_Integer32 data_size() const { return m_size; }
    WT_Byte const* data() const { return m_data; }

    WT_Type object_type() const override { return Structure; }
    WT_ID object_id() const override { return UserData_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;

    static WT_Result default_process(WT_UserData& user_data, WT_File& file);

    static const WT_Integer32 kMaxDescriptionLength = 65535;

private:
    void release();

    WT_String m_description;
    WT_Integer32 m_size;
    WT_Byte* m_data;
    WT_Boolean m_owns_data;
    // Read: 0 start, 1 description, 2 size, 3 data, 4 closing byte.
    WT_Integer32 m_stage;
    std::vector<WT_Byte> m_incoming; // data gathered so far
};
