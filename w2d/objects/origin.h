#pragma once
// 'O': moves the file's current point, the base of the relative coordinates that follow.
#include "w2d/stream/file.h"
#include "w2d/stream/stream_string.h"

class WT_Origin : public WT_Object {
public:
    WT_Origin() {}
    explicit WT_Origin(WT_Logical_Point const& origin) : m_origin(origin) {}

    WT_Logical_Point const& origin() const { return m_origin; }

    WT_Type object_type() const override { return Drawable; }
    WT_ID object_id() const override { return Origin_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override { return serialize_body(file, true); }
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;

    // With move clear the current point stays where it is: the point-set writers have
    // already moved it to the end of their list.
    WT_Result serialize_body(WT_File& file, WT_Boolean move) const;

    static WT_Result default_process(WT_Origin& origin, WT_File& file);

private:
    WT_Logical_Point m_origin;
};

// "(GroupBegin name)" and "(GroupEnd)": the older form of object nodes (streams before
// version 6). Reading one makes the node of that name (node 0 for a group end) the node in
// effect, numbering a new name above every node the file knows.
class WT_Group_Begin : public WT_Object {
public:
    WT_Group_Begin() : m_stage(0) {}
    explicit WT_Group_Begin(WT_String const& name) : m_name(name), m_stage(0) {}

    WT_String const& group_name() const { return m_name; }

    WT_Type object_type() const override { return Structure; }
    WT_ID object_id() const override { return Group_Begin_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    // Bad_Usage, writing nothing, for target versions 600 and up.
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;

    static WT_Result default_process(WT_Group_Begin&, WT_File&) { return WT_Result::Ok; }

private:
    WT_String m_name;
    WT_Integer32 m_stage; // 0 the name next, 1 the closing ")"
};

class WT_Group_End : public WT_Object {
public:
    WT_Type object_type() const override { return Structure; }
    WT_ID object_id() const override { return Group_End_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;

    static WT_Result default_process(WT_Group_End&, WT_File&) { return WT_Result::Ok; }
};
