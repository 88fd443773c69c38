/*
 * A font is held as eleven small option objects plus a 16-bit mask telling which of them count.
 * WT_Font reaches an option by bit index and works through the common WT_Font_Option interface,
 * whose shared materialize and serialize leave the value itself to four virtual hooks in the
 * concrete option. Progress of a read is kept in stage members of the font and of its options, not
 * in locals, so it outlives a single call. The options know nothing of the mask, so code that
 * changes an option's value must also see that its bit is set.
 */
#pragma once
// The typeface and metrics of later text: eleven options, of which a font carries those its
// fields-defined mask names. Single byte 0x06 (binary; an older layout below version 31) or
// extended ASCII "(Font".
#include "w2d/stream/object.h"
#include "w2d/stream/opcode.h"
#include "w2d/stream/stream_string.h"

// Declared ahead because the options' write hooks take a WT_Font by reference, while WT_Font holds
// the options by value and so needs their complete types first.
class WT_Font;

class WT_Font_Optioncode : public WT_Optioncode {
public:
    // An id is the option's bit index plus one, since 0 is taken by Unknown_Option: the height is
    // bit index 5 (0x020) but id 6. Keep the order in step with the mask bits in WT_Font.
    enum WT_Option_ID {
        Unknown_Option = 0,
        Name_Option,
        Charset_Option,
        Pitch_Option,
        Family_Option,
        Style_Option,
        Height_Option,
        Rotation_Option,
        Width_Scale_Option,
        Spacing_Option,
        Oblique_Option,
        Flags_Option
    };
    WT_Integer32 option_id() override;
    // The value -1 lies outside the enumeration, so a cleared id cannot be mistaken for
    // Unknown_Option, which is 0.
    void reset_option_id() { m_option_id = -1; }
};

// Shared reading of the font options: binary value, or ASCII value and the option's ")".
class WT_Font_Option : public WT_Option {
public:
    using WT_Option::materialize;
    using WT_Option::serialize;
    using WT_Option::skip_operands;

    // The two overrides would hide the base overloads of the same names; the using declarations
    // above keep those callable.
    WT_Result materialize(WT_Object& owner, WT_Optioncode const& optioncode, WT_File& file) override;
    WT_Result serialize(WT_Object const& owner, WT_File& file) const override;

protected:
    // The stages share one inherited m_stage with any that a derived option adds, so added values
    // must not collide with 0, 1 or 2.
    enum Stage { Read_Value = 0, Close_Paren = 1, Done = 2 };

    virtual WT_Result read_binary(WT_File& file) = 0;
    virtual WT_Result read_ascii(WT_Optioncode const& optioncode, WT_File& file) = 0;
    // Writers receive the whole font, unlike the readers, because the written value can depend on
    // more than the option itself, as it does for the height and rotation.
    virtual WT_Result write_binary(WT_Font const& font, WT_File& file) const = 0;
    // The written form, " (Token value)".
    virtual WT_Result write_ascii(WT_Font const& font, WT_File& file) const = 0;
    // Once the option's ")" is consumed; the style keeps a stage of its own before that.
    virtual WT_Integer32 close_stage() const { return Close_Paren; }
};

class WT_Font_Option_Font_Name : public WT_Font_Option {
public:
    WT_Font_Option_Font_Name() : m_name("Arial") {}
    explicit WT_Font_Option_Font_Name(WT_String const& name) : m_name(name) {}

    WT_String const& string() const { return m_name; }
    WT_String& string() { return m_name; }
    void set(WT_String const& name) { m_name.set(name); }
    bool operator==(WT_Font_Option_Font_Name const& other) const { return m_name == other.m_name; }
    bool operator!=(WT_Font_Option_Font_Name const& other) const { return !(*this == other); }
    WT_ID object_id() const override { return Font_Option_Font_Name_ID; }

protected:
    // Both forms go through the same string reader, so telling the encodings apart is left to
    // WT_String.
    WT_Result read_binary(WT_File& file) override { return m_name.materialize(file); }
    WT_Result read_ascii(WT_Optioncode const&, WT_File& file) override { return m_name.materialize(file); }
    WT_Result write_binary(WT_Font const& font, WT_File& file) const override;
    WT_Result write_ascii(WT_Font const& font, WT_File& file) const override;

private:
    WT_String m_name;
};

