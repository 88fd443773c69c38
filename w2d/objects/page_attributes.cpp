/*
 * Reads, writes and compares the page-wide attributes, which share one life cycle. materialize
 * accepts only the extended ASCII form and keeps its progress in a member, so a call that stopped
 * on a failed read can be repeated from the same step. process passes the object to the file's
 * action, and default_process stores it in the page settings of file.rendition(), the state in
 * effect. On the writing side sync sets the wanted value against that same state, and serialize
 * produces the text. The assignment operators copy the value but not the reading progress, so a
 * stored object does not inherit a half-finished read.
 */
#include "w2d/objects/page_attributes.h"

#include <new>

#include "w2d/stream/file.h"

namespace {

// The box with the smaller coordinates in its minimum corner.
WT_Logical_Box normalised(WT_Logical_Point const& a, WT_Logical_Point const& b)
{
    // The axes are sorted separately, so any two opposite corners will do: (10, 2) and (3, 8) give
    // the minimum (3, 2) and the maximum (10, 8).
    return WT_Logical_Box(a.m_x < b.m_x ? a.m_x : b.m_x, a.m_y < b.m_y ? a.m_y : b.m_y, a.m_x < b.m_x ? b.m_x : a.m_x,
                          a.m_y < b.m_y ? b.m_y : a.m_y);
}

WT_Result require_extended_ascii(WT_Opcode const& opcode)
{
    return opcode.type() == WT_Opcode::Extended_ASCII ? WT_Result::Ok : WT_Result::Wrong_Opcode_Kind;
}

// The common tail of every reader: the closing parenthesis, then the object is complete.
WT_Result finish(WT_Opcode const& opcode, WT_File& file, WT_Integer32& stage)
{
    // The stage goes back to 0 only on success. After a failure it still says that the parenthesis
    // is next, so a repeated call does not read the operands again; after success the object can
    // be read anew.
    WT_Result result = opcode.skip_to_closing_paren(file);
    if (result == WT_Result::Ok)
        stage = 0;
    return result;
}

} // namespace

// ---- WT_View ----

WT_View& WT_View::operator=(WT_View const& other)
{
    WT_Attribute::operator=(other);
    // m_named stays as the target had it, so a plain view assigned from a named one is written as
    // a box, not as a name.
    m_view = other.m_view;
    m_name = other.m_name;
    return *this;
}

void WT_View::set_named(WT_String const& name)
{
    // The box is not looked up here. sync and operator== go by the box alone, so the caller has to
    // set the matching box as well, or the change of name goes unnoticed.
    m_name = name;
    m_named = true;
}

WT_Result WT_View::serialize(WT_File& file) const
{
    WT_Result result = file.prepare_object_write();
    if (result != WT_Result::Ok || (result = file.write_indent()) != WT_Result::Ok ||
        (result = file.write("(View ")) != WT_Result::Ok)
        return result;
    if (m_named) {
        result = m_name.serialize(file, true);
    } else {
        WT_Logical_Point a = m_view.m_min, b = m_view.m_max;
        if (file.heuristics().apply_transform()) {
            a = a.transform(file.heuristics().transform());
            b = b.transform(file.heuristics().transform());
        }
        // The corners are sorted after the transform because a mirroring or rotation can swap
        // them. Mirrored in x, the box (0, 0) to (10, 5) has the corners (0, 0) and (-10, 5), and
        // is written as (-10, 0) to (0, 5).
        WT_Logical_Box box = normalised(a, b);
        if ((result = file.write_ascii_point(box.m_min)) == WT_Result::Ok && (result = file.write(" ")) == WT_Result::Ok)
            result = file.write_ascii_point(box.m_max);
    }
    if (result != WT_Result::Ok)
        return result;
    return file.write(")");
}

