// Block references: the presence table, sizes, writing, comparing and copying.
#include "w2d/objects/blockref.h"

#include <cstring>

#include "w2d/objects/result_check.h"
#include "w2d/stream/file.h"

namespace {

// Column 0 of the presence table stands for this id, so a format's column is its id minus 335.
const WT_Integer32 kFirstFormat = 335;
const int kFormatColumns = 17; // 335 to 351; the last two carry nothing

// One string per row, one character per format from 335 on: 'x' where the format carries
// the field.
char const* const kPresence[WT_BlockRef::kRowCount] = {
    "xxxxxxxxxxxxxxx..", // 0 file_offset
    "xxxxxxxxxxxxxxx..", // 1 block_size
    "xxxxxxxxxxx.xxx..", // 2 block_guid
    "xxxxxxxxxxx.xxx..", // 3 time_03
    "xxxxxxxxxxx.xxx..", // 4 time_04
    "xxxxxx...........", // 5 encryption
    "xxxxxxxxxxxxxxx..", // 6 flag_06
    "xxx........x.....", // 7 flag_07
    ".x...............", // 8 block_meaning
    ".xxxxx....x...x..", // 9 guid_09
    ".....x...........", // 10 guid_10
    "............x....", // 11 int_11
    "............x....", // 12 time_12
    ".............x...", // 13 guid_13
    ".............x...", // 14 time_14
    ".............x...", // 15 flag_15
    ".............x...", // 16 time_16
    ".............x...", // 17 guid_17
    ".............x...", // 18 time_18
    ".............x...", // 19 guid_19
    ".............x...", // 20 time_20
    "xxxxxx...........", // 21 int_21
    "xxx..............", // 22 flag_22
    "xxx..............", // 23 flag_23
    "xxx..............", // 24 flag_24
    "xxx..............", // 25 real_25
    "xxx..............", // 26 orientation
    "xxx..............", // 27 short_27
    "xxx..............", // 28 alignment
    "xxx..............", // 29 reals_29
    "xxx..............", // 30 short_30
    "xxx..............", // 31 reals_31
    "xxx..............", // 32 points_32
    ".xx..............", // 33 password
    "...xxx...........", // 34 ints_34
    "...xxx...........", // 35 matrix_35
};

// Bytes of each row inside a binary record.
const WT_Integer32 kBinaryBytes[WT_BlockRef::kRowCount] = {4,  4, 24, 16, 16, 10, 1, 1, 10, 24, 24, 4,
                                                           16, 24, 16, 1, 16, 24, 16, 24, 16, 4, 1, 1,
                                                           1, 8, 10, 2, 10, 16, 2, 16, 16, 40, 12, 128};

// Indexed by format minus 335, so the order must follow WT_Block_Format. The 15 names cover 335 to
// 349; format_name refuses larger ids before indexing.
char const* const kFormatNames[] = {"Graphics_Hdr", "Overlay_Hdr", "Redline_Hdr", "Thumbnail",   "Preview",
                                    "Overlay_Preview", "EmbedFont", "Graphics",   "Overlay",     "Redline",
                                    "User",         "Null",        "Global_Sheet", "Global",      "Signature"};

// Shifting the bit pattern puts the lowest byte first whatever the host's byte order. For example,
// 1.0 has the pattern 0x3FF0000000000000 and goes out as six zero bytes, then F0, then 3F.
WT_Result write_double(WT_File& file, double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    WT_Byte b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<WT_Byte>(bits >> (8 * i));
    return file.write(8, b);
}

WT_Result write_doubles(WT_File& file, double const* values, int count)
{
    for (int i = 0; i < count; ++i)
        WT_TRY(write_double(file, values[i]));
    return WT_Result::Ok;
}

// Any nonzero byte counts as true, so the 0xFF that the reader stores is written as 1. The
// trailing space separates the flag from the next field.
WT_Result ascii_flag(WT_File& file, WT_Byte value)
{
    return file.write(value ? "1 " : "0 ");
}

WT_Boolean same_double(double a, double b)
{
    return a == b; // false whenever either is NaN
}

} // namespace

