#pragma once
// A text measurer with fixed advances for tests: every character is `advance` font units wide
// in a font of `em_square` units, and the fonts asked for are recorded.
#include "platform/gdi/text_measure.h"

#include <vector>

namespace tsf_test {

class Fake_Text_Measurer : public gdi::Text_Measurer {
public:
    uint32_t em_square = 2048;
    int32_t advance = 1000;      // per character at EM-square height
    bool has_outline_metrics = true;
    bool fail_create = false;
    bool fail_extent = false;
    std::vector<gdi::Logical_Font> fonts;  // every create_font request, in order

    std::unique_ptr<gdi::Measuring_Font> create_font(const gdi::Logical_Font& font) override
    {
        fonts.push_back(font);
        if (fail_create)
            return nullptr;
        return std::make_unique<Font>(*this, font.height < 0 ? -font.height : font.height);
    }

private:
    class Font : public gdi::Measuring_Font {
    public:
        Font(const Fake_Text_Measurer& owner, int32_t height) : owner_(owner), height_(height) {}
        bool outline_em_square(uint32_t& em) const override
        {
            if (!owner_.has_outline_metrics)
                return false;
            em = owner_.em_square;
            return true;
        }
        bool text_extent(const char16_t* text, int32_t length, gdi::Text_Extent& extent) const override
        {
            if (owner_.fail_extent || length < 0)
                return false;
            int64_t characters = 0;
            for (int32_t i = 0; i < length; ++characters)
                gdi::next_code_point(text, length, i);
            const int64_t em = owner_.has_outline_metrics ? owner_.em_square : 1000;
            extent.cx = static_cast<int32_t>(characters * owner_.advance * height_ / em);
            extent.cy = height_;
            return true;
        }

    private:
        const Fake_Text_Measurer& owner_;
        int32_t height_;
    };
};

// Installs a measurer for the life of a scope.
class Scoped_Text_Measurer {
public:
    explicit Scoped_Text_Measurer(gdi::Text_Measurer& measurer) : previous_(gdi::set_text_measurer(&measurer)) {}
    ~Scoped_Text_Measurer() { gdi::set_text_measurer(previous_); }
    Scoped_Text_Measurer(const Scoped_Text_Measurer&) = delete;
    Scoped_Text_Measurer& operator=(const Scoped_Text_Measurer&) = delete;

private:
    gdi::Text_Measurer* previous_;
};

} // namespace tsf_test
