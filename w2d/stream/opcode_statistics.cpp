/*
 * Counts the opcodes of a stream, adds up the bytes each kind occupies, and turns a counter index
 * into a name. Indices below 256 are the single opcode bytes themselves; higher ones stand for
 * extended opcodes. An opcode's length is not known when it is counted, so count charges the
 * distance between two opcode starts to the earlier one, and calls must follow stream order.
 */
#include "w2d/stream/opcode_statistics.h"

#include "w2d/stream/file.h"

namespace {

// Position is meaning: entry n answers to table index 256 + n, so EXAO_SET_COLOR, at position 4,
// is index 260. Inserting a name anywhere but at the end renames the ones after it. EXAO_FILETIME
// stands twice, and both places count.
char const* const kExtendedNames[] = {
    "EXAO_DEFINE_AUTHOR", "EXAO_SET_BACKGROUND", "EXAO_DRAW_CIRCLE", "EXAO_DRAW_CONTOUR", "EXAO_SET_COLOR",
    "EXAO_SET_COLOR_MAP", "EXAO_DEFINE_COMMENTS", "EXAO_DEFINE_COPYRIGHT", "EXAO_DEFINE_CREATOR",
    "EXAO_DEFINE_CREATION_TIME", "EXAO_SET_CODE_PAGE", "EXAO_SET_DASH_PATTERN", "EXAO_DEFINE_DWF_HEADER",
    "EXAO_DEFINE_DESCRIPTION", "EXAO_DRAW_ELLIPSE", "EXAO_DEFINE_EMBED", "EXAO_DEFINE_END_OF_DWF", "EXAO_SET_FONT",
    "EXAO_DRAW_IMAGE", "EXAO_DEFINE_KEYWORDS", "EXAO_SET_LAYER", "EXAO_SET_LINE_PATTERN", "EXAO_SET_LINE_WEIGHT",
    "EXAO_SET_LINE_STYLE", "EXAO_DEFINE_MODIFICATION_TIME", "EXAO_DEFINE_NAMED_VIEW", "EXAO_DEFINE_PLOT_INFO",
    "EXAO_SET_PROJECTION", "EXAO_DEFINE_SOURCE_CREATION_TIME", "EXAO_DEFINE_SOURCE_MODIFICATION_TIME",
    "EXAO_SOURCE_FILENAME", "EXAO_DRAW_TEXT", "EXAO_SET_URL", "EXAO_DEFINE_UNITS", "EXAO_SET_VIEWPORT",
    "EXAO_SET_VIEW", "EXAO_UNKNOWN", "EXBO_SET_COLOR_MAP", "EXBO_DRAW_IMAGE_BITONAL_MAPPED",
    "EXBO_DRAW_IMAGE_GROUP3X_MAPPED", "EXBO_DRAW_IMAGE_INDEXED", "EXBO_DRAW_IMAGE_MAPPED", "EXBO_DRAW_IMAGE_RGB",
    "EXBO_DRAW_IMAGE_RGBA", "EXBO_DRAW_IMAGE_JPEG", "EXBO_STREAM_COMPRESSION", "EXBO_UNKNOWN", "EXAO_DEFINE_TITLE",
    "EXAO_DEFINE_SUBJECT", "EXBO_DRAW_IMAGE_PNG", "EXBO_DRAW_IMAGE_GROUP4", "EXAO_DRAW_PNG_GROUP4_IMAGE",
    "EXAO_SET_MERGE_CONTROL", "EXAO_SET_OPTIMIZED_FOR_PLOTTING", "EXAO_SET_GROUP_BEGIN", "EXAO_SET_GROUP_END",
    "EXAO_SET_FILL_PATTERN", "EXAO_SET_INKED_AREA", "EXBO_DRAW_IMAGE_GROUP4X_MAPPED", "EXBO_EMBEDDED_FONT",
    "EXAO_EMBEDDED_FONT", "EXAO_TRUSTED_FONT_LIST", "EXAO_BLOCK_MEANING", "EXBO_BLOCK_MEANING", "EXBO_ENCRYPTION",
    "EXAO_ENCRYPTION", "WD_EXBO_ORIENTATION", "EXAO_ORIENTATION", "WD_EXBO_ALIGNMENT", "EXAO_ALIGNMENT",
    "EXAO_PASSWORD", "WD_EXBO_GUID", "WD_EXBO_PASSWORD", "EXAO_GUID", "WD_EXBO_FILETIME", "EXAO_FILETIME",
    "EXAO_FILETIME", "EXBO_GRAPHICS_HDR", "EXBO_OVERLAY_HDR", "EXBO_REDLINE_HDR", "EXBO_THUMBNAIL", "EXBO_PREVIEW",
    "EXBO_OVERLAY_PREVIEW", "EXBO_FONT", "EXBO_GRAPHICS", "EXBO_OVERLAY", "EXBO_REDLINE", "EXBO_USER", "EXBO_NULL",
    "EXBO_GLOBAL_SHEET", "EXBO_GLOBAL", "EXBO_SIGNATURE", "EXBO_BLOCKREF", "EXAO_BLOCKREF", "EXBO_DIRECTORY",
    "EXAO_DIRECTORY", "EXBO_USERDATA", "EXAO_USERDATA", "EXBO_PEN_PATTERN", "EXAO_PEN_PATTERN", "EXBO_SIGNDATA",
    "EXAO_SIGNDATA", "EXBO_GUID_LIST", "EXAO_GUID_LIST", "EXAO_SET_FONT_EXTENSION", "EXAO_PENPAT_OPTIONS",
    "EXAO_GOURAUD_POLYTRIANGLE", "EXAO_DRAWING_INFO", "EXAO_OBJECT_NODE", "EXAO_GOURAUD_POLYLINE", "EXAO_BEZIER"};

static_assert(sizeof(kExtendedNames) / sizeof(kExtendedNames[0]) == 111, "entries 256 to 366");

struct Single_Byte_Name {
    int byte;
    char const* name;
};

// Sparse, unlike the table above, so each entry carries its byte. Letter case matters: 'L' (0x4C)
// and 'l' (0x6C) have separate entries.
const Single_Byte_Name kSingleByteNames[] = {
    {0x02, "SBBO_BEZIER_16R"}, {0x03, "SBBO_SET_COLOR_RGBA"}, {0x06, "SBBO_SET_FONT"},
    {0x07, "SBBO_DRAW_GOURAUD_POLYTRIANGLE_16R"}, {0x0B, "SBBO_DRAW_CONTOUR_SET_16R"}, {0x0C, "SBBO_DRAW_LINE_16R"},
    {0x0E, "SBBO_OBJECT_NODE_AUTO"}, {0x10, "SBBO_DRAW_POLYLINE_POLYGON_16R"}, {0x11, "SBBO_DRAW_GOURAUD_POLYLINE_16R"},
    {0x12, "SBBO_DRAW_CIRCLE_16R"}, {0x14, "SBBO_DRAW_POLYTRIANGLE_16R"}, {0x17, "SBBO_SET_LINE_WEIGHT"},
    {0x18, "SBBO_DRAW_TEXT_COMPLEX"}, {0x42, "SBAO_BEZIER_32R"}, {0x43, "SBAO_SET_COLOR_INDEXED"},
    {0x45, "SBAO_DRAW_ELLIPSE"}, {0x46, "SBAO_SET_FILL_ON"}, {0x47, "SBAO_SET_MARKER_SYMBOL"}, {0x4C, "SBAO_DRAW_LINE"},
    {0x4D, "SBAO_DRAW_POLYMARKER"}, {0x4E, "SBBO_OBJECT_NODE_32"}, {0x4F, "SBBO_SET_ORIGIN_32"},
    {0x50, "SBAO_DRAW_POLYLINE_POLYGON"}, {0x52, "SBAO_DRAW_CIRCLE"}, {0x53, "SBAO_SET_MARKER_SIZE"},
    {0x54, "SBAO_DRAW_POLYTRIANGLE"}, {0x56, "SBAO_SET_VISIBILITY_ON"}, {0x62, "SBBO_BEZIER_32"},
    {0x63, "SBBO_SET_COLOR_INDEXED"}, {0x65, "SBBO_DRAW_ELLIPSE_32R"}, {0x66, "SBAO_SET_FILL_OFF"},
    {0x67, "SBBO_DRAW_GOURAUD_POLYTRIANGLE_32R"}, {0x6B, "SBBO_DRAW_CONTOUR_SET_32R"}, {0x6C, "SBBO_DRAW_LINE_32R"},
    {0x6D, "SBBO_DRAW_POLYMARKER_32R"}, {0x6E, "SBBO_OBJECT_NODE_16"}, {0x70, "SBBO_DRAW_POLYLINE_POLYGON_32R"},
    {0x71, "SBBO_DRAW_GOURAUD_POLYLINE_32R"}, {0x72, "SBBO_DRAW_CIRCLE_32R"}, {0x73, "SBBO_SET_MARKER_SIZE"},
    {0x74, "SBBO_DRAW_POLYTRIANGLE_32R"}, {0x76, "SBAO_SET_VISIBILITY_OFF"}, {0x78, "SBBO_DRAW_TEXT_BASIC"},
    {0x8D, "SBBO_DRAW_POLYMARKER_16R"}, {0x92, "SBBO_DRAW_CIRCULAR_ARC_32R"}, {0xAC, "SBBO_SET_LAYER"},
    {0xCC, "SBBO_SET_LINE_PATTERN"}};

static_assert(sizeof(kSingleByteNames) / sizeof(kSingleByteNames[0]) == 47, "47 named single bytes");

} // namespace

