#pragma once
// Shared test helpers: write a stream into memory, read one back object by object (at any
// number of bytes per call), describe an object by its extended ASCII form.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/w2d/support/memory_stream.h"
#include "w2d/stream/file.h"

namespace w2d_test {

// Delivery patterns every reader test runs through: 1 byte, a prime number, everything.
struct Delivery {
    char const* name;
    int chunk;
    bool pause;
};
inline std::vector<Delivery> const& deliveries()
{
    static const std::vector<Delivery> all = {{"one_byte", 1, true}, {"seven_bytes", 7, true}, {"all", 0, false}};
    return all;
}

// The header of a stream of that version, as a writer of that target version puts it.
std::string header(int version);

// A whole stream: header of that version, body, trailer.
std::string stream_of(std::string const& body, int version = 600);

// One byte per value.
std::string bytes(std::initializer_list<int> values);

// The bytes as upper-case hex pairs separated by spaces.
std::string hex(std::string const& bytes);

// The stream a writer produces: open in write mode (header), fill, close (trailer).
std::string write_stream(std::function<void(WT_File&)> const& fill, bool binary = true, int target_version = 600);

// The bytes fill writes without a header or trailer (the file is never opened).
std::string write_bytes(std::function<void(WT_File&)> const& fill, bool binary = true, int target_version = 600);

// The object in extended ASCII form, as a fresh writer would put it (leading line break
// dropped).
std::string ascii_form(WT_Object const& object);

struct Read_Log {
    std::vector<std::string> objects; // "<id> <ascii form>" per processed object
    WT_Result end = WT_Result::Ok;    // the result that ended reading
    int need_more_data = 0;           // Need_More_Data answers on the way
};

// Reads stream through process_next_object until anything but Ok / Need_More_Data,
// calling inspect (when given) with each processed object.
Read_Log read_stream(std::string const& stream, Delivery const& delivery,
                     std::function<void(WT_Object&, WT_File&)> const& inspect = nullptr);

// A file reading bytes from memory at a delivery pattern, opened in read mode. With
// past_header the header counts as read, so readers and opcodes can be fed directly.
struct Memory_Reader {
    Memory_Stream stream;
    WT_File file;
    Memory_Reader(std::string const& bytes, Delivery const& delivery, bool past_header = true);
    // Bytes not yet delivered to the file (what the next reads will see, put-back aside).
    std::string rest() const { return stream.data.substr(stream.position); }
};

// Repeats step while it answers Need_More_Data (bounded), returning the first other result.
WT_Result drive(std::function<WT_Result()> const& step);

// Hands a whole stream to the w2d_read fuzz corpus (with the target's leading delivery byte).
void write_w2d_seed(std::string const& name, std::string const& stream);

} // namespace w2d_test
