/*
 * Holds two kinds of opcode in memory and writes them back: one kept as the exact bytes read, the
 * other split into a description and a data block. Reading is resumable in both: m_stage and the
 * gathered bytes stay in the object, so after Need_More_Data the same call can be made again and
 * carries on where it stopped. Writing follows the file's heuristics: the raw bytes go out with
 * compression switched off, while the described block takes its text or binary form from
 * allow_binary_data. Processing hands the object to the action held by the file.
 */
#include "w2d/objects/unknown.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "w2d/stream/file.h"

// ---- WT_Unknown ----

WT_Result WT_Unknown::materialize(WT_Opcode const& opcode, WT_File& file)
{
    // The flag is set only once the capture is complete, so an object that is still waiting for
    // bytes does not count as materialized.
    WT_Result result = skip_operands(opcode, file);
    if (result == WT_Result::Ok)
        set_materialized(true);
    return result;
}

// The bytes are collected while they are consumed (never re-read by seeking back), so the
// capture works inside compressed blocks, over read-ahead stream actions and beyond 64 KiB.
WT_Result WT_Unknown::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    // Only a fresh start drops the old bytes and stores the token. A resumed call arrives with
    // stage 1 and must keep what it has, or the token would go in twice.
    if (m_stage == 0) {
        std::vector<WT_Byte>().swap(m_bytes);
        switch (opcode.type()) {
        case WT_Opcode::Extended_ASCII:
            m_bytes.assign(opcode.token(), opcode.token() + opcode.token_length());
            break;
        case WT_Opcode::Extended_Binary: {
            WT_Integer32 size = opcode.binary_size();
            // These early returns leave the stage at 0. A size of 1 cannot be valid, because the
            // size counts the two-byte id.
            if (size == 0)
                return WT_Result::Unknown_Format;
            if (size < 2)
                return WT_Result::Corrupt_Data;
            // The token of a binary opcode is 7 bytes: "{", four bytes of size and two bytes of
            // id. They have already been consumed, so they are stored here to make the capture
            // complete.
            m_bytes.assign(opcode.token(), opcode.token() + 7);
            break;
        }
        default: return WT_Result::Wrong_Opcode_Kind;
        }
        m_stage = 1;
    }
    WT_Result result;
    if (opcode.type() == WT_Opcode::Extended_ASCII)
        result = file.skip_to_closing_paren(opcode.paren_depth(), &m_bytes);
    else {
        // The size counts the id (already in the token), the operands and the closing "}".
        long long whole = static_cast<long long>(opcode.binary_size()) + 5;
        // The 5 added bytes are "{" and the size field, which the size does not count. With a size
        // of 10 the whole opcode is 15 bytes; 7 are in m_bytes already and 8 are still to come.
        // The sum is made in 64 bits because a size close to the 32-bit limit would overflow.
        if (whole > 0x7FFFFFFF) {
            m_stage = 0;
            return WT_Result::Corrupt_Data;
        }
        result = file.read_byte_block(static_cast<WT_Integer32>(whole), m_bytes);
    }
    // The stage survives only Need_More_Data. Success and real errors both return it to 0, so the
    // next call begins a new capture.
    if (result == WT_Result::Ok)
        m_stage = 0;
    else if (result != WT_Result::Need_More_Data)
        m_stage = 0;
    return result;
}

WT_Result WT_Unknown::process(WT_File& file)
{
    return file.call_action(file.unknown_action(), *this);
}

WT_Result WT_Unknown::serialize(WT_File& file) const
{
    // Output that the file still holds back goes first, under the caller's own compression
    // setting, so the order in the stream is kept.
    WT_Result result = file.flush_delayed_drawable();
    if (result != WT_Result::Ok)
        return result;
    // The bytes go out exactly as read: any open compressed block is closed first.
    WT_Boolean compression = file.heuristics().allow_data_compression();
    file.heuristics().set_allow_data_compression(false);
    if (!m_bytes.empty())
        result = file.write_bytes(static_cast<int>(m_bytes.size()), m_bytes.data());
    // Reached after a failed write too, so the caller's setting comes back in either case.
    file.heuristics().set_allow_data_compression(compression);
    return result;
}

WT_Result WT_Unknown::default_process(WT_Unknown&, WT_File&)
{
    return WT_Result::Ok;
}

// ---- WT_UserData ----

