// The process actions a new file installs: one line per kind whose class exists. Attributes
// store themselves into the rendition in effect; kinds without a line keep a null action,
// which call_action answers with Ok.
#include "w2d/objects/color.h"
#include "w2d/objects/unknown.h"
#include "w2d/stream/file.h"
#include "w2d/stream/header.h"

void WT_File::install_default_actions()
{
    set_color_action(WT_Color::default_process);
    set_color_map_action(WT_Color_Map::default_process);
    set_dwf_header_action(WT_DWF_Header::default_process);
    set_end_of_dwf_action(WT_End_Of_DWF::default_process);
    set_unknown_action(WT_Unknown::default_process);
    set_user_data_action(WT_UserData::default_process);
}
