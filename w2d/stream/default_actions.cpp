// The process actions a new file installs: one line per kind whose class exists. Attributes
// store themselves into the rendition in effect; kinds without a line keep a null action,
// which call_action answers with Ok.
#include "w2d/objects/block_fields.h"
#include "w2d/objects/blockref.h"
#include "w2d/objects/color.h"
#include "w2d/objects/contour_set.h"
#include "w2d/objects/ellipse.h"
#include "w2d/objects/gouraud_shapes.h"
#include "w2d/objects/embed.h"
#include "w2d/objects/embedded_font.h"
#include "w2d/objects/image.h"
#include "w2d/objects/layer.h"
#include "w2d/objects/origin.h"
#include "w2d/objects/png_group4_image.h"
#include "w2d/objects/polymarker.h"
#include "w2d/objects/polytriangle.h"
#include "w2d/objects/polyline.h"
#include "w2d/objects/signdata.h"
#include "w2d/objects/text.h"
#include "w2d/objects/named_view.h"
#include "w2d/objects/page_attributes.h"
#include "w2d/objects/unknown.h"
#include "w2d/stream/compressor.h"
#include "w2d/stream/file.h"
#include "w2d/stream/drawing_info.h"
#include "w2d/stream/header.h"
#include "w2d/stream/plot_info.h"
#include "w2d/stream/units.h"

// Passes each kind's static default_process to the setter for that kind. No object is needed at
// this point: the object and the file arrive as arguments when call_action runs. No line uses a
// result of another, so their order carries no meaning here. An application's own actions have to
// be set after this call, which does not look at what was installed before.
void WT_File::install_default_actions()
{
    set_color_action(WT_Color::default_process);
    set_color_map_action(WT_Color_Map::default_process);
    // For a marker with id 0x11, process hands this action to call_action, and default_process
    // stores 0x11 as the file's compression kind. An action put in its place has to store the id
    // as well, or the kind is not set for the data that follows. It also takes over the refusal of
    // a marker met while the kind is not 0.
    set_compression_marker_action(WT_Compression_Marker::default_process);
    set_contour_set_action(WT_Contour_Set::default_process);
    set_dwf_header_action(WT_DWF_Header::default_process);
    set_code_page_action(WT_Code_Page::default_process);
    set_dash_pattern_action(WT_Dash_Pattern::default_process);
    set_fill_action(WT_Fill::default_process);
    set_fill_pattern_action(WT_Fill_Pattern::default_process);
    set_font_action(WT_Font::default_process);
    set_font_extension_action(WT_Font_Extension::default_process);
    set_line_pattern_action(WT_Line_Pattern::default_process);
    set_line_style_action(WT_Line_Style::default_process);
    set_line_weight_action(WT_Line_Weight::default_process);
    set_marker_size_action(WT_Marker_Size::default_process);
    set_marker_symbol_action(WT_Marker_Symbol::default_process);
    set_merge_control_action(WT_Merge_Control::default_process);
    set_pen_pattern_action(WT_Pen_Pattern::default_process);
    set_projection_action(WT_Projection::default_process);
    set_text_action(WT_Text::default_process);
    set_visibility_action(WT_Visibility::default_process);
    set_end_of_dwf_action(WT_End_Of_DWF::default_process);
    set_image_action(WT_Image::default_process);
    set_filled_ellipse_action(WT_Filled_Ellipse::default_process);
    set_outline_ellipse_action(WT_Outline_Ellipse::default_process);
    set_gouraud_polyline_action(WT_Gouraud_Polyline::default_process);
    set_gouraud_polytriangle_action(WT_Gouraud_Polytriangle::default_process);
    set_polymarker_action(WT_Polymarker::default_process);
    set_polytriangle_action(WT_Polytriangle::default_process);
    set_layer_action(WT_Layer::default_process);
    set_node_action(WT_Object_Node::default_process);
    set_group_begin_action(WT_Group_Begin::default_process);
    set_group_end_action(WT_Group_End::default_process);
    set_origin_action(WT_Origin::default_process);
    set_png_group4_image_action(WT_PNG_Group4_Image::default_process);
    set_polygon_action(WT_Polygon::default_process);
    set_polyline_action(WT_Polyline::default_process);
    set_unknown_action(WT_Unknown::default_process);
    set_user_data_action(WT_UserData::default_process);
// Makes one setter call for a class in the list. Only cls and kind are used; the other parameters
// are there to match the list's rows. The pasting operator builds the setter's name from kind. The
// semicolon belongs to the macro, which is why the line that applies it ends without one.
#define WT_SET_METADATA_ACTION(cls, base, id, name, kind) set_##kind##_action(cls::default_process);
    // A class added to the list gets its action here without a new line, provided its setter and
    // its default_process exist; otherwise this does not compile.
    WT_METADATA_CLASSES(WT_SET_METADATA_ACTION)
#undef WT_SET_METADATA_ACTION
    set_units_action(WT_Units::default_process);
    set_plot_info_action(WT_Plot_Info::default_process);
    set_named_view_action(WT_Named_View::default_process);
    set_named_view_list_action(WT_Named_View_List::default_process);
    set_view_action(WT_View::default_process);
    set_background_action(WT_Background::default_process);
    set_plot_optimized_action(WT_Plot_Optimized::default_process);
    set_inked_area_action(WT_Inked_Area::default_process);
    set_penpat_options_action(WT_PenPat_Options::default_process);
    set_alignment_action(WT_Alignment::default_process);
    set_block_meaning_action(WT_Block_Meaning::default_process);
    set_blockref_action(WT_BlockRef::default_process);
    // block_read fills m_directory by calling materialize itself, so this action has no part in
    // that step.
    set_directory_action(WT_Directory::default_process);
    set_encryption_action(WT_Encryption::default_process);
    set_filetime_action(WT_FileTime::default_process);
    set_guid_action(WT_Guid::default_process);
    set_guid_list_action(WT_Guid_List::default_process);
    set_orientation_action(WT_Orientation::default_process);
    set_password_action(WT_Password::default_process);
    set_signdata_action(WT_SignData::default_process);
    set_viewport_action(WT_Viewport::default_process);
    set_url_action(WT_URL::default_process);
    set_embed_action(WT_Embed::default_process);
    set_embedded_font_action(WT_Embedded_Font::default_process);
    // A kind left out of this function raises no error at run time, because the null action
    // answers Ok: its objects are processed without effect. A new kind therefore needs a line
    // here, or a row in WT_METADATA_CLASSES.
    set_trusted_font_list_action(WT_Trusted_Font_List::default_process);
}
