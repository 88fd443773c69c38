#pragma once
// The typed values a block reference carries: block meaning, encryption, orientation,
// alignment, password, GUID and file time. Each is also a stream object of its own.
#include "w2d/stream/object.h"

class WT_String;

// A value named by one of a fixed set of space-padded keywords.
class WT_Keyword_Field : public WT_Object {
public:
    struct Keyword {
        WT_Unsigned_Integer32 value;
        char const* text;
    };

    WT_Unsigned_Integer32 value() const { return m_value; }
    void set(WT_Unsigned_Integer32 value) { m_value = value; }

    WT_Type object_type() const override { return Definition; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;

    // The keyword of value, or null when it has none.
    char const* keyword() const;

protected:
    struct Description {
        char const* opcode; // the ASCII opcode with its trailing space
        WT_Unsigned_Integer16 binary_id;
        Keyword const* keywords;
        int count;
        WT_Boolean keeps_unknown_keyword; // an unknown ASCII keyword leaves the value alone
        WT_Boolean closes_without_keyword; // a value without keyword still writes ")"
    };

    explicit WT_Keyword_Field(WT_Unsigned_Integer32 value) : m_value(value), m_stage(0) {}
    virtual Description const& description() const = 0;
    WT_Boolean same_value(WT_Object const& other) const
    {
        return other.object_id() == object_id() && static_cast<WT_Keyword_Field const&>(other).m_value == m_value;
    }

    WT_Unsigned_Integer32 m_value;
    // 0 value next, 1 inside the value (ASCII keyword or binary number), 2 closing byte next.
    WT_Unsigned_Integer32 m_stage;
};

#define WT_DECLARE_KEYWORD_FIELD(Class, default_value)                                                                 \
    class Class : public WT_Keyword_Field {                                                                            \
    public:                                                                                                            \
        Class() : WT_Keyword_Field(default_value) {}                                                                   \
        explicit Class(WT_Unsigned_Integer32 value) : WT_Keyword_Field(value) {}                                       \
        WT_ID object_id() const override;                                                                              \
        WT_Result process(WT_File& file) override;                                                                     \
        WT_Boolean operator==(Class const& other) const { return same_value(other); }                                 \
        WT_Boolean operator!=(Class const& other) const { return !same_value(other); }                                \
        static WT_Result default_process(Class& item, WT_File& file);                                                  \
                                                                                                                       \
    protected:                                                                                                         \
        Description const& description() const override;                                                              \
    };

WT_DECLARE_KEYWORD_FIELD(WT_Block_Meaning, 1)
WT_DECLARE_KEYWORD_FIELD(WT_Encryption, 1)
WT_DECLARE_KEYWORD_FIELD(WT_Orientation, 1)
WT_DECLARE_KEYWORD_FIELD(WT_Alignment, 1024)
#undef WT_DECLARE_KEYWORD_FIELD

// 32 bytes, kept with a NUL after them so they read as a text of at most 32 characters.
// The bytes are secret: nothing but the stream forms ever puts them out.
class WT_Password : public WT_Object {
public:
    static const int kLength = 32;

    WT_Password();
    explicit WT_Password(char const* bytes);
    explicit WT_Password(WT_Byte const* bytes);
    WT_Password(WT_Password const& other);
    WT_Password& operator=(WT_Password const& other);
    ~WT_Password();

    void set(char const* bytes); // exactly 32 bytes
    void set(WT_Byte const* bytes);
    void set(WT_String const& text); // up to 32 bytes of 8-bit text, zero-filled
    WT_Byte const* value() const { return m_value; }
    static int length() { return kLength; }

    WT_Boolean operator==(WT_Password const& other) const;
    WT_Boolean operator!=(WT_Password const& other) const { return !(*this == other); }

    WT_Type object_type() const override { return Definition; }
    WT_ID object_id() const override { return Password_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;

    static WT_Result default_process(WT_Password& item, WT_File& file);

private:
    void wipe();

    // mutable: writing a password whose first byte is 0 clears all 32 bytes.
    mutable WT_Byte m_value[kLength + 1];
    // 0 opening quote (ASCII) or the bytes (binary), 1 the bytes, 2 closing quote or brace,
    // 3 the closing ")".
    WT_Integer32 m_stage;
};

// A 16-byte GUID: Data1, Data2, Data3, Data4.
class WT_Guid : public WT_Object, public WT_Item {
public:
    struct Value {
        WT_Unsigned_Integer32 data1;
        WT_Unsigned_Integer16 data2;
        WT_Unsigned_Integer16 data3;
        WT_Byte data4[8];
    };

    WT_Guid();
    explicit WT_Guid(Value const& value);
    WT_Guid(WT_Guid const& other);
    WT_Guid& operator=(WT_Guid const& other);
    ~WT_Guid();

    void set(Value const& value) { m_value = value; }
    Value const& get_guid() const { return m_value; }

    WT_Boolean operator==(WT_Guid const& other) const;
    WT_Boolean operator!=(WT_Guid const& other) const { return !(*this == other); }

    WT_Type object_type() const override { return Definition; }
    WT_ID object_id() const override { return Guid_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    void delete_item(WT_Item* item) override;

    static WT_Result default_process(WT_Guid& item, WT_File& file);

private:
    Value m_value;
    // 1 Data1, 2 Data2, 3 Data3, 4 Data4, 5 the closing byte (0 before the first read).
    WT_Integer32 m_stage;
};

// A system file time: the low and the high 32 bits of a 64-bit count.
class WT_FileTime : public WT_Object {
public:
    WT_FileTime() : m_low(0), m_high(0), m_stage(0) {}
    WT_FileTime(WT_Unsigned_Integer32 low, WT_Unsigned_Integer32 high) : m_low(low), m_high(high), m_stage(0) {}
    WT_FileTime(WT_FileTime const& other) = default;
    WT_FileTime& operator=(WT_FileTime const& other) = default;

    WT_Unsigned_Integer32& low_word() { return m_low; }
    WT_Unsigned_Integer32& high_word() { return m_high; }
    WT_Unsigned_Integer32 low_word() const { return m_low; }
    WT_Unsigned_Integer32 high_word() const { return m_high; }

    WT_Boolean operator==(WT_Object const& other) const;
    WT_Boolean operator!=(WT_Object const& other) const { return !(*this == other); }

    WT_Type object_type() const override { return File_Time; }
    WT_ID object_id() const override { return FileTime_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    // On its own: the desired block reference goes first when it changed.
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    // The record alone, as a block reference embeds it.
    WT_Result serialize_field(WT_File& file) const;

    static WT_Result default_process(WT_FileTime& item, WT_File& file);

private:
    WT_Unsigned_Integer32 m_low;
    WT_Unsigned_Integer32 m_high;
    // 1 low word, 2 high word, 3 closing byte (0 before the first read).
    WT_Unsigned_Integer32 m_stage;
};
