#pragma once
// The drawing's units: a name for the application's unit and the transform from application
// to stream coordinates, with its inverse cached on first use.
#include "w2d/stream/matrix.h"
#include "w2d/stream/object.h"
#include "w2d/stream/stream_string.h"

class WT_Units : public WT_Object {
public:
    WT_Units();
    WT_Units(WT_Units const& other);
    WT_Units& operator=(WT_Units const& other);
    ~WT_Units() override {}

    // Same name (with case) and same transform; the cached inverse is not compared.
    bool operator==(WT_Units const& other) const;
    bool operator!=(WT_Units const& other) const { return !(*this == other); }

    WT_String const& units() const { return m_units; }
    void set_units(WT_String const& name) { m_units = name; }
    WT_Matrix const& transform() const { return m_transform; }
    void set_transform(WT_Matrix const& transform);
    // The adjugate of the transform: with the homogeneous divide it maps stream coordinates
    // back to the application's.
    WT_Matrix const& inverse_transform() const;

    WT_Point3D transform_to_stream(WT_Point3D const& point) const;
    WT_Logical_Point transform_to_logical(WT_Point3D const& point) const;
    WT_Point3D transform_to_application(WT_Point3D const& point) const;
    WT_Point3D transform_to_application(WT_Logical_Point const& point) const;

    WT_Type object_type() const override { return Definition; }
    WT_ID object_id() const override { return Units_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;

    static WT_Result default_process(WT_Units& units, WT_File& file);

private:
    WT_Matrix m_transform;
    mutable WT_Matrix m_inverse;
    WT_String m_units;
    mutable WT_Boolean m_inverse_valid;
    // Read: 0 leading white space, 1 the name, 2 the matrix, 3 the closing parenthesis.
    WT_Integer32 m_stage;
};

// The units a viewport carries, read and written inside its "(Viewport" as a "(Units" group.
// Through the option base it is an option (type 7) that cannot be read or written alone;
// through the units base it is a plain units object.
class WT_Viewport_Option_Viewport_Units : public WT_Option, public WT_Units {
public:
    WT_Viewport_Option_Viewport_Units() {}
    WT_Viewport_Option_Viewport_Units(WT_Viewport_Option_Viewport_Units const& other)
        : WT_Option(other), WT_Units(other)
    {
    }
    WT_Viewport_Option_Viewport_Units& operator=(WT_Viewport_Option_Viewport_Units const& other)
    {
        WT_Option::operator=(other);
        WT_Units::operator=(other);
        return *this;
    }

    WT_Units& units_part() { return *this; }
    WT_Units const& units_part() const { return *this; }
    bool operator==(WT_Viewport_Option_Viewport_Units const& other) const { return units_part() == other.units_part(); }
    bool operator!=(WT_Viewport_Option_Viewport_Units const& other) const { return !(*this == other); }

    WT_ID object_id() const override { return Viewport_Option_Viewport_Units_ID; }
    // The option forms: the units group, with the owner's option code as its opcode.
    WT_Result materialize(WT_Object& owner, WT_Optioncode const& optioncode, WT_File& file) override;
    WT_Result serialize(WT_Object const& owner, WT_File& file) const override;
    // The object forms stay those of each base: through the option base they refuse, as for
    // every option; through the units base they read and write a plain units object.
    using WT_Option::materialize;
    using WT_Option::serialize;
    using WT_Units::materialize;
    using WT_Units::serialize;
};
