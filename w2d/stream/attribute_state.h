/*
 * Keeps attribute values together with masks that say which of them still have to be written. A
 * marking accessor sets the member's bit before handing out the reference, whether or not the
 * caller then alters anything. Later, sync picks the marked members, clears their bits and passes
 * the work to sync_group. Page settings carry a separate mask inside their own class, so there are
 * two masks to save, clear or copy. Drawing info, plot info and the URL lookup list have no bit
 * and take no part in sync.
 */
#pragma once
// One complete set of attribute values with its change mask. A file holds the one the writer
// asks for (desired rendition) and the one in effect in the stream (rendition). Members join
// as their classes are built: the member, its marking accessor, its bit, its case in
// sync_group (attribute_state.cpp).
#include "w2d/objects/blockref.h"
#include "w2d/objects/color.h"
#include "w2d/objects/code_page.h"
#include "w2d/objects/dash_pattern.h"
#include "w2d/objects/fill.h"
#include "w2d/objects/fill_pattern.h"
#include "w2d/objects/font.h"
#include "w2d/objects/font_extension.h"
#include "w2d/objects/layer.h"
#include "w2d/objects/line_pattern.h"
#include "w2d/objects/line_style.h"
#include "w2d/objects/line_weight.h"
#include "w2d/objects/marker_size.h"
#include "w2d/objects/marker_symbol.h"
#include "w2d/objects/merge_control.h"
#include "w2d/objects/pen_pattern.h"
#include "w2d/objects/projection.h"
#include "w2d/objects/visibility.h"
#include "w2d/objects/page_attributes.h"
#include "w2d/objects/url.h"
#include "w2d/objects/viewport.h"
#include "w2d/stream/drawing_info.h"
#include "w2d/stream/plot_info.h"
#include "w2d/stream/result.h"
#include "w2d/stream/types.h"

class WT_File;

// Groups five members under a mask of their own. WT_Attribute_State::sync flushes the group's
// pending changes whatever mask it is given, so these members have no bits in WT_Attribute_Bits.
class WT_Page_Settings {
public:
    // Each value must be a single bit of its own, since sync isolates one bit at a time and
    // switches on it. The numeric order is also the write order.
    enum WT_Page_Settings_Bits {
        View_Bit = 0x1,
        Background_Bit = 0x2,
        Plot_Optimized_Bit = 0x4,
        Inked_Area_Bit = 0x8,
        PenPat_Options_Bit = 0x10
    };

    WT_Page_Settings() : m_changed(0) {}

    WT_Unsigned_Integer32 changed() const { return m_changed; }
    // Replaces the whole mask rather than adding to it: 0 drops pending marks, and a value saved
    // from changed() puts them back.
    void set_changed(WT_Unsigned_Integer32 mask) { m_changed = mask; }
    // Writes the members named in mask without looking at m_changed or clearing it; sync_all does
    // both.
    WT_Result sync(WT_File& file, WT_Unsigned_Integer32 mask);
    WT_Result sync_all(WT_File& file);

    // Marking accessors: each sets its bit in the group's mask.
    WT_View& view()
    {
        m_changed |= View_Bit;
        return m_view;
    }
    WT_Background& background()
    {
        m_changed |= Background_Bit;
        return m_background;
    }
    WT_Plot_Optimized& plot_optimized()
    {
        m_changed |= Plot_Optimized_Bit;
        return m_plot_optimized;
    }
    WT_Inked_Area& inked_area()
    {
        m_changed |= Inked_Area_Bit;
        return m_inked_area;
    }
    WT_PenPat_Options& penpat_options()
    {
        m_changed |= PenPat_Options_Bit;
        return m_penpat_options;
    }
    // The overload follows the constness of the object, not the use made of the result. The
    // state's page_settings() returns a non-const reference, so page_settings().view() marks
    // View_Bit even for a plain read; bind the group to a const reference to read without marking.
    WT_View const& view() const { return m_view; }
    WT_Background const& background() const { return m_background; }
    WT_Plot_Optimized const& plot_optimized() const { return m_plot_optimized; }
    WT_Inked_Area const& inked_area() const { return m_inked_area; }
    WT_PenPat_Options const& penpat_options() const { return m_penpat_options; }

private:
    WT_Unsigned_Integer32 m_changed;
    WT_Background m_background;
    WT_Inked_Area m_inked_area;
    WT_PenPat_Options m_penpat_options;
    WT_Plot_Optimized m_plot_optimized;
    WT_View m_view;
};

