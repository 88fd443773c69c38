/*
 * Reads, writes and stores a drawing's metadata items. Two base classes do the parsing and
 * writing, one for a single text and one for a time with two texts, and a macro gives each
 * concrete class its process and default_process. The default action assigns the item through a
 * change accessor of the rendition's drawing info, which also sets the item's flag bit.
 * WT_Drawing_Info::serialize later writes the flagged members and clears the flags. Creator texts
 * are also searched for known tags, which can turn on the file's compatibility flag.
 */
#include "w2d/stream/drawing_info.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "platform/win32/codepage.h"
#include "w2d/stream/file.h"

// ---- WT_Metadata_String ----

WT_Result WT_Metadata_String::materialize(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Kind;
    WT_Result result;
    // Each stage is left only after its step returns Ok. Any other result goes to the caller with
    // m_stage unchanged, and the next call repeats that step.
    for (;;) {
        switch (m_stage) {
        case 0:
            if ((result = file.skip_whitespace()) != WT_Result::Ok)
                return result;
            m_stage = 1;
            break;
        case 1:
            if ((result = m_string.materialize(file)) != WT_Result::Ok)
                return result;
            m_stage = 2;
            break;
        case 2:
            if ((result = opcode.skip_to_closing_paren(file)) != WT_Result::Ok)
                return result;
            // Back to the first stage, so the same object can read another record.
            m_stage = 0;
            set_materialized(true);
            return WT_Result::Ok;
        default: return WT_Result::Not_Supported;
        }
    }
}

WT_Result WT_Metadata_String::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    return opcode.skip_to_closing_paren(file);
}

WT_Result WT_Metadata_String::serialize_named(WT_File& file, char const* name) const
{
    if (m_string.length() == 0)
        return WT_Result::Ok;
    // The chain stops at the first failure and returns its result; pieces written before it stay
    // in the stream.
    WT_Result result = file.prepare_object_write();
    if (result != WT_Result::Ok || (result = file.write_indent()) != WT_Result::Ok ||
        (result = file.write("(")) != WT_Result::Ok || (result = file.write(name)) != WT_Result::Ok ||
        (result = file.write(" ")) != WT_Result::Ok || (result = m_string.serialize(file)) != WT_Result::Ok)
        return result;
    return file.write(")");
}

// ---- WT_Metadata_Time ----

void WT_Metadata_Time::set(WT_Metadata_Time const& other)
{
    if (this == &other)
        return;
    // Only the values are taken over. m_stage stays the target's own, unlike in the defaulted copy
    // constructor, which copies it too.
    m_time = other.m_time;
    m_string = other.m_string;
    m_guid = other.m_guid;
}

void WT_Metadata_Time::set(WT_Integer32 time, char const* text)
{
    m_time = time;
    m_string = text;
}

void WT_Metadata_Time::set(WT_Integer32 time, char16_t const* text)
{
    m_time = time;
    m_string = text;
}

void WT_Metadata_Time::set(WT_Integer32 time, WT_String const& text)
{
    m_time = time;
    m_string = text;
}

WT_Result WT_Metadata_Time::materialize(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Kind;
    WT_Result result;
    for (;;) {
        switch (m_stage) {
        // The even stages before the last share the white space step; the odd ones between them
        // read the three values.
        case 0:
        case 2:
        case 4: result = file.skip_whitespace(); break;
        case 1: result = file.read_ascii(m_time); break;
        case 3: result = m_string.materialize(file); break;
        case 5: result = m_guid.materialize(file); break;
        case 6:
            // The last stage returns by itself, so the shared increment below never takes m_stage
            // past 6.
            if ((result = opcode.skip_to_closing_paren(file)) != WT_Result::Ok)
                return result;
            m_stage = 0;
            set_materialized(true);
            return WT_Result::Ok;
        default: return WT_Result::Not_Supported;
        }
        if (result != WT_Result::Ok)
            return result;
        // Reached only after an Ok result, so an interrupted stage is run again by the next call.
        ++m_stage;
    }
}

WT_Result WT_Metadata_Time::skip_operands(WT_Opcode const& opcode, WT_File& file)
{
    return opcode.skip_to_closing_paren(file);
}

