/*
 * Writes changed attributes to a file by walking a bit mask from the lowest set bit up and calling
 * the sync of the member behind each bit. WT_Attribute_State::sync flushes the page settings, cuts
 * the request down to what is marked, clears those marks and hands the rest to sync_group. The
 * first result other than Ok ends the walk and goes back to the caller.
 */
#include "w2d/stream/attribute_state.h"

#include "w2d/stream/file.h"

WT_Result WT_Page_Settings::sync(WT_File& file, WT_Unsigned_Integer32 mask)
{
    // The page-settings members join here, lowest bit first (view, background, plot
    // optimized, inked area, pen-pattern options).
    for (WT_Unsigned_Integer32 rest = mask; rest; rest &= rest - 1) {
        // Isolates the lowest set bit. With rest 0x14, 0u - rest is 0xFFFFFFEC and the AND gives
        // 0x4; the loop step then leaves 0x10 for the next round.
        WT_Unsigned_Integer32 bit = rest & (0u - rest);
        WT_Result result = WT_Result::Ok;
        switch (bit) {
        case View_Bit: result = m_view.sync(file); break;
        case Background_Bit: result = m_background.sync(file); break;
        case Plot_Optimized_Bit: result = m_plot_optimized.sync(file); break;
        case Inked_Area_Bit: result = m_inked_area.sync(file); break;
        case PenPat_Options_Bit: result = m_penpat_options.sync(file); break;
        default: break;
        }
        if (result != WT_Result::Ok)
            return result;
    }
    return WT_Result::Ok;
}

WT_Result WT_Page_Settings::sync_all(WT_File& file)
{
    if (!m_changed)
        return WT_Result::Ok;
    // The mask is taken and cleared before writing, so a mark set while the members sync is kept
    // for the next call.
    WT_Unsigned_Integer32 mask = m_changed;
    m_changed = 0;
    return sync(file, mask);
}

WT_Attribute_State::WT_Attribute_State() : m_changed(0), m_color_map(38) {}

WT_Result WT_Attribute_State::sync(WT_File& file, WT_Unsigned_Integer32 mask)
{
    WT_Unsigned_Integer32 m = m_changed & mask;
    // Tested before m, so even a mask of 0 writes pending page settings.
    if (m_page_settings.changed()) {
        WT_Result result = m_page_settings.sync_all(file);
        if (result != WT_Result::Ok)
            return result;
    }
    if (!m)
        return WT_Result::Ok;
    // Only the requested marks go: m_changed 0x13 with mask 0x3 gives m 0x3 and leaves 0x10
    // pending.
    m_changed &= ~m;
    return sync_group(file, m);
}

// Takes the mask as given, without consulting or clearing m_changed. Bit values set the order, not
// the cases: Fill_Bit (0x2) is handled before Color_Map_Bit (0x200).
WT_Result WT_Attribute_State::sync_group(WT_File& file, WT_Unsigned_Integer32 mask)
{
    for (WT_Unsigned_Integer32 rest = mask; rest; rest &= rest - 1) {
        WT_Unsigned_Integer32 bit = rest & (0u - rest);
        WT_Result result = WT_Result::Ok;
        switch (bit) {
        case Color_Bit: result = m_color.sync(file); break;
        case Color_Map_Bit: result = m_color_map.sync(file); break;
        case BlockRef_Bit: result = m_blockref.sync(file); break;
        case Code_Page_Bit: result = m_code_page.sync(file); break;
        case Dash_Pattern_Bit: result = m_dash_pattern.sync(file); break;
        case Fill_Bit: result = m_fill.sync(file); break;
        case Fill_Pattern_Bit: result = m_fill_pattern.sync(file); break;
        case Font_Bit: result = m_font.sync(file); break;
        case Font_Extension_Bit: result = m_font_extension.sync(file); break;
        case Layer_Bit: result = m_layer.sync(file); break;
        case Line_Pattern_Bit: result = m_line_pattern.sync(file); break;
        case Line_Style_Bit: result = m_line_style.sync(file); break;
        case Line_Weight_Bit: result = m_line_weight.sync(file); break;
        case Marker_Size_Bit: result = m_marker_size.sync(file); break;
        case Marker_Symbol_Bit: result = m_marker_symbol.sync(file); break;
        case Merge_Control_Bit: result = m_merge_control.sync(file); break;
        case Object_Node_Bit: result = m_object_node.sync(file); break;
        case Pen_Pattern_Bit: result = m_pen_pattern.sync(file); break;
        case Visibility_Bit: result = m_visibility.sync(file); break;
        case Viewport_Bit: result = m_viewport.sync(file); break;
        case URL_Bit: result = m_url.sync(file); break;
        case Projection_Bit: break; // written only when serialised itself
        default: break;
        }
        if (result != WT_Result::Ok)
            return result;
    }
    return WT_Result::Ok;
}
