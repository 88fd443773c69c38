#pragma once
// Raster images placed between two corners. WT_Image carries bitonal, Group 3X, indexed,
// mapped, RGB, RGBA and JPEG pixel data; WT_PNG_Group4_Image (png_group4_image.h) carries
// PNG and Group 4 bytes. Both share the corner handling and the operand layout of
// WT_Image_Base.
#include "w2d/stream/object.h"
#include "w2d/stream/opcode.h"

class WT_Color_Map;

class WT_Image_Base : public WT_Drawable {
public:
    ~WT_Image_Base() override;

    WT_Unsigned_Integer16 rows() const { return m_rows; }
    WT_Unsigned_Integer16 columns() const { return m_columns; }
    WT_Byte format() const { return m_format; }
    WT_Integer32 identifier() const { return m_identifier; }
    WT_Color_Map const* color_map() const { return m_color_map; }
    WT_Integer32 data_size() const { return m_data_size; }
    WT_Byte const* data() const { return m_data; }
    WT_Logical_Point const& min_corner() const { return m_min_corner; }
    WT_Logical_Point const& max_corner() const { return m_max_corner; }

    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    // An image cannot be skipped.
    WT_Result skip_operands(WT_Opcode const&, WT_File&) override { return WT_Result::Not_Supported; }
    void update_bounds(WT_File* file) override;

    void transform(WT_Logical_Transform const& transform);
    static void transformed_corners(WT_Logical_Transform const& transform, WT_Logical_Point& min_corner,
                                    WT_Logical_Point& max_corner);
    void make_relative(WT_File& file);
    void make_absolute(WT_File& file);

protected:
    // binary: built for an extended binary opcode, whose reader starts at the columns.
    WT_Image_Base(WT_Byte format, bool binary);
    WT_Image_Base(WT_Unsigned_Integer16 rows, WT_Unsigned_Integer16 columns, WT_Byte format, WT_Integer32 identifier,
                  WT_Color_Map const* color_map, WT_Integer32 data_size, WT_Byte const* data,
                  WT_Logical_Point const& min_corner, WT_Logical_Point const& max_corner, bool copy);
    WT_Image_Base(WT_Image_Base const&) = delete;
    WT_Image_Base& operator=(WT_Image_Base const&) = delete;

    // What the two image classes read and write differently.
    virtual int format_of_keyword(char const* keyword) const = 0; // -1: unknown
    virtual char const* keyword_of_format(int format) const = 0;
    virtual bool format_has_color_map(int format) const = 0;
    virtual bool format_readable(int format) const = 0;
    // The ASCII form names the colour map's byte count before the map.
    virtual bool ascii_map_byte_count() const = 0;
    virtual char const* ascii_name() const = 0;

    // Writes the corners and operands (after sync); the class supplies the form's name.
    WT_Result serialize_body(WT_File& file) const;
    // Replaces the data (owned from now on); frees the old data when owned.
    void replace_data(WT_Byte* data, WT_Integer32 size);
    void free_color_map();

    WT_Unsigned_Integer16 m_rows = 0;
    WT_Unsigned_Integer16 m_columns = 0;
    WT_Byte m_format;
    WT_Integer32 m_identifier = 0;
    WT_Color_Map* m_color_map = nullptr;
    WT_Integer32 m_data_size = 0;
    WT_Byte* m_data = nullptr;
    WT_Logical_Point m_min_corner;
    WT_Logical_Point m_max_corner;
    bool m_transformed = false;
    bool m_relative = false;
    bool m_owns_data = false;
    bool m_owns_color_map = false;

private:
    WT_Result read_data(WT_File& file, bool hex);
    WT_Result finish(WT_File& file);

    // Progress of materialize; each value names what is read next.
    enum Stage {
        Keyword,         // ASCII: format keyword
        Ascii_Identifier,
        Columns,
        Comma,           // ASCII: "," between columns and rows
        Rows,
        Min_Corner,
        Max_Corner,
        Binary_Identifier,
        Map_Byte_Count,  // ASCII of the PNG/Group 4 form: byte count before the map
        Map_Opcode,      // ASCII: the "(ColorMap" opcode
        Map_Entries,
        Whitespace,      // ASCII: before "(" of the data group
        Open_Paren,
        Data_Size,
        Data,
        Close            // binary "}" or ASCII closing parentheses
    };
    WT_Integer32 m_stage;
    WT_Integer32 m_map_byte_count = 0;
    WT_Integer32 m_data_read = 0;     // bytes of data read so far
    WT_Integer32 m_data_capacity = 0; // bytes allocated while reading
    WT_Opcode m_token_reader;         // the colour map's opcode inside the ASCII form
};

class WT_Image : public WT_Image_Base {
public:
    enum WT_Image_Format {
        Bitonal_Mapped = 2,
        Group3X_Mapped = 3,
        Indexed = 4,
        Mapped = 5,
        RGB = 6,
        RGBA = 7,
        JPEG = 8,
    };

    WT_Image();
    explicit WT_Image(WT_Byte format);
    WT_Image(WT_Unsigned_Integer16 rows, WT_Unsigned_Integer16 columns, WT_Byte format, WT_Integer32 identifier,
             WT_Color_Map const* color_map, WT_Integer32 data_size, WT_Byte const* data,
             WT_Logical_Point const& min_corner, WT_Logical_Point const& max_corner, bool copy);

    WT_ID object_id() const override { return Image_ID; }
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;

    WT_Result convert_bitonal_to_group_3X();
    WT_Result convert_group_3X_to_bitonal();
    WT_Result convert_group_3X_to_mapped();

    static WT_Result default_process(WT_Image& item, WT_File& file);

private:
    int format_of_keyword(char const* keyword) const override;
    char const* keyword_of_format(int format) const override;
    bool format_has_color_map(int format) const override { return format == 3 || format == 5; }
    bool format_readable(int format) const override { return format >= 3 && format <= 8; }
    bool ascii_map_byte_count() const override { return false; }
    char const* ascii_name() const override { return "(Image "; }

    WT_Result decode_group_3X(bool packed);
};
