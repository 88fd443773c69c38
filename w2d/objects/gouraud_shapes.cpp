/*
 * Gives the triangle strip and the polyline their stream behaviour on top of WT_Gouraud_Point_Set.
 * Both read through one function that picks the 16-bit, 32-bit or ASCII reader from the opcode and
 * a table of the shape's forms. Both write by flushing the held drawable, syncing the rendition
 * attributes in their mask and then letting the point set write the vertices. The fill is forced
 * on for the strip and off for the line.
 */
#include "w2d/objects/gouraud_shapes.h"

namespace {

// The stream spellings of one shape, used for matching opcodes on reading and for choosing them on
// writing, so the two directions cannot drift apart.
struct Forms {
    char const* name; // extended ASCII, "(" included
    WT_Byte opcode_32;
    WT_Byte opcode_16;
};

const Forms Strip_Forms = {"(Gouraud", 'g', 0x07};
const Forms Line_Forms = {"(GourLine", 'q', 0x11};

// Visibility, URL, layer, viewport, fill pattern, merge control, block reference, object
// node: every vertex carries its own colour.
const WT_Unsigned_Integer32 Strip_Mask = 0x27210C;
// The same with line weight, line style, line pattern, dash pattern and pen pattern.
const WT_Unsigned_Integer32 Line_Mask = 0x2FA53C;

// The shared reader of both shapes, by the shape's forms.
WT_Result read(WT_Gouraud_Point_Set& set, Forms const& forms, WT_Opcode const& opcode, WT_File& file, bool skip)
{
    WT_Result result;
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte: {
        // Single-byte opcodes are told apart by the byte alone, which also decides the width of
        // the coordinates that follow.
        WT_Byte const op = opcode.token()[0];
        if (op == forms.opcode_16)
            return skip ? set.skip_16(file) : set.materialize_16(file);
        if (op == forms.opcode_32)
            return skip ? set.skip_32(file) : set.materialize_32(file);
        return WT_Result::Wrong_Opcode_Kind;
    }
    case WT_Opcode::Extended_ASCII:
        // The token is compared with its leading parenthesis, which is why the names in the tables
        // include it.
        if (!opcode.token_is(forms.name))
            return WT_Result::Wrong_Opcode_Kind;
        // Skipping does not parse the vertices at all; the search for the closing parenthesis
        // passes over them.
        if (!skip && (result = set.materialize_ascii(file)) != WT_Result::Ok)
            return result;
        // May stop for lack of input after the list is complete. The set then stays in stage
        // Ascii_Done, and a repeated call comes straight back here.
        return opcode.skip_to_closing_paren(file);
    default:
        return WT_Result::Wrong_Opcode_Kind;
    }
}

// Flushes the held drawable and syncs mask, with fill set to `filled` when it differs in
// the stream.
WT_Result prepare(WT_File& file, WT_Unsigned_Integer32 mask, bool filled)
{
    // The held drawable goes out first, since it must be written before the attributes change for
    // this shape.
    WT_Result result = file.flush_delayed_drawable();
    if (result != WT_Result::Ok)
        return result;
    // The fill bit joins the mask just when the stream's current fill differs, so an unchanged
    // fill is not synced from here.
    if (file.rendition().fill().fill() != filled) {
        file.desired_rendition().fill().set(filled);
        mask |= WT_Attribute_State::Fill_Bit;
    }
    return file.desired_rendition().sync(file, mask);
}

} // namespace

// Reads the strip by its own forms and marks it materialized once the whole opcode, with its
// closing parenthesis in ASCII, has been consumed.
WT_Result WT_Gouraud_Polytriangle::materialize(WT_Opcode const& opcode, WT_File& file)
{
    WT_Result result = read(*this, Strip_Forms, opcode, file, false);
    if (result == WT_Result::Ok) {
        // The ASCII reader ends in Ascii_Done; going back to Count lets the next ASCII read start
        // with its count.
        if (opcode.type() == WT_Opcode::Extended_ASCII)
            m_stage = Count;
        set_materialized(true);
    }
    return result;
}

WT_Result WT_Gouraud_Polytriangle::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    WT_Result result = read(*this, Strip_Forms, opcode, file, true);
    // Same reset as in materialize, needed when a partly materialized ASCII list is skipped to its
    // end.
    if (result == WT_Result::Ok && opcode.type() == WT_Opcode::Extended_ASCII)
        m_stage = Count;
    return result;
}

WT_Result WT_Gouraud_Polytriangle::process(WT_File& file)
{
    return file.call_action(file.gouraud_polytriangle_action(), *this);
}

WT_Result WT_Gouraud_Polytriangle::default_process(WT_Gouraud_Polytriangle&, WT_File&)
{
    return WT_Result::Ok;
}

WT_Result WT_Gouraud_Polytriangle::serialize(WT_File& file) const
{
    // This test precedes the flush, so for old target versions the call leaves the held drawable
    // where it is.
    if (file.heuristics().target_version() < 600)
        return WT_Result::Ok; // older readers do not know the shape
    WT_Result result = file.flush_delayed_drawable();
    // Fewer than three vertices make no triangle: the held drawable is flushed, but no attribute
    // or shape is written and the result is Ok.
    if (result != WT_Result::Ok || count() < 3)
        return result;
    if ((result = prepare(file, Strip_Mask, true)) != WT_Result::Ok)
        return result;
    // The name is passed without its first character, because the point set writes the opening
    // parenthesis itself: "(Gouraud" goes in as "Gouraud".
    return WT_Gouraud_Point_Set::serialize(file, WT_String(Strip_Forms.name + 1), Strip_Forms.opcode_32,
                                           Strip_Forms.opcode_16);
}

void WT_Gouraud_Polytriangle::update_bounds(WT_File*)
{
    // The qualified name reaches the base overload that takes points, which this class's own
    // update_bounds hides. The file argument is not used.
    WT_Drawable::update_bounds(*this, nullptr);
}

WT_Result WT_Gouraud_Polyline::materialize(WT_Opcode const& opcode, WT_File& file)
{
    WT_Result result = read(*this, Line_Forms, opcode, file, false);
    if (result == WT_Result::Ok) {
        if (opcode.type() == WT_Opcode::Extended_ASCII)
            m_stage = Count;
        set_materialized(true);
    }
    return result;
}

// Goes through the shared reader with skip set, so an ASCII polyline is passed over without
// parsing its vertices.
WT_Result WT_Gouraud_Polyline::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    WT_Result result = read(*this, Line_Forms, opcode, file, true);
    if (result == WT_Result::Ok && opcode.type() == WT_Opcode::Extended_ASCII)
        m_stage = Count;
    return result;
}

WT_Result WT_Gouraud_Polyline::process(WT_File& file)
{
    return file.call_action(file.gouraud_polyline_action(), *this);
}

WT_Result WT_Gouraud_Polyline::default_process(WT_Gouraud_Polyline&, WT_File&)
{
    return WT_Result::Ok;
}

WT_Result WT_Gouraud_Polyline::serialize(WT_File& file) const
{
    // Unlike the strip there is no version test and no minimum of three here; an empty polyline
    // gets its attributes synced and then Bad_Usage from the point set.
    WT_Result result = prepare(file, Line_Mask, false);
    if (result != WT_Result::Ok)
        return result;
    return WT_Gouraud_Point_Set::serialize(file, WT_String(Line_Forms.name + 1), Line_Forms.opcode_32,
                                           Line_Forms.opcode_16);
}

void WT_Gouraud_Polyline::update_bounds(WT_File*)
{
    WT_Drawable::update_bounds(*this, nullptr);
}
