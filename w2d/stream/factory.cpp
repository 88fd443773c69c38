// The opcode vocabulary: which class each opcode builds and where it is counted. One line per
// opcode; a row whose class is not built yet has a null maker (extended opcodes then read as
// WT_Unknown, single bytes fail with Unknown_Opcode).
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "w2d/objects/block_fields.h"
#include "w2d/objects/blockref.h"
#include "w2d/objects/color.h"
#include "w2d/objects/contour_set.h"
#include "w2d/objects/ellipse.h"
#include "w2d/objects/embed.h"
#include "w2d/objects/embedded_font.h"
#include "w2d/objects/named_view.h"
#include "w2d/objects/page_attributes.h"
#include "w2d/objects/font.h"
#include "w2d/objects/gouraud_shapes.h"
#include "w2d/objects/image.h"
#include "w2d/objects/layer.h"
#include "w2d/objects/origin.h"
#include "w2d/objects/pen_pattern.h"
#include "w2d/objects/png_group4_image.h"
#include "w2d/objects/point_set.h"
#include "w2d/objects/polymarker.h"
#include "w2d/objects/polytriangle.h"
#include "w2d/objects/polyline.h"
#include "w2d/objects/signdata.h"
#include "w2d/objects/text.h"
#include "w2d/objects/unknown.h"
#include "w2d/stream/attribute_state.h"
#include "w2d/stream/compressor.h"
#include "w2d/stream/file.h"
#include "w2d/stream/drawing_info.h"
#include "w2d/stream/header.h"
#include "w2d/stream/plot_info.h"
#include "w2d/stream/units.h"
#include "w2d/stream/opcode.h"

namespace {

// id: the extended binary id (0 for the other forms); rendition: the state in effect, whose
// fill decides the fill-dependent opcodes; spare: storage to build into when it fits.
typedef WT_Object* (*Maker)(WT_Unsigned_Integer16 id, WT_Attribute_State& rendition, WT_Object_Storage& spare);

template <class T>
inline __attribute__((always_inline)) int slot_of()
{
    static int const slot = WT_Object_Storage::new_slot();
    return slot;
}

// Resets a T made by construct in place to a fresh T, keeping its point storage; a T whose
// fresh state cannot be made is deleted.
template <class T, class = void>
struct Resets_In_Place : std::false_type {};
template <class T>
struct Resets_In_Place<T, decltype(std::declval<T&>().reset_in_place())> : std::true_type {};

template <class T>
bool recycle(WT_Object* object)
{
    T* typed = static_cast<T*>(object);
    // The most frequent classes reset their own members: no destructor and constructor calls.
    if constexpr (Resets_In_Place<T>::value) {
        typed->reset_in_place();
        return true;
    }
    WT_Logical_Point* points = nullptr;
    WT_Integer32 allocated = 0;
    if constexpr (std::is_base_of<WT_Point_Set, T>::value)
        points = typed->release_storage(allocated);
    typed->~T();
    try {
        new (typed) T();
    } catch (...) {
        ::operator delete(typed);
        delete[] points;
        return false;
    }
    if constexpr (std::is_base_of<WT_Point_Set, T>::value)
        typed->adopt_storage(points, allocated);
    return true;
}

// The kept T of the file when there is one, else a newly allocated one; with arguments the
// kept instance is rebuilt from them.
template <class T, class... Args>
T* construct(WT_Object_Storage& spare, Args... args)
{
    int const slot = slot_of<T>();
    T* object = static_cast<T*>(spare.take(slot));
    if (object && sizeof...(Args) > 0) {
        WT_Logical_Point* points = nullptr;
        WT_Integer32 allocated = 0;
        if constexpr (std::is_base_of<WT_Point_Set, T>::value)
            points = object->release_storage(allocated);
        object->~T();
        try {
            new (object) T(args...);
        } catch (...) {
            ::operator delete(object);
            delete[] points;
            throw;
        }
        if constexpr (std::is_base_of<WT_Point_Set, T>::value)
            object->adopt_storage(points, allocated);
    }
    if (!object && !(object = new (std::nothrow) T(args...)))
        return nullptr;
    spare.made(object, slot, recycle<T>);
    return object;
}

template <class T>
WT_Object* make(WT_Unsigned_Integer16, WT_Attribute_State&, WT_Object_Storage& spare)
{
    return construct<T>(spare);
}

// Classes built from the extended binary id (image formats).
template <class T>
WT_Object* make_of_id(WT_Unsigned_Integer16 id, WT_Attribute_State&, WT_Object_Storage& spare)
{
    return construct<T>(spare, static_cast<WT_Byte>(id));
}

// The filled class while fill is on in the rendition in effect, else the outline class; the
// point-list opcodes so mean a polygon while fill is on.
template <class Filled, class Outline>
WT_Object* make_by_fill(WT_Unsigned_Integer16, WT_Attribute_State& rendition, WT_Object_Storage& spare)
{
    if (rendition.fill().fill())
        return construct<Filled>(spare);
    return construct<Outline>(spare);
}

WT_Object* make_cleared_color_map(WT_Unsigned_Integer16, WT_Attribute_State&, WT_Object_Storage& spare)
{
    WT_Color_Map* map = construct<WT_Color_Map>(spare, 38);
    if (map)
        map->clear();
    return map;
}

WT_Object* make_blockref(WT_Unsigned_Integer16 id, WT_Attribute_State&, WT_Object_Storage& spare)
{
    return construct<WT_BlockRef>(spare, id);
}

WT_Object* make_compression_marker(WT_Unsigned_Integer16 id, WT_Attribute_State&, WT_Object_Storage& spare)
{
    return construct<WT_Compression_Marker>(spare, id);
}

} // namespace