// The old setting is saved in the initializer list, before the body clears it; saving it
// afterwards would make the destructor restore false.
WT_Uncompressed_Write::WT_Uncompressed_Write(WT_File_Heuristics& heuristics)
    : m_heuristics(heuristics), m_saved(heuristics.allow_data_compression())
{
    heuristics.set_allow_data_compression(false);
}

// Running in the destructor restores the setting on every way out of serialize, early error
// returns included.
WT_Uncompressed_Write::~WT_Uncompressed_Write()
{
    m_heuristics.set_allow_data_compression(m_saved);
}

// ---- construction and copying

WT_BlockRef::WT_BlockRef() : WT_BlockRef(Null)
{
    // The delegated constructor leaves the entry size at 0. For Null it becomes 18: 5 bytes ahead
    // of the operands, 3 for format and closing byte, and 10 for rows 0, 1, 6 and 7.
    update_list_entry_size();
}

// Allocates no fields: a null m_fields reads as all defaults, which is also why m_only_carried may
// start true. The list entry size stays 0 until set_format, update_list_entry_size or a binary
// write outside a list computes it.
WT_BlockRef::WT_BlockRef(WT_Integer32 format)
    : m_format(format), m_list_entry_size(0), m_directory_index(0), m_file_offset(0), m_block_size(0),
      m_only_carried(true), m_stage(0), m_part(0)
{
}

// Starting without fields lets copy_from take the cheap path and share other's fields instead of
// copying them row by row.
WT_BlockRef::WT_BlockRef(WT_BlockRef const& other) : WT_BlockRef(Null)
{
    copy_from(other);
}

WT_BlockRef& WT_BlockRef::operator=(WT_BlockRef const& other)
{
    if (&other != this)
        copy_from(other);
    return *this;
}

WT_BlockRef::~WT_BlockRef() {}

// Takes over format, offset, size and field values. The directory index and the reader state stay
// this object's own, and the list entry size is recomputed by set_format.
void WT_BlockRef::copy_from(WT_BlockRef const& other)
{
    // The format has to change first, because the row loop and the check in own both consult
    // m_format.
    set_format(other.m_format);
    m_file_offset = other.m_file_offset;
    m_block_size = other.m_block_size;
    // Fresh fields take other's as they are when other holds nothing beyond its format.
    if (!m_fields && other.m_only_carried) {
        // Only the pointer is copied; whichever object changes a field first gets its own copy in
        // own. A null pointer is passed on too and still means all defaults.
        m_fields = other.m_fields;
        return;
    }
    // Rows 0 and 1 were copied above as plain members. Rows the format does not carry keep
    // whatever this object held before.
    for (int row = 2; row <= 34; ++row)
        if (carries(m_format, row))
            copy_row(other, row);
    // copy_row has no case for the matrix, so it is copied here whatever the format. For formats
    // other than 338 to 340, own(35) also clears m_only_carried, so later copies of this object go
    // row by row.
    own(35).m_matrix_35.set(other.fields().m_matrix_35);
}

// Reading never allocates: objects without fields all read one static default set, which therefore
// must never be written through.
WT_BlockRef::Fields const& WT_BlockRef::fields() const
{
    static Fields const defaults;
    return m_fields ? *m_fields : defaults;
}

// Copy on write: every change has to come through here, or it would show in each object sharing
// the fields. Absent fields are created, shared ones cloned, and unshared ones returned as they
// are. Do not keep the reference past a copy of this object, since the fields may be shared again
// by then. Throws WT_Result::No_Memory instead of bad_alloc.
WT_BlockRef::Fields& WT_BlockRef::own(int row)
{
    // Setting row 2 on a Null reference, for instance, clears the flag, because format 346 does
    // not carry that row. The value is kept but is neither written nor compared.
    if (!carries(m_format, row))
        m_only_carried = false;
    try {
        if (!m_fields)
            m_fields = std::make_shared<Fields>();
        else if (m_fields.use_count() > 1)
            m_fields = std::make_shared<Fields>(*m_fields);
    } catch (std::bad_alloc const&) {
        throw WT_Result::No_Memory;
    }
    return *m_fields;
}

