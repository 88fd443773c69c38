/*
 * Declares an attribute that bundles independent options, each an object that reads, writes and
 * compares its own value. While reading, materialize() turns each option token into an id, finds
 * the matching member through option() and lets that member read its value; default_process() then
 * merges the style into the file's rendition. While writing, sync() and serialize() compare
 * against that same rendition, so only options that differ are written. The fields-defined mask
 * links these steps: it decides what is merged and written, and it is part of equality.
 */
#pragma once
// How wide lines end and meet and how line patterns are scaled: nine options, of which a line
// style carries those its fields-defined mask names. Only the extended ASCII "(LineStyle" form
// exists, and it is written in binary files too.
#include "w2d/objects/pattern_scale.h"
#include "w2d/stream/opcode.h"

// A new option touches several places that must agree: its id and bit here, its member and
// accessors, the token table, option(), the assignment operator, operator== and the write order in
// serialize(). The loops over ids end at Miter_Length_Option, so a higher id also needs new loop
// bounds.
class WT_Line_Style : public WT_Attribute {
public:
    // These values index the cap keyword table, so they must stay 0 to 3 in the table's order.
    enum WT_Capstyle_ID { Butt_Cap = 0, Square_Cap = 1, Round_Cap = 2, Diamond_Cap = 3 };
    // These index the join keyword table in the same way. Only 2 and 3 stand for the same words as
    // in the caps.
    enum WT_Joinstyle_ID { Miter_Join = 0, Bevel_Join = 1, Round_Join = 2, Diamond_Join = 3 };

    // Option ids, also the tokens' order in the option-code table.
    enum WT_Option_ID {
        // The result for a token that matches no option. The token table has no text at this
        // index, so the loops start at 1.
        Unknown_Option = 0,
        Adapt_Patterns_Option = 1,
        Pattern_Scale_Option = 2,
        // From this id up, options are written only for lines with a positive weight. serialize()
        // tests this with a single comparison, so the order of the ids matters.
        Line_Join_Option = 3,
        Dash_Start_Cap_Option = 4,
        Dash_End_Cap_Option = 5,
        Line_Start_Cap_Option = 6,
        Line_End_Cap_Option = 7,
        Miter_Angle_Option = 8,
        Miter_Length_Option = 9
    };

    // Fields-defined bits.
    enum {
        // Bits are numbered independently of the option ids: the dash end cap has id 5 but bit
        // 0x2. Use option() to get from one to the other.
        ADAPT_PATTERNS_BIT = 0x1,
        DASH_END_CAP_BIT = 0x2,
        DASH_START_CAP_BIT = 0x4,
        LINE_END_CAP_BIT = 0x8,
        LINE_JOIN_BIT = 0x10,
        LINE_START_CAP_BIT = 0x20,
        MITER_ANGLE_BIT = 0x40,
        MITER_LENGTH_BIT = 0x80,
        // The ninth bit, which is why the mask needs 16 bits and would not fit in a byte.
        PATTERN_SCALE_BIT = 0x100
    };

    // Translates the token just read into an option id and remembers the answer until it is reset,
    // so repeated calls during one option do not search the table again.
    class WT_Line_Style_Option_Code : public WT_Optioncode {
    public:
        WT_Integer32 option_id() override;
        void reset_option_id() { m_option_id = -1; }
    };

    // Differs from the other options of this class in how it fails: a word it does not know is
    // reported by finished(), after the closing parenthesis, and not by read_value().
    class WT_Adapt_Patterns : public WT_Valued_Option {
    public:
        WT_Adapt_Patterns() : m_value(false) {}
        WT_Adapt_Patterns(WT_Adapt_Patterns const& other) : WT_Valued_Option(other), m_value(other.m_value) {}
        WT_Adapt_Patterns& operator=(WT_Adapt_Patterns const& other)
        {
            // Assignment takes the same route that merge() and serialize() use through base-class
            // pointers, so both ways of copying behave alike.
            copy_from(other);
            return *this;
        }
        WT_Boolean value() const { return m_value; }
        // Changes the value only. The mask belongs to the line style and is marked by the accessor
        // that handed out this option.
        WT_Boolean& set(WT_Boolean value) { return m_value = value; }
        bool operator==(WT_Adapt_Patterns const& other) const { return m_value == other.m_value; }
        bool operator!=(WT_Adapt_Patterns const& other) const { return !(*this == other); }
        WT_ID object_id() const override { return Pattern_Scale_ID; }
        // The cast is unchecked, so other must be of the same option class. The line style ensures
        // this by looking up both sides with the same id.
        bool same_value(WT_Valued_Option const& other) const override { return m_value == static_cast<WT_Adapt_Patterns const&>(other).m_value; }

