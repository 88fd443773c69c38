#pragma once
// A block reference: one block of a block-structured stream (versions below 6.00), its
// format, GUID, times and the further fields its format carries. Which of the 36 fields a
// format carries comes from one presence table; writing, reading, sizing, comparing and
// copying all walk the fields in row order through it.
#include <memory>

#include "w2d/objects/block_fields.h"
#include "w2d/stream/matrix.h"
#include "w2d/stream/object.h"
#include "w2d/stream/opcode.h"

class WT_File_Heuristics;

// Turns data compression off for one record and puts the setting back when it goes.
class WT_Uncompressed_Write {
public:
    explicit WT_Uncompressed_Write(WT_File_Heuristics& heuristics);
    ~WT_Uncompressed_Write();
    WT_Uncompressed_Write(WT_Uncompressed_Write const&) = delete;
    WT_Uncompressed_Write& operator=(WT_Uncompressed_Write const&) = delete;

private:
    WT_File_Heuristics& m_heuristics;
    WT_Boolean m_saved;
};

class WT_BlockRef : public WT_Item, public WT_Attribute {
public:
    enum WT_Block_Format {
        Graphics_Hdr = 335,
        Overlay_Hdr = 336,
        Redline_Hdr = 337,
        Thumbnail = 338,
        Preview = 339,
        Overlay_Preview = 340,
        EmbedFont = 341,
        Graphics = 342,
        Overlay = 343,
        Redline = 344,
        User = 345,
        Null = 346,
        Global_Sheet = 347,
        Global = 348,
        Signature = 349,
        Unnamed = 350
    };
    static const int kRowCount = 36;

    WT_BlockRef();
    explicit WT_BlockRef(WT_Integer32 format);
    WT_BlockRef(WT_BlockRef const& other);
    WT_BlockRef& operator=(WT_BlockRef const& other);
    ~WT_BlockRef() override;

    // The ASCII name of a format id, or null (350 and ids outside 335 to 349).
    static char const* format_name(WT_Integer32 format);
    // Whether the format carries the field of row (false for any format outside the table).
    static WT_Boolean carries(WT_Integer32 format, int row);

    WT_Integer32 format() const { return m_format; }
    void set_format(WT_Integer32 format);
    WT_Integer32 binary_operand_size(WT_Boolean list_entry) const;
    WT_Integer32 binary_size(WT_Boolean list_entry) const { return binary_operand_size(list_entry) + 5; }
    void update_list_entry_size() const { m_list_entry_size = binary_size(true); }
    WT_Integer32 list_entry_size() const { return m_list_entry_size; }
    WT_Integer32 directory_index() const { return m_directory_index; }

    WT_Unsigned_Integer32 file_offset() const { return m_file_offset; }
    WT_Unsigned_Integer32 block_size() const { return m_block_size; }
    void set_block_size(WT_Unsigned_Integer32 size) { m_block_size = size; }