// Sharing replaces the whole field set, while only the carried rows are compared. Both objects
// must therefore hold nothing outside their format, or an uncompared value would be swapped
// unnoticed.
void WT_BlockRef::share_fields_if_same(WT_BlockRef const& other)
{
    if (m_fields == other.m_fields || m_format != other.m_format || !m_only_carried || !other.m_only_carried)
        return;
    for (int row = 2; row < kRowCount; ++row)
        if (carries(m_format, row) && !row_equals(other, row))
            return;
    m_fields = other.m_fields;
}

// Tries the row as an object, then as a flag, then as a plain value. The non-const lookups go
// through own, so this object's fields are already unshared when the value is assigned.
void WT_BlockRef::copy_row(WT_BlockRef const& other, int row)
{
    if (WT_Object* field = field_object(row)) {
        WT_Object const& from = *other.field_object(row);
        switch (field->object_id()) {
        case Guid_ID: static_cast<WT_Guid&>(*field) = static_cast<WT_Guid const&>(from); break;
        case FileTime_ID: static_cast<WT_FileTime&>(*field) = static_cast<WT_FileTime const&>(from); break;
        case Password_ID: static_cast<WT_Password&>(*field) = static_cast<WT_Password const&>(from); break;
        // The remaining object rows, 5, 8, 26 and 28, are keyword fields, for which only the value
        // is copied.
        default:
            static_cast<WT_Keyword_Field&>(*field).set(static_cast<WT_Keyword_Field const&>(from).value());
            break;
        }
        return;
    }
    if (WT_Byte* f = flag(row)) {
        *f = *other.flag(row);
        return;
    }
    Fields& f = own(row);
    Fields const& o = other.fields();
    switch (row) {
    case 11: f.m_int_11 = o.m_int_11; break;
    case 21: f.m_int_21 = o.m_int_21; break;
    case 25: f.m_real_25 = o.m_real_25; break;
    case 27: f.m_short_27 = o.m_short_27; break;
    case 29: std::memcpy(f.m_reals_29, o.m_reals_29, sizeof(f.m_reals_29)); break;
    case 30: f.m_short_30 = o.m_short_30; break;
    case 31: std::memcpy(f.m_reals_31, o.m_reals_31, sizeof(f.m_reals_31)); break;
    case 32: f.m_points_32[0] = o.m_points_32[0], f.m_points_32[1] = o.m_points_32[1]; break;
    case 34: std::memcpy(f.m_ints_34, o.m_ints_34, sizeof(f.m_ints_34)); break;
    default: break;
    }
}

// The cast is unchecked, so item must really be a WT_BlockRef.
void WT_BlockRef::delete_item(WT_Item* item)
{
    delete static_cast<WT_BlockRef*>(item);
}

// ---- format and sizes

char const* WT_BlockRef::format_name(WT_Integer32 format)
{
    if (format < Graphics_Hdr || format > Signature)
        return nullptr;
    return kFormatNames[format - Graphics_Hdr];
}

// The range checks protect the table lookup. For example, format 338 is column 3, where row 34 has
// an x, so it carries ints_34; format 346 is column 11, where row 2 has a dot.
WT_Boolean WT_BlockRef::carries(WT_Integer32 format, int row)
{
    if (row < 0 || row >= kRowCount || format < kFirstFormat || format >= kFirstFormat + kFormatColumns)
        return false;
    return kPresence[row][format - kFirstFormat] == 'x';
}

void WT_BlockRef::set_format(WT_Integer32 format)
{
    // Fields set for the old format may lie outside the new one's rows.
    if (format != m_format && m_fields)
        m_only_carried = false;
    m_format = format;
    update_list_entry_size();
}

