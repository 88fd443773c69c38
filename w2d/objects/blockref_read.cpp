// Reading block references: one resumable machine for both stream forms, the stand-alone
// record and the directory entry. Every row is a stage of its own; rows of several reads
// keep their part, and an embedded field keeps its opcode until it is read.
#include <cstring>
#include <new>
#include <string>

#include "w2d/objects/block_io.h"
#include "w2d/objects/blockref.h"
#include "w2d/objects/result_check.h"
#include "w2d/stream/file.h"

namespace {

// Puts the bytes together with b[7] as the most significant, so the result does not depend on the
// byte order of the host. For example, six zero bytes followed by F0 3F give 0x3FF0000000000000,
// which is 1.0. The memcpy moves the bits without breaking the aliasing rules.
double double_from(WT_Byte const* b)
{
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | b[i];
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

WT_Result read_double(WT_File& file, double& value)
{
    WT_Byte b[8];
    WT_TRY(file.read(8, b));
    value = double_from(b);
    return WT_Result::Ok;
}

WT_Result read_doubles(WT_File& file, double* values, int count)
{
    // Room for 16 doubles, so count must not exceed 16. The matrix of row 35 uses all of it.
    WT_Byte b[128];
    WT_TRY(file.read(8 * count, b));
    for (int i = 0; i < count; ++i)
        values[i] = double_from(b + 8 * i);
    return WT_Result::Ok;
}

// Takes exactly one byte. A tab or a line break between two numbers is Corrupt_Data, just like a
// letter.
WT_Result expect_space(WT_File& file)
{
    WT_Byte byte;
    WT_TRY(file.read_byte(byte));
    return byte == ' ' ? WT_Result(WT_Result::Ok) : WT_Result(WT_Result::Corrupt_Data);
}

} // namespace

WT_Result WT_BlockRef::materialize(WT_Opcode const& opcode, WT_File& file)
{
    return read(opcode, file, false, true);
}

WT_Result WT_BlockRef::materialize(WT_Opcode const& opcode, WT_File& file, WT_Boolean list_entry)
{
    // A list entry also carries row 0 and is not added to the directory again. With list_entry
    // false this is the same read as the two-argument form.
    return read(opcode, file, list_entry, !list_entry);
}

WT_Result WT_BlockRef::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    // Skipping runs the full read and overwrites the fields of this object. Only the directory and
    // the desired rendition stay untouched.
    return read(opcode, file, false, false);
}

WT_Result WT_BlockRef::read_name(WT_Opcode const& opcode, WT_File& file, WT_Boolean& matched)
{
    matched = false;
    if (m_part == 0) {
        std::string name;
        WT_TRY(file.read_ascii_string(name, 40));
        // The first matching name wins. The loop needs the format values from Graphics_Hdr to
        // Signature to follow one another without gaps.
        for (WT_Integer32 format = Graphics_Hdr; format <= Signature; ++format)
            if (name == format_name(format)) {
                m_format = format;
                matched = true;
                return WT_Result::Ok;
            }
        // The name has been consumed by now. Part 1 makes a repeated call go on with the skip
        // instead of taking the next bytes for a name.
        m_part = 1;
    }
    // An unknown name: the record is passed over up to its ")".
    WT_TRY(opcode.skip_to_closing_paren(file));
    m_part = 0;
    return WT_Result::Ok;
}

// Part 0 fetches the opcode and part 1 reads the field with it. The opcode is dropped only after
// success, because a field that stops halfway needs the same one on the next call. m_part stays at
// 1 here and is cleared by read when it moves to the next row.
WT_Result WT_BlockRef::read_field_object(WT_File& file, WT_Object& field)
{
    if (m_part == 0) {
        WT_TRY(wt_block_io::read_embedded_opcode(m_field_opcode, file));
        m_part = 1;
    }
    WT_TRY(field.materialize(*m_field_opcode, file));
    m_field_opcode.reset();
    return WT_Result::Ok;
}

