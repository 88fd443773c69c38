/*
 * Reads one opcode token at a time and sorts it by its first byte. read_next is a state machine
 * whose stage, token bytes and starting depth live in the object, so a call that ran out of data
 * is repeated on the same object and goes on where it stopped. The first token of a stream is the
 * header label, checked apart. Option codes share the reader in option mode, where bare tokens and
 * a closing parenthesis are valid too.
 */
#include "w2d/stream/opcode.h"

#include <cstring>

#include "w2d/stream/file.h"

WT_Opcode::WT_Opcode() : m_token_length(0), m_type(Single_Byte), m_stage(New), m_start_depth(0)
{
    std::memset(m_token, 0, sizeof(m_token));
}

WT_Result WT_Opcode::skip_to_closing_paren(WT_File& file) const
{
    return file.skip_to_closing_paren(m_start_depth);
}

// The size is little-endian: bytes 2C 01 00 00 after the brace give 300. Widening to unsigned
// first keeps the shift by 24 out of the sign bit.
WT_Integer32 WT_Opcode::binary_size() const
{
    return static_cast<WT_Integer32>(static_cast<WT_Unsigned_Integer32>(m_token[1]) |
                                     (static_cast<WT_Unsigned_Integer32>(m_token[2]) << 8) |
                                     (static_cast<WT_Unsigned_Integer32>(m_token[3]) << 16) |
                                     (static_cast<WT_Unsigned_Integer32>(m_token[4]) << 24));
}

WT_Unsigned_Integer16 WT_Opcode::binary_id() const
{
    return static_cast<WT_Unsigned_Integer16>(m_token[5] | (m_token[6] << 8));
}

// The length must agree too, so a token that merely begins with text does not match.
WT_Boolean WT_Opcode::token_is(char const* text) const
{
    std::size_t n = std::strlen(text);
    return static_cast<std::size_t>(m_token_length) == n && std::memcmp(m_token, text, n) == 0;
}

WT_Boolean WT_Opcode::is_token_char(WT_Byte byte)
{
    return byte >= 0x21 && byte <= 0x7A && byte != '(' && byte != ')';
}

// A byte such as '{' is neither a token character nor a terminator, and read_next rejects a token
// that runs into it.
WT_Boolean WT_Opcode::is_token_terminator(WT_Byte byte)
{
    return byte == 0 || byte == '\t' || byte == '\n' || byte == '\r' || byte == ' ' || byte == '(' || byte == ')';
}

WT_Result WT_Opcode::read_next(WT_File& file, WT_Boolean option_mode)
{
    WT_Result result;
    if (!file.header_read()) {
        // The first opcode of a stream is its header label, read without skipping anything.
        if ((result = file.read(6, m_token)) != WT_Result::Ok)
            return result;
        m_token_length = 6;
        m_token[6] = 0;
        bool w2d = std::memcmp(m_token, "(W2D V", 6) == 0;
        if (!w2d && std::memcmp(m_token, "(DWF V", 6) != 0)
            return WT_Result::Bad_Header;
        if (w2d)
            file.heuristics().set_w2d_header(true);
        m_type = Extended_ASCII;
        // Taken before the parenthesis is counted, so this is the depth outside the header.
        m_start_depth = file.paren_depth();
        file.increment_paren_depth();
        m_stage = Complete;
        file.set_header_read(true);
        return WT_Result::Ok;
    }

    // Only a new token records its depth. A resumed one may have counted its own parenthesis
    // already and would record a depth one too high.
    if (m_stage == New || m_stage == Complete) {
        m_start_depth = file.paren_depth();
        // Most opcodes are a single byte already decoded and waiting.
        if (!option_mode && take_waiting_single_byte(file))
            return WT_Result::Ok;
        m_stage = Skipping_Whitespace;
    }
    for (;;) {
        switch (m_stage) {
        case Skipping_Whitespace:
        case First_Byte: {
            // The first byte that is not white space starts the token; it is taken as it is
            // rather than given back and read again.
            WT_Byte byte;
            do {
                if ((result = file.read_byte(byte)) != WT_Result::Ok)
                    return result;
            } while (WT_File::is_whitespace(byte));
            m_token[0] = byte;
            m_token[1] = 0;
            m_token_length = 1;
            if (byte == '(') {
                m_type = Extended_ASCII;
                file.increment_paren_depth();
            } else if (byte == ')') {
                if (!option_mode) {
                    m_stage = Complete;
                    return WT_Result::Corrupt_Data;
                }
                m_type = Close_Paren;
                // The parenthesis is left for the option's owner, so it goes back to the stream
                // and the token ends up empty.
                if ((result = file.put_back_byte(byte)) != WT_Result::Ok)
                    return result;
                m_token_length = 0;
                m_token[0] = 0;
                m_stage = Complete;
                return WT_Result::Ok;
            } else if (byte == '{') {
                m_type = Extended_Binary;
            } else if (option_mode) {
                m_type = Bare_Token;
            } else {
                m_type = Single_Byte;
                m_stage = Complete;
                return WT_Result::Ok;
            }
            // Set before more is read, so that a resumed call does not take a second first byte.
            m_stage = Rest;
            break;
        }
        case Rest:
            if (m_type == Extended_Binary) {
                // Four bytes of size and two of id; the token length stays 1.
                if ((result = file.read(6, m_token + 1)) != WT_Result::Ok)
                    return result;
                m_token[7] = 0;
                m_stage = Complete;
                return WT_Result::Ok;
            }
            for (;;) {
                WT_Byte byte;
                if ((result = file.read_byte(byte)) != WT_Result::Ok)
                    return result;
                if (is_token_char(byte)) {
                    m_token[m_token_length++] = byte;
                    // The 41st byte still fits the 44-byte buffer; it is then overwritten by the
                    // terminating zero and the token refused, while 40 bytes pass.
                    if (m_token_length > kMaxTokenLength) {
                        m_token[kMaxTokenLength] = 0;
                        m_stage = Complete;
                        return WT_Result::Corrupt_Data;
                    }
                    continue;
                }
                if (!is_token_terminator(byte)) {
                    m_token[m_token_length] = 0;
                    m_stage = Complete;
                    return WT_Result::Corrupt_Data;
                }
                m_token[m_token_length] = 0;
                m_stage = Complete;
                // The terminator may be a parenthesis that matters to whoever reads the operands,
                // so it is not consumed.
                return file.put_back_byte(byte);
            }
        default: m_stage = Skipping_Whitespace; break;
        }
    }
}

WT_Result WT_Optioncode::read_optioncode(WT_File& file)
{
    m_option_id = -1;
    return read_next(file, true);
}