// Counts what follows the length field: two format bytes, the closing byte and the carried rows. A
// Null reference gives 3 + 4 + 1 + 1 = 9 alone and 13 as a list entry, which adds the offset. The
// length is written ahead of the fields, so kBinaryBytes must match what write_row emits.
WT_Integer32 WT_BlockRef::binary_operand_size(WT_Boolean list_entry) const
{
    WT_Integer32 size = 2 + 1;
    for (int row = list_entry ? 0 : 1; row < kRowCount; ++row)
        if (carries(m_format, row))
            size += kBinaryBytes[row];
    return size;
}

// ---- field access by row

WT_Object* WT_BlockRef::field_object(int row)
{
    return field_in(own(row), row);
}

WT_Object* WT_BlockRef::field_in(Fields& f, int row)
{
    switch (row) {
    case 2: return &f.m_block_guid;
    case 3: return &f.m_time_03;
    case 4: return &f.m_time_04;
    case 5: return &f.m_encryption;
    case 8: return &f.m_block_meaning;
    case 9: return &f.m_guid_09;
    case 10: return &f.m_guid_10;
    case 12: return &f.m_time_12;
    case 13: return &f.m_guid_13;
    case 14: return &f.m_time_14;
    case 16: return &f.m_time_16;
    case 17: return &f.m_guid_17;
    case 18: return &f.m_time_18;
    case 19: return &f.m_guid_19;
    case 20: return &f.m_time_20;
    case 26: return &f.m_orientation;
    case 28: return &f.m_alignment;
    case 33: return &f.m_password;
    default: return nullptr;
    }
}

WT_Byte* WT_BlockRef::flag(int row)
{
    return flag_in(own(row), row);
}

WT_Byte* WT_BlockRef::flag_in(Fields& f, int row)
{
    switch (row) {
    case 6: return &f.m_flag_06;
    case 7: return &f.m_flag_07;
    case 15: return &f.m_flag_15;
    case 22: return &f.m_flag_22;
    case 23: return &f.m_flag_23;
    case 24: return &f.m_flag_24;
    default: return nullptr;
    }
}

// ---- writing

WT_Result WT_BlockRef::serialize(WT_File& file) const
{
    return serialize(file, false, false);
}

// Writes one field in the form the record needs. In binary the fields follow each other without
// separators; in ASCII, spaces divide them. The object and flag lookups come first, so the switch
// sees only plain values and the matrix.
WT_Result WT_BlockRef::write_row(WT_File& file, int row, WT_Boolean binary) const
{
    Fields const& f = fields();
    if (WT_Object const* field = field_object(row)) {
        if (!binary)
            WT_TRY(file.write(" "));
        // A time inside the record writes its record alone: nothing may come between.
        if (field->object_id() == FileTime_ID)
            WT_TRY(static_cast<WT_FileTime const*>(field)->serialize_field(file));
        else
            WT_TRY(field->serialize(file));
        return binary ? WT_Result(WT_Result::Ok) : file.write(" ");
    }
    // Binary records also hold the flag as a character, '1' or '0', not as the stored byte.
    if (WT_Byte const* f = flag(row))
        return binary ? file.write_byte(*f ? '1' : '0') : ascii_flag(file, *f);
    switch (row) {
    case 0:
    case 1: {
        // These two live in the object itself rather than in the shared fields, since they differ
        // between blocks with otherwise equal definitions.
        WT_Unsigned_Integer32 value = row == 0 ? m_file_offset : m_block_size;
        if (binary)
            return file.write_uint32(value);
        WT_TRY(file.write_padded_ascii_uint32(value));
        return file.write(" ");
    }
    case 11:
    case 21: {
        WT_Integer32 value = row == 11 ? f.m_int_11 : f.m_int_21;
        if (binary)
            return file.write_int32(value);
        WT_TRY(file.write_padded_ascii(value));
        return file.write(" ");
    }
    // The ASCII form adds no space here: row 26, carried by the same three formats, starts with
    // one.
    case 25: return binary ? write_double(file, f.m_real_25) : file.write_padded_ascii_double(f.m_real_25);
    case 27:
    case 30: {
        WT_Integer16 value = row == 27 ? f.m_short_27 : f.m_short_30;
        if (binary)
            return file.write_int16(value);
        WT_TRY(file.write_padded_ascii_int16(value));
        return file.write(" ");
    }
    case 29:
    case 31: {
        double const* values = row == 29 ? f.m_reals_29 : f.m_reals_31;
        if (binary)
            return write_doubles(file, values, 2);
        for (int i = 0; i < 2; ++i) {
            WT_TRY(file.write_padded_ascii_double(values[i]));
            WT_TRY(file.write(" "));
        }
        return WT_Result::Ok;
    }
    case 32:
        if (binary)
            return file.write_points(2, f.m_points_32);
        for (int i = 0; i < 2; ++i) {
            WT_TRY(file.write_padded_ascii_point(f.m_points_32[i]));
            WT_TRY(file.write(" "));
        }
        return WT_Result::Ok;
    case 34:
        for (int i = 0; i < 3; ++i) {
            if (binary) {
                WT_TRY(file.write_int32(f.m_ints_34[i]));
            } else {
                WT_TRY(file.write_padded_ascii(f.m_ints_34[i]));
                WT_TRY(file.write(" "));
            }
        }
        return WT_Result::Ok;
    case 35:
        if (binary)
            return write_doubles(file, f.m_matrix_35.elements(), 16);
        WT_TRY(file.write(" "));
        WT_TRY(f.m_matrix_35.write_padded(file));
        return file.write(" ");
    // Every row from 0 to 35 is handled above, so a row added to the table without a writer ends
    // here.
    default: return WT_Result::Not_Supported;
    }
}

