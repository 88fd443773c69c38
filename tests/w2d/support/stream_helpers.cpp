/*
 * Connects a WT_File to a Memory_Stream so that tests can write objects to a string and read them
 * back without a disk. Writing runs with a chosen target version and in binary or text form;
 * reading steps process_next_object and turns each object into its ASCII form by serializing it to
 * a second file object. Each file that is opened gets its stream first, then its mode, then the
 * call to open.
 */
#include "tests/w2d/support/stream_helpers.h"

#include <cstdio>

#include "tests/support/seeds.h"

namespace w2d_test {

std::string header(int version)
{
    char text[32];
    // Version 600 gives "(W2D V06.00)" and 550 gives "(DWF V05.50)".
    std::snprintf(text, sizeof(text), "%s%02d.%02d)", version < 600 ? "(DWF V" : "(W2D V", version / 100, version % 100);
    return text;
}

std::string stream_of(std::string const& body, int version)
{
    return header(version) + body + "(EndOfDWF)";
}

std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

std::string hex(std::string const& bytes)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string write_stream(std::function<void(WT_File&)> const& fill, bool binary, int target_version)
{
    Memory_Stream stream;
    WT_File file;
    attach(file, stream);
    // Set before open, because opening writes the header for the target version.
    file.heuristics().set_allow_binary_data(binary);
    file.heuristics().set_target_version(target_version, &file);
    file.set_file_mode(WT_File::File_Write);
    if (file.open() != WT_Result::Ok)
        return std::string();
    fill(file);
    // Closing adds the trailer, so the written bytes are taken only after it.
    file.close();
    return stream.written;
}

std::string write_bytes(std::function<void(WT_File&)> const& fill, bool binary, int target_version)
{
    Memory_Stream stream;
    WT_File file;
    attach(file, stream);
    file.heuristics().set_allow_binary_data(binary);
    file.heuristics().set_target_version(target_version, &file);
    file.heuristics().set_allow_drawable_merging(false);
    fill(file);
    // Pushes out a drawable the file is still holding back; without this the last one could be
    // missing from the result.
    file.flush_delayed_drawable();
    return stream.written;
}

std::string ascii_form(WT_Object const& object)
{
    std::string text = write_bytes([&](WT_File& file) { object.serialize(file); }, false);
    while (!text.empty() && (text[0] == '\r' || text[0] == '\n'))
        text.erase(0, 1);
    return text;
}

Read_Log read_stream(std::string const& bytes, Delivery const& delivery,
                     std::function<void(WT_Object&, WT_File&)> const& inspect)
{
    Read_Log log;
    Memory_Stream stream(bytes, delivery.chunk, delivery.pause);
    WT_File file;
    attach(file, stream);
    file.set_file_mode(WT_File::File_Read);
    if ((log.end = file.open()) != WT_Result::Ok)
        return log;
    // Bounded: every call consumes a byte or answers once with Need_More_Data.
    for (std::size_t guard = 0; guard < 8 * bytes.size() + 64; ++guard) {
        WT_Result result = file.process_next_object();
        if (result == WT_Result::Need_More_Data) {
            ++log.need_more_data;
            continue;
        }
        if (WT_Object* object = file.current_object()) {
            // The trailer arrives with End_Marker_Reached and is logged like other objects before
            // the loop ends.
            if (result == WT_Result::Ok || result == WT_Result::End_Marker_Reached) {
                log.objects.push_back(std::to_string(object->object_id()) + " " + ascii_form(*object));
                if (inspect)
                    inspect(*object, file);
            }
        }
        if (result != WT_Result::Ok) {
            log.end = result;
            break;
        }
    }
    // If the bound runs out, log.end is still the Ok from open, so a reader that no longer
    // advances fails a check for End_Marker_Reached.
    file.close();
    return log;
}

Memory_Reader::Memory_Reader(std::string const& bytes, Delivery const& delivery, bool past_header)
    : stream(bytes, delivery.chunk, delivery.pause)
{
    attach(file, stream);
    file.set_file_mode(WT_File::File_Read);
    file.open();
    file.set_header_read(past_header);
}

WT_Result drive(std::function<WT_Result()> const& step)
{
    WT_Result result = WT_Result::Need_More_Data;
    // When the bound is used up the caller gets Need_More_Data, which fails a comparison with Ok
    // instead of hanging the test.
    for (int guard = 0; guard < 1000000 && result == WT_Result::Need_More_Data; ++guard)
        result = step();
    return result;
}

void write_w2d_seed(std::string const& name, std::string const& stream)
{
    tsf_test::write_fuzz_seed("w2d_read", name, std::string(1, '\0') + stream);
}

} // namespace w2d_test
