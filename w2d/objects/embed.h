#pragma once
// A piece of content embedded in or linked from the drawing: its MIME type (type, subtype,
// options), a description, a file name and a URL. Only the declaration is kept; the content
// is neither fetched nor interpreted.
#include "w2d/stream/object.h"
#include "w2d/stream/stream_string.h"

class WT_Embed : public WT_Object {
public:
    WT_Embed() : m_stage(Start), m_incarnation(-1) {}
    WT_Embed(WT_Embed const& other);
    WT_Embed& operator=(WT_Embed const& other);
    ~WT_Embed() override {}

    WT_String const& mime_type() const { return m_mime_type; }
    WT_String const& mime_subtype() const { return m_mime_subtype; }
    WT_String const& mime_options() const { return m_mime_options; }
    WT_String const& description() const { return m_description; }
    WT_String const& filename() const { return m_filename; }
    WT_String const& url() const { return m_url; }

    // Every setter gives the embed a new incarnation.
    WT_Result set_mime_type(char const* text, WT_File& file);
    WT_Result set_mime_type(char16_t const* text, WT_File& file);
    WT_Result set_mime_subtype(char const* text, WT_File& file);
    WT_Result set_mime_subtype(char16_t const* text, WT_File& file);
    WT_Result set_mime_options(char const* text, WT_File& file);
    WT_Result set_mime_options(char16_t const* text, WT_File& file);
    WT_Result set_description(char const* text, WT_File& file);
    WT_Result set_description(char16_t const* text, WT_File& file);
    WT_Result set_filename(char const* text, WT_File& file);
    WT_Result set_filename(char16_t const* text, WT_File& file);
    WT_Result set_url(char const* text, WT_File& file);
    WT_Result set_url(char16_t const* text, WT_File& file);
    // Splits "type/subtype;options" (each separator optional); null empties all three.
    WT_Result set_whole_mime_type(char const* text, WT_File& file);

    // Same incarnation, or the six texts equal (with case).
    bool operator==(WT_Object const& other) const;

    WT_Type object_type() const override { return Definition; }
    WT_ID object_id() const override { return Embed_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;

    static WT_Result default_process(WT_Embed& embed, WT_File& file);

private:
    enum Stage {
        Start = 0,         // white space
        Mime = 1,          // the quoted "type/subtype;options"
        Before_Description = 2,
        Description = 3,
        Before_Filename = 4,
        Filename = 5,
        Before_Url = 6,
        Url = 7,
        Close = 8
    };

    WT_Result set_text(WT_String& field, char const* text, WT_File& file);
    WT_Result set_text(WT_String& field, char16_t const* text, WT_File& file);

    WT_String m_mime_type;
    WT_String m_mime_subtype;
    WT_String m_mime_options;
    WT_String m_description;
    WT_String m_filename;
    WT_String m_url;
    WT_Integer32 m_stage;
    WT_Integer32 m_incarnation;
};
