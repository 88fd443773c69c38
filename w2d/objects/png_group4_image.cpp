/*
 * Carries a PNG or Group 4 image through the machinery of WT_Image_Base, adding what is particular
 * to these formats. The private overrides translate between the keywords of the ASCII form and the
 * format numbers, and tell the base which formats can be read. On output, serialize flushes the
 * delayed drawable, checks the format, brings the file's attributes up to date and then hands over
 * to serialize_body. The default action for an image just reports success.
 */
#include "w2d/objects/png_group4_image.h"

#include <cstring>

#include "w2d/stream/file.h"

WT_PNG_Group4_Image::WT_PNG_Group4_Image() : WT_Image_Base(PNG, false) {}

WT_PNG_Group4_Image::WT_PNG_Group4_Image(WT_Byte format) : WT_Image_Base(format, true) {}

WT_PNG_Group4_Image::WT_PNG_Group4_Image(WT_Unsigned_Integer16 rows, WT_Unsigned_Integer16 columns, WT_Byte format,
                                         WT_Integer32 identifier, WT_Color_Map const* color_map,
                                         WT_Integer32 data_size, WT_Byte const* data,
                                         WT_Logical_Point const& min_corner, WT_Logical_Point const& max_corner,
                                         bool copy)
    : WT_Image_Base(rows, columns, format, identifier, color_map, data_size, data, min_corner, max_corner, copy)
{
}

int WT_PNG_Group4_Image::format_of_keyword(char const* keyword) const
{
    // Keywords match exactly, case included ("group 4X" has a small g and a space), and must stay
    // the mirror of keyword_of_format.
    if (std::strcmp(keyword, "group 4X") == 0)
        return Group4X_Mapped;
    if (std::strcmp(keyword, "Group4") == 0)
        return Group4;
    if (std::strcmp(keyword, "PNG") == 0)
        return PNG;
    return -1;
}

char const* WT_PNG_Group4_Image::keyword_of_format(int format) const
{
    switch (format) {
    case Group4:
        return "Group4";
    case PNG:
        return "PNG";
    case Group4X_Mapped:
        return "group 4X";
    default:
        return "";
    }
}

bool WT_PNG_Group4_Image::format_readable(int format) const
{
    return format == Group4 || format == PNG || format == Group4X_Mapped;
}

void WT_PNG_Group4_Image::update_bounds(WT_File* file)
{
    WT_Drawable::update_bounds(min_corner(), file);
    WT_Drawable::update_bounds(max_corner(), file);
}

WT_Result WT_PNG_Group4_Image::process(WT_File& file)
{
    return file.call_action(file.png_group4_image_action(), *this);
}

WT_Result WT_PNG_Group4_Image::default_process(WT_PNG_Group4_Image&, WT_File&)
{
    return WT_Result::Ok;
}

WT_Result WT_PNG_Group4_Image::serialize(WT_File& file) const
{
    WT_Result result = file.flush_delayed_drawable();
    if (result != WT_Result::Ok)
        return result;
    // Checked before the attributes are synchronised, so a refused image causes none to be
    // written. A mapped image cannot go out without its map.
    if (m_format == Group4X_Mapped) {
        if (m_color_map == nullptr)
            return WT_Result::Write_Failed;
    } else if (m_format != Group4 && m_format != PNG) {
        return WT_Result::Not_Supported;
    }
    if ((result = file.desired_rendition().sync(file, 0x24210C)) != WT_Result::Ok)
        return result;
    return serialize_body(file);
}
