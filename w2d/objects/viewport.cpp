/*
 * Reads, writes and compares a viewport: a name, an outline kept as a contour set, and units.
 * Reading is a resumable state machine; the stage, a point list and a nested opcode carry a
 * half-read outline between calls and are dropped when it is done. Writing forces text output for
 * its duration and lays the parts out in the order the reader expects. Both sides branch at
 * version 42, below which the outline is a plain point list. The viewport in effect in
 * file.rendition() decides whether sync writes at all and whether the units are included.
 */
#include "w2d/objects/viewport.h"

#include <new>

#include "w2d/objects/contour_set.h"
#include "w2d/objects/point_set.h"
#include "w2d/objects/result_check.h"
#include "w2d/stream/file.h"

namespace {

// Streams before this version carry the outline as a bare point list.
const WT_Integer32 kNestedContourVersion = 42;
// The units group stands this many levels deeper than the viewport.
const WT_Integer32 kUnitsIndent = 5;

// For constructors and set(), which cannot return a result: a failed allocation is thrown as a
// WT_Result. materialize can return one, so it allocates directly and reports No_Memory.
template <class T, class... Args>
T* make_or_throw(Args&&... args)
{
    T* made = new (std::nothrow) T(static_cast<Args&&>(args)...);
    if (!made)
        throw WT_Result::No_Memory;
    return made;
}

// The viewport is ASCII text in every stream: output switches for its duration and the
// setting and indentation come back on every path.
class Ascii_Output {
public:
    // The old setting is saved before it is switched off; the members are initialized ahead of the
    // constructor body.
    explicit Ascii_Output(WT_File& file)
        : m_file(file), m_binary(file.heuristics().allow_binary_data()), m_tab_level(file.tab_level())
    {
        file.heuristics().set_allow_binary_data(false);
    }
    ~Ascii_Output()
    {
        m_file.heuristics().set_allow_binary_data(m_binary);
        // write_body raises the level around the units and can return in between. Restoring it
        // here covers that early exit.
        m_file.set_tab_level(m_tab_level);
    }
    Ascii_Output(Ascii_Output const&) = delete;
    Ascii_Output& operator=(Ascii_Output const&) = delete;

private:
    WT_File& m_file;
    WT_Boolean m_binary;
    WT_Integer32 m_tab_level;
};

} // namespace

// A value of -1 means not yet determined. The answer is then kept, so a resumed read of the same
// option does not compare the token again.
WT_Integer32 WT_Viewport::WT_Viewport_Option_Code::option_id()
{
    if (m_option_id == -1)
        m_option_id = token_is("(Units") ? Viewport_Units_Option : Unknown_Option;
    return m_option_id;
}

WT_Viewport::WT_Viewport()
    : m_stage(Start), m_contour(nullptr), m_point_list(nullptr), m_nested_opcode(nullptr), m_fields_defined(0),
      m_incarnation(-1)
{
}

// The delegated constructor has finished before this body runs, so if the allocation throws, the
// destructor is still called and finds m_contour null.
WT_Viewport::WT_Viewport(WT_File& file, char const* name, WT_Integer32 count, WT_Logical_Point const* points)
    : WT_Viewport()
{
    m_name = name;
    m_incarnation = file.next_incarnation();
    m_contour = make_or_throw<WT_Contour_Set>(file, count, points);
}

WT_Viewport::WT_Viewport(WT_File& file, char16_t const* name, WT_Integer32 count, WT_Logical_Point const* points)
    : WT_Viewport()
{
    m_name = name;
    m_incarnation = file.next_incarnation();
    m_contour = make_or_throw<WT_Contour_Set>(file, count, points);
}

WT_Viewport::WT_Viewport(WT_File& file, WT_String const& name, WT_Contour_Set const& contour) : WT_Viewport()
{
    m_name = name;
    m_incarnation = file.next_incarnation();
    // The viewport owns this new set and deletes it; the caller's contour set stays with the
    // caller.
    m_contour = make_or_throw<WT_Contour_Set>(contour, true);
}

WT_Viewport::WT_Viewport(WT_Viewport const& other) : WT_Viewport()
{
    set(other);
}

