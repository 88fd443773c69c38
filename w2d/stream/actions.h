/*
 * Turns one list of kind and class pairs into the callback types a WT_File works with. The first
 * expansion forward-declares the object classes and the second gives each a function pointer type
 * named after it, so none of their definitions are needed. A static member such as
 * WT_Visibility::default_process fits the type made for its class. The stream callbacks are
 * written out by hand, as they have no object class to pair with. No callback gets a separate
 * context argument, so its state must be reachable through the file, the object or static storage.
 */
#pragma once
// The 78 process-action kinds of a WT_File, in slot order: kind name and the class whose
// process calls it. X(kind, class) expands once per kind.
#include "w2d/stream/result.h"
#include "w2d/stream/types.h"

// Counting from zero, alignment has slot 0, author 1, background 2 and blockref 4. A row put in
// the middle therefore moves the later ones up by one in an expansion that numbers them. Neither
// column can be worked out from the other: node goes with WT_Object_Node and unassigned with
// WT_Object. No separator stands between the rows, so the macro passed as X has to supply its own
// semicolon or comma. Each row but the last needs its trailing backslash, and a double-slash
// comment within the list would swallow the rows after it.
#define WT_PROCESS_ACTION_KINDS(X)                                                                                     \
    X(alignment, WT_Alignment)                                                                                         \
    X(author, WT_Author)                                                                                               \
    X(background, WT_Background)                                                                                       \
    X(block_meaning, WT_Block_Meaning)                                                                                 \
    X(blockref, WT_BlockRef)                                                                                           \
    X(code_page, WT_Code_Page)                                                                                         \
    X(color, WT_Color)                                                                                                 \
    X(color_map, WT_Color_Map)                                                                                         \
    X(comments, WT_Comments)                                                                                           \
    X(compression_marker, WT_Compression_Marker)                                                                       \
    X(contour_set, WT_Contour_Set)                                                                                     \
    X(copyright, WT_Copyright)                                                                                         \
    X(creation_time, WT_Creation_Time)                                                                                 \
    X(creator, WT_Creator)                                                                                             \
    X(dash_pattern, WT_Dash_Pattern)                                                                                   \
    X(description, WT_Description)                                                                                     \
    X(directory, WT_Directory)                                                                                         \
    X(unassigned, WT_Object)                                                                                           \
    X(dwf_header, WT_DWF_Header)                                                                                       \
    X(embed, WT_Embed)                                                                                                 \
    X(embedded_font, WT_Embedded_Font)                                                                                 \
    X(encryption, WT_Encryption)                                                                                       \
    X(end_of_dwf, WT_End_Of_DWF)                                                                                       \
    X(filetime, WT_FileTime)                                                                                           \
    X(fill, WT_Fill)                                                                                                   \
    X(fill_pattern, WT_Fill_Pattern)                                                                                   \
    X(filled_ellipse, WT_Filled_Ellipse)                                                                               \
    X(font, WT_Font)                                                                                                   \
    X(font_extension, WT_Font_Extension)                                                                               \
    X(gouraud_polyline, WT_Gouraud_Polyline)                                                                           \
    X(gouraud_polytriangle, WT_Gouraud_Polytriangle)                                                                   \
    X(group_begin, WT_Group_Begin)                                                                                     \
    X(group_end, WT_Group_End)                                                                                         \
    X(guid, WT_Guid)                                                                                                   \
    X(guid_list, WT_Guid_List)                                                                                         \
    X(image, WT_Image)                                                                                                 \
    X(inked_area, WT_Inked_Area)                                                                                       \
    X(keywords, WT_Keywords)                                                                                           \
    X(layer, WT_Layer)                                                                                                 \
    X(line_pattern, WT_Line_Pattern)                                                                                   \
    X(line_style, WT_Line_Style)                                                                                       \
    X(line_weight, WT_Line_Weight)                                                                                     \
    X(marker_size, WT_Marker_Size)                                                                                     \
    X(marker_symbol, WT_Marker_Symbol)                                                                                 \
    X(merge_control, WT_Merge_Control)                                                                                 \
    X(modification_time, WT_Modification_Time)                                                                         \
    X(named_view, WT_Named_View)                                                                                       \
    X(named_view_list, WT_Named_View_List)                                                                             \
    X(node, WT_Object_Node)                                                                                            \
    X(orientation, WT_Orientation)                                                                                     \
    X(origin, WT_Origin)                                                                                               \
    X(outline_ellipse, WT_Outline_Ellipse)                                                                             \
    X(password, WT_Password)                                                                                           \
    X(pen_pattern, WT_Pen_Pattern)                                                                                     \
    X(penpat_options, WT_PenPat_Options)                                                                               \
    X(plot_info, WT_Plot_Info)                                                                                         \
    X(plot_optimized, WT_Plot_Optimized)                                                                               \
    X(png_group4_image, WT_PNG_Group4_Image)                                                                           \
    X(polygon, WT_Polygon)                                                                                             \
    X(polyline, WT_Polyline)                                                                                           \
    X(polymarker, WT_Polymarker)                                                                                       \
    X(polytriangle, WT_Polytriangle)                                                                                   \
    X(projection, WT_Projection)                                                                                       \
    X(signdata, WT_SignData)                                                                                           \
    X(source_creation_time, WT_Source_Creation_Time)                                                                   \
    X(source_filename, WT_Source_Filename)                                                                             \
    X(source_modification_time, WT_Source_Modification_Time)                                                           \
    X(subject, WT_Subject)                                                                                             \
    X(text, WT_Text)                                                                                                   \
    X(title, WT_Title)                                                                                                 \
    X(trusted_font_list, WT_Trusted_Font_List)                                                                         \
    X(units, WT_Units)                                                                                                 \
    X(unknown, WT_Unknown)                                                                                             \
    X(url, WT_URL)                                                                                                     \
    X(user_data, WT_UserData)                                                                                          \
    X(view, WT_View)                                                                                                   \
    X(viewport, WT_Viewport)                                                                                           \
    X(visibility, WT_Visibility)