// ---- the short road for waiting single-byte records ----

// What read_opcode_and_object, create_object, materialize and process do for a single-byte
// opcode whose byte is waiting in the window, without their layers: in a run of one class
// the object just processed is reset where it stands; the class's own reader and action
// are called without a virtual call. Same objects, same order, same counts.
struct WT_Waiting_Record {
    // The opcode as read_next and create_object leave it; its byte and the size operand
    // bytes after it are consumed.
    static void begin(WT_File& file, WT_Byte opcode, int size = 0)
    {
        file.m_opcode_start = file.m_logical_read_position;
        file.consume_window(1 + size);
        file.m_opcode.set_single_byte(opcode, file.m_paren_depth);
        ++file.m_object_count;
        if (WT_Opcode_Statistics* statistics = file.m_opcode_statistics)
            statistics->count(opcode, file.m_opcode_start);
    }

    template <class T, class = void>
    struct Reads_Whole : std::false_type {};
    template <class T>
    struct Reads_Whole<T, decltype(void(T::whole_record_size(WT_Byte(), nullptr, 0)))> : std::true_type {};

    template <class T>
    static bool process(WT_File& file, WT_Byte opcode, WT_Byte const* waiting, int count, WT_Result& result)
    {
        T* object = nullptr;
        if constexpr (Resets_In_Place<T>::value) {
            if (file.m_spare_object.is_last_made(file.m_current_object, slot_of<T>())) {
                object = static_cast<T*>(file.m_current_object);
                object->reset_in_place();
            }
        }
        if (!object) {
            file.m_spare_object.keep(file.m_current_object);
            file.m_current_object = nullptr;
            // Without memory the general road reads the opcode and reports it.
            if (!(object = construct<T>(file.m_spare_object)))
                return false;
            file.m_current_object = object;
        }
        if constexpr (Reads_Whole<T>::value) {
            // A record wholly waiting is decoded in place, in one step.
            int const size = T::whole_record_size(opcode, waiting + 1, count - 1);
            if (size >= 0 && size < count) {
                if (!object->take_whole_record(opcode, waiting + 1, file)) {
                    file.m_spare_object.keep(object);
                    file.m_current_object = nullptr;
                    return false;
                }
                begin(file, opcode, size);
                result = object->T::process(file);
                return true;
            }
        }
        begin(file, opcode);
        if ((result = object->T::materialize(file.m_opcode, file)) == WT_Result::Ok)
            result = object->T::process(file);
        return true;
    }

    // The filled class while fill is on in the rendition in effect, as make_by_fill.
    template <class Filled, class Outline>
    static bool process_by_fill(WT_File& file, WT_Byte opcode, WT_Byte const* waiting, int count, WT_Result& result)
    {
        if (file.rendition().fill().fill())
            return process<Filled>(file, opcode, waiting, count, result);
        return process<Outline>(file, opcode, waiting, count, result);
    }
};