    // Fields from row 2 on. Booleans are the stored bytes (the reader stores 0xFF for true).
    WT_Guid block_guid() const { return fields().m_block_guid; }
    void set_block_guid(WT_Guid const& v) { own(2).m_block_guid = v; }
    WT_FileTime time_03() const { return fields().m_time_03; }
    void set_time_03(WT_FileTime const& v) { own(3).m_time_03 = v; }
    WT_FileTime time_04() const { return fields().m_time_04; }
    void set_time_04(WT_FileTime const& v) { own(4).m_time_04 = v; }
    WT_Encryption encryption() const { return fields().m_encryption; }
    void set_encryption(WT_Encryption const& v) { own(5).m_encryption = v; }
    WT_Byte flag_06() const { return fields().m_flag_06; }
    void set_flag_06(WT_Byte v) { own(6).m_flag_06 = v; }
    WT_Byte flag_07() const { return fields().m_flag_07; }
    void set_flag_07(WT_Byte v) { own(7).m_flag_07 = v; }
    WT_Block_Meaning block_meaning() const { return fields().m_block_meaning; }
    void set_block_meaning(WT_Block_Meaning const& v) { own(8).m_block_meaning = v; }
    WT_Guid guid_09() const { return fields().m_guid_09; }
    void set_guid_09(WT_Guid const& v) { own(9).m_guid_09 = v; }
    WT_Guid guid_10() const { return fields().m_guid_10; }
    void set_guid_10(WT_Guid const& v) { own(10).m_guid_10 = v; }
    WT_Integer32 int_11() const { return fields().m_int_11; }
    void set_int_11(WT_Integer32 v) { own(11).m_int_11 = v; }
    WT_FileTime time_12() const { return fields().m_time_12; }
    void set_time_12(WT_FileTime const& v) { own(12).m_time_12 = v; }
    WT_Guid guid_13() const { return fields().m_guid_13; }
    void set_guid_13(WT_Guid const& v) { own(13).m_guid_13 = v; }
    WT_FileTime time_14() const { return fields().m_time_14; }
    void set_time_14(WT_FileTime const& v) { own(14).m_time_14 = v; }
    WT_Byte flag_15() const { return fields().m_flag_15; }
    void set_flag_15(WT_Byte v) { own(15).m_flag_15 = v; }
    WT_FileTime time_16() const { return fields().m_time_16; }
    void set_time_16(WT_FileTime const& v) { own(16).m_time_16 = v; }
    WT_Guid guid_17() const { return fields().m_guid_17; }
    void set_guid_17(WT_Guid const& v) { own(17).m_guid_17 = v; }
    WT_FileTime time_18() const { return fields().m_time_18; }
    void set_time_18(WT_FileTime const& v) { own(18).m_time_18 = v; }
    WT_Guid guid_19() const { return fields().m_guid_19; }
    void set_guid_19(WT_Guid const& v) { own(19).m_guid_19 = v; }
    WT_FileTime time_20() const { return fields().m_time_20; }
    void set_time_20(WT_FileTime const& v) { own(20).m_time_20 = v; }
    WT_Integer32 int_21() const { return fields().m_int_21; }
    void set_int_21(WT_Integer32 v) { own(21).m_int_21 = v; }
    WT_Byte flag_22() const { return fields().m_flag_22; }
    void set_flag_22(WT_Byte v) { own(22).m_flag_22 = v; }
    WT_Byte flag_23() const { return fields().m_flag_23; }
    void set_flag_23(WT_Byte v) { own(23).m_flag_23 = v; }
    WT_Byte flag_24() const { return fields().m_flag_24; }
    void set_flag_24(WT_Byte v) { own(24).m_flag_24 = v; }
    double real_25() const { return fields().m_real_25; }
    void set_real_25(double v) { own(25).m_real_25 = v; }
    WT_Orientation orientation() const { return fields().m_orientation; }
    void set_orientation(WT_Orientation const& v) { own(26).m_orientation = v; }
    WT_Integer16 short_27() const { return fields().m_short_27; }
    void set_short_27(WT_Integer16 v) { own(27).m_short_27 = v; }
    WT_Alignment alignment() const { return fields().m_alignment; }
    void set_alignment(WT_Alignment const& v) { own(28).m_alignment = v; }
    double* reals_29() { return exposed(29).m_reals_29; }
    double const* reals_29() const { return fields().m_reals_29; }
    void set_reals_29(double a, double b)
    {
        Fields& f = own(29);
        f.m_reals_29[0] = a, f.m_reals_29[1] = b;
    }
    WT_Integer16 short_30() const { return fields().m_short_30; }
    void set_short_30(WT_Integer16 v) { own(30).m_short_30 = v; }
    double* reals_31() { return exposed(31).m_reals_31; }
    double const* reals_31() const { return fields().m_reals_31; }
    void set_reals_31(double a, double b)
    {
        Fields& f = own(31);
        f.m_reals_31[0] = a, f.m_reals_31[1] = b;
    }
    WT_Logical_Point* points_32() { return exposed(32).m_points_32; }
    WT_Logical_Point const* points_32() const { return fields().m_points_32; }
    void set_points_32(WT_Logical_Point const& a, WT_Logical_Point const& b)
    {
        Fields& f = own(32);
        f.m_points_32[0] = a, f.m_points_32[1] = b;
    }
    WT_Password password() const { return fields().m_password; }
    void set_password(WT_Password const& v) { own(33).m_password = v; }
    WT_Integer32* ints_34() { return exposed(34).m_ints_34; }
    WT_Integer32 const* ints_34() const { return fields().m_ints_34; }
    void set_ints_34(WT_Integer32 a, WT_Integer32 b, WT_Integer32 c)
    {
        Fields& f = own(34);
        f.m_ints_34[0] = a, f.m_ints_34[1] = b, f.m_ints_34[2] = c;
    }
    WT_Matrix matrix_35() const { return fields().m_matrix_35; }
    void set_matrix_35(WT_Matrix const& v) { own(35).m_matrix_35.set(v); }

