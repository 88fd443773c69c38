#pragma once
// Helpers of the attribute, font and text tests: whole streams around a body, round trips
// through both output modes and every delivery pattern.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/w2d/support/stream_helpers.h"
#include "w2d/stream/file.h"

namespace attr_test {

// A stream of the given version around body.
inline std::string w2d(std::string const& body, int version = 600)
{
    return w2d_test::stream_of(body, version);
}

// The processed objects between header and trailer, as the log describes them.
inline std::vector<std::string> body_objects(w2d_test::Read_Log const& log)
{
    std::vector<std::string> body;
    for (std::size_t i = 1; i + 1 < log.objects.size(); ++i)
        body.push_back(log.objects[i]);
    return body;
}

using w2d_test::bytes;

// Writes object in each output mode, reads it back through every delivery and hands the
// first object of the same class to check (with the reading file). Both streams also seed
// the reader's fuzz corpus.
template <class T>
void round_trip(T const& object, std::function<void(T&, WT_File&)> const& check, int version = 600)
{
    for (bool binary : {true, false}) {
        const std::string stream = w2d_test::write_stream([&](WT_File& file) { ASSERT_EQ(object.serialize(file), WT_Result::Ok); },
                                                          binary, version);
        static std::map<std::string, int> written;
        const std::string seed = "round_trip_" + std::to_string(object.object_id()) + (binary ? "_binary" : "_ascii");
        w2d_test::write_w2d_seed(seed + "_" + std::to_string(written[seed]++), stream);
        for (auto const& delivery : w2d_test::deliveries()) {
            SCOPED_TRACE(std::string(binary ? "binary " : "ascii ") + delivery.name);
            int seen = 0;
            auto log = w2d_test::read_stream(stream, delivery, [&](WT_Object& read, WT_File& file) {
                if (read.object_id() == object.object_id() && seen++ == 0)
                    check(static_cast<T&>(read), file);
            });
            EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
            EXPECT_EQ(seen, 1);
        }
    }
}

} // namespace attr_test
