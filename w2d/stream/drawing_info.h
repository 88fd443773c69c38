#pragma once
// The drawing's revision and metadata inside every attribute state. The header reader records
// the stream's version here; every version-dependent reader tests decimal_revision(). Each
// metadata item is an extended ASCII opcode of its own ("(Author", "(Created" ...), which its
// default action copies in here, setting its flag bit.
#include "w2d/objects/named_view.h"
#include "w2d/stream/object.h"
#include "w2d/stream/stream_string.h"
#include "w2d/stream/types.h"
#include "w2d/stream/units.h"

class WT_File;

// A metadata item holding one text.
class WT_Metadata_String : public WT_Object {
public:
    WT_Metadata_String() : m_stage(0) {}
    WT_Metadata_String(WT_Metadata_String const&) = default;
    WT_Metadata_String& operator=(WT_Metadata_String const& other)
    {
        set(other.m_string);
        return *this;
    }

    WT_String const& string() const { return m_string; }
    void set(WT_String const& value) { m_string = value; }
    void set(char16_t const* value) { m_string = value; }

    WT_Type object_type() const override { return Definition; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    // "(name value)"; nothing at all for an empty value.
    WT_Result serialize_named(WT_File& file, char const* name) const;

protected:
    WT_String m_string;
    // Read: 0 leading white space, 1 the value, 2 the closing parenthesis.
    WT_Integer32 m_stage;
};

// A metadata time stamp: a time value and two texts.
class WT_Metadata_Time : public WT_Object {
public:
    WT_Metadata_Time() : m_time(0), m_stage(0) {}
    WT_Metadata_Time(WT_Integer32 time, char const* text) : m_string(text), m_time(time), m_stage(0) {}
    WT_Metadata_Time(WT_Metadata_Time const&) = default;
    WT_Metadata_Time& operator=(WT_Metadata_Time const& other)
    {
        set(other);
        return *this;
    }

    WT_Integer32 time() const { return m_time; }
    WT_String const& text() const { return m_string; }
    WT_String const& second_text() const { return m_guid; }
    void set(WT_Metadata_Time const& other);
    // The second text is left as it is.
    void set(WT_Integer32 time, char const* text);
    void set(WT_Integer32 time, char16_t const* text);
    void set(WT_Integer32 time, WT_String const& text);
    void set_second_text(WT_String const& text) { m_guid = text; }

    WT_Type object_type() const override { return Definition; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    // "(name time text second)", written even when the texts are empty.
    WT_Result serialize_named(WT_File& file, char const* name) const;

protected:
    WT_String m_string;
    WT_Integer32 m_time;
    WT_String m_guid;
    // Read: 0 white space, 1 the time, 2 white space, 3 the text, 4 white space, 5 the
    // second text, 6 the closing parenthesis.
    WT_Integer32 m_stage;
};

// The thirteen items: class, base, object id, stream name, action kind.
#define WT_METADATA_CLASSES(X)                                                                                         \
    X(WT_Author, WT_Metadata_String, Author_ID, "Author", author)                                                      \
    X(WT_Comments, WT_Metadata_String, Comments_ID, "Comments", comments)                                              \
    X(WT_Copyright, WT_Metadata_String, Copyright_ID, "Copyright", copyright)                                          \
    X(WT_Creator, WT_Metadata_String, Creator_ID, "Creator", creator)                                                  \
    X(WT_Description, WT_Metadata_String, Description_ID, "Description", description)                                  \
    X(WT_Keywords, WT_Metadata_String, Keywords_ID, "Keywords", keywords)                                              \
    X(WT_Source_Filename, WT_Metadata_String, Source_Filename_ID, "SourceFilename", source_filename)                   \
    X(WT_Subject, WT_Metadata_String, Subject_ID, "Subject", subject)                                                  \
    X(WT_Title, WT_Metadata_String, Title_ID, "Title", title)                                                          \
    X(WT_Creation_Time, WT_Metadata_Time, Creation_Time_ID, "Created", creation_time)                                  \
    X(WT_Modification_Time, WT_Metadata_Time, Modification_Time_ID, "Modified", modification_time)                     \
    X(WT_Source_Creation_Time, WT_Metadata_Time, Source_Creation_Time_ID, "SourceCreated", source_creation_time)       \
    X(WT_Source_Modification_Time, WT_Metadata_Time, Source_Modification_Time_ID, "SourceModified",                    \
      source_modification_time)

#define WT_DECLARE_METADATA_CLASS(cls, base, id, name, kind)                                                           \
    class cls : public base {                                                                                          \
    public:                                                                                                            \
        using base::base;                                                                                              \
        cls() {}                                                                                                       \
        WT_ID object_id() const override { return id; }                                                                \
        WT_Result process(WT_File& file) override;                                                                     \
        WT_Result serialize(WT_File& file) const override { return serialize_named(file, name); }                      \
        static WT_Result default_process(cls& object, WT_File& file);                                                  \
    };
WT_METADATA_CLASSES(WT_DECLARE_METADATA_CLASS)
#undef WT_DECLARE_METADATA_CLASS

// Sets the file's compatibility flag when a creator text names one of the old writers whose
// plot info is read with the paper-unit correction. Result No_Memory when the conversion
// buffer cannot be had, else Ok.
WT_Result check_creator_compatibility(WT_Object const& object, WT_File& file);

class WT_Drawing_Info {
public:
    enum WT_Drawing_Info_Bits {
        Description_Bit = 0x1,
        Author_Bit = 0x2,
        Comments_Bit = 0x4,
        Creator_Bit = 0x8,
        Creation_Time_Bit = 0x10,
        Modification_Time_Bit = 0x20,
        Source_Filename_Bit = 0x40,
        Source_Creation_Time_Bit = 0x80,
        Source_Modification_Time_Bit = 0x100,
        Named_Views_Bit = 0x200,
        Units_Bit = 0x400,
        Copyright_Bit = 0x800,
        Keywords_Bit = 0x1000,
        Title_Bit = 0x2000,
        Subject_Bit = 0x4000
    };