namespace {

// The short road of a waiting single-byte record; waiting: the window's bytes from the
// opcode on, count of them.
typedef bool (*Waiting_Processor)(WT_File& file, WT_Byte opcode, WT_Byte const* waiting, int count,
                                  WT_Result& result);

struct Single_Byte_Row {
    WT_Byte opcode;
    Maker make;
    Waiting_Processor process;
};

template <class T>
constexpr Single_Byte_Row row(WT_Byte opcode)
{
    return {opcode, make<T>, WT_Waiting_Record::process<T>};
}

template <class Filled, class Outline>
constexpr Single_Byte_Row row_by_fill(WT_Byte opcode)
{
    return {opcode, make_by_fill<Filled, Outline>, WT_Waiting_Record::process_by_fill<Filled, Outline>};
}

const Single_Byte_Row kSingleByte[] = {
    row<WT_Unknown>(0x02), // Bezier: known, no class
    row<WT_Color>(0x03),
    row<WT_Font>(0x06),
    row<WT_Gouraud_Polytriangle>(0x07),
    row<WT_Contour_Set>(0x0B),
    row<WT_Polyline>(0x0C),
    row<WT_Object_Node>(0x0E),
    row_by_fill<WT_Polygon, WT_Polyline>(0x10),
    row<WT_Gouraud_Polyline>(0x11),
    row_by_fill<WT_Filled_Ellipse, WT_Outline_Ellipse>(0x12),
    row<WT_Polytriangle>(0x14),
    row<WT_Line_Weight>(0x17),
    row<WT_Text>(0x18),
    row<WT_Unknown>('B'),  // Bezier
    row<WT_Color>('C'),
    row_by_fill<WT_Filled_Ellipse, WT_Outline_Ellipse>('E'),
    row<WT_Fill>('F'),
    row<WT_Marker_Symbol>('G'),
    row<WT_Polyline>('L'),
    row<WT_Polymarker>('M'),
    row<WT_Object_Node>('N'),
    row<WT_Origin>('O'),
    row_by_fill<WT_Polygon, WT_Polyline>('P'),
    row_by_fill<WT_Filled_Ellipse, WT_Outline_Ellipse>('R'),
    row<WT_Marker_Size>('S'),
    row<WT_Polytriangle>('T'),
    row<WT_Visibility>('V'),
    row<WT_Unknown>('b'),  // Bezier
    row<WT_Color>('c'),
    row_by_fill<WT_Filled_Ellipse, WT_Outline_Ellipse>('e'),
    row<WT_Fill>('f'),
    row<WT_Gouraud_Polytriangle>('g'),
    row<WT_Contour_Set>('k'),
    row<WT_Polyline>('l'),
    row<WT_Polymarker>('m'),
    row<WT_Object_Node>('n'),
    row_by_fill<WT_Polygon, WT_Polyline>('p'),
    row<WT_Gouraud_Polyline>('q'),
    row_by_fill<WT_Filled_Ellipse, WT_Outline_Ellipse>('r'),
    row<WT_Marker_Size>('s'),
    row<WT_Polytriangle>('t'),
    row<WT_Visibility>('v'),
    row<WT_Text>('x'),
    row<WT_Polymarker>(0x8D),
    row_by_fill<WT_Filled_Ellipse, WT_Outline_Ellipse>(0x92),
    row<WT_Layer>(0xAC),
    row<WT_Line_Pattern>(0xCC),
};

struct Extended_ASCII_Row {
    char const* token;
    int index;
    Maker make;
};

const Extended_ASCII_Row kExtendedASCII[] = {
    {"(Alignment", 328, make<WT_Alignment>},
    {"(Author", 256, make<WT_Author>},
    {"(Background", 257, make<WT_Background>},
    {"(BlockMeaning", 321, make<WT_Block_Meaning>},
    {"(BlockRef", 351, make<WT_BlockRef>},
    {"(Circle", 258, make_by_fill<WT_Filled_Ellipse, WT_Outline_Ellipse>},
    {"(CodePage", 266, make<WT_Code_Page>},
    {"(Color", 260, make<WT_Color>},
    {"(ColorMap", 261, make_cleared_color_map},
    {"(Comments", 262, make<WT_Comments>},
    {"(Contour", 259, make<WT_Contour_Set>},
    {"(Copyright", 263, make<WT_Copyright>},
    {"(Created", 265, make<WT_Creation_Time>},
    {"(Creator", 264, make<WT_Creator>},
    {"(DWF V", 268, make<WT_DWF_Header>},
    {"(DashPattern", 267, make<WT_Dash_Pattern>},
    {"(Description", 269, make<WT_Description>},
    {"(Directory", 353, make<WT_Directory>},
    {"(Ellipse", 270, make_by_fill<WT_Filled_Ellipse, WT_Outline_Ellipse>},
    {"(Embed", 271, make<WT_Embed>},
    {"(Embedded_Font", 319, make<WT_Embedded_Font>},
    {"(Encryption", 324, make<WT_Encryption>},
    {"(EndOfDWF", 272, make<WT_End_Of_DWF>},
    {"(FillPattern", 315, make<WT_Fill_Pattern>},
    {"(Font", 273, make<WT_Font>},
    {"(FontExtension", 362, make<WT_Font_Extension>},
    {"(GourLine", 367, make<WT_Gouraud_Polyline>},
    {"(Gouraud", 364, make<WT_Gouraud_Polytriangle>},
    {"(Group4PNGImage", 307, make<WT_PNG_Group4_Image>},
    {"(GroupBegin", 313, make<WT_Group_Begin>},
    {"(GroupEnd", 314, make<WT_Group_End>},
    {"(Guid", 332, make<WT_Guid>},
    {"(GuidList", 361, make<WT_Guid_List>},
    {"(Image", 274, make<WT_Image>},
    {"(InkedArea", 316, make<WT_Inked_Area>},
    {"(Keywords", 275, make<WT_Keywords>},
    {"(Layer", 276, make<WT_Layer>},
    {"(LinePattern", 277, make<WT_Line_Pattern>},
    {"(LineStyle", 279, make<WT_Line_Style>},
    {"(LineWeight", 278, make<WT_Line_Weight>},
    {"(LinesOverwrite", 308, make<WT_Merge_Control>},
    {"(Modified", 280, make<WT_Modification_Time>},
    {"(NamedView", 281, make<WT_Named_View>},
    {"(Node", 366, make<WT_Object_Node>},
    {"(Orientation", 326, make<WT_Orientation>},
    {"(PenPat_Options", 357, make<WT_PenPat_Options>},
    {"(PenPattern", 357, make<WT_Pen_Pattern>},
    {"(PlotInfo", 282, make<WT_Plot_Info>},
    {"(PlotOptimized", 312, make<WT_Plot_Optimized>},
    {"(Projection", 283, make<WT_Projection>},
    {"(Psswd", 329, make<WT_Password>},
    {"(SignData", 359, make<WT_SignData>},
    {"(SourceCreated", 284, make<WT_Source_Creation_Time>},
    {"(SourceFilename", 286, make<WT_Source_Filename>},
    {"(SourceModified", 285, make<WT_Source_Modification_Time>},
    {"(Subject", 304, make<WT_Subject>},
    {"(Text", 287, make<WT_Text>},
    {"(Time", 334, make<WT_FileTime>},
    {"(Title", 303, make<WT_Title>},
    {"(TrustedFontList", 320, make<WT_Trusted_Font_List>},
    {"(URL", 288, make<WT_URL>},
    {"(Units", 289, make<WT_Units>},
    {"(UserData", 355, make<WT_UserData>},
    {"(View", 291, make<WT_View>},
    {"(Viewport", 290, make<WT_Viewport>},
    {"(W2D V", 268, make<WT_DWF_Header>},
};

struct Extended_Binary_Row {
    WT_Unsigned_Integer16 first_id;
    WT_Unsigned_Integer16 last_id;
    int index; // -1: 292 + id
    Maker make;
};

const Extended_Binary_Row kExtendedBinary[] = {
    {1, 1, 293, make_cleared_color_map},
    {2, 8, -1, make_of_id<WT_Image>},
    {9, 9, 306, make_of_id<WT_PNG_Group4_Image>},
    {12, 12, 305, make_of_id<WT_PNG_Group4_Image>},
    {13, 13, 317, make_of_id<WT_PNG_Group4_Image>},
    {16, 17, 301, make_compression_marker},
    {291, 291, 301, make_compression_marker},
    {318, 318, 318, make<WT_Embedded_Font>}, // WT_Embedded_Font
    {322, 322, 322, make<WT_Block_Meaning>},
    {323, 323, 323, make<WT_Encryption>},
    {325, 325, 325, make<WT_Orientation>},
    {327, 327, 327, make<WT_Alignment>},
    {330, 330, 330, make<WT_Guid>},
    {331, 331, 331, make<WT_Password>},
    {333, 333, 333, make<WT_FileTime>},
    {335, 350, 350, make_blockref}, // format from the id
    {352, 352, 352, make<WT_Directory>},
    {354, 354, 354, make<WT_UserData>},
    {356, 356, 356, make<WT_Pen_Pattern>},
    {358, 358, 358, make<WT_SignData>},
    {360, 360, 360, make<WT_Guid_List>},
};

const int kUnknownExtendedASCII = 292;
const int kUnknownExtendedBinary = 302;

void count(WT_File& file, int index)
{
    if (WT_Opcode_Statistics* statistics = file.opcode_statistics())
        statistics->count(index, file.opcode_start());
}

// The single-byte rows by opcode byte (the first row of a byte wins), so a lookup costs no
// search.
struct Single_Byte_Index {
    Maker make[256] = {};
    Waiting_Processor process[256] = {};
    Single_Byte_Index()
    {
        bool seen[256] = {};
        for (Single_Byte_Row const& row : kSingleByte)
            if (!seen[row.opcode]) {
                seen[row.opcode] = true;
                make[row.opcode] = row.make;
                process[row.opcode] = row.process;
            }
    }
};

Single_Byte_Index const kSingleByteIndex;

inline __attribute__((always_inline)) WT_Object* build(Maker maker, WT_Unsigned_Integer16 id,
                                                      WT_Attribute_State& rendition, WT_Result& result,
                                                      WT_Object_Storage* spare)
{
    WT_Object* object;
    if (spare) {
        object = maker ? maker(id, rendition, *spare) : construct<WT_Unknown>(*spare);
    } else {
        WT_Object_Storage none;
        object = maker ? maker(id, rendition, none) : construct<WT_Unknown>(none);
    }
    if (!object)
        result = WT_Result::No_Memory;
    return object;
}

} // namespace

