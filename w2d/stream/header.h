/*
 * Declares two stream objects that keep no fields of their own: what a header reads goes into the
 * file's rendition, and what it writes comes from the file's heuristics. Materialize parses,
 * process passes the object to the file's action, and skip_operands moves past the closing
 * parenthesis without using the contents.
 */
#pragma once
// The stream header "(W2D V06.00)" / "(DWF V05.99)" and the trailer "(EndOfDWF)".
#include "w2d/stream/object.h"

class WT_DWF_Header : public WT_Object {
public:
    WT_DWF_Header() {}
    WT_Type object_type() const override { return Structure; }
    WT_ID object_id() const override { return DWF_Header_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;

    static WT_Result default_process(WT_DWF_Header& header, WT_File& file);
};

// Carries no operands worth keeping, so materialize just skips to the closing parenthesis and
// marks the object as read.
class WT_End_Of_DWF : public WT_Object {
public:
    WT_End_Of_DWF() {}
    WT_Type object_type() const override { return Structure; }
    WT_ID object_id() const override { return End_Of_DWF_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;

    static WT_Result default_process(WT_End_Of_DWF& end, WT_File& file);
};