// A one-byte option whose ASCII form is a keyword (or, for the charset, also a number).
template <int Option_Id>
class WT_Font_Byte_Option : public WT_Font_Option {
public:
    WT_Font_Byte_Option();
    explicit WT_Font_Byte_Option(WT_Byte value) : m_value(value) {}

    WT_Byte value() const { return m_value; }
    // Reading as a plain byte is implicit, but the constructor from a byte is explicit, so
    // assigning a bare number to an option does not compile; use set().
    operator WT_Byte() const { return m_value; }
    WT_Byte& set(WT_Byte value) { return m_value = value; }
    bool operator==(WT_Font_Byte_Option const& other) const { return m_value == other.m_value; }
    bool operator!=(WT_Font_Byte_Option const& other) const { return !(*this == other); }
    WT_ID object_id() const override;

protected:
    WT_Result read_binary(WT_File& file) override;
    WT_Result read_ascii(WT_Optioncode const& optioncode, WT_File& file) override;
    WT_Result write_binary(WT_Font const& font, WT_File& file) const override;
    WT_Result write_ascii(WT_Font const& font, WT_File& file) const override;

private:
    WT_Byte m_value;
};

// The id parameter makes these three distinct types although each stores one byte, so a pitch
// cannot be assigned to a charset by accident.
typedef WT_Font_Byte_Option<WT_Font_Optioncode::Charset_Option> WT_Font_Option_Charset;
typedef WT_Font_Byte_Option<WT_Font_Optioncode::Pitch_Option> WT_Font_Option_Pitch;
typedef WT_Font_Byte_Option<WT_Font_Optioncode::Family_Option> WT_Font_Option_Family;

class WT_Font_Option_Style : public WT_Font_Option {
public:
    // The style starts at 1000, not at Read_Value, because its flags have to be cleared before
    // words are read. The stage is assigned in the body since a base class member cannot appear in
    // this initializer list.
    WT_Font_Option_Style() : m_bold(0), m_italic(0), m_underlined(0) { m_stage = Clear_Flags; }
    // True is stored as 0xFF, the same byte the setters use, so a flag set either way compares
    // equal in the bytewise operator==.
    WT_Font_Option_Style(WT_Boolean bold, WT_Boolean italic, WT_Boolean underlined)
        : m_bold(bold ? 0xFF : 0), m_italic(italic ? 0xFF : 0), m_underlined(underlined ? 0xFF : 0)
    {
        m_stage = Clear_Flags;
    }

    WT_Boolean bold() const { return m_bold != 0; }
    WT_Boolean italic() const { return m_italic != 0; }
    WT_Boolean underlined() const { return m_underlined != 0; }
    void set_bold(WT_Boolean on) { m_bold = on ? 0xFF : 0; }
    void set_italic(WT_Boolean on) { m_italic = on ? 0xFF : 0; }
    void set_underlined(WT_Boolean on) { m_underlined = on ? 0xFF : 0; }
    // Flag bytes compare by value.
    bool operator==(WT_Font_Option_Style const& other) const
    {
        return m_bold == other.m_bold && m_italic == other.m_italic && m_underlined == other.m_underlined;
    }
    bool operator!=(WT_Font_Option_Style const& other) const { return !(*this == other); }
    WT_ID object_id() const override { return Font_Option_Style_ID; }

    // The binary form's byte: bit 0 bold, bit 1 italic, bit 2 underlined.
    WT_Byte packed() const { return (m_bold ? 1 : 0) | (m_italic ? 2 : 0) | (m_underlined ? 4 : 0); }
    // Counterpart of packed(), which turns bold and underlined without italic into 1 | 4 = 5 and
    // leaves bits 3 to 7 zero.
    void unpack(WT_Byte byte);

protected:
    // Before Close_Paren: 1000 clear the flags, 1001 read words, 1002 inside a nested group.
    enum Style_Stage { Clear_Flags = 1000, Read_Words = 1001, In_Group = 1002 };

    WT_Result read_binary(WT_File& file) override;
    WT_Result read_ascii(WT_Optioncode const& optioncode, WT_File& file) override;
    WT_Result write_binary(WT_Font const& font, WT_File& file) const override;
    WT_Result write_ascii(WT_Font const& font, WT_File& file) const override;

private:
    WT_Byte m_bold;
    WT_Byte m_italic;
    WT_Byte m_underlined;
    // A member and not a local, so what it has gathered survives between calls of read_ascii.
    WT_Opcode m_words;
};