    protected:
        char const* token(WT_Object const& owner) const override;
        WT_Result read_value(WT_File& file) override;
        WT_Result write_value(WT_File& file) const override;
        // Has the same precondition as same_value(): the source must be an option of this very
        // class.
        void copy_value(WT_Valued_Option const& other) override { m_value = static_cast<WT_Adapt_Patterns const&>(other).m_value; }
        WT_Result wrong_kind() const override { return WT_Result::Corrupt_Data; }
        WT_Result finished() override;
        WT_Boolean syncs_blockref() const override { return true; }

    private:
        WT_Boolean m_value;
    };

    // A cap (ids 4 to 7) or the join (id 3), written as its keyword.
    template <int Option_Id>
    class WT_Style_Option : public WT_Valued_Option {
    public:
        // 0 is the butt cap or the miter join, depending on the option.
        WT_Style_Option() : m_value(0) {}
        WT_Style_Option(WT_Style_Option const& other) : WT_Valued_Option(other), m_value(other.m_value) {}
        WT_Style_Option& operator=(WT_Style_Option const& other)
        {
            copy_from(other);
            return *this;
        }
        WT_Integer32 value() const { return m_value; }
        // Accepts any integer without a check; write_value() refuses those outside 0 to 3.
        WT_Integer32& set(WT_Integer32 value) { return m_value = value; }
        bool operator==(WT_Style_Option const& other) const { return m_value == other.m_value; }
        bool operator!=(WT_Style_Option const& other) const { return !(*this == other); }
        WT_ID object_id() const override { return Pattern_Scale_ID; }
        bool same_value(WT_Valued_Option const& other) const override { return m_value == static_cast<WT_Style_Option const&>(other).m_value; }

    protected:
        char const* token(WT_Object const& owner) const override;
        WT_Result read_value(WT_File& file) override;
        WT_Result write_value(WT_File& file) const override;
        void copy_value(WT_Valued_Option const& other) override { m_value = static_cast<WT_Style_Option const&>(other).m_value; }

    private:
        WT_Integer32 m_value;
    };

    // The miter angle (id 8) or length (id 9), a decimal 0 to 65,535.
    template <int Option_Id>
    class WT_Miter_Option : public WT_Valued_Option {
    public:
        // The angle starts at 10 and the length at 0. These defaults take part in comparisons even
        // while the option is not defined.
        WT_Miter_Option() : m_value(Option_Id == Miter_Angle_Option ? 10 : 0) {}
        WT_Miter_Option(WT_Miter_Option const& other) : WT_Valued_Option(other), m_value(other.m_value) {}
        WT_Miter_Option& operator=(WT_Miter_Option const& other)
        {
            copy_from(other);
            return *this;
        }
        WT_Unsigned_Integer16 value() const { return m_value; }
        WT_Unsigned_Integer16& set(WT_Unsigned_Integer16 value) { return m_value = value; }
        bool operator==(WT_Miter_Option const& other) const { return m_value == other.m_value; }
        bool operator!=(WT_Miter_Option const& other) const { return !(*this == other); }
        WT_ID object_id() const override { return Pattern_Scale_ID; }
        bool same_value(WT_Valued_Option const& other) const override { return m_value == static_cast<WT_Miter_Option const&>(other).m_value; }

    protected:
        char const* token(WT_Object const& owner) const override;
        WT_Result read_value(WT_File& file) override;
        WT_Result write_value(WT_File& file) const override;
        void copy_value(WT_Valued_Option const& other) override { m_value = static_cast<WT_Miter_Option const&>(other).m_value; }

    private:
        // The type itself keeps the value within its range, so write_value() needs no check.
        WT_Unsigned_Integer16 m_value;
    };

    // Each option id makes a separate type. A dash start cap therefore cannot be assigned to a
    // line end cap by mistake, although both hold the same kind of value.
    typedef WT_Style_Option<Line_Join_Option> WT_Line_Join;
    typedef WT_Style_Option<Dash_Start_Cap_Option> WT_Dash_Start_Cap;
    typedef WT_Style_Option<Dash_End_Cap_Option> WT_Dash_End_Cap;
    typedef WT_Style_Option<Line_Start_Cap_Option> WT_Line_Start_Cap;
    typedef WT_Style_Option<Line_End_Cap_Option> WT_Line_End_Cap;
    typedef WT_Miter_Option<Miter_Angle_Option> WT_Miter_Angle;
    typedef WT_Miter_Option<Miter_Length_Option> WT_Miter_Length;