// Writes the record in one of three roles. A stand-alone record notes its offset, passes it to
// end_block_at and joins the directory; a list entry adds row 0; a rewrite does neither. Targets
// of version 600 or more are refused before anything is written.
WT_Result WT_BlockRef::serialize(WT_File& file, WT_Boolean list_entry, WT_Boolean rewriting) const
{
    if (file.heuristics().target_version() >= 600)
        return WT_Result::Bad_Usage;
    WT_TRY(file.flush_delayed_drawable());
    // The record reaches the stream as it is: its offset is taken from the stream and the
    // rewrite at close overwrites it byte for byte.
    WT_Uncompressed_Write uncompressed(file.heuristics());
    bool binary = file.heuristics().allow_binary_data();
    bool standalone = !list_entry && !rewriting;
    if (binary) {
        if (!list_entry)
            update_list_entry_size();
        WT_TRY(file.write_byte('{'));
        if (standalone) {
            WT_Unsigned_Integer32 position = 0;
            WT_TRY(file.stream_tell_action()(file, position));
            // The opening brace is already out, so the record began one byte earlier: position 101
            // gives offset 100.
            m_file_offset = position - 1;
            WT_TRY(file.end_block_at(m_file_offset));
        }
        WT_TRY(file.write_int32(binary_operand_size(list_entry)));
        WT_TRY(file.write_uint16(static_cast<WT_Unsigned_Integer16>(m_format)));
    } else {
        WT_TRY(file.write_indent());
        if (standalone) {
            WT_Unsigned_Integer32 position = 0;
            WT_TRY(file.stream_tell_action()(file, position));
            WT_Integer32 indent = file.tab_level() > 0 ? file.tab_level() : 0;
            // Measured back from the position after the indent, by 2 plus one per tab level:
            // position 50 at level 3 gives 45. A negative level counts as 0.
            m_file_offset = position - 2 - static_cast<WT_Unsigned_Integer32>(indent);
            WT_TRY(file.end_block_at(m_file_offset));
        }
        WT_TRY(file.write("(BlockRef "));
        // ASCII identifies the format by name, so an id without one, such as 350, cannot be
        // written; binary stores the number instead.
        char const* name = format_name(m_format);
        if (!name)
            return WT_Result::Not_Supported;
        WT_TRY(file.write_quoted_string(name, true));
        WT_TRY(file.write(" "));
    }
    // Ascending row order is the record's layout, and the reader's stages follow the same order.
    // Row 0, the offset, appears only in list entries.
    for (int row = list_entry ? 0 : 1; row < kRowCount; ++row)
        if (carries(m_format, row))
            WT_TRY(write_row(file, row, binary));
    WT_TRY(file.write(binary ? "}" : ")"));
    // The directory gets the reference only once the record is completely written, with its offset
    // already set.
    if (standalone)
        return file.directory_in_place().add(*this);
    return WT_Result::Ok;
}

