#pragma once
// Options of the line style and the fill pattern: "(Token value)" nested in the owner's
// extended ASCII form, each read and written by its owner.
#include "w2d/stream/object.h"

class WT_Optioncode;

// The shared shape of these options: white space, one value, the option's ")".
class WT_Valued_Option : public WT_Option {
public:
    using WT_Option::materialize;
    using WT_Option::serialize;
    using WT_Option::skip_operands;

    WT_Result materialize(WT_Object& owner, WT_Optioncode const& optioncode, WT_File& file) override;
    WT_Result serialize(WT_Object const& owner, WT_File& file) const override;

    // Same value (other is of the same class).
    virtual bool same_value(WT_Valued_Option const& other) const = 0;
    // Copies the materialized flag, the stages and the value.
    void copy_from(WT_Valued_Option const& other)
    {
        WT_Option::operator=(other);
        copy_value(other);
    }

protected:
    enum Stage { Skip_Whitespace = 0, Read_Value = 1, Close_Paren = 2 };

    // The option's token as written, "(" included.
    virtual char const* token(WT_Object const& owner) const = 0;
    virtual WT_Result read_value(WT_File& file) = 0;
    virtual WT_Result write_value(WT_File& file) const = 0;
    virtual void copy_value(WT_Valued_Option const& other) = 0;
    // Answer for an option code that is not extended ASCII.
    virtual WT_Result wrong_kind() const { return WT_Result::Wrong_Opcode_Kind; }
    // Result once the ")" is consumed; the value was read.
    virtual WT_Result finished() { return WT_Result::Ok; }
    // The adapt-patterns flag and the scale sync the block reference before they are written.
    virtual WT_Boolean syncs_blockref() const { return false; }
};

// Scale of line patterns inside a line style, of fill patterns inside a fill pattern.
class WT_Pattern_Scale : public WT_Valued_Option {
public:
    WT_Pattern_Scale() : m_value(0.0) {}
    explicit WT_Pattern_Scale(double value) : m_value(value) {}
    WT_Pattern_Scale(WT_Pattern_Scale const& other) : WT_Valued_Option(other), m_value(other.m_value) {}
    WT_Pattern_Scale& operator=(WT_Pattern_Scale const& other)
    {
        copy_from(other);
        return *this;
    }

    double value() const { return m_value; }
    double& set(double value) { return m_value = value; }
    bool operator==(WT_Pattern_Scale const& other) const { return m_value == other.m_value; }
    bool operator!=(WT_Pattern_Scale const& other) const { return !(*this == other); }

    WT_ID object_id() const override { return Pattern_Scale_ID; }
    bool same_value(WT_Valued_Option const& other) const override { return *this == static_cast<WT_Pattern_Scale const&>(other); }

protected:
    char const* token(WT_Object const& owner) const override;
    WT_Result read_value(WT_File& file) override;
    WT_Result write_value(WT_File& file) const override;
    void copy_value(WT_Valued_Option const& other) override { m_value = static_cast<WT_Pattern_Scale const&>(other).m_value; }
    WT_Boolean syncs_blockref() const override { return true; }

private:
    double m_value;
};
