#pragma once
// Helpers of the drawable tests: little-endian byte builders, whole streams around raw
// operand bytes, and reading back the objects of one class at every delivery size.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/w2d/support/stream_helpers.h"

namespace drawables_test {

inline std::string le16(int v)
{
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

inline std::string le32(long long v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

using w2d_test::bytes;

// A version-6.0 header, the body, the trailer: what a reader sees in a whole stream.
inline std::string framed(std::string const& body, char const* header = "(W2D V06.00)")
{
    return std::string(header) + body + "(EndOfDWF)";
}

// Reads stream at the given delivery and hands each object of class T to take.
template <class T>
w2d_test::Read_Log read_each(std::string const& stream, w2d_test::Delivery const& delivery,
                             std::function<void(T&, WT_File&)> const& take)
{
    return w2d_test::read_stream(stream, delivery, [&](WT_Object& object, WT_File& file) {
        if (T* typed = dynamic_cast<T*>(&object))
            take(*typed, file);
    });
}

// A malformed body and the result reading a whole stream around it ends with.
struct Bad_Input {
    char const* name;
    std::string body;
    WT_Result::Enum expected;
};

// Reads the bad input's stream at every delivery; each must end with the expected result.
inline void expect_read_end(Bad_Input const& c)
{
    for (w2d_test::Delivery const& d : w2d_test::deliveries())
        EXPECT_EQ(w2d_test::read_stream(framed(c.body), d).end, c.expected) << d.name;
}

inline std::string bad_input_name(::testing::TestParamInfo<Bad_Input> const& info)
{
    return info.param.name;
}

inline std::string delivery_name(::testing::TestParamInfo<w2d_test::Delivery> const& info)
{
    return info.param.name;
}

} // namespace drawables_test
