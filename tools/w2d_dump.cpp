// w2d_dump [STREAM.w2d]: reads a W2D stream object by object, printing one line per object
// (opcode name, object type and id, its values in extended ASCII form) and then the opcode
// statistics. Without an argument it writes a small sample stream of its own to a temporary
// file and dumps that. Exits 1, saying why, when reading ends in anything but the trailer; 2
// for a bad command line.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "w2d/objects/blockref.h"
#include "w2d/objects/color.h"
#include "w2d/objects/line_pattern.h"
#include "w2d/objects/origin.h"
#include "w2d/objects/polytriangle.h"
#include "w2d/objects/unknown.h"
#include "w2d/stream/directory.h"
#include "w2d/stream/drawing_info.h"
#include "w2d/stream/file.h"
#include "tools/standard_output.h"

#include "tsf_version.h"

namespace {

// Reads a W2D stream with WT_File and prints a line per object, then totals per opcode. main calls
// the dump that parses arguments; it screens a given path with unreadable or has Sample_File write
// a stream, then calls the dump that runs the read loop. An object's text comes from described:
// read_values_of formats some kinds itself, and for the rest values_of serializes the object into
// a scratch WT_File whose write action appends to a string. That string is the scratch file's
// stream handle, so it must be set before anything is written.
WT_Result append_to_string(WT_File& file, int size, void const* buffer)
{
    // Appends by size and not as a C string, so zero bytes reach the text and are dealt with in
    // written.
    static_cast<std::string*>(file.stream_handle())->append(static_cast<char const*>(buffer), static_cast<std::size_t>(size));
    return WT_Result::Ok;
}

// What write puts through a fresh extended ASCII writer, on one line.
std::string written(std::function<void(WT_File&)> const& write)
{
    // Declared before scratch, so the string outlives the file that holds its address.
    std::string text;
    WT_File scratch;
    scratch.set_stream_handle(&text);
    scratch.set_stream_write_action(append_to_string);
    // Binary output would end up as dots in the line below, so the writer is held to its ASCII
    // forms.
    scratch.heuristics().set_allow_binary_data(false);
    scratch.heuristics().set_allow_drawable_merging(false);
    write(scratch);
    // A drawable the writer is still holding back would otherwise be missing from text.
    scratch.flush_delayed_drawable();
    // Takes the string's address away again, so nothing scratch does from here on, its destruction
    // included, is handed it.
    scratch.set_stream_handle(nullptr);
    std::string line;
    // Folds line ends, tabs and blanks into single blanks and drops leading ones: "\n(A  1\t2)"
    // becomes "(A 1 2)". This also happens inside quoted strings, so the line is for reading and
    // not for parsing back.
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
        if (c == ' ' && (line.empty() || line.back() == ' '))
            continue;
        // Bytes from 0x80 up become dots whether char is signed or not: as negative values they
        // fail the first test, as positive ones the second.
        line += (c >= 0x20 && c < 0x7F) ? c : '.';
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// The object as a fresh extended ASCII writer puts it.
std::string values_of(WT_Object const& object)
{
    // A password's bytes are secret: the dump names the object only.
    if (object.object_id() == WT_Object::Password_ID)
        return "(Psswd withheld)";
    // Capturing by reference is enough, because written calls the function before it returns.
    return written([&object](WT_File& file) { object.serialize(file); });
}

std::string point_text(WT_Logical_Point const& point)
{
    return std::to_string(point.m_x) + "," + std::to_string(point.m_y);
}

// format must take exactly one unsigned int. The longest used here, "%08X", needs nine of the 16
// bytes with its terminator.
std::string hex_text(char const* format, unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

std::string guid_text(WT_Guid const& guid)
{
    WT_Guid::Value const& v = guid.get_guid();
    std::string text = "{" + hex_text("%08X", v.data1) + "-" + hex_text("%04X", v.data2) + "-" + hex_text("%04X", v.data3) + "-";
    // The hyphen goes before the third of the eight bytes, which gives the usual 8-4-4-4-12
    // grouping. Leading zeros are kept, so a data1 of 0x1A is written as 0000001A.
    for (int i = 0; i < 8; ++i)
        text += (i == 2 ? "-" : "") + hex_text("%02X", v.data4[i]);
    return text + "}";
}

// The 64-bit count the two words make.
std::string time_text(WT_FileTime const& time)
{
    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301; the count is printed raw, not turned into a date.
    return std::to_string((static_cast<std::uint64_t>(time.high_word()) << 32) | time.low_word());
}

std::string keyword_text(WT_Keyword_Field const& field)
{
    // A value without a keyword is printed as its number; a keyword loses the blanks that pad it
    // at the end.
    char const* keyword = field.keyword();
    if (!keyword)
        return std::to_string(field.value());
    std::string text = keyword;
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string real_text(double value)
{
    char text[32];
    // Seventeen significant digits are enough to read the same double back, at the price of 0.1
    // showing as 0.10000000000000001. The longest such text, sign and three-digit exponent
    // included, has 24 characters and fits the buffer.
    std::snprintf(text, sizeof(text), "%.17g", value);
    return text;
}

std::string reals_text(double const* values, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? "," : "") + real_text(values[i]);
    return text;
}

// The value of a block reference's field, by its row.
std::string row_value(WT_BlockRef const& ref, int row)
{
    // The row numbers are those WT_BlockRef::carries takes and the positions in kRowNames, so the
    // three must stay in step. Whether the reference's format has the row is not asked here:
    // blockref_text checks that first.
    switch (row) {
    case 0: return std::to_string(ref.file_offset());
    case 1: return std::to_string(ref.block_size());
    case 2: return guid_text(ref.block_guid());
    case 3: return time_text(ref.time_03());
    case 4: return time_text(ref.time_04());
    case 5: return keyword_text(ref.encryption());
    case 6: return ref.flag_06() ? "1" : "0";
    case 7: return ref.flag_07() ? "1" : "0";
    case 8: return keyword_text(ref.block_meaning());
    case 9: return guid_text(ref.guid_09());
    case 10: return guid_text(ref.guid_10());
    case 11: return std::to_string(ref.int_11());
    case 12: return time_text(ref.time_12());
    case 13: return guid_text(ref.guid_13());
    case 14: return time_text(ref.time_14());
    case 15: return ref.flag_15() ? "1" : "0";
    case 16: return time_text(ref.time_16());
    case 17: return guid_text(ref.guid_17());
    case 18: return time_text(ref.time_18());
    case 19: return guid_text(ref.guid_19());
    case 20: return time_text(ref.time_20());
    case 21: return std::to_string(ref.int_21());
    case 22: return ref.flag_22() ? "1" : "0";
    case 23: return ref.flag_23() ? "1" : "0";
    case 24: return ref.flag_24() ? "1" : "0";
    case 25: return real_text(ref.real_25());
    case 26: return keyword_text(ref.orientation());
    case 27: return std::to_string(ref.short_27());
    case 28: return keyword_text(ref.alignment());
    case 29: return reals_text(ref.reals_29(), 2);
    case 30: return std::to_string(ref.short_30());
    case 31: return reals_text(ref.reals_31(), 2);
    case 32: return point_text(ref.points_32()[0]) + " " + point_text(ref.points_32()[1]);
    case 33: return "withheld"; // a password's bytes are secret
    case 34:
        return std::to_string(ref.ints_34()[0]) + "," + std::to_string(ref.ints_34()[1]) + "," +
               std::to_string(ref.ints_34()[2]);
    case 35: return reals_text(ref.matrix_35().elements(), 16);
    default: return "?";
    }
}

// Indexed by row. With fewer names than kRowCount the remaining entries would be null, and
// appending a null pointer to a std::string is undefined; with more, the array would not compile.
char const* const kRowNames[WT_BlockRef::kRowCount] = {
    "file_offset", "block_size", "block_guid", "time_03",     "time_04", "encryption", "flag_06",  "flag_07",
    "block_meaning", "guid_09",  "guid_10",    "int_11",      "time_12", "guid_13",    "time_14",  "flag_15",
    "time_16",     "guid_17",    "time_18",    "guid_19",     "time_20", "int_21",     "flag_22",  "flag_23",
    "flag_24",     "real_25",    "orientation", "short_27",   "alignment", "reals_29", "short_30", "reals_31",
    "points_32",   "password",   "ints_34",    "matrix_35"};

// A block reference by its accessors: writing one, even to a scratch stream, asks the stream
// for its position and moves the reference's offset. Only a directory's entries carry the
// offset; a stand-alone record lies where it is.
std::string blockref_text(WT_BlockRef const& ref, bool list_entry)
{
    // A format without a name is shown by its number, as in "format_7".
    char const* name = WT_BlockRef::format_name(ref.format());
    std::string text = "(BlockRef " + (name ? std::string(name) : "format_" + std::to_string(ref.format()));
    for (int row = list_entry ? 0 : 1; row < WT_BlockRef::kRowCount; ++row)
        if (WT_BlockRef::carries(ref.format(), row))
            text += std::string(" ") + kRowNames[row] + "=" + row_value(ref, row);
    return text + ")";
}

std::string directory_text(WT_Directory const& directory)
{
    std::string text = "(Directory file_offset=" + std::to_string(directory.file_offset()) +
                       " entries=" + std::to_string(directory.count());
    // The entries form a chain that ends in null, while the number printed above comes from
    // count().
    for (WT_BlockRef const* entry = directory.first(); entry; entry = WT_Directory::next(*entry))
        text += " " + blockref_text(*entry, true);
    return text + ")";
}

// The values of objects a fresh ASCII writer puts as nothing or in binary (the header is
// the stream's own, as read); empty for every other object.
std::string read_values_of(WT_Object const& object, WT_File const& file)
{
    // An empty result tells described to use the ASCII writer instead, so a case that finds
    // nothing special about its object returns an empty string.
    switch (object.object_id()) {
    case WT_Object::DWF_Header_ID: {
        // Taken from the file's current opcode and not from the object, so a header must be
        // described before the next object is read.
        WT_Opcode const& opcode = file.current_opcode();
        WT_Drawing_Info const& info = file.rendition().drawing_info();
        char version[16];
        // The remainders keep both numbers to two digits: revisions 6 and 2 give "06.02)", which
        // completes the token put before it.
        std::snprintf(version, sizeof(version), "%02d.%02d)", static_cast<int>(info.major_revision() % 100),
                      static_cast<int>(info.minor_revision() % 100));
        // The length is passed along, so the token need not end in a zero byte.
        return std::string(reinterpret_cast<char const*>(opcode.token()), static_cast<std::size_t>(opcode.token_length())) +
               version;
    }
    case WT_Object::Origin_ID:
        return "(Origin " + point_text(static_cast<WT_Origin const&>(object).origin()) + ")";
    case WT_Object::Group_Begin_ID: {
        WT_String const& name = static_cast<WT_Group_Begin const&>(object).group_name();
        std::string text = "(GroupBegin";
        // A group without a name is shown as the bare "(GroupBegin)"; a name goes through the
        // scratch writer, to get the form the library gives strings.
        if (name.length() > 0)
            text += " " + written([&name](WT_File& scratch) { name.serialize(scratch); });
        return text + ")";
    }
    case WT_Object::Group_End_ID: return "(GroupEnd)";
    // Passes false because this is a record of its own, not an entry of a directory, so its
    // file_offset is left out.
    case WT_Object::BlockRef_ID: return blockref_text(static_cast<WT_BlockRef const&>(object), false);
    case WT_Object::Directory_ID: return directory_text(static_cast<WT_Directory const&>(object));
    case WT_Object::Line_Pattern_ID: {
        WT_Integer32 id = static_cast<WT_Line_Pattern const&>(object).pattern_id();
        // Only an id the library has no name for is written here, as its number; a named pattern
        // is left to the ASCII writer.
        return WT_Line_Pattern::name(id) ? std::string() : "(LinePattern " + std::to_string(id) + ")";
    }
    case WT_Object::Polytriangle_ID: {
        WT_Polytriangle const& strip = static_cast<WT_Polytriangle const&>(object);
        // Strips of three or more points go to the ASCII writer. A shorter one is spelled out here
        // with its count, such as "T 2 0,0 5,5", and an empty one is "T 0".
        if (strip.count() >= 3)
            return std::string();
        std::string text = "T " + std::to_string(strip.count());
        for (WT_Integer32 i = 0; i < strip.count(); ++i)
            text += " " + point_text(strip.points()[i]);
        return text;
    }
    default: return std::string();
    }
}

std::string described(WT_Object const& object, WT_File const& file)
{
    std::string const read = read_values_of(object, file);
    return read.empty() ? values_of(object) : read;
}

char const* type_name(WT_Object::WT_Type type)
{
    // There is no default, so a compiler can warn when the enumeration gains a value; a value
    // outside it falls through to "?".
    switch (type) {
    case WT_Object::Unknown: return "unknown";
    case WT_Object::Attribute: return "attribute";
    case WT_Object::Drawable: return "drawable";
    case WT_Object::Definition: return "definition";
    case WT_Object::Compression: return "compression";
    case WT_Object::Structure: return "structure";
    case WT_Object::Option: return "option";
    case WT_Object::File_Time: return "file_time";
    }
    return "?";
}

bool write_sample(WT_File& file)
{
    WT_Color(255, 0, 0, 255).serialize(file);
    WT_RGBA32 entries[4] = {WT_RGBA32(0, 0, 0), WT_RGBA32(255, 255, 255), WT_RGBA32(0, 128, 255), WT_RGBA32(9, 8, 7, 6)};
    WT_Color_Map(4, entries, file).serialize(file);
    // This and the next writes go past the serializers and put bytes and text into the stream
    // directly, between objects written by the library.
    file.write_bytes(2, reinterpret_cast<WT_Byte const*>("c\x02"));
    file.write_string("(Color 10,20,30,255)");
    // The text has a ')' inside quotes and the block after it has '}' and ')' among its bytes, so
    // a reader that stopped at the first closing sign would lose its place in the stream.
    file.write_string("(FutureOpcode 1 (nested 'a)b') {");
    WT_Byte block[9] = {5, 0, 0, 0, 'x', 'y', 'z', '}', ')'};
    // Written by count, as the zero bytes in the block would end a string early.
    file.write_bytes(9, block);
    file.write_string(")");
    WT_Byte data[3] = {1, 2, 3};
    return WT_UserData(WT_String("sample"), 3, data, true).serialize(file) == WT_Result::Ok;
}

// Serves as the open action for the sample: fdopen has opened the stream before WT_File is given
// it, so there is nothing left to do but report success.
WT_Result already_open(WT_File&)
{
    return WT_Result::Ok;
}

// The sample stream, written to a temporary file of a unique name that goes when the dump is
// done; made exclusively, so nothing planted under a name of its kind is followed.
class Sample_File {
public:
    // Has to be asked for, because declaring the copy constructor suppresses the implicit one.
    Sample_File() = default;
    // A copy would hold the same path, and the first of the two destroyed would remove the file
    // under the other.
    Sample_File(Sample_File const&) = delete;
    Sample_File& operator=(Sample_File const&) = delete;
    ~Sample_File()
    {
        // The path is empty until mkstemp has made the file, so an object that never wrote a
        // sample removes nothing.
        if (!m_path.empty())
            std::remove(m_path.c_str());
    }

    // Writes the sample; false with the system's reason in error.
    bool write(std::string& error)
    {
        char const* dir = std::getenv("TMPDIR");
        // A TMPDIR that is set but empty is treated as unset.
        std::string name = std::string(dir && *dir ? dir : "/tmp") + "/w2d_dump_sample.XXXXXX";
        // mkstemp replaces the X's in place, so it is handed the string's own buffer, and name is
        // the real file name afterwards.
        int const fd = ::mkstemp(&name[0]);
        if (fd < 0) {
            // Saved at once, because building the message may change errno.
            int const why = errno;
            // Cuts the name at its last slash, so the message gives the folder:
            // "/tmp/w2d_dump_sample.XXXXXX" becomes "/tmp".
            error = "cannot make the sample stream in " + name.substr(0, name.rfind('/')) + ": " + std::strerror(why);
            return false;
        }
        // Set as soon as the file exists, so the destructor removes it on the failures below as
        // well.
        m_path = name;
        FILE* out = ::fdopen(fd, "wb");
        // When fdopen fails the descriptor is still this function's to close; once it succeeds,
        // out owns it.
        if (!out) {
            int const why = errno;
            error = "cannot write the sample stream " + m_path + ": " + std::strerror(why);
            ::close(fd);
            return false;
        }
        WT_File file;
        file.set_stream_handle(out);
        file.set_stream_open_action(already_open);
        file.set_file_mode(WT_File::File_Write);
        // Cleared so that the message below adds a system reason only if some call has set one
        // since.
        errno = 0;
        bool written = file.open() == WT_Result::Ok && write_sample(file);
        // The close writes the trailer and closes out, also after a failure.
        written = file.close() == WT_Result::Ok && written;
        // In the line above, close() stands to the left of &&, so it is called even when written
        // is already false, and a failed close turns a good write into a failure.
        if (!written)
            error = "cannot write the sample stream " + m_path + (errno ? std::string(": ") + std::strerror(errno) : "");
        return written;
    }
    std::string const& path() const { return m_path; }

private:
    std::string m_path;
};

void print_usage(FILE* out)
{
    std::fprintf(out,
                 "usage: w2d_dump [STREAM.w2d]\n"
                 "  Reads a W2D graphics stream object by object and prints one line per object (opcode,\n"
                 "  object type, object id, its values), then the count and bytes of each opcode.\n"
                 "  Without STREAM it writes a small sample stream of its own to a temporary file\n"
                 "  ($TMPDIR, else /tmp), dumps that and removes it.\n"
                 "  w2d_dump --help | -h   this usage\n"
                 "  w2d_dump --version     its version\n"
                 "A DWF package is a zip of pages, not a stream: list its pages with tsf_host import FILE,\n"
                 "its members with unzip -l FILE.\n"
                 "Exit status: 0 the stream ended in its trailer; 1 it could not be read to the end, the\n"
                 "cause on stderr; 2 a bad command line.\n");
}

// Returns the status for a bad command line, so that a caller can print and leave in one
// statement.
int refuse(std::string const& message)
{
    std::fprintf(stderr, "w2d_dump: %s (w2d_dump --help shows the usage)\n", message.c_str());
    return 2;
}

// A DWF package: a zip, bare or behind the 12-byte "(DWF V06.00)" header.
bool is_package(char const* path)
{
    FILE* in = std::fopen(path, "rb");
    // A file that cannot be opened is simply no package; why it cannot be read is for the other
    // checks to say.
    if (!in)
        return false;
    char head[16] = {};
    std::size_t const n = std::fread(head, 1, sizeof(head), in);
    std::fclose(in);
    bool const zip = n >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0;
    // The header's ')' is at index 11 and the zip signature takes bytes 12 to 15, hence at least
    // 16 bytes. The version digits between are not compared.
    bool const dwf = n >= 16 && std::memcmp(head, "(DWF V", 6) == 0 && head[11] == ')' && std::memcmp(head + 12, "PK\x03\x04", 4) == 0;
    return zip || dwf;
}

// Why path cannot be dumped, in the words the host driver uses; "" when it may be a stream.
// Only a regular file is looked into before the dump reads it: a pipe is read once.
std::string unreadable(std::string const& path)
{
    // stat follows symbolic links, so a link is judged by what it points to.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? "no such file" : std::strerror(errno);
    // Tested before the read permission, so a folder is called a folder even when it cannot be
    // read.
    if (S_ISDIR(st.st_mode))
        return "a folder, not a drawing";
    if (::access(path.c_str(), R_OK) != 0)
        return std::strerror(errno);
    // Leaves before the size and content tests: a pipe's st_size says nothing about what it will
    // deliver, and bytes is_package read from it would be lost to the dump.
    if (!S_ISREG(st.st_mode))
        return "";
    if (st.st_size == 0)
        return "an empty file";
    if (is_package(path.c_str()))
        return "a DWF package (a zip of pages), not a W2D stream; list its pages with tsf_host import " + path +
               ", its members with unzip -l " + path;
    return "";
}

// Why reading stopped short of the trailer, after printed objects were read.
std::string stop_cause(WT_Result result, WT_File const& file, bool printed)
{
    // These two results mean that the data ran out; others count as damage once an object has been
    // printed.
    bool const cut = result == WT_Result::End_Of_Stream || result == WT_Result::Need_More_Data;
    // With no object printed, reading never got past the header, so the message speaks of that and
    // gives no position.
    if (!printed)
        return result == WT_Result::Bad_Header ? std::string("not a W2D stream")
               : cut ? std::string("not a W2D stream: it ends inside its header (") + result.name() + ")"
                     : std::string("not a W2D stream: reading its header stops with ") + result.name();
    std::string const where = "reading stopped at byte " + std::to_string(file.opcode_start()) + " of the stream";
    return cut ? "cut short: " + where + ", which ends before its end marker (" + result.name() + ")"
               : "damaged: " + where + ", where the reader met " + result.name();
}

// Dumps the stream at path: 0 when it ends in its trailer, else 1 with the cause on stderr.
// Nothing goes to stdout until an object is read; the statistics count the objects printed.
int dump(std::string const& path)
{
    WT_File file;
    file.set_filename(path.c_str());
    file.set_file_mode(WT_File::File_Read);
    WT_Result result = file.open();
    if (result != WT_Result::Ok) {
        // Asked only after the open has failed, to put it in plain words. If it finds nothing
        // wrong with the path, the library's result name is printed instead.
        std::string const cause = unreadable(path);
        std::fprintf(stderr, "w2d_dump: %s: %s\n", path.c_str(),
                     cause.empty() ? (std::string("cannot be opened (") + result.name() + ")").c_str() : cause.c_str());
        return 1;
    }
    WT_Unsigned_Integer32 printed[WT_Opcode_Statistics::kIndexCount] = {};
    bool any = false;
    for (;;) {
        result = file.process_next_object();
        WT_Object* object = file.current_object();
        // The end marker is an object too and arrives with End_Marker_Reached instead of Ok, so
        // both results are printed. After another result the object is not shown, as reading it
        // did not finish.
        if (object && object->materialized() && (result == WT_Result::Ok || result == WT_Result::End_Marker_Reached)) {
            WT_Opcode_Statistics* statistics = file.opcode_statistics();
            char const* name = statistics ? statistics->name(-1) : nullptr;
            if (!any)
                std::printf("%-34s %-11s %3s  %s\n", "opcode", "type", "id", "values");
            any = true;
            // described has to be called in this pass, as it may look at the file's current
            // opcode. A null name becomes "?", since %s must not be given null.
            std::printf("%-34s %-11s %3d  %s\n", name && *name ? name : "?", type_name(object->object_type()),
                        static_cast<int>(object->object_id()), described(*object, file).c_str());
            // The index is tested at both ends before it is used on the local array; an object
            // without a valid one is printed but not counted.
            if (statistics && statistics->m_current_index >= 0 &&
                statistics->m_current_index < WT_Opcode_Statistics::kIndexCount)
                ++printed[statistics->m_current_index];
        }
        // The end marker leaves the loop here as well; it is told apart from the failures after
        // the statistics.
        if (result != WT_Result::Ok)
            break;
    }

    WT_Opcode_Statistics* statistics = file.opcode_statistics();
    if (any && statistics) {
        std::printf("\nopcode statistics (index, name, count, bytes):\n");
        for (int i = 0; i < WT_Opcode_Statistics::kIndexCount; ++i)
            if (printed[i]) {
                // The count is the local one, while the bytes are the library's own total for that
                // opcode.
                char const* name = statistics->name(i);
                std::printf("%5d %-38s %8u %10u\n", i, name && *name ? name : "-", printed[i],
                            statistics->m_byte_totals[i]);
            }
    }
    // Put together before close(), because stop_cause asks the file for its position.
    std::string const cause = result == WT_Result::End_Marker_Reached ? std::string() : stop_cause(result, file, any);
    file.close();
    if (cause.empty())
        return 0;
    // Pushes the listing out before the cause is written, so they keep this order when both
    // streams go to one place. A failed flush is not lost: stdio keeps the error flag, which
    // FinishStandardOutput checks.
    std::fflush(stdout);
    std::fprintf(stderr, "w2d_dump: %s: %s\n", path.c_str(), cause.c_str());
    return 1;
}

} // namespace

static int dump(int argc, char** argv)
{
    std::string path;
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        // Arguments are handled strictly in turn, so --help after an unknown option is not
        // reached: the option is refused first.
        if (arg == "--help" || arg == "-h") {
            print_usage(stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("w2d_dump %s\n", TSF_VERSION_TEXT);
            return 0;
        }
        // A lone "-" is not an option here but is taken as the name of a file.
        if (arg.size() > 1 && arg[0] == '-')
            return refuse("unknown option " + arg);
        if (!path.empty())
            return refuse("one stream at a time: " + arg + " is one too many");
        path = arg;
    }
    // Declared outside the branch so that it lives until the final dump has returned; only then
    // does its destructor remove the file that was being read. When a path is given it stays empty
    // and does nothing.
    Sample_File sample;
    if (path.empty()) {
        std::string error;
        if (!sample.write(error)) {
            std::fprintf(stderr, "w2d_dump: %s\n", error.c_str());
            return 1;
        }
        path = sample.path();
        std::printf("no stream given: wrote a sample stream of its own to %s, dumps it and removes it "
                    "(w2d_dump --help)\n\n",
                    path.c_str());
    } else if (std::string const cause = unreadable(path); !cause.empty()) {
        // A given path is screened before the dump, so a folder or a package gets its own
        // explanation instead of a reader's error; the sample needs no such check.
        std::fprintf(stderr, "w2d_dump: %s: %s\n", path.c_str(), cause.c_str());
        return 1;
    }
    return dump(path);
}

// Picks the overload with argc, which is evaluated in full, the sample's removal included, before
// standard output is closed and its errors are turned into the exit status.
int main(int argc, char** argv) { return FinishStandardOutput("w2d_dump", dump(argc, argv)); }
