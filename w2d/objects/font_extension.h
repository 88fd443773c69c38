/*
 * Declares an attribute made of two strings, together with the reading, writing, skipping and
 * comparing of it. A read may take several calls: m_stage records which part comes next, from the
 * leading white space to the closing parenthesis, and starts at 0 in both constructors.
 */
#pragma once
// Two strings that extend the font description: "(FontExtension" first second ")".
#include "w2d/stream/object.h"
#include "w2d/stream/stream_string.h"

class WT_Font_Extension : public WT_Attribute {
public:
    WT_Font_Extension() : m_stage(0) {}
    WT_Font_Extension(WT_String const& first_string, WT_String const& second_string)
        : m_first_string(first_string), m_second_string(second_string), m_stage(0) {}

    WT_String const& first_string() const { return m_first_string; }
    // Hands out the member itself, so a caller can change the string in place; m_stage is not
    // touched by that.
    WT_String& first_string() { return m_first_string; }
    WT_String const& second_string() const { return m_second_string; }
    WT_String& second_string() { return m_second_string; }

    WT_ID object_id() const override { return Font_Extension_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;

    static WT_Result default_process(WT_Font_Extension& item, WT_File& file);

private:
    WT_String m_first_string;
    WT_String m_second_string;
    // 0 white space, 1 first string, 2 white space, 3 second string, 4 the closing ")".
    WT_Integer32 m_stage;
};