// The list has no row for WT_File, so it is declared by hand; the generated and the handwritten
// typedefs both need the name. An incomplete type is enough for a reference parameter.
class WT_File;

// Uses the class column alone; kind is accepted and dropped because X has to take both columns.
// The row X(color, WT_Color) becomes a declaration of WT_Color with its semicolon included, which
// is why the expansion below carries none. Code that calls a member or creates an object still has
// to include the header of that class.
#define WT_FORWARD_DECLARE_ACTION_CLASS(kind, cls) class cls;
// Has to come before the typedef expansion, where an undeclared class name in a parameter list
// would be an error. Declaring a class again is allowed before or after its definition, so this
// header can be included on either side of the object headers.
WT_PROCESS_ACTION_KINDS(WT_FORWARD_DECLARE_ACTION_CLASS)
#undef WT_FORWARD_DECLARE_ACTION_CLASS

// One function type per kind: WT_Color_Action is WT_Result (*)(WT_Color&, WT_File&).
#define WT_DECLARE_ACTION_TYPE(kind, cls) typedef WT_Result (*cls##_Action)(cls & object, WT_File & file);
WT_PROCESS_ACTION_KINDS(WT_DECLARE_ACTION_TYPE)
#undef WT_DECLARE_ACTION_TYPE

// Stream actions: each receives the file; the default ones work on a runtime-library FILE*
// kept as the stream handle.
typedef WT_Result (*WT_Stream_Open_Action)(WT_File& file);
// Has the same signature as the open action, and a typedef makes no new type, so the compiler
// accepts one where the other is meant. The file is the only argument: the stream to close has to
// be found through it, and a failure can be reported only through the WT_Result.
typedef WT_Result (*WT_Stream_Close_Action)(WT_File& file);
// Reads up to desired bytes; bytes_read reports how many arrived.
typedef WT_Result (*WT_Stream_Read_Action)(WT_File& file, int desired, int& bytes_read, void* buffer);
// Moves the position by distance (relative); amount_moved reports how far it went.
typedef WT_Result (*WT_Stream_Seek_Action)(WT_File& file, int distance, int& amount_moved);
// Shares its type with the open and close actions as well. Unlike the relative seek it takes no
// distance and has no output for the amount moved, so a caller that needs the resulting position
// has to ask for it with the tell action.
typedef WT_Result (*WT_Stream_End_Seek_Action)(WT_File& file);
// The position comes back through the reference, which leaves the return value free to report
// success or failure. It is unsigned, while the seek distance is a signed int: with a 32-bit int,
// a position of 3,000,000,000 can be reported here but not covered by one relative seek.
typedef WT_Result (*WT_Stream_Tell_Action)(WT_File& file, WT_Unsigned_Integer32& position);
// Unlike the read action it has no count of the bytes handled, so a partly finished write can be
// reported only through the WT_Result. The buffer is const, so an implementation that transforms
// the bytes must work on its own copy. As size is a signed int, one call carries at most INT_MAX
// bytes and longer data has to be split.
typedef WT_Result (*WT_Stream_Write_Action)(WT_File& file, int size, void const* buffer);
