#pragma once
// The clipping region of what follows: a name, an outline (a contour set) and, optionally, the
// units of the application that made it. Always written in its extended ASCII form
// "(Viewport", even in a binary stream, with the contour nested inside it.
#include "w2d/stream/object.h"
#include "w2d/stream/opcode.h"
#include "w2d/stream/stream_string.h"
#include "w2d/stream/units.h"

class WT_Contour_Set;

class WT_Viewport : public WT_Attribute {
public:
    class WT_Viewport_Option_Code : public WT_Optioncode {
    public:
        enum WT_Option_ID { Unknown_Option = 0, Viewport_Units_Option = 1 };
        WT_Integer32 option_id() override;
    };

    enum WT_Fields { Units_Defined = 0x1 };

    WT_Viewport();
    // One contour of count points, copied; name in 8-bit or UTF-16 text.
    WT_Viewport(WT_File& file, char const* name, WT_Integer32 count, WT_Logical_Point const* points);
    WT_Viewport(WT_File& file, char16_t const* name, WT_Integer32 count, WT_Logical_Point const* points);
    WT_Viewport(WT_File& file, WT_String const& name, WT_Contour_Set const& contour);
    WT_Viewport(WT_Viewport const& other);
    WT_Viewport& operator=(WT_Viewport const& other);
    ~WT_Viewport() override;

    // Takes over name, incarnation, contour and (when the other holds units) the units.
    void set(WT_Viewport const& other);

    WT_Contour_Set const* contour() const { return m_contour; }
    WT_String const& name() const { return m_name; }
    WT_Integer32 incarnation() const { return m_incarnation; }
    WT_Unsigned_Integer16 fields_defined() const { return m_fields_defined; }
    // Marks the units as held.
    WT_Viewport_Option_Viewport_Units& viewport_units()
    {
        m_fields_defined |= Units_Defined;
        return m_units;
    }
    WT_Viewport_Option_Viewport_Units const& viewport_units() const { return m_units; }

    WT_ID object_id() const override { return Viewport_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override { return materialize(opcode, file); }
    WT_Result sync(WT_File& file) const override;
    // Same incarnation, or same name, units and contour.
    WT_Boolean operator==(WT_Attribute const& other) const override;

    static WT_Result default_process(WT_Viewport& viewport, WT_File& file);

private:
    enum Stage {
        Start = 0,        // leading white space
        Peek_Empty = 1,   // a ")" right away: no name, no contour
        Name = 2,
        Outline = 3,      // the old point list, or the nested opcode
        Nested_Contour = 4,
        Next_Option = 5,
        In_Option = 6,
        Close = 7
    };

    void release_reader();
    WT_Result write_body(WT_File& file) const;

    WT_Integer32 m_stage;
    WT_Contour_Set* m_contour;
    WT_Point_Set* m_point_list;
    WT_Opcode* m_nested_opcode;
    WT_Unsigned_Integer16 m_fields_defined;
    WT_Viewport_Option_Code m_optioncode;
    WT_String m_name;
    WT_Integer32 m_incarnation;
    WT_Viewport_Option_Viewport_Units m_units;
};
