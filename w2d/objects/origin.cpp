#include "w2d/objects/origin.h"

WT_Result WT_Origin::serialize_body(WT_File& file, WT_Boolean move) const
{
    WT_Result r = file.prepare_object_write();
    if (r != WT_Result::Ok)
        return r;
    // Binary in both output modes: there is no ASCII form.
    if ((r = file.write_byte('O')) != WT_Result::Ok || (r = file.write_points(1, &m_origin)) != WT_Result::Ok)
        return r;
    if (move)
        file.set_current_point(m_origin);
    return WT_Result::Ok;
}

WT_Result WT_Origin::materialize(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Single_Byte)
        return WT_Result::Wrong_Opcode_Kind;
    WT_Result r = file.read_points(1, &m_origin);
    if (r != WT_Result::Ok)
        return r;
    m_materialized = true;
    return WT_Result::Ok;
}

WT_Result WT_Origin::skip_operands(WT_Opcode const&, WT_File& file)
{
    return file.skip(8);
}

WT_Result WT_Origin::process(WT_File& file)
{
    return file.call_action(file.origin_action(), *this);
}

// Reading leaves the current point alone; processing moves it.
WT_Result WT_Origin::default_process(WT_Origin& origin, WT_File& file)
{
    file.set_current_point(origin.origin());
    return WT_Result::Ok;
}