// A number: the height (int32), the rotation, width scale, spacing and oblique (uint16) and
// the flags (32 bits, carried uninterpreted).
template <int Option_Id, class Value>
class WT_Font_Number_Option : public WT_Font_Option {
public:
    WT_Font_Number_Option();
    explicit WT_Font_Number_Option(Value value) : m_value(value) {}

    Value value() const { return m_value; }
    operator Value() const { return m_value; }
    // No range check is made. An argument wider than Value is narrowed before it arrives: for the
    // 16-bit options 65536 becomes 0 and -1 becomes 65535.
    Value& set(Value value) { return m_value = value; }
    bool operator==(WT_Font_Number_Option const& other) const { return m_value == other.m_value; }
    bool operator!=(WT_Font_Number_Option const& other) const { return !(*this == other); }
    WT_ID object_id() const override;

protected:
    WT_Result read_binary(WT_File& file) override;
    WT_Result read_ascii(WT_Optioncode const& optioncode, WT_File& file) override;
    WT_Result write_binary(WT_Font const& font, WT_File& file) const override;
    WT_Result write_ascii(WT_Font const& font, WT_File& file) const override;

private:
    // The value to write: the height and rotation follow the writer's logical transform.
    Value written(WT_Font const& font, WT_File& file) const;
    // A write leaves this untouched: written() is const and returns the transformed number instead
    // of storing it.
    Value m_value;
};

// The height is the one signed number here; the other five are unsigned.
typedef WT_Font_Number_Option<WT_Font_Optioncode::Height_Option, WT_Integer32> WT_Font_Option_Height;
typedef WT_Font_Number_Option<WT_Font_Optioncode::Rotation_Option, WT_Unsigned_Integer16> WT_Font_Option_Rotation;
typedef WT_Font_Number_Option<WT_Font_Optioncode::Width_Scale_Option, WT_Unsigned_Integer16> WT_Font_Option_Width_Scale;
typedef WT_Font_Number_Option<WT_Font_Optioncode::Spacing_Option, WT_Unsigned_Integer16> WT_Font_Option_Spacing;
typedef WT_Font_Number_Option<WT_Font_Optioncode::Oblique_Option, WT_Unsigned_Integer16> WT_Font_Option_Oblique;
typedef WT_Font_Number_Option<WT_Font_Optioncode::Flags_Option, WT_Unsigned_Integer32> WT_Font_Option_Flags;

class WT_Font : public WT_Attribute {
public:
    // Fields-defined bits, in the order the options are read and written.
    enum {
        // Bit i belongs to the option with index i, so HEIGHT_BIT is 1 << 5 = 0x020.
        FONT_NAME_BIT = 0x001,
        CHARSET_BIT = 0x002,
        PITCH_BIT = 0x004,
        FAMILY_BIT = 0x008,
        STYLE_BIT = 0x010,
        HEIGHT_BIT = 0x020,
        ROTATION_BIT = 0x040,
        WIDTH_SCALE_BIT = 0x080,
        SPACING_BIT = 0x100,
        OBLIQUE_BIT = 0x200,
        FLAGS_BIT = 0x400,
        // A count, not a mask bit, though it shares the enum. The mask with all eleven options is
        // (1 << 11) - 1 = 0x7FF.
        OPTION_COUNT = 11
    };

    WT_Font();
    // Neighbouring parameters share types, the three booleans, charset to family, and rotation to
    // oblique, so swapped arguments compile without complaint.
    WT_Font(WT_String const& name, WT_Boolean bold, WT_Boolean italic, WT_Boolean underlined, WT_Byte charset,
            WT_Byte pitch, WT_Byte family, WT_Integer32 height, WT_Unsigned_Integer16 rotation,
            WT_Unsigned_Integer16 width_scale, WT_Unsigned_Integer16 spacing, WT_Unsigned_Integer16 oblique,
            WT_Unsigned_Integer32 flags);
    // Copy construction duplicates everything, including undefined options, the mask and any read
    // progress. Assignment merges instead: a source with mask 0x021 assigned to a font with 0x010
    // leaves 0x031, and the target keeps its own style.
    WT_Font(WT_Font const& other) = default;
    // Copies the options the source defines and adds its mask to this one.
    WT_Font& operator=(WT_Font const& other);

