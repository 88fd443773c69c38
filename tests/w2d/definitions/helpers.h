#pragma once
// Helpers for the definition tests: read a stream back at every delivery size and keep a copy
// of each object of one class, and wrap operand text in a stream of a given version.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/w2d/support/stream_helpers.h"

namespace w2d_defs_test {

using w2d_test::Delivery;
using w2d_test::deliveries;

using w2d_test::header;
using w2d_test::stream_of;

// The 8-bit text of a string ("" when it has none).
inline std::string text_of(WT_String const& s)
{
    return s.ascii() ? s.ascii() : "";
}

// How many times what stands in text.
inline int occurrences(std::string const& text, std::string const& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

template <class T>
struct Read_Back {
    std::vector<T> objects;    // copies of every T processed, in order
    WT_Result end = WT_Result::Ok;
    std::string rendition;     // inspect's note about the rendition after the last T
};

// Reads stream through process_next_object, keeping a copy of every object of class T.
// after (when given) looks at the file once each T has been processed.
template <class T>
Read_Back<T> read_back(std::string const& stream, Delivery const& delivery,
                       std::function<std::string(WT_File&)> const& after = nullptr)
{
    Read_Back<T> back;
    w2d_test::Read_Log log = w2d_test::read_stream(stream, delivery, [&](WT_Object& object, WT_File& file) {
        if (T* t = dynamic_cast<T*>(&object)) {
            back.objects.push_back(*t);
            if (after)
                back.rendition = after(file);
        }
    });
    back.end = log.end;
    return back;
}

// Every combination of output form and delivery a round trip runs through.
struct Trip {
    bool binary;
    Delivery delivery;
};
inline std::vector<Trip> trips()
{
    std::vector<Trip> all;
    for (bool binary : {true, false})
        for (Delivery const& d : deliveries())
            all.push_back(Trip{binary, d});
    return all;
}
inline std::string trip_name(::testing::TestParamInfo<Trip> const& info)
{
    return std::string(info.param.binary ? "binary_" : "ascii_") + info.param.delivery.name;
}

} // namespace w2d_defs_test