WT_Result WT_View::materialize(WT_Opcode const& opcode, WT_File& file)
{
    WT_Result result = require_extended_ascii(opcode);
    if (result != WT_Result::Ok)
        return result;
    WT_Drawing_Info& info = file.rendition().drawing_info();
    // A named view passes through the stages 0, 1, 2, 4 and a box through 0, 1, 3, 4. Each stage
    // is stored before the next one starts, which is what lets a later call pick up in the middle.
    for (;;) {
        switch (m_stage) {
        case 0:
            if ((result = file.skip_whitespace()) != WT_Result::Ok)
                return result;
            m_stage = 1;
            break;
        case 1: {
            WT_Byte byte;
            // The byte is only looked at: it belongs to the name or the box, whose reader needs it
            // again.
            if ((result = file.read_byte(byte)) != WT_Result::Ok || (result = file.put_back_byte(byte)) != WT_Result::Ok)
                return result;
            // An apostrophe opens a name; anything else is taken as the start of a box.
            m_named = byte == '\'';
            m_stage = m_named ? 2 : 3;
            break;
        }
        case 2:
            // A name can only refer to a view the file has already defined, so with no named views
            // known the data is rejected before the name is read.
            if (info.named_views().is_empty())
                return WT_Result::Corrupt_Data;
            if ((result = m_name.materialize(file)) != WT_Result::Ok)
                return result;
            // An empty name is accepted and leaves the box as it was. Any other name must lead to
            // a named view that has a box, which is copied, so the view does not depend on the
            // list afterwards.
            if (m_name.length() != 0) {
                WT_Named_View const* view = info.named_views().find_by_name(m_name);
                if (!view || !view->view())
                    return WT_Result::Corrupt_Data;
                m_view = *view->view();
            }
            m_stage = 4;
            break;
        case 3:
            if ((result = file.read_ascii_box(m_view)) != WT_Result::Ok)
                return result;
            m_stage = 4;
            break;
        case 4:
            // The transform waits until the parenthesis has been consumed. Done earlier, it would
            // be applied a second time when a failed skip is retried.
            if ((result = finish(opcode, file, m_stage)) != WT_Result::Ok)
                return result;
            if (file.heuristics().apply_transform()) {
                m_view.m_min.transform_in_place(file.heuristics().transform());
                m_view.m_max.transform_in_place(file.heuristics().transform());
            }
            set_materialized(true);
            return WT_Result::Ok;
        default: return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_View::process(WT_File& file)
{
    return file.call_action(file.view_action(), *this);
}

WT_Result WT_View::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    return opcode.skip_to_closing_paren(file);
}

WT_Result WT_View::sync(WT_File& file) const
{
    WT_View& in_effect = file.rendition().page_settings().view();
    // Only the boxes decide: a view with another name but the same box writes nothing.
    if (m_view == in_effect.m_view)
        return WT_Result::Ok;
    if (m_named) {
        // The definition has to precede the reference in the stream, since materialize rejects a
        // name it cannot find. An unknown name returns before the state in effect is changed.
        WT_Named_View const* view = file.desired_rendition().drawing_info().named_views().find_by_name(m_name);
        if (!view)
            return WT_Result::Item_Not_Found;
        WT_Result result = view->serialize(file);
        if (result != WT_Result::Ok)
            return result;
    }
    // Recorded before the write, so a sync reached from within serialize would find equal boxes
    // and return at once. The write itself uses this object and not the recorded copy, because the
    // assignment does not carry m_named over.
    in_effect = *this;
    return serialize(file);
}

WT_Boolean WT_View::operator==(WT_Attribute const& other) const
{
    // The id is tested first because the cast is only valid for another view.
    return other.object_id() == View_ID && m_view == static_cast<WT_View const&>(other).m_view;
}

WT_Result WT_View::default_process(WT_View& view, WT_File& file)
{
    file.rendition().page_settings().view() = view;
    return WT_Result::Ok;
}

// ---- WT_Background ----

WT_Background& WT_Background::operator=(WT_Background const& other)
{
    WT_Attribute::operator=(other);
    m_color = other.m_color;
    return *this;
}

WT_Result WT_Background::serialize(WT_File& file) const
{
    // Refused ahead of prepare_object_write, so nothing goes out for an attribute the target
    // version does not have.
    if (file.heuristics().target_version() >= 600)
        return WT_Result::Bad_Usage;
    WT_Result result = file.prepare_object_write();
    if (result != WT_Result::Ok)
        return result;
    // An index of -1 marks a colour without a place in the colour map, which can only be written
    // by its RGBA value.
    if (!file.heuristics().allow_indexed_colors() || m_color.index() == -1) {
        if ((result = file.write_indent()) != WT_Result::Ok || (result = file.write("(Background ")) != WT_Result::Ok ||
            (result = file.write_ascii_rgba(m_color.rgba())) != WT_Result::Ok)
            return result;
    } else {
        // The colour map is brought up to date first, so that the index refers to the map in the
        // stream. This has to happen before "(Background " is written, or the map would land
        // inside these parentheses.
        if ((result = file.desired_rendition().sync(file, WT_Attribute_State::Color_Map_Bit)) != WT_Result::Ok ||
            (result = file.write_indent()) != WT_Result::Ok || (result = file.write("(Background ")) != WT_Result::Ok ||
            (result = file.write_ascii(m_color.index())) != WT_Result::Ok)
            return result;
    }
    return file.write(")");
}

WT_Result WT_Background::materialize(WT_Opcode const& opcode, WT_File& file)
{
    WT_Result result = require_extended_ascii(opcode);
    if (result != WT_Result::Ok)
        return result;
    // Once the colour is read, a retry skips this block and looks only for the parenthesis.
    if (m_stage == 0) {
        if ((result = file.read_ascii_color(m_color, true)) != WT_Result::Ok)
            return result;
        m_stage = 1;
    }
    if ((result = finish(opcode, file, m_stage)) != WT_Result::Ok)
        return result;
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Background::process(WT_File& file)
{
    return file.call_action(file.background_action(), *this);
}

WT_Result WT_Background::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    WT_Result result = require_extended_ascii(opcode);
    return result != WT_Result::Ok ? result : opcode.skip_to_closing_paren(file);
}

WT_Result WT_Background::sync(WT_File& file) const
{
    return sync_with(*this, file.rendition().page_settings().background(), file);
}

WT_Boolean WT_Background::operator==(WT_Attribute const& other) const
{
    // Passing the colour as a WT_Attribute selects the comparison that takes an attribute.
    return other.object_id() == Background_ID &&
           m_color == static_cast<WT_Attribute const&>(static_cast<WT_Background const&>(other).m_color);
}

WT_Result WT_Background::default_process(WT_Background& background, WT_File& file)
{
    file.rendition().page_settings().background() = background;
    return WT_Result::Ok;
}

// ---- WT_Plot_Optimized ----

WT_Plot_Optimized& WT_Plot_Optimized::operator=(WT_Plot_Optimized const& other)
{
    WT_Attribute::operator=(other);
    m_plot_optimized = other.m_plot_optimized;
    return *this;
}

WT_Result WT_Plot_Optimized::serialize(WT_File& file) const
{
    WT_Result result = file.prepare_object_write();
    if (result != WT_Result::Ok || (result = file.write_indent()) != WT_Result::Ok ||
        (result = file.write(m_plot_optimized ? "(PlotOptimized 1" : "(PlotOptimized 0")) != WT_Result::Ok)
        return result;
    return file.write(")");
}

WT_Result WT_Plot_Optimized::materialize(WT_Opcode const& opcode, WT_File& file)
{
    WT_Result result = require_extended_ascii(opcode);
    if (result != WT_Result::Ok)
        return result;
    // The flag does the work that a stage number does in the other classes: it stays set while the
    // closing parenthesis is outstanding, so the number is not read twice.
    if (!m_number_read) {
        WT_Integer32 value;
        if ((result = file.read_ascii(value)) != WT_Result::Ok)
            return result;
        // Any positive number counts as true, zero and negative ones as false. A 2 in the stream
        // is therefore written back as 1.
        m_plot_optimized = value > 0;
        m_number_read = true;
    }
    if ((result = opcode.skip_to_closing_paren(file)) != WT_Result::Ok)
        return result;
    // Cleared only after the parenthesis was consumed, so the same object can read another opcode
    // from its number on.
    m_number_read = false;
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Plot_Optimized::process(WT_File& file)
{
    return file.call_action(file.plot_optimized_action(), *this);
}

WT_Result WT_Plot_Optimized::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    WT_Result result = require_extended_ascii(opcode);
    return result != WT_Result::Ok ? result : opcode.skip_to_closing_paren(file);
}

WT_Result WT_Plot_Optimized::sync(WT_File& file) const
{
    return sync_with(*this, file.rendition().page_settings().plot_optimized(), file);
}

WT_Boolean WT_Plot_Optimized::operator==(WT_Attribute const& other) const
{
    return other.object_id() == Plot_Optimized_ID &&
           m_plot_optimized == static_cast<WT_Plot_Optimized const&>(other).m_plot_optimized;
}

WT_Result WT_Plot_Optimized::default_process(WT_Plot_Optimized& plot_optimized, WT_File& file)
{
    file.rendition().page_settings().plot_optimized() = plot_optimized;
    return WT_Result::Ok;
}

// ---- WT_Inked_Area ----

namespace {

WT_Logical_Point* copy_points(WT_Logical_Point const* points)
{
    // Null means that there is no inked area and is passed on as such. Otherwise the caller must
    // supply four readable points.
    if (!points)
        return nullptr;
    // Constructors and assignment have no result to return, so a failed allocation is reported by
    // throwing the result code. materialize allocates for itself and returns the code instead.
    WT_Logical_Point* copy = new (std::nothrow) WT_Logical_Point[4];
    if (!copy)
        throw WT_Result::No_Memory;
    for (int i = 0; i < 4; ++i)
        copy[i] = points[i];
    return copy;
}

} // namespace

WT_Inked_Area::WT_Inked_Area(WT_Logical_Point const* bounds) : m_bounds(copy_points(bounds)), m_index(0), m_stage(0) {}

// The copy gets its own array, since each object deletes the one it holds, and starts with fresh
// counters even if the other object is in the middle of a read.
WT_Inked_Area::WT_Inked_Area(WT_Inked_Area const& other)
    : WT_Attribute(other), m_bounds(copy_points(other.m_bounds)), m_index(0), m_stage(0)
{
}

WT_Inked_Area& WT_Inked_Area::operator=(WT_Inked_Area const& other)
{
    if (this != &other) {
        WT_Attribute::operator=(other);
        set(other.m_bounds);
    }
    return *this;
}

WT_Inked_Area::~WT_Inked_Area()
{
    delete[] m_bounds;
}

void WT_Inked_Area::set(WT_Logical_Point const* bounds)
{
    // The copy is made before the old array is deleted. If the allocation throws, the object keeps
    // its points, and bounds may point into the object's own array. Null clears the area.
    WT_Logical_Point* copy = copy_points(bounds);
    delete[] m_bounds;
    m_bounds = copy;
}

void WT_Inked_Area::transform(WT_Logical_Transform const& transform)
{
    // This changes the stored points for good, whereas serialize transforms only a local copy.
    if (m_bounds)
        for (int i = 0; i < 4; ++i)
            m_bounds[i].transform_in_place(transform);
}

void WT_Inked_Area::make_relative(WT_File& file)
{
    // The points are replaced in place and nothing in the object records which form they are in,
    // so the caller has to keep track before it converts them back with make_absolute.
    if (m_bounds)
        for (int i = 0; i < 4; ++i)
            m_bounds[i] = file.to_relative(m_bounds[i]);
}

void WT_Inked_Area::make_absolute(WT_File& file)
{
    if (m_bounds)
        for (int i = 0; i < 4; ++i)
            m_bounds[i] = file.from_relative(m_bounds[i]);
}

WT_Result WT_Inked_Area::serialize(WT_File& file) const
{
    if (file.heuristics().target_version() >= 600)
        return WT_Result::Bad_Usage;
    WT_Result result = file.prepare_object_write();
    // Without points there is nothing to express: the result is Ok and no "(InkedArea" appears in
    // the stream.
    if (result != WT_Result::Ok || !m_bounds)
        return result;
    // Transformed as written; the object keeps its own points.
    WT_Logical_Point points[4];
    for (int i = 0; i < 4; ++i)
        points[i] = file.heuristics().apply_transform() ? m_bounds[i].transform(file.heuristics().transform()) : m_bounds[i];
    if ((result = file.write_indent()) != WT_Result::Ok || (result = file.write("(InkedArea ")) != WT_Result::Ok ||
        (result = file.write_ascii_points(4, points)) != WT_Result::Ok)
        return result;
    return file.write(")");
}

WT_Result WT_Inked_Area::materialize(WT_Opcode const& opcode, WT_File& file)
{
    WT_Result result = require_extended_ascii(opcode);
    if (result != WT_Result::Ok)
        return result;
    if (m_stage == 0) {
        // An array left from an earlier value or an interrupted read is used again, and its points
        // are overwritten one by one.
        if (!m_bounds) {
            m_bounds = new (std::nothrow) WT_Logical_Point[4];
            if (!m_bounds)
                return WT_Result::No_Memory;
            m_index = 0;
        }
        // m_index advances only after a point was read. If the third point fails, it stays at 2,
        // and the next call keeps the first two points and reads into m_bounds[2].
        while (m_index < 4) {
            if ((result = file.read_ascii_point(m_bounds[m_index])) != WT_Result::Ok)
                return result;
            ++m_index;
        }
        m_index = 0;
        m_stage = 1;
    }
    if ((result = finish(opcode, file, m_stage)) != WT_Result::Ok)
        return result;
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Inked_Area::process(WT_File& file)
{
    return file.call_action(file.inked_area_action(), *this);
}

WT_Result WT_Inked_Area::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    // Whatever is left of the points goes with the rest of the opcode.
    m_stage = 0;
    // With both counters at 0 the next read begins at the first point, whatever an interrupted one
    // left behind. The array stays for reuse.
    m_index = 0;
    return opcode.skip_to_closing_paren(file);
}

WT_Result WT_Inked_Area::sync(WT_File& file) const
{
    return sync_with(*this, file.rendition().page_settings().inked_area(), file);
}

WT_Boolean WT_Inked_Area::operator==(WT_Attribute const& other) const
{
    if (other.object_id() != Inked_Area_ID)
        return false;
    WT_Logical_Point const* theirs = static_cast<WT_Inked_Area const&>(other).m_bounds;
    // Two absent areas are equal; an absent and a present one are not.
    if (!m_bounds || !theirs)
        return !m_bounds && !theirs;
    // The points are compared in order, so the same four corners listed from a different start
    // count as different.
    for (int i = 0; i < 4; ++i)
        if (m_bounds[i] != theirs[i])
            return false;
    return true;
}

WT_Result WT_Inked_Area::default_process(WT_Inked_Area& inked_area, WT_File& file)
{
    // The assignment makes a deep copy, so the page settings do not depend on the lifetime of the
    // processed object. It can throw No_Memory.
    file.rendition().page_settings().inked_area() = inked_area;
    return WT_Result::Ok;
}

// ---- WT_PenPat_Options ----

WT_PenPat_Options& WT_PenPat_Options::operator=(WT_PenPat_Options const& other)
{
    WT_Attribute::operator=(other);
    for (int i = 0; i < 4; ++i)
        m_flags[i] = other.m_flags[i];
    return *this;
}

void WT_PenPat_Options::set(WT_Boolean f1, WT_Boolean f2, WT_Boolean f3, WT_Boolean f4)
{
    m_flags[0] = f1;
    m_flags[1] = f2;
    m_flags[2] = f3;
    m_flags[3] = f4;
}

WT_Result WT_PenPat_Options::serialize(WT_File& file) const
{
    WT_Result result = file.prepare_object_write();
    if (result != WT_Result::Ok || (result = file.write_indent()) != WT_Result::Ok ||
        (result = file.write("(PenPat_Options ")) != WT_Result::Ok)
        return result;
    // Each flag brings its own trailing space, the last one too: the default flags give
    // "(PenPat_Options 1 1 1 0 )".
    for (WT_Boolean flag : m_flags)
        if ((result = file.write(flag ? "1 " : "0 ")) != WT_Result::Ok)
            return result;
    return file.write(")");
}

WT_Result WT_PenPat_Options::materialize(WT_Opcode const& opcode, WT_File& file)
{
    WT_Result result = require_extended_ascii(opcode);
    if (result != WT_Result::Ok)
        return result;
    // The stage doubles as the index of the next flag. After two flags it is 2, so a retry goes on
    // with the third, and at 4 only the parenthesis is left.
    while (m_stage < 4) {
        WT_Integer32 value;
        // read_ascii skips the white space before the number itself.
        if ((result = file.read_ascii(value)) != WT_Result::Ok)
            return result;
        m_flags[m_stage++] = value > 0;
    }
    if ((result = finish(opcode, file, m_stage)) != WT_Result::Ok)
        return result;
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_PenPat_Options::process(WT_File& file)
{
    return file.call_action(file.penpat_options_action(), *this);
}

WT_Result WT_PenPat_Options::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    // Drops the progress of an interrupted read; otherwise the next one would start in the middle
    // of the flags.
    m_stage = 0;
    return opcode.skip_to_closing_paren(file);
}

WT_Result WT_PenPat_Options::sync(WT_File& file) const
{
    return sync_with(*this, file.rendition().page_settings().penpat_options(), file);
}

WT_Boolean WT_PenPat_Options::operator==(WT_Attribute const& other) const
{
    if (other.object_id() != PenPat_Options_ID)
        return false;
    WT_PenPat_Options const& o = static_cast<WT_PenPat_Options const&>(other);
    for (int i = 0; i < 4; ++i)
        if (m_flags[i] != o.m_flags[i])
            return false;
    return true;
}

WT_Result WT_PenPat_Options::default_process(WT_PenPat_Options& options, WT_File& file)
{
    file.rendition().page_settings().penpat_options() = options;
    return WT_Result::Ok;
}