WT_UserData::WT_UserData() : m_size(0), m_data(nullptr), m_owns_data(false), m_stage(0) {}

// A negative size is stored as 0. m_owns_data becomes true only for the buffer allocated here; a
// borrowed pointer is kept as it is and release() leaves it alone.
WT_UserData::WT_UserData(WT_String const& description, WT_Integer32 size, WT_Byte* data, WT_Boolean copy)
    : m_description(description), m_size(size > 0 ? size : 0), m_data(nullptr), m_owns_data(false), m_stage(0)
{
    if (copy && m_size > 0 && data) {
        m_data = new (std::nothrow) WT_Byte[m_size];
        if (!m_data)
            throw WT_Result::No_Memory;
        std::memcpy(m_data, data, m_size);
        m_owns_data = true;
    } else {
        m_data = data;
    }
}

// The members are set to an empty state first because the assignment calls release(), which reads
// m_owns_data and m_data. The copy owns its data even when the source only borrows it.
WT_UserData::WT_UserData(WT_UserData const& other)
    : WT_Object(other), m_description(other.m_description), m_size(0), m_data(nullptr), m_owns_data(false), m_stage(0)
{
    *this = other;
}

WT_UserData& WT_UserData::operator=(WT_UserData const& other)
{
    if (&other == this)
        return *this;
    // The new buffer is filled before the old one is released: if the allocation fails, the
    // exception leaves this object unchanged.
    WT_Byte* data = nullptr;
    if (other.m_size > 0 && other.m_data) {
        data = new (std::nothrow) WT_Byte[other.m_size];
        if (!data)
            throw WT_Result::No_Memory;
        std::memcpy(data, other.m_data, other.m_size);
    }
    release();
    WT_Object::operator=(other);
    m_description = other.m_description;
    m_size = other.m_size;
    m_data = data;
    m_owns_data = data != nullptr;
    m_stage = 0;
    return *this;
}

WT_UserData::~WT_UserData()
{
    release();
}

// Frees the buffer only when it is owned, then clears pointer, flag and size together so that a
// second call does nothing.
void WT_UserData::release()
{
    if (m_owns_data)
        delete[] m_data;
    m_data = nullptr;
    m_owns_data = false;
    m_size = 0;
}

