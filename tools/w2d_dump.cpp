// w2d_dump [stream.w2d]: reads a W2D stream object by object, printing one line per object
// (opcode name, object type and id, its values in extended ASCII form) and then the opcode
// statistics. Without an argument it writes a small stream of its own first and reads that.
// Exits non-zero, naming the result, when reading ends in anything but the trailer.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "w2d/objects/color.h"
#include "w2d/objects/line_pattern.h"
#include "w2d/objects/origin.h"
#include "w2d/objects/polytriangle.h"
#include "w2d/objects/unknown.h"
#include "w2d/stream/drawing_info.h"
#include "w2d/stream/file.h"

namespace {

WT_Result append_to_string(WT_File& file, int size, void const* buffer)
{
    static_cast<std::string*>(file.stream_handle())->append(static_cast<char const*>(buffer), static_cast<std::size_t>(size));
    return WT_Result::Ok;
}

// What write puts through a fresh extended ASCII writer, on one line.
std::string written(std::function<void(WT_File&)> const& write)
{
    std::string text;
    WT_File scratch;
    scratch.set_stream_handle(&text);
    scratch.set_stream_write_action(append_to_string);
    scratch.heuristics().set_allow_binary_data(false);
    scratch.heuristics().set_allow_drawable_merging(false);
    write(scratch);
    scratch.flush_delayed_drawable();
    scratch.set_stream_handle(nullptr);
    std::string line;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
        if (c == ' ' && (line.empty() || line.back() == ' '))
            continue;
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
    return written([&object](WT_File& file) { object.serialize(file); });
}

std::string point_text(WT_Logical_Point const& point)
{
    return std::to_string(point.m_x) + "," + std::to_string(point.m_y);
}

// The values of objects a fresh ASCII writer puts as nothing or in binary (the header is
// the stream's own, as read); empty for every other object.
std::string read_values_of(WT_Object const& object, WT_File const& file)
{
    switch (object.object_id()) {
    case WT_Object::DWF_Header_ID: {
        WT_Opcode const& opcode = file.current_opcode();
        WT_Drawing_Info const& info = file.rendition().drawing_info();
        char version[16];
        std::snprintf(version, sizeof(version), "%02d.%02d)", static_cast<int>(info.major_revision() % 100),
                      static_cast<int>(info.minor_revision() % 100));
        return std::string(reinterpret_cast<char const*>(opcode.token()), static_cast<std::size_t>(opcode.token_length())) +
               version;
    }
    case WT_Object::Origin_ID:
        return "(Origin " + point_text(static_cast<WT_Origin const&>(object).origin()) + ")";
    case WT_Object::Group_Begin_ID: {
        WT_String const& name = static_cast<WT_Group_Begin const&>(object).group_name();
        std::string text = "(GroupBegin";
        if (name.length() > 0)
            text += " " + written([&name](WT_File& scratch) { name.serialize(scratch); });
        return text + ")";
    }
    case WT_Object::Group_End_ID: return "(GroupEnd)";
    case WT_Object::Line_Pattern_ID: {
        WT_Integer32 id = static_cast<WT_Line_Pattern const&>(object).pattern_id();
        return WT_Line_Pattern::name(id) ? std::string() : "(LinePattern " + std::to_string(id) + ")";
    }
    case WT_Object::Polytriangle_ID: {
        WT_Polytriangle const& strip = static_cast<WT_Polytriangle const&>(object);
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

bool write_sample(char const* path)
{
    WT_File file;
    file.set_filename(path);
    file.set_file_mode(WT_File::File_Write);
    if (file.open() != WT_Result::Ok)
        return false;
    WT_Color(255, 0, 0, 255).serialize(file);
    WT_RGBA32 entries[4] = {WT_RGBA32(0, 0, 0), WT_RGBA32(255, 255, 255), WT_RGBA32(0, 128, 255), WT_RGBA32(9, 8, 7, 6)};
    WT_Color_Map(4, entries, file).serialize(file);
    file.write_bytes(2, reinterpret_cast<WT_Byte const*>("c\x02"));
    file.write_string("(Color 10,20,30,255)");
    file.write_string("(FutureOpcode 1 (nested 'a)b') {");
    WT_Byte block[9] = {5, 0, 0, 0, 'x', 'y', 'z', '}', ')'};
    file.write_bytes(9, block);
    file.write_string(")");
    WT_Byte data[3] = {1, 2, 3};
    WT_UserData(WT_String("sample"), 3, data, true).serialize(file);
    return file.close() == WT_Result::Ok;
}

} // namespace

int main(int argc, char** argv)
{
    std::string path;
    if (argc > 1) {
        path = argv[1];
    } else {
        char const* dir = std::getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/w2d_dump_sample.w2d";
        if (!write_sample(path.c_str())) {
            std::fprintf(stderr, "w2d_dump: cannot write %s\n", path.c_str());
            return 2;
        }
        std::printf("wrote %s\n", path.c_str());
    }

    WT_File file;
    file.set_filename(path.c_str());
    file.set_file_mode(WT_File::File_Read);
    WT_Result result = file.open();
    if (result != WT_Result::Ok) {
        std::fprintf(stderr, "w2d_dump: %s: %s\n", path.c_str(), result.name());
        return 1;
    }
    for (;;) {
        result = file.process_next_object();
        WT_Object* object = file.current_object();
        if (object && object->materialized() && (result == WT_Result::Ok || result == WT_Result::End_Marker_Reached)) {
            WT_Opcode_Statistics* statistics = file.opcode_statistics();
            char const* name = statistics ? statistics->name(-1) : nullptr;
            std::printf("%-34s %-11s %3d  %s\n", name && *name ? name : "?", type_name(object->object_type()),
                        static_cast<int>(object->object_id()), described(*object, file).c_str());
        }
        if (result != WT_Result::Ok)
            break;
    }

    if (WT_Opcode_Statistics* statistics = file.opcode_statistics()) {
        std::printf("\nopcode statistics (index, name, count, bytes):\n");
        for (int i = 0; i < WT_Opcode_Statistics::kIndexCount; ++i)
            if (statistics->m_counts[i]) {
                char const* name = statistics->name(i);
                std::printf("%5d %-38s %8u %10u\n", i, name && *name ? name : "-", statistics->m_counts[i],
                            statistics->m_byte_totals[i]);
            }
    }
    file.close();
    if (result != WT_Result::End_Marker_Reached) {
        std::fprintf(stderr, "w2d_dump: %s: reading ended with %s\n", path.c_str(), result.name());
        return 1;
    }
    return 0;
}