class WT_Attribute_State {
public:
    // Bit order is write order here too, so the value given to a new attribute decides where it
    // lands among the others. The values take 22 of the mask's 32 bits. They overlap with
    // WT_Page_Settings_Bits (Color_Bit and View_Bit are both 0x1), so a mask meant for one class
    // must not be passed to the other.
    enum WT_Attribute_Bits {
        Color_Bit = 0x1,
        Fill_Bit = 0x2,
        Visibility_Bit = 0x4,
        URL_Bit = 0x8,
        Line_Weight_Bit = 0x10,
        Line_Style_Bit = 0x20,
        Marker_Size_Bit = 0x40,
        Marker_Symbol_Bit = 0x80,
        Layer_Bit = 0x100,
        Color_Map_Bit = 0x200,
        Line_Pattern_Bit = 0x400,
        Projection_Bit = 0x800,
        Font_Bit = 0x1000,
        Viewport_Bit = 0x2000,
        Code_Page_Bit = 0x4000,
        Dash_Pattern_Bit = 0x8000,
        Fill_Pattern_Bit = 0x10000,
        Merge_Control_Bit = 0x20000,
        BlockRef_Bit = 0x40000,
        Pen_Pattern_Bit = 0x80000,
        Font_Extension_Bit = 0x100000,
        Object_Node_Bit = 0x200000
    };

    WT_Attribute_State();
    // The member-wise copy takes both masks along with the values, so marks pending in the source
    // are pending in the copy too. To start with none, clear the mask here and the one in
    // page_settings().
    WT_Attribute_State(WT_Attribute_State const&) = default;
    WT_Attribute_State& operator=(WT_Attribute_State const&) = default;

    WT_Unsigned_Integer32 changed() const { return m_changed; }
    void set_changed(WT_Unsigned_Integer32 mask) { m_changed = mask; }
    // Adds bits without touching a value, so a member can be queued for sync again; set_changed
    // would overwrite the other marks.
    void mark(WT_Unsigned_Integer32 bits) { m_changed |= bits; }

    // Writes every changed member of mask that differs from the rendition in effect, in bit
    // order; the page settings always come first.
    WT_Result sync(WT_File& file, WT_Unsigned_Integer32 mask);
    // Writes the given members whether marked or not and leaves m_changed alone. Calling it
    // directly also skips the page settings.
    WT_Result sync_group(WT_File& file, WT_Unsigned_Integer32 mask);

    // Plain accessors.
    WT_Page_Settings& page_settings() { return m_page_settings; }
    WT_Drawing_Info& drawing_info() { return m_drawing_info; }
    WT_Drawing_Info const& drawing_info() const { return m_drawing_info; }
    WT_Plot_Info& plot_info() { return m_plot_info; }
    WT_Plot_Info const& plot_info() const { return m_plot_info; }

    // Marking accessors: each sets its bit and returns the member for change.
    WT_Color& color()
    {
        m_changed |= Color_Bit;
        return m_color;
    }
    WT_Color_Map& color_map()
    {
        m_changed |= Color_Map_Bit;
        return m_color_map;
    }

    // The weight drawables widen their bounds by (marks the line-weight bit).
    WT_Integer32 bounds_line_weight()
    {
        // The bit is set although only a number is returned, so the next sync covering
        // Line_Weight_Bit calls the line weight's own sync.
        m_changed |= Line_Weight_Bit;
        return m_line_weight.weight_value();
    }

