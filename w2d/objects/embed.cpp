/*
 * Reads, writes, compares and edits the declaration of embedded content: six texts, three of which
 * make up one MIME type. Reading is a state machine whose stage outlives an early return, so a
 * later call of materialize goes on at the operand where the last one stopped. The MIME operand is
 * read as one text and then split by the same routine that callers use to set a whole MIME type.
 * Setters go through set_text, which takes a new incarnation from the file; comparison tries that
 * number before it looks at the texts.
 */
#include "w2d/objects/embed.h"

#include <cstring>
#include <string>

#include "w2d/objects/result_check.h"
#include "w2d/stream/file.h"

namespace {

// Description, file name and URL: '' when empty, 8-bit text quoted with its quotes and
// backslashes escaped, UTF-16 text in the string's own quoted form.
WT_Result write_text_operand(WT_File& file, WT_String const& text)
{
    // An empty operand still has to be written, since materialize reads the operands by position
    // and would otherwise take the file name for the description.
    if (text.length() == 0)
        return file.write("''");
    if (text.is_ascii())
        return file.write_quoted_string(text.ascii(), true);
    return text.serialize(file);
}

} // namespace

// The copy keeps the incarnation, so it equals its source at once, but it starts reading at Start
// and takes over no half-finished progress.
WT_Embed::WT_Embed(WT_Embed const& other)
    : WT_Object(other), m_mime_type(other.m_mime_type), m_mime_subtype(other.m_mime_subtype),
      m_mime_options(other.m_mime_options), m_description(other.m_description), m_filename(other.m_filename),
      m_url(other.m_url), m_stage(Start), m_incarnation(other.m_incarnation)
{
}

WT_Embed& WT_Embed::operator=(WT_Embed const& other)
{
    if (this != &other) {
        m_incarnation = other.m_incarnation;
        m_mime_type = other.m_mime_type;
        m_mime_subtype = other.m_mime_subtype;
        m_mime_options = other.m_mime_options;
        m_description = other.m_description;
        m_filename = other.m_filename;
        m_url = other.m_url;
    }
    return *this;
}

// A copy made earlier shares the old incarnation. Without a new one here, operator== would call
// the two equal although their texts now differ.
WT_Result WT_Embed::set_text(WT_String& field, char const* text, WT_File& file)
{
    m_incarnation = file.next_incarnation();
    field = text;
    return WT_Result::Ok;
}

WT_Result WT_Embed::set_text(WT_String& field, char16_t const* text, WT_File& file)
{
    m_incarnation = file.next_incarnation();
    field = WT_String(text);
    return WT_Result::Ok;
}

WT_Result WT_Embed::set_mime_type(char const* text, WT_File& file) { return set_text(m_mime_type, text, file); }
WT_Result WT_Embed::set_mime_type(char16_t const* text, WT_File& file) { return set_text(m_mime_type, text, file); }
WT_Result WT_Embed::set_mime_subtype(char const* text, WT_File& file) { return set_text(m_mime_subtype, text, file); }
WT_Result WT_Embed::set_mime_subtype(char16_t const* text, WT_File& file) { return set_text(m_mime_subtype, text, file); }
WT_Result WT_Embed::set_mime_options(char const* text, WT_File& file) { return set_text(m_mime_options, text, file); }
WT_Result WT_Embed::set_mime_options(char16_t const* text, WT_File& file) { return set_text(m_mime_options, text, file); }
WT_Result WT_Embed::set_description(char const* text, WT_File& file) { return set_text(m_description, text, file); }
WT_Result WT_Embed::set_description(char16_t const* text, WT_File& file) { return set_text(m_description, text, file); }
WT_Result WT_Embed::set_filename(char const* text, WT_File& file) { return set_text(m_filename, text, file); }
WT_Result WT_Embed::set_filename(char16_t const* text, WT_File& file) { return set_text(m_filename, text, file); }
WT_Result WT_Embed::set_url(char const* text, WT_File& file) { return set_text(m_url, text, file); }
WT_Result WT_Embed::set_url(char16_t const* text, WT_File& file) { return set_text(m_url, text, file); }