WT_Viewport& WT_Viewport::operator=(WT_Viewport const& other)
{
    if (this != &other) {
        release_reader();
        delete m_contour;
        // set() deletes m_contour itself and may throw before it gets there. The pointer must be
        // null by then, or the old contour would be deleted twice.
        m_contour = nullptr;
        set(other);
    }
    return *this;
}

WT_Viewport::~WT_Viewport()
{
    release_reader();
    delete m_contour;
}

// The pointers are nulled because the reader tests them to decide whether a helper has to be made,
// and because this is called repeatedly on the same object.
void WT_Viewport::release_reader()
{
    delete m_point_list;
    m_point_list = nullptr;
    delete m_nested_opcode;
    m_nested_opcode = nullptr;
}

void WT_Viewport::set(WT_Viewport const& other)
{
    if (this == &other)
        return;
    m_name = other.m_name;
    m_incarnation = other.m_incarnation;
    m_stage = Start;
    // A source that never defined units leaves the target's units and its defined bit as they
    // were.
    if (other.m_fields_defined & Units_Defined)
        m_units = other.m_units;
    m_fields_defined |= other.m_fields_defined;
    // The copy is made before the old contour is deleted, so a failed allocation leaves the
    // present one in place.
    WT_Contour_Set* copy = other.m_contour ? make_or_throw<WT_Contour_Set>(*other.m_contour, true) : nullptr;
    delete m_contour;
    m_contour = copy;
}

WT_Boolean WT_Viewport::operator==(WT_Attribute const& other) const
{
    if (other.object_id() != Viewport_ID)
        return false;
    WT_Viewport const& that = static_cast<WT_Viewport const&>(other);
    if (m_incarnation == that.m_incarnation)
        return true;
    if (m_name != that.m_name || m_units != that.m_units)
        return false;
    // A missing outline equals only another missing outline; this also guards the dereference
    // below.
    if (!m_contour || !that.m_contour)
        return !m_contour && !that.m_contour;
    return *m_contour == *that.m_contour;
}

WT_Result WT_Viewport::serialize(WT_File& file) const
{
    WT_TRY(file.prepare_object_write());
    WT_TRY(file.write_indent());
    // Lives until the function returns, so the text setting covers the whole of write_body and is
    // undone afterwards, on failure too.
    Ascii_Output ascii(file);
    return write_body(file);
}

WT_Result WT_Viewport::write_body(WT_File& file) const
{
    // The units go out only when they differ from those of the viewport in effect.
    WT_Boolean const write_units = m_units != file.rendition().viewport().viewport_units();
    WT_TRY(file.write("(Viewport"));
    // Without a contour the result is just "(Viewport)": name and units are left out, and the
    // reader recognizes this form by the immediate closing parenthesis.
    if (m_contour && m_contour->contours() >= 1) {
        WT_TRY(file.write(" "));
        WT_TRY(m_name.serialize(file));
        // For an outline with contours of 4 and 3 points, an older target gets the first 4 points
        // and the other 3 are dropped.
        if (file.heuristics().target_version() >= kNestedContourVersion) {
            WT_TRY(file.write(" "));
            WT_TRY(m_contour->serialize(file, true));
            WT_TRY(file.write(" "));
        } else {
            // Old readers take the first contour alone as a point list.
            WT_Point_Set const outline(m_contour->counts()[0], m_contour->points(), false);
            WT_TRY(outline.serialize(file, ' ', ' ', 0x10));
        }
        if (write_units) {
            file.set_tab_level(file.tab_level() + kUnitsIndent);
            WT_TRY(m_units.serialize(*this, file));
            file.set_tab_level(file.tab_level() - kUnitsIndent);
        }
    }
    return file.write(")");
}