    WT_BlockRef& blockref()
    {
        m_changed |= BlockRef_Bit;
        return m_blockref;
    }
    WT_Code_Page& code_page()
    {
        m_changed |= Code_Page_Bit;
        return m_code_page;
    }
    WT_Dash_Pattern& dash_pattern()
    {
        m_changed |= Dash_Pattern_Bit;
        return m_dash_pattern;
    }
    WT_Fill& fill()
    {
        m_changed |= Fill_Bit;
        return m_fill;
    }
    WT_Fill_Pattern& fill_pattern()
    {
        m_changed |= Fill_Pattern_Bit;
        return m_fill_pattern;
    }
    WT_Font& font()
    {
        m_changed |= Font_Bit;
        return m_font;
    }
    WT_Font_Extension& font_extension()
    {
        m_changed |= Font_Extension_Bit;
        return m_font_extension;
    }
    WT_Layer& layer()
    {
        m_changed |= Layer_Bit;
        return m_layer;
    }
    WT_Line_Pattern& line_pattern()
    {
        m_changed |= Line_Pattern_Bit;
        return m_line_pattern;
    }
    WT_Line_Style& line_style()
    {
        m_changed |= Line_Style_Bit;
        return m_line_style;
    }
    WT_Line_Weight& line_weight()
    {
        m_changed |= Line_Weight_Bit;
        return m_line_weight;
    }
    WT_Marker_Size& marker_size()
    {
        m_changed |= Marker_Size_Bit;
        return m_marker_size;
    }
    WT_Marker_Symbol& marker_symbol()
    {
        m_changed |= Marker_Symbol_Bit;
        return m_marker_symbol;
    }
    WT_Object_Node& object_node()
    {
        // The highest bit in use, so the node comes after the other marked members.
        m_changed |= Object_Node_Bit;
        return m_object_node;
    }
    WT_Merge_Control& merge_control()
    {
        m_changed |= Merge_Control_Bit;
        return m_merge_control;
    }
    WT_Pen_Pattern& pen_pattern()
    {
        m_changed |= Pen_Pattern_Bit;
        return m_pen_pattern;
    }
    WT_Projection& projection()
    {
        // sync clears this bit, but sync_group writes nothing for it, so a changed projection
        // doesn't reach the stream that way.
        m_changed |= Projection_Bit;
        return m_projection;
    }
    WT_Visibility& visibility()
    {
        m_changed |= Visibility_Bit;
        return m_visibility;
    }
    WT_Viewport& viewport()
    {
        m_changed |= Viewport_Bit;
        return m_viewport;
    }
    WT_URL& url()
    {
        // Marks the current URL only; url_lookup_list() is reached separately and marks nothing.
        m_changed |= URL_Bit;
        return m_url;
    }
    // Every URL entry defined so far in the stream: written ones (desired rendition) or read
    // ones (rendition in effect).
    WT_URL_List& url_lookup_list() { return m_url_lookup_list; }
    WT_URL_List const& url_lookup_list() const { return m_url_lookup_list; }

    // Read without marking (for inspection).
    WT_Color const& color() const { return m_color; }
    // Chosen only through a const state; on a non-const one the same call picks the marking
    // overload.
    WT_Color_Map const& color_map() const { return m_color_map; }
    WT_BlockRef const& blockref() const { return m_blockref; }
    WT_Code_Page const& code_page() const { return m_code_page; }
    WT_Dash_Pattern const& dash_pattern() const { return m_dash_pattern; }
    WT_Fill const& fill() const { return m_fill; }
    WT_Fill_Pattern const& fill_pattern() const { return m_fill_pattern; }
    WT_Font const& font() const { return m_font; }
    WT_Font_Extension const& font_extension() const { return m_font_extension; }
    WT_Layer const& layer() const { return m_layer; }
    WT_Line_Pattern const& line_pattern() const { return m_line_pattern; }
    WT_Line_Style const& line_style() const { return m_line_style; }
    WT_Line_Weight const& line_weight() const { return m_line_weight; }
    WT_Marker_Size const& marker_size() const { return m_marker_size; }
    WT_Marker_Symbol const& marker_symbol() const { return m_marker_symbol; }
    WT_Object_Node const& object_node() const { return m_object_node; }
    WT_Merge_Control const& merge_control() const { return m_merge_control; }
    WT_Pen_Pattern const& pen_pattern() const { return m_pen_pattern; }
    WT_Projection const& projection() const { return m_projection; }
    WT_Visibility const& visibility() const { return m_visibility; }
    WT_Viewport const& viewport() const { return m_viewport; }
    WT_URL const& url() const { return m_url; }

private:
    // Set bits await sync. Page-settings changes are recorded in that member's own mask and don't
    // show here.
    WT_Unsigned_Integer32 m_changed;
    WT_Page_Settings m_page_settings;
    WT_Drawing_Info m_drawing_info;
    WT_Plot_Info m_plot_info;
    WT_BlockRef m_blockref;
    WT_Color m_color;
    WT_Color_Map m_color_map;
    WT_Code_Page m_code_page;
    WT_Dash_Pattern m_dash_pattern;
    WT_Fill m_fill;
    WT_Fill_Pattern m_fill_pattern;
    WT_Font m_font;
    WT_Font_Extension m_font_extension;
    WT_Layer m_layer;
    WT_Line_Pattern m_line_pattern;
    WT_Line_Style m_line_style;
    WT_Line_Weight m_line_weight;
    WT_Marker_Size m_marker_size;
    WT_Marker_Symbol m_marker_symbol;
    WT_Object_Node m_object_node;
    WT_Merge_Control m_merge_control;
    WT_Pen_Pattern m_pen_pattern;
    WT_Projection m_projection;
    WT_Visibility m_visibility;
    WT_Viewport m_viewport;
    WT_URL m_url;
    WT_URL_List m_url_lookup_list;
};