// Each part goes through its own setter, so one call takes three incarnations from the file, of
// which the last stays.
WT_Result WT_Embed::set_whole_mime_type(char const* text, WT_File& file)
{
    if (!text) {
        set_mime_type("", file);
        set_mime_subtype("", file);
        return set_mime_options("", file);
    }
    // Works on a copy because the separators are overwritten with terminators. For image/png;q=1
    // the slash is at 5 and the semicolon at 9, so base gives image, base + 6 gives png and base +
    // 10 gives q=1. For image alone both searches return npos and the other two parts become
    // empty.
    std::string copy(text);
    std::string::size_type const slash = copy.find('/');
    std::string::size_type const semicolon = copy.find(';');
    if (slash != std::string::npos)
        copy[slash] = '\0';
    if (semicolon != std::string::npos)
        copy[semicolon] = '\0';
    // Each part runs to the next terminator or the end.
    char const* base = copy.c_str();
    set_mime_type(base, file);
    set_mime_subtype(slash != std::string::npos ? base + slash + 1 : "", file);
    return set_mime_options(semicolon != std::string::npos ? base + semicolon + 1 : "", file);
}

bool WT_Embed::operator==(WT_Object const& other) const
{
    if (other.object_id() != Embed_ID)
        return false;
    WT_Embed const& that = static_cast<WT_Embed const&>(other);
    if (m_incarnation == that.m_incarnation)
        return true;
    return m_mime_type == that.m_mime_type && m_mime_subtype == that.m_mime_subtype &&
           m_mime_options == that.m_mime_options && m_description == that.m_description &&
           m_filename == that.m_filename && m_url == that.m_url;
}

WT_Result WT_Embed::serialize(WT_File& file) const
{
    WT_TRY(file.prepare_object_write());
    WT_TRY(file.write_indent());
    WT_TRY(file.write("(Embed '"));
    if (m_mime_type.length())
        WT_TRY(m_mime_type.serialize(file));
    // Both separators are written even when the parts around them are empty. Three empty parts
    // give '/;', which set_whole_mime_type splits back into three empty texts.
    WT_TRY(file.write("/"));
    if (m_mime_subtype.length())
        WT_TRY(m_mime_subtype.serialize(file));
    WT_TRY(file.write(";"));
    if (m_mime_options.length())
        WT_TRY(m_mime_options.serialize(file));
    WT_TRY(file.write("' "));
    WT_TRY(write_text_operand(file, m_description));
    WT_TRY(file.write(" "));
    WT_TRY(write_text_operand(file, m_filename));
    WT_TRY(file.write(" "));
    WT_TRY(write_text_operand(file, m_url));
    if (m_url.length())
        WT_TRY(file.write(" "));
    return file.write(")");
}

WT_Result WT_Embed::materialize(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Kind;
    for (;;) {
        switch (m_stage) {
        case Start:
        case Before_Description:
        case Before_Filename:
        case Before_Url:
            WT_TRY(file.skip_whitespace());
            // Relies on the enum order: each white-space stage is followed by the stage of its
            // operand, so 0 becomes Mime (1) and 2 becomes Description (3).
            ++m_stage;
            break;
        case Mime:
            WT_TRY(m_mime_type.materialize(file));
            {
                // The whole text was read into the type field; split it into its parts.
                std::string const whole(m_mime_type.ascii() ? m_mime_type.ascii() : "");
                // Runs only once the read is complete, then cuts m_mime_type down to its own part
                // and fills the other two fields.
                set_whole_mime_type(whole.c_str(), file);
            }
            m_stage = Before_Description;
            break;
        case Description:
            WT_TRY(m_description.materialize(file));
            m_stage = Before_Filename;
            break;
        case Filename:
            WT_TRY(m_filename.materialize(file));
            m_stage = Before_Url;
            break;
        case Url:
            WT_TRY(m_url.materialize(file));
            m_stage = Close;
            break;
        case Close:
            WT_TRY(opcode.skip_to_closing_paren(file));
            // Back to the beginning, so that the same object can read another opcode.
            m_stage = Start;
            set_materialized(true);
            return WT_Result::Ok;
        default: return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_Embed::process(WT_File& file)
{
    return file.call_action(file.embed_action(), *this);
}

WT_Result WT_Embed::default_process(WT_Embed&, WT_File&)
{
    return WT_Result::Ok;
}

WT_Result WT_Embed::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    return opcode.skip_to_closing_paren(file);
}