WT_Result WT_Viewport::materialize(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Kind;
    m_incarnation = file.next_incarnation();
    for (;;) {
        switch (m_stage) {
        // Clears the outline and the helpers of an earlier read. Leaving this stage at once keeps
        // a resumed call from throwing away what has been gathered since.
        case Start:
            WT_TRY(file.skip_whitespace());
            release_reader();
            delete m_contour;
            m_contour = nullptr;
            m_stage = Peek_Empty;
            break;
        case Peek_Empty: {
            WT_Byte byte = 0;
            WT_TRY(file.read_byte(byte));
            // The byte is only looked at: it is either the first one of the name or the
            // parenthesis that the Close stage still has to consume.
            WT_TRY(file.put_back_byte(byte));
            m_stage = byte == ')' ? Close : Name;
            break;
        }
        case Name:
            WT_TRY(m_name.materialize(file));
            m_stage = Outline;
            break;
        case Outline:
            if (file.stream_version() < kNestedContourVersion) {
                // The list is made once and kept when the input runs out, so the next call
                // continues with the same object.
                if (!m_point_list && !(m_point_list = new (std::nothrow) WT_Point_Set()))
                    return WT_Result::No_Memory;
                WT_TRY(m_point_list->materialize_ascii(file));
                WT_Integer32 const count = m_point_list->count();
                m_contour = new (std::nothrow) WT_Contour_Set(file, count, m_point_list->points());
                if (!m_contour)
                    return WT_Result::No_Memory;
                // The helpers may go only now, after the contour set has been built from the
                // list's points.
                release_reader();
                m_stage = Next_Option;
            } else {
                if (!m_nested_opcode && !(m_nested_opcode = new (std::nothrow) WT_Opcode()))
                    return WT_Result::No_Memory;
                WT_TRY(m_nested_opcode->read_next(file));
                WT_Result made = WT_Result::Ok;
                // The object is created just to learn its kind and is deleted before the test, so
                // neither outcome leaks it. The operands are read in the next stage, into
                // m_contour, with the same nested opcode, which therefore has to stay alive.
                WT_Object* object = m_nested_opcode->create_object(file.rendition(), made, file);
                WT_Boolean const contour = object && made == WT_Result::Ok && object->object_id() == Contour_Set_ID;
                delete object;
                if (!contour)
                    return WT_Result::Corrupt_Data;
                // Moving on here keeps a resumed call from reading another opcode where the
                // contour's operands stand.
                m_stage = Nested_Contour;
            }
            break;
        case Nested_Contour:
            if (!m_contour && !(m_contour = new (std::nothrow) WT_Contour_Set()))
                return WT_Result::No_Memory;
            WT_TRY(m_contour->materialize(*m_nested_opcode, file));
            release_reader();
            m_stage = Next_Option;
            break;
        case Next_Option:
            WT_TRY(m_optioncode.read_optioncode(file));
            m_stage = m_optioncode.type() == WT_Opcode::Close_Paren ? Close : In_Option;
            break;
        case In_Option:
            switch (m_optioncode.option_id()) {
            case WT_Viewport_Option_Code::Viewport_Units_Option:
                // This bit is what makes set() carry the units over to a copy.
                m_fields_defined |= Units_Defined;
                WT_TRY(m_units.materialize(*this, m_optioncode, file));
                break;
            // An option with another name is passed over up to its closing parenthesis, so it does
            // not stop the viewport from loading.
            case WT_Viewport_Option_Code::Unknown_Option: WT_TRY(m_optioncode.skip_to_closing_paren(file)); break;
            default: return WT_Result::Not_Supported;
            }
            m_stage = Next_Option;
            break;
        case Close:
            WT_TRY(opcode.skip_to_closing_paren(file));
            m_stage = Start;
            set_materialized(true);
            return WT_Result::Ok;
        default: return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_Viewport::process(WT_File& file)
{
    return file.call_action(file.viewport_action(), *this);
}

// The assignment goes through set(), so a viewport read without units keeps the units already in
// effect.
WT_Result WT_Viewport::default_process(WT_Viewport& viewport, WT_File& file)
{
    file.rendition().viewport() = viewport;
    return WT_Result::Ok;
}

WT_Result WT_Viewport::sync(WT_File& file) const
{
    WT_Viewport& in_effect = file.rendition().viewport();
    if (*this == static_cast<WT_Attribute const&>(in_effect))
        return WT_Result::Ok;
    // Writing must come before the assignment. write_body compares the units with those in effect,
    // so after the assignment they would match and be left out. It also means that a failed write
    // leaves the viewport in effect unchanged.
    WT_TRY(serialize(file));
    file.rendition().viewport() = *this;
    return WT_Result::Ok;
}
