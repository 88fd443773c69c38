#pragma once
// A PNG file or a Group 4 image (with its own colour map for "group 4X") placed between
// two corners. The bytes are carried unchanged, never decoded.
#include "w2d/objects/image.h"

class WT_PNG_Group4_Image : public WT_Image_Base {
public:
    enum WT_PNG_Group4_Image_Format {
        Group4 = 9,
        PNG = 12,
        Group4X_Mapped = 13,
    };

    WT_PNG_Group4_Image();
    explicit WT_PNG_Group4_Image(WT_Byte format);
    WT_PNG_Group4_Image(WT_Unsigned_Integer16 rows, WT_Unsigned_Integer16 columns, WT_Byte format,
                        WT_Integer32 identifier, WT_Color_Map const* color_map, WT_Integer32 data_size,
                        WT_Byte const* data, WT_Logical_Point const& min_corner, WT_Logical_Point const& max_corner,
                        bool copy);

    WT_ID object_id() const override { return PNG_Group4_Image_ID; }
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    // Widened by the line weight in effect, as other drawables are (WT_Image is not).
    void update_bounds(WT_File* file) override;

    static WT_Result default_process(WT_PNG_Group4_Image& item, WT_File& file);

private:
    int format_of_keyword(char const* keyword) const override;
    char const* keyword_of_format(int format) const override;
    bool format_has_color_map(int format) const override { return format == Group4X_Mapped; }
    bool format_readable(int format) const override;
    bool ascii_map_byte_count() const override { return true; }
    char const* ascii_name() const override { return "(Group4PNGImage "; }
};