WT_Result WT_Metadata_Time::serialize_named(WT_File& file, char const* name) const
{
    // There is no test for empty values here, so a time of 0 with empty texts is still written.
    // The order of time, text and second text must match stages 1, 3 and 5 of materialize.
    WT_Result result = file.prepare_object_write();
    if (result != WT_Result::Ok || (result = file.write_indent()) != WT_Result::Ok ||
        (result = file.write("(")) != WT_Result::Ok || (result = file.write(name)) != WT_Result::Ok ||
        (result = file.write(" ")) != WT_Result::Ok || (result = file.write_ascii(m_time)) != WT_Result::Ok ||
        (result = file.write(" ")) != WT_Result::Ok || (result = m_string.serialize(file)) != WT_Result::Ok ||
        (result = file.write(" ")) != WT_Result::Ok || (result = m_guid.serialize(file)) != WT_Result::Ok)
        return result;
    return file.write(")");
}

// ---- the thirteen classes ----

#define WT_DEFINE_METADATA_CLASS(cls, base, id, name, kind)                                                            \
    WT_Result cls::process(WT_File& file) { return file.call_action(file.kind##_action(), *this); }                   \
    WT_Result cls::default_process(cls& object, WT_File& file)                                                         \
    {                                                                                                                  \
        file.rendition().drawing_info().kind() = object;                                            \
        if (std::is_base_of<WT_Metadata_String, cls>::value)                                                           \
            check_creator_compatibility(object, file);                                                                 \
        return WT_Result::Ok;                                                                                          \
    }
// For WT_Author this makes process call file.author_action(), and default_process assign to
// drawing_info().author(), which sets Author_Bit. The nine text classes also pass through the
// creator check, which returns at once for all but WT_Creator; the four time classes skip it.
WT_METADATA_CLASSES(WT_DEFINE_METADATA_CLASS)
#undef WT_DEFINE_METADATA_CLASS

// ---- the creator check ----

namespace {

// Product tags of the old writers whose plot info gives inches labelled as millimetres,
// as the bytes the system's code page turns them into, in the order they are tested.
const WT_Byte kOldWriterTag1[] = {0x47, 0x65, 0x6E, 0x75, 0x69, 0x6E, 0x65, 0x20, 0x41, 0x75, 0x74, 0x6F, 0x43, 0x41,
                                  0x44, 0x20, 0x32, 0x30, 0x30, 0x30, 0x69, 0x20, 0x28, 0x31, 0x35, 0x2E, 0x30, 0x35};
const WT_Byte kOldWriterTag2[] = {0x47, 0x65, 0x6E, 0x75, 0x69, 0x6E, 0x65, 0x20, 0x41, 0x75, 0x74, 0x6F, 0x43,
                                  0x41, 0x44, 0x20, 0x32, 0x30, 0x30, 0x30, 0x20, 0x28, 0x31, 0x35, 0x2E, 0x30};
const WT_Byte kOldWriterTag3[] = {0x47, 0x65, 0x6E, 0x75, 0x69, 0x6E, 0x65, 0x20, 0x41, 0x75, 0x74, 0x6F,
                                  0x43, 0x41, 0x44, 0x20, 0x32, 0x30, 0x30, 0x30, 0x69, 0x20, 0x28, 0x55};
const WT_Byte kOldWriterTag4[] = {0x47, 0x65, 0x6E, 0x75, 0x69, 0x6E, 0x65, 0x20, 0x41, 0x75, 0x74, 0x6F,
                                  0x43, 0x41, 0x44, 0x20, 0x32, 0x30, 0x30, 0x30, 0x20, 0x28, 0x54};

// The tag arrays have no terminating 0, so each needs its length beside it, and sizeof gives
// exactly that.
struct Tag {
    WT_Byte const* bytes;
    std::size_t length;
};
const Tag kOldWriterTags[] = {{kOldWriterTag1, sizeof(kOldWriterTag1)},
                              {kOldWriterTag2, sizeof(kOldWriterTag2)},
                              {kOldWriterTag3, sizeof(kOldWriterTag3)},
                              {kOldWriterTag4, sizeof(kOldWriterTag4)}};

bool contains(char const* text, std::size_t length, Tag const& tag)
{
    if (tag.length > length)
        return false;
    // The last start tried is length less tag.length, so the comparison stays inside the text: 30
    // bytes and a tag of 28 give starts 0, 1 and 2.
    for (std::size_t i = 0; i + tag.length <= length; ++i)
        if (std::memcmp(text + i, tag.bytes, tag.length) == 0)
            return true;
    return false;
}

} // namespace

WT_Result check_creator_compatibility(WT_Object const& object, WT_File& file)
{
    // Every text class comes through here. The cast below relies on this test, since only a
    // creator may be treated as WT_Creator.
    if (object.object_id() != WT_Object::Creator_ID)
        return WT_Result::Ok;
    WT_String const& value = static_cast<WT_Creator const&>(object).string();
    if (value.length() == 0)
        return WT_Result::Ok;
    char16_t const* unicode = value.unicode();
    // Two bytes for each unit of the text and one for the terminator: a length of 10 gives 21. If
    // the code page needs more room, the conversion returns 0, the length below becomes 0 and no
    // tag matches.
    std::size_t size = 2 * static_cast<std::size_t>(value.length()) + 1;
    char* buffer = new (std::nothrow) char[size];
    if (!buffer)
        return WT_Result::No_Memory;
    // The length -1 makes the call convert up to and including the source's terminating 0, so a
    // successful result is terminated and strlen can be used on it.
    int converted = win32::WideCharToMultiByte(win32::CP_ACP, 0, unicode, -1, buffer, static_cast<int>(size),
                                               nullptr, nullptr);
    // The count includes the terminating 0; a text with an embedded 0 is searched up to it.
    std::size_t length = converted > 0 ? std::strlen(buffer) : 0;
    for (Tag const& tag : kOldWriterTags)
        if (contains(buffer, length, tag)) {
            // The flag is only ever set here: a creator without a tag leaves an earlier setting
            // alone. One match is enough, and break rather than return still leads to the delete
            // below.
            file.heuristics().set_compatibility(true);
            break;
        }
    delete[] buffer;
    return WT_Result::Ok;
}

// ---- WT_Drawing_Info ----

WT_Drawing_Info& WT_Drawing_Info::operator=(WT_Drawing_Info const& other)
{
    if (this == &other)
        return *this;
    // The members are copied directly, not through the change accessors, so the flags stay exactly
    // as they are in other.
    m_flags = other.m_flags;
    m_major_revision = other.m_major_revision;
    m_minor_revision = other.m_minor_revision;
    m_author = other.m_author;
    m_comments = other.m_comments;
    m_copyright = other.m_copyright;
    m_creation_time = other.m_creation_time;
    m_creator = other.m_creator;
    m_description = other.m_description;
    m_keywords = other.m_keywords;
    m_modification_time = other.m_modification_time;
    m_named_views.set(other.m_named_views);
    m_source_creation_time = other.m_source_creation_time;
    m_source_filename = other.m_source_filename;
    m_source_modification_time = other.m_source_modification_time;
    m_subject = other.m_subject;
    m_title = other.m_title;
    m_units = other.m_units;
    return *this;
}

WT_Result WT_Drawing_Info::serialize(WT_File& file)
{
    // The order of this table is the order in the stream, and it differs from the order of the
    // bits: Author comes first although Description has the lowest bit. A new member needs a row
    // here to be written at all.
    struct Member {
        WT_Unsigned_Integer32 bit;
        WT_Object const* object;
    } const members[] = {
        {Author_Bit, &m_author},
        {Comments_Bit, &m_comments},
        {Creator_Bit, &m_creator},
        {Creation_Time_Bit, &m_creation_time},
        {Description_Bit, &m_description},
        {Modification_Time_Bit, &m_modification_time},
        {Source_Filename_Bit, &m_source_filename},
        {Source_Creation_Time_Bit, &m_source_creation_time},
        {Source_Modification_Time_Bit, &m_source_modification_time},
        {Named_Views_Bit, &m_named_views},
        {Units_Bit, &m_units},
        {Copyright_Bit, &m_copyright},
        {Keywords_Bit, &m_keywords},
        {Title_Bit, &m_title},
        {Subject_Bit, &m_subject},
    };
    // Flags of 0x2001 write the description and then the title. After a revision setter all bits
    // are set, so every member is called; empty texts then write nothing, while the time stamps
    // are still written.
    for (Member const& member : members)
        if (m_flags & member.bit)
            member.object->serialize(file);
    // A second call writes nothing until a change accessor, a revision setter or set_flags marks
    // something again.
    m_flags = 0;
    return WT_Result::Ok;
}