    // Stream forms. serialize(file) is the stand-alone record; the directory writes list
    // entries (with the file offset) and the file's close rewrites records in place.
    WT_Result serialize(WT_File& file) const override;
    WT_Result serialize(WT_File& file, WT_Boolean list_entry, WT_Boolean rewriting) const;
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file, WT_Boolean list_entry);
    // Reads the rest of a stand-alone record and records nothing.
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result sync(WT_File& file) const override;

    WT_ID object_id() const override { return BlockRef_ID; }
    WT_Boolean equals(WT_Object const& other) const;
    // Shares other's fields when they hold the same values, so a repeated definition is
    // kept once.
    void share_fields_if_same(WT_BlockRef const& other);
    WT_Boolean operator==(WT_Attribute const& other) const override { return equals(other); }
    WT_Boolean operator!=(WT_Attribute const& other) const { return !equals(other); }

    void delete_item(WT_Item* item) override;

    static WT_Result default_process(WT_BlockRef& block_ref, WT_File& file);

private:
    // The fields from row 2 on, shared by copies until one of them changes (a directory
    // keeps a repeated definition once); null holds every field at its default.
    struct Fields {
        WT_Guid m_block_guid;
        WT_FileTime m_time_03;
        WT_FileTime m_time_04;
        WT_Encryption m_encryption;
        WT_Byte m_flag_06 = 0;
        WT_Byte m_flag_07 = 0;
        WT_Block_Meaning m_block_meaning;
        WT_Guid m_guid_09;
        WT_Guid m_guid_10;
        WT_Integer32 m_int_11 = 0;
        WT_FileTime m_time_12;
        WT_Guid m_guid_13;
        WT_FileTime m_time_14;
        WT_Byte m_flag_15 = 0;
        WT_FileTime m_time_16;
        WT_Guid m_guid_17;
        WT_FileTime m_time_18;
        WT_Guid m_guid_19;
        WT_FileTime m_time_20;
        WT_Integer32 m_int_21 = 0;
        WT_Byte m_flag_22 = 0;
        WT_Byte m_flag_23 = 0;
        WT_Byte m_flag_24 = 0;
        double m_real_25 = 0;
        WT_Orientation m_orientation;
        WT_Integer16 m_short_27 = 0;
        WT_Alignment m_alignment;
        double m_reals_29[2]{};
        WT_Integer16 m_short_30 = 0;
        double m_reals_31[2]{};
        WT_Logical_Point m_points_32[2];
        WT_Password m_password;
        WT_Integer32 m_ints_34[3]{};
        WT_Matrix m_matrix_35;
    };
    // The fields to read; the fields to change for row, made this object's own first.
    Fields const& fields() const;
    Fields& own(int row);
    // The same for fields handed out by pointer: they are never shared again, since a copy
    // would see writes made through the pointer.
    Fields& exposed(int row)
    {
        Fields& f = own(row);
        m_only_carried = false;
        return f;
    }

    // Reader stages: 1 format name (ASCII), 2 row 0, 3 row 1, 4 to 37 rows 2 to 35, 38 the
    // closing byte.
    enum { Stage_Name = 1, Stage_First_Row = 2, Stage_Close = 38 };

    void copy_from(WT_BlockRef const& other);
    WT_Result write_row(WT_File& file, int row, WT_Boolean binary) const;
    WT_Result read_row(WT_Opcode const& opcode, WT_File& file, int row, WT_Boolean ascii);
    WT_Result read(WT_Opcode const& opcode, WT_File& file, WT_Boolean list_entry, WT_Boolean record);
    WT_Result read_name(WT_Opcode const& opcode, WT_File& file, WT_Boolean& matched);
    WT_Result read_field_object(WT_File& file, WT_Object& field);
    WT_Boolean row_equals(WT_BlockRef const& other, int row) const;
    void copy_row(WT_BlockRef const& other, int row);
    WT_Object* field_object(int row);
    WT_Object const* field_object(int row) const { return field_in(const_cast<Fields&>(fields()), row); }
    WT_Byte* flag(int row);
    WT_Byte const* flag(int row) const { return flag_in(const_cast<Fields&>(fields()), row); }
    static WT_Object* field_in(Fields& fields, int row);
    static WT_Byte* flag_in(Fields& fields, int row);

    WT_Integer32 m_format;
    mutable WT_Integer32 m_list_entry_size;
    WT_Integer32 m_directory_index;
    mutable WT_Unsigned_Integer32 m_file_offset;
    WT_Unsigned_Integer32 m_block_size;
    std::shared_ptr<Fields> m_fields;
    // No field outside the format's rows differs from its default (copies may then share).
    WT_Boolean m_only_carried;

    // Reader state: the stage, the part of a row of several reads, and the opcode of the
    // embedded field object being read (kept while that field is unfinished).
    WT_Integer32 m_stage;
    WT_Integer32 m_part;
    std::unique_ptr<WT_Opcode> m_field_opcode;
};