    WT_Drawing_Info() : m_flags(0), m_major_revision(0), m_minor_revision(0) {}
    WT_Drawing_Info(WT_Drawing_Info const& other) : WT_Drawing_Info() { *this = other; }
    WT_Drawing_Info& operator=(WT_Drawing_Info const& other);

    WT_Unsigned_Integer32 flags() const { return m_flags; }
    void set_flags(WT_Unsigned_Integer32 flags) { m_flags = flags; }
    WT_Integer32 major_revision() const { return m_major_revision; }
    WT_Integer32 minor_revision() const { return m_minor_revision; }
    // Each marks every flag bit.
    void set_major_revision(WT_Integer32 revision)
    {
        m_major_revision = revision;
        m_flags = 0xFFFFFFFFu;
    }
    void set_minor_revision(WT_Integer32 revision)
    {
        m_minor_revision = revision;
        m_flags = 0xFFFFFFFFu;
    }
    WT_Integer32 decimal_revision() const { return m_major_revision * 100 + m_minor_revision; }

    // Change accessors: each sets its flag bit and returns the member.
#define WT_DRAWING_INFO_ACCESSOR(cls, member, bit)                                                                     \
    cls& member()                                                                                                      \
    {                                                                                                                  \
        m_flags |= bit;                                                                                                \
        return m_##member;                                                                                             \
    }                                                                                                                  \
    cls const& member() const { return m_##member; }
    WT_DRAWING_INFO_ACCESSOR(WT_Author, author, Author_Bit)
    WT_DRAWING_INFO_ACCESSOR(WT_Comments, comments, Comments_Bit)
    WT_DRAWING_INFO_ACCESSOR(WT_Copyright, copyright, Copyright_Bit)
    WT_DRAWING_INFO_ACCESSOR(WT_Creation_Time, creation_time, Creation_Time_Bit)
    WT_DRAWING_INFO_ACCESSOR(WT_Creator, creator, Creator_Bit)
    WT_DRAWING_INFO_ACCESSOR(WT_Description, description, Description_Bit)
    WT_DRAWING_INFO_ACCESSOR(WT_Keywords, keywords, Keywords_Bit)
    WT_DRAWING_INFO_ACCESSOR(WT_Modification_Time, modification_time, Modification_Time_Bit)
    WT_DRAWING_INFO_ACCESSOR(WT_Named_View_List, named_views, Named_Views_Bit)
    WT_DRAWING_INFO_ACCESSOR(WT_Source_Creation_Time, source_creation_time, Source_Creation_Time_Bit)
    WT_DRAWING_INFO_ACCESSOR(WT_Source_Filename, source_filename, Source_Filename_Bit)
    WT_DRAWING_INFO_ACCESSOR(WT_Source_Modification_Time, source_modification_time, Source_Modification_Time_Bit)
    WT_DRAWING_INFO_ACCESSOR(WT_Subject, subject, Subject_Bit)
    WT_DRAWING_INFO_ACCESSOR(WT_Title, title, Title_Bit)
    WT_DRAWING_INFO_ACCESSOR(WT_Units, units, Units_Bit)
#undef WT_DRAWING_INFO_ACCESSOR

    // Writes every member whose flag bit is set (their results are not examined), then
    // clears the flags.
    WT_Result serialize(WT_File& file);

private:
    WT_Unsigned_Integer32 m_flags;
    WT_Integer32 m_major_revision;
    WT_Integer32 m_minor_revision;
    WT_Author m_author;
    WT_Comments m_comments;
    WT_Copyright m_copyright;
    WT_Creation_Time m_creation_time;
    WT_Creator m_creator;
    WT_Description m_description;
    WT_Keywords m_keywords;
    WT_Modification_Time m_modification_time;
    WT_Named_View_List m_named_views;
    WT_Source_Creation_Time m_source_creation_time;
    WT_Source_Filename m_source_filename;
    WT_Source_Modification_Time m_source_modification_time;
    WT_Subject m_subject;
    WT_Title m_title;
    WT_Units m_units;
};