WT_Object* WT_Opcode::create_object(WT_Attribute_State& rendition, WT_Result& result, WT_File& file,
                                     WT_Object_Storage* spare) const
{
    result = WT_Result::Ok;
    switch (type()) {
    case Single_Byte: {
        WT_Byte byte = m_token[0];
        count(file, byte);
        if (Maker make = kSingleByteIndex.make[byte])
            return build(make, 0, rendition, result, spare);
        result = WT_Result::Unknown_Opcode;
        return nullptr;
    }
    case Extended_ASCII:
        for (Extended_ASCII_Row const& row : kExtendedASCII)
            if (token_is(row.token)) {
                count(file, row.index);
                return build(row.make, 0, rendition, result, spare);
            }
        count(file, kUnknownExtendedASCII);
        return build(nullptr, 0, rendition, result, spare);
    case Extended_Binary: {
        WT_Unsigned_Integer16 id = binary_id();
        for (Extended_Binary_Row const& row : kExtendedBinary)
            if (id >= row.first_id && id <= row.last_id) {
                count(file, row.index < 0 ? 292 + id : row.index);
                return build(row.make, id, rendition, result, spare);
            }
        count(file, kUnknownExtendedBinary);
        return build(nullptr, id, rendition, result, spare);
    }
    default: result = WT_Result::Not_Supported; return nullptr;
    }
}

inline __attribute__((always_inline)) WT_Boolean WT_File::process_waiting_record(WT_Result& result)
{
    WT_Object const* current = m_current_object;
    if (current && (!current->materialized() || m_heuristics.deferred_delete()))
        return false;
    if (!m_opcode.idle() || !m_header_read)
        return false;
    int count = 0;
    WT_Byte const* waiting = waiting_window(count);
    if (!waiting || count <= 0)
        return false;
    Waiting_Processor const process = kSingleByteIndex.process[*waiting];
    return process && process(*this, *waiting, waiting, count, result);
}

WT_Result WT_File::process_next_object()
{
    WT_Result result;
    if (process_waiting_record(result))
        return result;
    if ((result = read_next_object()) != WT_Result::Ok)
        return result;
    return m_current_object->process(*this);
}
