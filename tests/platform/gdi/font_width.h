#pragma once
// The width of a text in a face, through the system text measurer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "platform/gdi/text_measure.h"

namespace gdi_test {

// In a font 2048 units high; -1 when it cannot be measured.
inline int32_t width_in(const char16_t* face, std::u16string_view text)
{
    gdi::Logical_Font font;
    font.height = 2048;
    for (int i = 0; face[i] && i < 31; ++i)
        font.face_name[i] = face[i];
    auto made = gdi::system_text_measurer().create_font(font);
    EXPECT_TRUE(made);
    gdi::Text_Extent extent;
    if (!made || !made->text_extent(text.data(), static_cast<int32_t>(text.size()), extent))
        return -1;
    return extent.cx;
}

} // namespace gdi_test