WT_Result WT_BlockRef::read_row(WT_Opcode const&, WT_File& file, int row, WT_Boolean ascii)
{
    if (WT_Object* field = field_object(row))
        return read_field_object(file, *field);
    // The binary form stores the digit as a character, so the byte 0x31 sets the flag to 0xFF
    // while a byte of value 1 changes nothing. The ASCII form compares the parsed number instead.
    if (WT_Byte* f = flag(row)) {
        // Any other value leaves the flag as it was.
        if (ascii) {
            WT_Unsigned_Integer16 value;
            WT_TRY(file.read_ascii_uint16(value));
            if (value == 1 || value == 0)
                *f = value ? 0xFF : 0;
        } else {
            WT_Byte value;
            WT_TRY(file.read_byte(value));
            if (value == '1' || value == '0')
                *f = value == '1' ? 0xFF : 0;
        }
        return WT_Result::Ok;
    }
    switch (row) {
    case 0: return ascii ? file.read_ascii_uint32(m_file_offset) : file.read_uint32(m_file_offset);
    case 1: return ascii ? file.read_ascii_uint32(m_block_size) : file.read_uint32(m_block_size);
    case 11: return ascii ? file.read_ascii(own(row).m_int_11) : file.read_int32(own(row).m_int_11);
    case 21: return ascii ? file.read_ascii(own(row).m_int_21) : file.read_int32(own(row).m_int_21);
    case 25: return ascii ? file.read_ascii_double(own(row).m_real_25) : read_double(file, own(row).m_real_25);
    case 27: return ascii ? file.read_ascii_int16(own(row).m_short_27) : file.read_int16(own(row).m_short_27);
    case 30: return ascii ? file.read_ascii_int16(own(row).m_short_30) : file.read_int16(own(row).m_short_30);
    case 29:
    case 31:
    case 32:
    {
        double* reals = row == 29 ? own(row).m_reals_29 : own(row).m_reals_31;
        if (!ascii)
            return row == 32 ? file.read_points(2, own(row).m_points_32) : read_doubles(file, reals, 2);
        // Parts: 0 the first number, 1 the space between, 2 the second number.
        while (m_part < 3) {
            // Halving the part gives the element: part 0 fills element 0 and part 2 fills element
            // 1. The part advances only after success, so a repeated call resumes at the piece
            // that failed.
            if (m_part == 1)
                WT_TRY(expect_space(file));
            else if (row == 32)
                WT_TRY(file.read_ascii_point(own(row).m_points_32[m_part / 2]));
            else
                WT_TRY(file.read_ascii_double(reals[m_part / 2]));
            ++m_part;
        }
        return WT_Result::Ok;
    }
    case 34:
        // Here the part is itself the index of the next integer, in both forms.
        while (m_part < 3) {
            WT_TRY(ascii ? file.read_ascii(own(row).m_ints_34[m_part]) : file.read_int32(own(row).m_ints_34[m_part]));
            ++m_part;
        }
        return WT_Result::Ok;
    case 35: {
        if (ascii)
            return own(row).m_matrix_35.read(file);
        // The elements go through a local array, so the matrix is set only once all 128 bytes have
        // arrived.
        double elements[16];
        WT_TRY(read_doubles(file, elements, 16));
        own(row).m_matrix_35.set(elements);
        return WT_Result::Ok;
    }
    default: return WT_Result::Not_Supported;
    }
}

WT_Result WT_BlockRef::read(WT_Opcode const& opcode, WT_File& file, WT_Boolean list_entry, WT_Boolean record)
{
    bool ascii = opcode.type() == WT_Opcode::Extended_ASCII;
    if (!ascii && opcode.type() != WT_Opcode::Extended_Binary)
        return WT_Result::Not_Supported;
    // Row 0 belongs to directory entries only. A stand-alone record starts at row 1.
    const WT_Integer32 first_row_stage = list_entry ? Stage_First_Row : Stage_First_Row + 1;
    // Stage 0 means that no read is under way. The binary form has no name stage, so its rows are
    // chosen by the m_format the object already holds.
    if (m_stage == 0) {
        m_stage = ascii ? WT_Integer32(Stage_Name) : first_row_stage;
        m_part = 0;
    }
    while (m_stage != Stage_Close) {
        if (m_stage == Stage_Name) {
            WT_Boolean matched;
            WT_TRY(read_name(opcode, file, matched));
            // A record with an unknown name still counts as read, but it never reaches the
            // directory or the rendition.
            if (!matched) {
                m_stage = 0;
                set_materialized(true);
                return WT_Result::Ok;
            }
            m_stage = first_row_stage;
        } else if (m_stage >= Stage_First_Row && m_stage < Stage_Close) {
            int row = m_stage - Stage_First_Row;
            // A row the format does not carry takes no bytes from the stream. Its stage is simply
            // passed.
            if (carries(m_format, row))
                WT_TRY(read_row(opcode, file, row, ascii));
            ++m_stage;
            m_part = 0;
        } else {
            return WT_Result::Not_Supported;
        }
    }
    // If this fails, the stage stays at Stage_Close and the next call retries only the end of the
    // record.
    WT_TRY(wt_block_io::read_record_end(opcode, file));
    m_stage = 0;
    set_materialized(true);
    if (!record)
        return WT_Result::Ok;
    WT_TRY(file.directory_in_place().add(*this));
    file.desired_rendition().blockref() = *this;
    return WT_Result::Ok;
}
