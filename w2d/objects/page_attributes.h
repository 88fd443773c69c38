#pragma once
// Attributes of the page rather than of what is drawn on it: the view, the background, the
// plot-optimized flag, the inked area and the pen-pattern options. They live in the
// page-settings group of the attribute state, which is brought up to date before any object
// is written.
#include "w2d/objects/color.h"
#include "w2d/stream/object.h"
#include "w2d/stream/point.h"
#include "w2d/stream/stream_string.h"

class WT_View : public WT_Attribute {
public:
    WT_View() : m_named(false), m_stage(0) {}
    explicit WT_View(WT_Logical_Box const& box) : m_view(box), m_named(false), m_stage(0) {}
    WT_View(WT_View const& other) : WT_Attribute(other), m_view(other.m_view), m_name(other.m_name), m_named(false), m_stage(0) {}
    // Copies the box and the name; whether the view is a named-view reference is not copied.
    WT_View& operator=(WT_View const& other);

    void set(WT_Logical_Box const& box) { m_view = box; }
    // Makes the view a reference to the named view of that name.
    void set_named(WT_String const& name);
    WT_Logical_Box const& view_box() const { return m_view; }
    WT_String const& name() const { return m_name; }
    WT_Boolean named() const { return m_named; }

    WT_ID object_id() const override { return View_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    // A named-view reference first writes the named view it refers to.
    WT_Result sync(WT_File& file) const override;
    // Same box; the name is not compared.
    WT_Boolean operator==(WT_Attribute const& other) const override;

    static WT_Result default_process(WT_View& view, WT_File& file);

private:
    WT_Logical_Box m_view;
    WT_String m_name;
    WT_Boolean m_named;
    // Read: 0 white space, 1 the first byte tells the form, 2 the name, 3 the box, 4 the
    // closing parenthesis.
    WT_Integer32 m_stage;
};

class WT_Background : public WT_Attribute {
public:
    WT_Background() : m_color(0, 0, 0, 255), m_stage(0) {}
    explicit WT_Background(WT_Color const& color) : m_color(color), m_stage(0) {}
    WT_Background(WT_Background const&) = default;
    WT_Background& operator=(WT_Background const& other);

    void set(WT_Color const& color) { m_color = color; }
    WT_Color const& color() const { return m_color; }

    WT_ID object_id() const override { return Background_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    // Streams of version 600 and up have no background: Bad_Usage.
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    // A change made for a stream of version 600 and up fails the write that brings it up:
    // the caller learns that it was dropped.
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;

    static WT_Result default_process(WT_Background& background, WT_File& file);

private:
    WT_Color m_color;
    // Read: 0 the colour, 1 the closing parenthesis.
    WT_Integer32 m_stage;
};

class WT_Plot_Optimized : public WT_Attribute {
public:
    WT_Plot_Optimized() : m_plot_optimized(false) {}
    explicit WT_Plot_Optimized(WT_Boolean value) : m_plot_optimized(value) {}
    WT_Plot_Optimized(WT_Plot_Optimized const&) = default;
    WT_Plot_Optimized& operator=(WT_Plot_Optimized const& other);

    WT_Boolean plot_optimized() const { return m_plot_optimized; }
    void set(WT_Boolean value) { m_plot_optimized = value; }

    WT_ID object_id() const override { return Plot_Optimized_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;

    static WT_Result default_process(WT_Plot_Optimized& plot_optimized, WT_File& file);

private:
    WT_Boolean m_plot_optimized;
    // Whether the number has been read and the closing parenthesis is next.
    WT_Boolean m_number_read = false;
};

class WT_Inked_Area : public WT_Attribute {
public:
    WT_Inked_Area() : m_bounds(nullptr), m_index(0), m_stage(0) {}
    // Four points, copied; null for none. Allocation failure throws No_Memory.
    explicit WT_Inked_Area(WT_Logical_Point const* bounds);
    WT_Inked_Area(WT_Inked_Area const& other);
    WT_Inked_Area& operator=(WT_Inked_Area const& other);
    ~WT_Inked_Area() override;

    void set(WT_Logical_Point const* bounds);
    // The four points, or null.
    WT_Logical_Point const* bounds() const { return m_bounds; }
    void transform(WT_Logical_Transform const& transform);
    void make_relative(WT_File& file);
    void make_absolute(WT_File& file);

    WT_ID object_id() const override { return Inked_Area_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    // Streams of version 600 and up have no inked area: Bad_Usage.
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    // A change made for a stream of version 600 and up fails the write that brings it up:
    // the caller learns that it was dropped.
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;

    static WT_Result default_process(WT_Inked_Area& inked_area, WT_File& file);

private:
    WT_Logical_Point* m_bounds;
    WT_Integer32 m_index; // the next point to read
    // Read: 0 the points, 1 the closing parenthesis.
    WT_Integer32 m_stage;
};

class WT_PenPat_Options : public WT_Attribute {
public:
    WT_PenPat_Options() : m_flags{true, true, true, false}, m_stage(0) {}
    WT_PenPat_Options(WT_Boolean f1, WT_Boolean f2, WT_Boolean f3, WT_Boolean f4) : m_flags{f1, f2, f3, f4}, m_stage(0) {}
    WT_PenPat_Options(WT_PenPat_Options const&) = default;
    WT_PenPat_Options& operator=(WT_PenPat_Options const& other);

    WT_Boolean flag_1() const { return m_flags[0]; }
    WT_Boolean flag_2() const { return m_flags[1]; }
    WT_Boolean flag_3() const { return m_flags[2]; }
    WT_Boolean flag_4() const { return m_flags[3]; }
    void set(WT_Boolean f1, WT_Boolean f2, WT_Boolean f3, WT_Boolean f4);

    WT_ID object_id() const override { return PenPat_Options_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;

    static WT_Result default_process(WT_PenPat_Options& options, WT_File& file);

private:
    WT_Boolean m_flags[4];
    // Read: 0 to 3 the flags (white space is skipped before each), 4 the closing parenthesis.
    WT_Integer32 m_stage;
};