// Stages: 0 start, 1 description, 2 size, 3 data, 4 closing byte or parenthesis.
WT_Result WT_UserData::materialize(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII && opcode.type() != WT_Opcode::Extended_Binary)
        return WT_Result::Wrong_Opcode_Kind;
    bool ascii = opcode.type() == WT_Opcode::Extended_ASCII;
    WT_Result result;
    // The readers below skip leading white space themselves, and only when they start afresh.
    for (;;) {
        switch (m_stage) {
        case 0:
            // Data from an earlier read is dropped only here, at the start; later stages rely on
            // m_size and m_incoming surviving between calls.
            release();
            m_incoming.clear();
            m_stage = 1;
            break;
        case 1: {
            std::string text;
            if ((result = file.read_ascii_string(text, kMaxDescriptionLength)) != WT_Result::Ok)
                return result;
            m_description.set(static_cast<WT_Integer32>(text.size()), text.data());
            m_stage = 2;
            break;
        }
        case 2: {
            WT_Integer32 size;
            if (ascii) {
                if ((result = file.read_ascii(size)) != WT_Result::Ok)
                    return result;
            } else if ((result = file.read_int32(size)) != WT_Result::Ok) {
                return result;
            }
            // A negative size must stop here: it would turn into a huge count in the allocation
            // and the copy below.
            if (size < 0) {
                m_stage = 0;
                return WT_Result::Corrupt_Data;
            }
            // From here until the data is complete, data_size() already gives the new size while
            // data() is still null.
            m_size = size;
            m_stage = 3;
            break;
        }
        case 3:
            if (ascii) {
                // Hex pairs, a byte at a time, gathered as they arrive.
                while (static_cast<WT_Integer32>(m_incoming.size()) < m_size) {
                    WT_Byte byte;
                    // Bytes already gathered stay in m_incoming when the input runs out. With a
                    // size of 4 and 2 bytes read, the next call enters the loop again and reads
                    // the remaining 2.
                    if ((result = file.read_hex(1, &byte)) != WT_Result::Ok)
                        return result;
                    m_incoming.push_back(byte);
                }
            } else if ((result = file.read_byte_block(m_size, m_incoming)) != WT_Result::Ok) {
                return result;
            }
            // With a size of 0 no buffer is made and m_data stays null.
            if (m_size > 0) {
                m_data = new (std::nothrow) WT_Byte[m_size];
                if (!m_data)
                    return WT_Result::No_Memory;
                std::memcpy(m_data, m_incoming.data(), m_size);
                m_owns_data = true;
            }
            // Swapping with an empty vector gives the memory back, where clear() could keep it;
            // the data would otherwise be held twice.
            std::vector<WT_Byte>().swap(m_incoming);
            m_stage = 4;
            break;
        case 4:
            if (ascii) {
                if ((result = opcode.skip_to_closing_paren(file)) != WT_Result::Ok)
                    return result;
            } else {
                WT_Byte close;
                if ((result = file.read_byte(close)) != WT_Result::Ok)
                    return result;
                // The binary form must end with "}" directly after the data.
                if (close != '}') {
                    m_stage = 0;
                    return WT_Result::Corrupt_Data;
                }
            }
            m_stage = 0;
            set_materialized(true);
            return WT_Result::Ok;
        default: m_stage = 0; return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_UserData::process(WT_File& file)
{
    return file.call_action(file.user_data_action(), *this);
}

WT_Result WT_UserData::serialize(WT_File& file) const
{
    // The description travels as quoted 8-bit text that the reader takes back whole: UTF-16
    // text, a NUL inside it or more than the reader holds cannot travel, and the write fails
    // before anything is written rather than carry a cut or emptied description.
    char const* text = m_description.is_ascii() ? m_description.ascii() : "";
    // strlen stops at the first NUL, so a four-character text with a NUL in third place measures 2
    // against 4 and is refused. A length of 65534 passes, 65535 does not.
    if (m_description.form() == WT_String::Unicode || std::strlen(text) != static_cast<std::size_t>(m_description.length()) ||
        m_description.length() >= kMaxDescriptionLength)
        return WT_Result::Not_Supported;
    std::string const quoted = WT_File::quoted_string(text, true);
    WT_Result result = file.flush_delayed_drawable();
    if (result != WT_Result::Ok || (result = file.desired_rendition().sync(file, 0x2C210C)) != WT_Result::Ok)
        return result;
    WT_Integer32 const quoted_size = static_cast<WT_Integer32>(quoted.size());
    // Both forms write the fields in the order in which the stages of materialize read them:
    // description, size, data, closing character.
    if (!file.heuristics().allow_binary_data()) {
        if ((result = file.write_indent()) != WT_Result::Ok || (result = file.write("(UserData ")) != WT_Result::Ok ||
            (result = file.write(quoted_size, quoted.data())) != WT_Result::Ok || (result = file.write(" ")) != WT_Result::Ok ||
            (result = file.write_ascii(m_size)) != WT_Result::Ok || (result = file.write(" ")) != WT_Result::Ok)
            return result;
        if (m_size > 0 && (result = file.write_hex(m_size, m_data)) != WT_Result::Ok)
            return result;
        return file.write(" )");
    }
    // The size field counts the bytes after it: the id, the description as written (escapes
    // included), the data size, the data and the closing brace.
    std::int64_t const count = 2 + static_cast<std::int64_t>(quoted_size) + 4 + m_size + 1;
    // A quoted description of 6 bytes with 10 bytes of data gives 2 + 6 + 4 + 10 + 1 = 23. The sum
    // is 64-bit so that this test sees a count too large for the size field.
    if (count > 0x7FFFFFFF)
        return WT_Result::Not_Supported;
    if ((result = file.write_byte('{')) != WT_Result::Ok ||
        (result = file.write_int32(static_cast<WT_Integer32>(count))) != WT_Result::Ok ||
        (result = file.write_uint16(354)) != WT_Result::Ok || (result = file.write(quoted_size, quoted.data())) != WT_Result::Ok ||
        (result = file.write_int32(m_size)) != WT_Result::Ok)
        return result;
    if (m_size > 0 && (result = file.write_bytes(m_size, m_data)) != WT_Result::Ok)
        return result;
    return file.write_byte('}');
}

WT_Result WT_UserData::skip_operands(WT_Opcode const&, WT_File&)
{
    return WT_Result::Ok;
}

WT_Result WT_UserData::default_process(WT_UserData&, WT_File&)
{
    return WT_Result::Ok;
}
