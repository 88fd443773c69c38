/*
 * Keeps visibility as one byte in which zero means invisible and other values mean visible; a
 * default-constructed object is visible.
 */
#pragma once
// Whether what follows is drawn: 'V' visible, 'v' invisible.
#include "w2d/stream/object.h"

class WT_Visibility : public WT_Attribute {
public:
    WT_Visibility() : m_visible(0xFF) {}
    // Explicit, so a plain boolean doesn't turn into an attribute unnoticed.
    explicit WT_Visibility(WT_Boolean visible) : m_visible(visible ? 0xFF : 0) {}

    WT_Boolean visible() const { return m_visible != 0; }
    void set(WT_Boolean visible) { m_visible = visible ? 0xFF : 0; }
    // The byte as stored; any non-zero value is visible.
    void set_byte(WT_Byte value) { m_visible = value; }

    WT_ID object_id() const override { return Visibility_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;

    static WT_Result default_process(WT_Visibility& item, WT_File& file);

private:
    // The constructors and set store 0 or 0xFF, but set_byte can leave 1 here, which visible()
    // still reports as true.
    WT_Byte m_visible;
};