// Starting at index 0 means that bytes ahead of the first counted opcode go to total 0, without
// raising its count.
WT_Opcode_Statistics::WT_Opcode_Statistics(WT_File* file) : m_last_start(0), m_current_index(0), m_file(file)
{
    for (int i = 0; i < kIndexCount; ++i)
        m_counts[i] = m_byte_totals[i] = 0;
}

void WT_Opcode_Statistics::count(int index)
{
    // An index out of range changes nothing, so the bytes of that opcode fall to the one counted
    // before it.
    if (index < 0 || index >= kIndexCount)
        return;
    // Without a file each start is 0: counts still rise, byte totals do not.
    WT_Unsigned_Integer32 start = m_file ? m_file->opcode_start() : 0;
    // Uses the previous start and index, so it must come before both are replaced. With index 76
    // counted at 100 and the next opcode at 112, total 76 grows by 12. The last opcode's bytes
    // stay unadded until another call.
    m_byte_totals[m_current_index] += start - m_last_start;
    m_last_start = start;
    m_current_index = index;
    m_counts[index] += 1;
}

char const* WT_Opcode_Statistics::name(int index) const
{
    if (index < 0)
        index = m_current_index;
    // Null is returned only for an index past the last counter; a counter without a name still
    // gets a string.
    if (index >= kIndexCount)
        return nullptr;
    // From 309 on the name table runs behind the counters (three entries up to 334, two
    // from 335): each counter is given the name of the opcodes it counts.
    if (index >= 309 && index <= 311)
        return "";
    // Counter 312 reads table index 309, position 53, and 334 reads 331, position 75. Counter 335
    // reads 333, position 77, so the second EXAO_FILETIME, at position 76, is passed over.
    if (index >= 312 && index <= 334)
        index -= 3;
    else if (index >= 335)
        index -= 2;
    // Counter 368 reaches the last entry, 366, so kIndexCount must not exceed 369 unless names are
    // added.
    if (index >= 256)
        return kExtendedNames[index - 256];
    for (Single_Byte_Name const& entry : kSingleByteNames)
        if (entry.byte == index)
            return entry.name;
    return "";
}