    // Changing a value through these references does not touch the mask; set the option's bit with
    // set_fields_defined() as well.
    WT_Font_Option_Font_Name& font_name() { return m_font_name; }
    WT_Font_Option_Charset& charset() { return m_charset; }
    WT_Font_Option_Pitch& pitch() { return m_pitch; }
    WT_Font_Option_Family& family() { return m_family; }
    WT_Font_Option_Style& style() { return m_style; }
    WT_Font_Option_Height& height() { return m_height; }
    WT_Font_Option_Rotation& rotation() { return m_rotation; }
    WT_Font_Option_Width_Scale& width_scale() { return m_width_scale; }
    WT_Font_Option_Spacing& spacing() { return m_spacing; }
    WT_Font_Option_Oblique& oblique() { return m_oblique; }
    WT_Font_Option_Flags& flags() { return m_flags; }
    WT_Font_Option_Font_Name const& font_name() const { return m_font_name; }
    WT_Font_Option_Charset const& charset() const { return m_charset; }
    WT_Font_Option_Pitch const& pitch() const { return m_pitch; }
    WT_Font_Option_Family const& family() const { return m_family; }
    WT_Font_Option_Style const& style() const { return m_style; }
    WT_Font_Option_Height const& height() const { return m_height; }
    WT_Font_Option_Rotation const& rotation() const { return m_rotation; }
    WT_Font_Option_Width_Scale const& width_scale() const { return m_width_scale; }
    WT_Font_Option_Spacing const& spacing() const { return m_spacing; }
    WT_Font_Option_Oblique const& oblique() const { return m_oblique; }
    WT_Font_Option_Flags const& flags() const { return m_flags; }

    WT_Unsigned_Integer16 fields_defined() const { return m_fields_defined; }
    // Replaces the mask outright. To add an option, combine its bit with fields_defined() first;
    // bits above 0x400 name no option.
    void set_fields_defined(WT_Unsigned_Integer16 mask) { m_fields_defined = mask; }

    WT_ID object_id() const override { return Font_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;

    // Being static, it has an ordinary function type and can be passed where a handler taking a
    // font and a file is expected.
    static WT_Result default_process(WT_Font& item, WT_File& file);
    // A height as read from a stream: in the writer's logical space when the file applies its
    // transform.
    static WT_Integer32 height_read(WT_Integer32 value, WT_File& file);

private:
    // The option of a bit index 0 to 10.
    WT_Font_Option const* option(int index) const;
    // The cast to const selects the other overload; without it this function would call itself
    // endlessly. Casting const away afterwards is valid because the font is not const here.
    WT_Font_Option* option(int index) { return const_cast<WT_Font_Option*>(static_cast<WT_Font const&>(*this).option(index)); }
    // Takes an index, not a mask bit: the height is 5, not 0x020.
    void copy_option(int index, WT_Font const& source);
    WT_Result materialize_ascii(WT_Opcode const& opcode, WT_File& file);
    WT_Result materialize_binary(WT_File& file);
    WT_Result materialize_old_binary(WT_File& file);

    // The options are declared in the order of their bits and ids; a new one needs a member, a
    // bit, an id and a larger OPTION_COUNT.
    WT_Font_Option_Font_Name m_font_name;
    WT_Font_Option_Charset m_charset;
    WT_Font_Option_Pitch m_pitch;
    WT_Font_Option_Family m_family;
    WT_Font_Option_Style m_style;
    WT_Font_Option_Height m_height;
    WT_Font_Option_Rotation m_rotation;
    WT_Font_Option_Width_Scale m_width_scale;
    WT_Font_Option_Spacing m_spacing;
    WT_Font_Option_Oblique m_oblique;
    WT_Font_Option_Flags m_flags;
    // Scratch of the older binary form: the name's byte count.
    WT_Integer32 m_name_length;
    // Set once a write has folded the logical transform's rotation into the rotation.
    mutable WT_Byte m_rotation_adjusted;
    // Read progress (see font.cpp).
    WT_Integer32 m_stage;
    WT_Font_Optioncode m_optioncode;
    // Mutable, so const members can change it too; after a write, ask fields_defined() again
    // rather than relying on an earlier value.
    mutable WT_Unsigned_Integer16 m_fields_defined;
};
