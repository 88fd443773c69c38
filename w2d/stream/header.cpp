/*
 * Writes and reads the records that open and close a stream. Writing takes the version from the
 * file's heuristics; reading parses it from the stream into the rendition's drawing info, where it
 * can also replace the colour map. The process methods hand the object to the action registered on
 * the file, and the two default actions differ in result: a header lets reading go on, the end
 * marker reports End_Marker_Reached.
 */
#include "w2d/stream/header.h"

#include <cstdio>

#include "w2d/objects/font.h"
#include "w2d/stream/file.h"

WT_Result WT_DWF_Header::serialize(WT_File& file) const
{
    // A drawable still held back goes out first, so it cannot land after the header; if that
    // fails, the fonts stay untouched.
    WT_Result result = file.flush_delayed_drawable();
    if (result != WT_Result::Ok)
        return result;
    WT_Integer32 version = file.heuristics().target_version();
    if (version < 42) {
        // Old readers assume no font: the next font sync then writes "courier".
        file.rendition().font() = WT_Font(WT_String("undefined_font"), false, false, false, 0, 0, 0, 1024, 0, 1024, 1024, 0, 0);
        file.desired_rendition().font() = WT_Font(WT_String("courier"), false, false, false, 0, 0, 0, 1024, 0, 1024, 1024, 0, 0);
    }
    char text[32];
    int major = version / 100, minor = version % 100;
    // Two digits each for major and minor limit the version to 0 through 9999; 42 gives "(DWF
    // V00.42)".
    if (version < 0 || major > 99)
        return WT_Result::Bad_Usage;
    std::snprintf(text, sizeof(text), "%s%02d.%02d)", version < 600 ? "(DWF V" : "(W2D V", major, minor);
    return file.write_string(text);
}

WT_Result WT_DWF_Header::materialize(WT_Opcode const&, WT_File& file)
{
    // Holds the rest of the header after its opening name, such as "05.99)", which becomes major
    // 5, minor 99 and version 599.
    WT_Byte v[6];
    WT_Result result = file.read(6, v);
    if (result != WT_Result::Ok)
        return result;
    auto digit = [](WT_Byte b) { return b >= '0' && b <= '9'; };
    if (!digit(v[0]) || !digit(v[1]) || v[2] != '.' || !digit(v[3]) || !digit(v[4]) || v[5] != ')')
        return WT_Result::Bad_Header;
    WT_Integer32 major = (v[0] - '0') * 10 + (v[1] - '0');
    WT_Integer32 minor = (v[3] - '0') * 10 + (v[4] - '0');
    WT_Drawing_Info& info = file.rendition().drawing_info();
    info.set_major_revision(major);
    info.set_minor_revision(minor);
    // The closing parenthesis was consumed as v[5], so the depth has to be lowered by hand here.
    file.decrement_paren_depth();
    WT_Integer32 version = major * 100 + minor;
    if (version < 38)
        file.rendition().color_map() = WT_Color_Map(version);
    // The revision is already recorded when this refusal returns, but the object stays
    // unmaterialized.
    if (!file.heuristics().w2d_header() && version >= 600)
        return WT_Result::Version_Not_Supported;
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_DWF_Header::process(WT_File& file)
{
    return file.call_action(file.dwf_header_action(), *this);
}

WT_Result WT_DWF_Header::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    return opcode.skip_to_closing_paren(file);
}

WT_Result WT_DWF_Header::default_process(WT_DWF_Header&, WT_File&)
{
    return WT_Result::Ok;
}

WT_Result WT_End_Of_DWF::serialize(WT_File& file) const
{
    WT_Result result = file.prepare_object_write();
    // The indent is attempted only if preparation succeeded, and result keeps whichever failure
    // came first.
    if (result != WT_Result::Ok || (result = file.write_indent()) != WT_Result::Ok)
        return result;
    return file.write_string("(EndOfDWF)\r\n");
}

WT_Result WT_End_Of_DWF::materialize(WT_Opcode const& opcode, WT_File& file)
{
    WT_Result result = skip_operands(opcode, file);
    if (result == WT_Result::Ok)
        set_materialized(true);
    return result;
}

WT_Result WT_End_Of_DWF::process(WT_File& file)
{
    return file.call_action(file.end_of_dwf_action(), *this);
}

WT_Result WT_End_Of_DWF::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    return opcode.skip_to_closing_paren(file);
}

WT_Result WT_End_Of_DWF::default_process(WT_End_Of_DWF&, WT_File&)
{
    return WT_Result::End_Marker_Reached;
}