    WT_Line_Style();
    WT_Line_Style(WT_Line_Style const& other);
    WT_Line_Style& operator=(WT_Line_Style const& other);

    // The mutable forms mark the option defined; the const forms leave the mask alone.
    WT_Adapt_Patterns& adapt_patterns() { return mark(ADAPT_PATTERNS_BIT), m_adapt_patterns; }
    // The comma operator marks first and then yields the member. Calling one of these on a
    // non-const style just to look at a value therefore also defines the option, which can cause
    // it to be merged or written. Read through a const reference instead.
    WT_Dash_End_Cap& dash_end_cap() { return mark(DASH_END_CAP_BIT), m_dash_end_cap; }
    WT_Dash_Start_Cap& dash_start_cap() { return mark(DASH_START_CAP_BIT), m_dash_start_cap; }
    WT_Line_End_Cap& line_end_cap() { return mark(LINE_END_CAP_BIT), m_line_end_cap; }
    WT_Line_Join& line_join() { return mark(LINE_JOIN_BIT), m_line_join; }
    WT_Line_Start_Cap& line_start_cap() { return mark(LINE_START_CAP_BIT), m_line_start_cap; }
    WT_Miter_Angle& miter_angle() { return mark(MITER_ANGLE_BIT), m_miter_angle; }
    WT_Miter_Length& miter_length() { return mark(MITER_LENGTH_BIT), m_miter_length; }
    WT_Pattern_Scale& pattern_scale() { return mark(PATTERN_SCALE_BIT), m_pattern_scale; }
    // The const forms return a value even for an option that is not defined, which may be just its
    // default. Check fields_defined() to tell the difference.
    WT_Adapt_Patterns const& adapt_patterns() const { return m_adapt_patterns; }
    WT_Dash_End_Cap const& dash_end_cap() const { return m_dash_end_cap; }
    WT_Dash_Start_Cap const& dash_start_cap() const { return m_dash_start_cap; }
    WT_Line_End_Cap const& line_end_cap() const { return m_line_end_cap; }
    WT_Line_Join const& line_join() const { return m_line_join; }
    WT_Line_Start_Cap const& line_start_cap() const { return m_line_start_cap; }
    WT_Miter_Angle const& miter_angle() const { return m_miter_angle; }
    WT_Miter_Length const& miter_length() const { return m_miter_length; }
    WT_Pattern_Scale const& pattern_scale() const { return m_pattern_scale; }

    WT_Unsigned_Integer16 fields_defined() const { return m_fields_defined; }
    // Adds other's defined options to this line style; the others keep their values.
    void merge(WT_Line_Style const& other);

    WT_ID object_id() const override { return Line_Style_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    // Const for this style, but not for the file: it updates the line style in the file's
    // rendition to match what was written.
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;

    // Leaves item unchanged and adds its defined options to the rendition's line style.
    static WT_Result default_process(WT_Line_Style& item, WT_File& file);

private:
    void mark(WT_Unsigned_Integer16 bit) { m_fields_defined |= bit; }
    // The option of an id 1 to 9 and its fields-defined bit.
    WT_Valued_Option const* option(WT_Integer32 id, WT_Unsigned_Integer16& bit) const;
    WT_Valued_Option* option(WT_Integer32 id, WT_Unsigned_Integer16& bit)
    {
        // The cast to const selects the other overload; without it this method would call itself
        // without end. Casting const away again is valid because the object is not const here.
        return const_cast<WT_Valued_Option*>(static_cast<WT_Line_Style const&>(*this).option(id, bit));
    }

    // A member and not a local, so the token and its id survive when an option's read is continued
    // in a later call.
    WT_Line_Style_Option_Code m_optioncode;
    WT_Pattern_Scale m_pattern_scale;
    WT_Adapt_Patterns m_adapt_patterns;
    WT_Dash_End_Cap m_dash_end_cap;
    WT_Dash_Start_Cap m_dash_start_cap;
    WT_Line_End_Cap m_line_end_cap;
    WT_Line_Join m_line_join;
    WT_Line_Start_Cap m_line_start_cap;
    WT_Miter_Angle m_miter_angle;
    WT_Miter_Length m_miter_length;
    // Read progress: 0 white space, 2 peek for an empty style, 3 next option token,
    // 4 inside an option, 14 the closing ")".
    WT_Integer32 m_stage;
    // A clear bit means the option is not carried, not that its member is empty: the member still
    // holds a value, and operator== compares it.
    WT_Unsigned_Integer16 m_fields_defined;
};