// ---- attribute behaviour

WT_Result WT_BlockRef::process(WT_File& file)
{
    return file.call_action(file.blockref_action(), *this);
}

WT_Result WT_BlockRef::default_process(WT_BlockRef& block_ref, WT_File& file)
{
    file.rendition().blockref() = block_ref;
    return WT_Result::Ok;
}

WT_Result WT_BlockRef::sync(WT_File& file) const
{
    WT_BlockRef& in_effect = file.rendition().blockref();
    // Equality leaves out offset and block size, so a reference that differs from the one in
    // effect only there is not written again.
    if (equals(in_effect))
        return WT_Result::Ok;
    file.rendition().blockref() = *this;
    return serialize(file);
}

// ---- comparing

WT_Boolean WT_BlockRef::row_equals(WT_BlockRef const& other, int row) const
{
    if (WT_Object const* field = field_object(row)) {
        WT_Object const& theirs = *other.field_object(row);
        switch (field->object_id()) {
        case Guid_ID: return static_cast<WT_Guid const&>(*field) == static_cast<WT_Guid const&>(theirs);
        case FileTime_ID: return static_cast<WT_FileTime const&>(*field) == theirs;
        case Password_ID: return static_cast<WT_Password const&>(*field) == static_cast<WT_Password const&>(theirs);
        default:
            return static_cast<WT_Keyword_Field const&>(*field).value() ==
                   static_cast<WT_Keyword_Field const&>(theirs).value();
        }
    }
    if (WT_Byte const* f = flag(row))
        return *f == *other.flag(row);
    Fields const& f = fields();
    Fields const& o = other.fields();
    switch (row) {
    case 11: return f.m_int_11 == o.m_int_11;
    case 21: return f.m_int_21 == o.m_int_21;
    case 25: return same_double(f.m_real_25, o.m_real_25);
    case 27: return f.m_short_27 == o.m_short_27;
    case 29: return same_double(f.m_reals_29[0], o.m_reals_29[0]) && same_double(f.m_reals_29[1], o.m_reals_29[1]);
    case 30: return f.m_short_30 == o.m_short_30;
    case 31: return same_double(f.m_reals_31[0], o.m_reals_31[0]) && same_double(f.m_reals_31[1], o.m_reals_31[1]);
    case 32: return f.m_points_32[0] == o.m_points_32[0] && f.m_points_32[1] == o.m_points_32[1];
    case 34: return std::memcmp(f.m_ints_34, o.m_ints_34, sizeof(f.m_ints_34)) == 0;
    case 35:
        for (int i = 0; i < 16; ++i)
            if (!same_double(f.m_matrix_35.elements()[i], o.m_matrix_35.elements()[i]))
                return false;
        return true;
    // Reached by rows 0 and 1, which thus never make two references differ.
    default: return true;
    }
}

// Compares the carried rows from 2 on, so leftovers outside the format do not matter. Two Graphics
// references, for example, are compared by rows 2, 3, 4 and 6 alone. The id check must precede the
// cast.
WT_Boolean WT_BlockRef::equals(WT_Object const& other) const
{
    if (other.object_id() != BlockRef_ID)
        return false;
    WT_BlockRef const& theirs = static_cast<WT_BlockRef const&>(other);
    if (m_format != theirs.m_format)
        return false;
    for (int row = 2; row < kRowCount; ++row)
        if (carries(m_format, row) && !row_equals(theirs, row))
            return false;
    return true;
}
