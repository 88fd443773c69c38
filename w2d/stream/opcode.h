#pragma once
// Reads and classifies one opcode token: single byte, extended ASCII "(Name", extended binary
// "{" size id; in option mode also bare tokens and the closing ")".
#include "w2d/stream/result.h"
#include "w2d/stream/types.h"

class WT_Attribute_State;
class WT_File;
class WT_Object;
class WT_Object_Storage;

class WT_Opcode {
public:
    enum WT_Type { Single_Byte = 0, Extended_ASCII = 1, Extended_Binary = 2, Bare_Token = 3, Close_Paren = 4 };

    // Longest token accepted, "(" included.
    static const int kMaxTokenLength = 40;

    WT_Opcode();

    WT_Integer32 paren_depth() const { return m_start_depth; }
    WT_Integer32 token_length() const { return m_token_length; }
    WT_Byte const* token() const { return m_token; }
    WT_Type type() const { return static_cast<WT_Type>(m_type); }
    WT_Result skip_to_closing_paren(WT_File& file) const;

    // Resumable: Need_More_Data keeps the bytes gathered so far.
    WT_Result read_next(WT_File& file, WT_Boolean option_mode = false);
    // What read_next does for a single-byte opcode already decoded and waiting (past the
    // header, between opcodes); false, with nothing taken, for everything else.
    inline WT_Boolean take_waiting_single_byte(WT_File& file);
    // Between two opcodes: nothing of the next one read yet.
    WT_Boolean idle() const { return m_stage == New || m_stage == Complete; }
    // Becomes the single-byte opcode byte, read at paren depth depth.
    void set_single_byte(WT_Byte byte, WT_Integer32 depth)
    {
        m_start_depth = depth;
        m_token[0] = byte;
        m_token[1] = 0;
        m_token_length = 1;
        m_type = Single_Byte;
        m_stage = Complete;
    }

    // The factory: a new object for this opcode (owned by the caller), or null with the
    // reason in result. Counts the opcode in the file's statistics. With spare, an object of
    // the class the spare held is built in its storage.
    WT_Object* create_object(WT_Attribute_State& rendition, WT_Result& result, WT_File& file,
                             WT_Object_Storage* spare = nullptr) const;

    // The extended binary size and id (token bytes 1-4 and 5-6).
    WT_Integer32 binary_size() const;
    WT_Unsigned_Integer16 binary_id() const;
    // True when the token is exactly text (NUL-terminated), "(" included.
    WT_Boolean token_is(char const* text) const;

    static WT_Boolean is_token_char(WT_Byte byte);
    static WT_Boolean is_token_terminator(WT_Byte byte);

protected:
    enum Stage { New = 0, Complete = 1, Skipping_Whitespace = 2, First_Byte = 3, Rest = 4 };

    WT_Integer32 m_token_length;
    WT_Byte m_token[44];
    WT_Integer32 m_type;
    WT_Integer32 m_stage;
    WT_Integer32 m_start_depth;
};

class WT_Optioncode : public WT_Opcode {
public:
    WT_Optioncode() : m_option_id(-1) {}
    virtual ~WT_Optioncode() {}

    WT_Result read_optioncode(WT_File& file);
    // Maps the token to the owner's option number, stores it and returns it.
    virtual WT_Integer32 option_id() = 0;

protected:
    WT_Integer32 m_option_id;
};
