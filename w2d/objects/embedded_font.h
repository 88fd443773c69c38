#pragma once
// Fonts a drawing needs: the bytes of an embedded font with how it may be used, and the list
// of trusted font names. Both are kept and written back without interpreting the font data.
#include <vector>

#include "w2d/stream/object.h"
#include "w2d/stream/stream_string.h"

class WT_Embedded_Font : public WT_Object {
public:
    enum WT_Request_Flags { Request_Bits = 0xFF }; // a valid request has one of these
    enum WT_Privilege { Privilege_Min = 1, Privilege_Max = 4 };
    enum WT_Character_Set_Type { Character_Set_Min = 1, Character_Set_Max = 3 };

    WT_Embedded_Font();
    // The three buffers are the caller's: they are borrowed, must outlive the object and are
    // never freed by it.
    WT_Embedded_Font(WT_Integer32 request_type, WT_Byte privilege, WT_Byte character_set_type,
                     WT_Integer32 data_size, WT_Byte const* data, WT_Integer32 face_name_length,
                     WT_Byte const* face_name, WT_Integer32 logfont_name_length, WT_Byte const* logfont_name);
    WT_Embedded_Font(WT_Embedded_Font const&) = delete;
    WT_Embedded_Font& operator=(WT_Embedded_Font const&) = delete;
    ~WT_Embedded_Font() override {}

    WT_Integer32 request_type() const { return m_request_type; }
    WT_Byte privilege() const { return m_privilege; }
    WT_Byte character_set_type() const { return m_character_set_type; }
    WT_Integer32 data_size() const { return m_data_size; }
    WT_Byte const* data() const { return m_data; }
    WT_Integer32 face_name_length() const { return m_face_name_length; }
    WT_Byte const* face_name() const { return m_face_name; }
    WT_Integer32 logfont_name_length() const { return m_logfont_name_length; }
    WT_Byte const* logfont_name() const { return m_logfont_name; }
    WT_Boolean owns_buffers() const { return m_owns_buffers; }

    WT_Type object_type() const override { return Structure; }
    WT_ID object_id() const override { return Embedded_Font_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    // Refuses (Not_Supported) a request without any of the bits 0x1 to 0x80, a privilege
    // outside 1 to 4 or a character-set type outside 1 to 3.
    WT_Result serialize(WT_File& file) const override;
    // Reads the record through, so the next opcode starts where the record ends.
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override { return materialize(opcode, file); }

    static WT_Result default_process(WT_Embedded_Font& font, WT_File& file);

private:
    enum Stage {
        Start = 0,
        Request_Type = 1,
        Privilege = 2,
        Character_Set = 3,
        Data_Size = 4,
        Data = 5,
        Face_Name_Length = 6,
        Face_Name = 7,
        Before_Logfont = 8, // ASCII: white space before the logfont group
        Logfont_Open = 9,   // ASCII: its "("
        Logfont_Length = 10,
        Logfont_Name = 11,
        Close = 12
    };

    WT_Result materialize_record(WT_Opcode const& opcode, WT_File& file, WT_Boolean ascii);
    WT_Result read_length(WT_File& file, WT_Boolean ascii, WT_Integer32& length);
    WT_Result read_hex_block(WT_File& file, WT_Integer32 total, std::vector<WT_Byte>& into);
    void take_buffers();
    WT_Boolean valid() const;
    // Raw bytes in the ASCII form cannot begin with white space (the reader skips it).
    WT_Boolean ascii_form_carries_values() const;
    WT_Result serialize_binary(WT_File& file) const;

    WT_Integer32 m_request_type;
    WT_Byte m_privilege;
    WT_Byte m_character_set_type;
    WT_Integer32 m_data_size;
    WT_Byte const* m_data;
    WT_Integer32 m_face_name_length;
    WT_Byte const* m_face_name;
    WT_Boolean m_owns_buffers;
    WT_Integer32 m_logfont_name_length;
    WT_Byte const* m_logfont_name;
    WT_Integer32 m_stage;
    std::size_t m_hex_done; // logfont bytes read in whole pieces
    // What the reader read: the buffers grow with the data that arrives, so a huge length
    // from the stream fails at the stream's end rather than at allocation.
    std::vector<WT_Byte> m_data_buffer;
    std::vector<WT_Byte> m_face_name_buffer;
    std::vector<WT_Byte> m_logfont_name_buffer;
};

class WT_Trusted_Font_Item : public WT_Item {
public:
    WT_Trusted_Font_Item() : m_index(0) {}
    WT_Trusted_Font_Item(WT_Integer32 index, WT_String const& name) : m_name(name), m_index(index) {}
    WT_Trusted_Font_Item(WT_Trusted_Font_Item const& other) = default;
    WT_Trusted_Font_Item& operator=(WT_Trusted_Font_Item const& other) = default;

    void delete_item(WT_Item* item) override;
    void set(WT_Integer32 index, char16_t const* name);
    // Null gives the empty name.
    void set(WT_Integer32 index, char const* name);

    WT_String const& name() const { return m_name; }
    WT_Integer32 index() const { return m_index; }

private:
    WT_String m_name;
    WT_Integer32 m_index;
};

class WT_Trusted_Font_List : public WT_Object, public WT_Item_List {
public:
    WT_Trusted_Font_List() : m_stage(Gap) {}
    WT_Trusted_Font_List(WT_Trusted_Font_List const& other);
    WT_Trusted_Font_List& operator=(WT_Trusted_Font_List const& other);
    ~WT_Trusted_Font_List() override;

    // Appends a copy at the tail.
    void add(WT_Trusted_Font_Item const& item);
    void set(WT_Trusted_Font_List const& other);
    WT_Trusted_Font_Item* find_by_index(WT_Integer32 index) const;
    // The index of the first item with the same name (with case), or -1.
    WT_Integer32 index_of(WT_Trusted_Font_Item const& item) const;
    // Same names in the same order; indexes are not compared.
    bool operator==(WT_Trusted_Font_List const& other) const;

    WT_Type object_type() const override { return Definition; }
    WT_ID object_id() const override { return Trusted_Font_List_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override { return materialize(opcode, file); }

    static WT_Result default_process(WT_Trusted_Font_List& list, WT_File& file);

private:
    // Each name is appended once read, so a resumed read never repeats one. The read starts
    // at the gap: an empty list is "(TrustedFontList )", with no name at all.
    enum Stage { Name = 0, Gap = 1, Peek_End = 2 };
    WT_Integer32 m_stage;
};
