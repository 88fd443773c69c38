/*
 * Feeds a W2D file to the toolkit's reader and keeps the state that the import callbacks share. A
 * file is opened first, then a WT_File is prepared with the context as its stream handle; from
 * then on the reader calls static actions, which get the context back from that handle. Bytes pass
 * through one small buffer that reading, seeking and single-byte access share. Colours become
 * palette pens and go to the vector block only when they change. The main graphic's plot transform
 * must be read before a markup graphic's, whose mapping is built on it.
 */
#include "filter/ImportContext.h"

#include <cmath>
#include <cstring>

#include "w2d/stream/plot_info.h"

namespace {

// The starting entries of every context's palette. An entry's index is its pen number, so the
// order matters. Some colours appear twice; the search from the front returns the first, so pure
// red gives pen 1 and not 10.
const TS_PALETTE_ENTRY kDefaultPalette[TS_DEFAULT_PALETTE] = {
    {0, 0, 0},       {255, 0, 0},     {255, 255, 0},   {0, 255, 0},     {0, 255, 255},   {0, 0, 255},
    {255, 0, 255},   {255, 255, 255}, {192, 192, 192}, {255, 255, 255}, {255, 0, 0},     {255, 128, 128},
    {166, 0, 0},     {166, 83, 83},   {128, 0, 0},     {128, 64, 64},   {76, 0, 0},      {76, 38, 38},
    {38, 0, 0},      {38, 19, 19},    {255, 64, 0},    {255, 159, 128}, {166, 41, 0},    {166, 104, 83},
    {128, 32, 0},    {128, 80, 64},   {76, 19, 0},     {76, 48, 38},    {38, 10, 0},     {38, 24, 19},
    {255, 128, 0},   {255, 191, 128},
};

} // namespace

CTsImportContext::CTsImportContext()
{
    std::memset(m_readBuffer, 0, sizeof m_readBuffer);
    std::memset(m_faceName, 0, sizeof m_faceName);
    // Five units without the terminator, which the zeroed array supplies.
    std::memcpy(m_faceName, u"Arial", 5 * sizeof(WCHAR));
    std::memset(m_linkAddress, 0, sizeof m_linkAddress);
    std::memset(m_palette, 0, sizeof m_palette);
    // Fills the first TS_DEFAULT_PALETTE entries, the number m_paletteCount starts with. New
    // colours are added behind them.
    std::memcpy(m_palette, kDefaultPalette, sizeof kDefaultPalette);
}

CTsImportContext::~CTsImportContext() { ImportCloseW2DFile(); }

// The cast is valid only for a handle set by ImportPrepareFile, which stores a pointer of this
// same type. A file without a handle gives null, which the callbacks check for.
CTsImportContext* CTsImportContext::ImportContextOf(WT_File& file)
{
    return static_cast<CTsImportContext*>(file.stream_handle());
}

bool CTsImportContext::ImportOpenW2DFile(const char* path)
{
    // One file at a time: the previous one is closed even if the new one fails to open.
    ImportCloseW2DFile();
    m_currentW2DFile = path ? std::fopen(path, "rb") : nullptr;
    // Drops buffered bytes of the previous file, which would otherwise be read as the start of the
    // new one.
    m_bufferPosition = m_bufferFill = 0;
    return m_currentW2DFile != nullptr;
}

// May be called repeatedly or with no file open, since the pointer is cleared after closing.
void CTsImportContext::ImportCloseW2DFile()
{
    if (m_currentW2DFile)
        std::fclose(m_currentW2DFile);
    m_currentW2DFile = nullptr;
}

// Does not open anything: ImportOpenW2DFile supplies the file, and this context must outlive the
// WT_File that points to it.
void CTsImportContext::ImportPrepareFile(WT_File& file, TS_IMPORT_ROAD road)
{
    file.set_stream_handle(this);
    file.set_file_mode(WT_File::File_Read);
    file.set_stream_open_action(&ImportStreamOpenAction);
    file.set_stream_close_action(&ImportStreamCloseAction);
    file.set_stream_read_action(&ImportStreamReadAction);
    file.set_stream_seek_action(&ImportStreamSeekAction);
    // Every other kind keeps the toolkit's default action.
    file.set_visibility_action(&ImportVisibilityAction);
    file.set_polyline_action(&ImportPolylineAction);
    file.set_polygon_action(&ImportPolygonAction);
    file.set_polytriangle_action(&ImportPolytriangleAction);
    file.set_gouraud_polyline_action(&ImportGouraudPolylineAction);
    file.set_outline_ellipse_action(&ImportOutlineEllipseAction);
    file.set_filled_ellipse_action(&ImportFilledEllipseAction);
    file.set_contour_set_action(&ImportContourSetAction);
    file.set_font_action(&ImportFontAction);
    file.set_text_action(&ImportTextAction);
    file.set_named_view_action(&ImportNamedViewAction);
    file.set_viewport_action(&ImportViewportAction);
    file.set_line_weight_action(&ImportLineWeightAction);
    file.set_url_action(&ImportURLAction);
    file.set_layer_action(&ImportLayerAction);
    file.set_embed_action(&ImportEmbedAction);
    file.set_image_action(&ImportImageAction);
    file.set_png_group4_image_action(&ImportPNGGroup4ImageAction);
    file.set_embedded_font_action(&ImportEmbeddedFontAction);
    file.set_node_action(&ImportNodeAction);
    file.set_user_data_action(&ImportUserDataAction);
    file.set_merge_control_action(&ImportMergeControlAction);
    // These come last on purpose: the polygon action set here replaces the one installed above for
    // both roads.
    if (road == TS_IMPORT_PACKAGE) {
        file.set_gouraud_polytriangle_action(&ImportGouraudPolytriangleAction);
        file.set_view_action(&ImportViewAction);
        file.set_group_begin_action(&ImportGroupBeginAction);
        file.set_fill_action(&ImportFillAction);
        // The fill action lets the reader follow the stream's fill, so filled ellipses read
        // back filled; point lists read under it as polygons keep the polyline road.
        file.set_polygon_action(&ImportFilledPolylineAction);
    }
}

// The file is already open by now, so this only empties the buffer. It does not move the file's
// own position.
WT_Result CTsImportContext::ImportStreamOpenAction(WT_File& file)
{
    CTsImportContext* context = ImportContextOf(file);
    if (!context)
        return WT_Result::Bad_Usage;
    context->m_bufferPosition = 0;
    context->m_bufferFill = 0;
    return WT_Result::Ok;
}

// The FILE stays open, because the context owns it and closes it in ImportCloseW2DFile.
WT_Result CTsImportContext::ImportStreamCloseAction(WT_File&) { return WT_Result::Ok; }

// Overwrites the buffer, so unread bytes in it are lost. A fill of 0 means the end of the file, a
// read error or no file, and callers take it as the end.
void CTsImportContext::ImportFillReadBuffer()
{
    m_bufferPosition = 0;
    m_bufferFill = m_currentW2DFile ? static_cast<int32_t>(std::fread(m_readBuffer, 1, sizeof m_readBuffer, m_currentW2DFile)) : 0;
}

int CTsImportContext::ImportReadByte()
{
    if (m_bufferPosition >= m_bufferFill)
        ImportFillReadBuffer();
    // Still empty after a refill means the end. Bytes are unsigned, 0 to 255, so -1 cannot be
    // mistaken for data.
    if (m_bufferPosition >= m_bufferFill)
        return -1;
    return m_readBuffer[m_bufferPosition++];
}

WT_Result CTsImportContext::ImportStreamReadAction(WT_File& file, int desired, int& bytesRead, void* buffer)
{
    bytesRead = 0;
    CTsImportContext* context = ImportContextOf(file);
    if (!context || !buffer || desired < 0)
        return WT_Result::Bad_Usage;
    auto* out = static_cast<unsigned char*>(buffer);
    int copied = 0;
    // Copies what the buffer holds and refills it until the request is met. From an empty buffer,
    // 1500 bytes take one chunk of 1024 and one of 476.
    while (copied < desired) {
        if (context->m_bufferPosition >= context->m_bufferFill) {
            context->ImportFillReadBuffer();
            if (context->m_bufferFill == 0)
                break;
        }
        int chunk = context->m_bufferFill - context->m_bufferPosition;
        if (chunk > desired - copied)
            chunk = desired - copied;
        std::memcpy(out + copied, context->m_readBuffer + context->m_bufferPosition, static_cast<size_t>(chunk));
        context->m_bufferPosition += chunk;
        copied += chunk;
    }
    bytesRead = copied;
    context->m_bytesRead += static_cast<uint32_t>(copied);
    // A request cut short by the end still returns Ok with the smaller count; the end is reported
    // only when nothing could be copied.
    return copied == 0 ? WT_Result::End_Of_Stream : WT_Result::Ok;
}

WT_Result CTsImportContext::ImportStreamSeekAction(WT_File& file, int distance, int& amountSeeked)
{
    amountSeeked = 0;
    CTsImportContext* context = ImportContextOf(file);
    if (!context)
        return WT_Result::Ok;
    // Computed in 64 bits, so a large distance cannot overflow.
    long long target = static_cast<long long>(context->m_bufferPosition) + distance;
    // A target inside the buffer only moves the position, backwards as well as forwards.
    if (target >= 0 && target < context->m_bufferFill) {
        context->m_bufferPosition = static_cast<int32_t>(target);
        amountSeeked = distance;
    } else if (context->m_currentW2DFile) {
        // The file's own position lies (fill - position) bytes beyond the next unread byte.
        long move = static_cast<long>(distance) - (context->m_bufferFill - context->m_bufferPosition);
        // With 1024 bytes buffered and 1000 used, the file is 24 bytes ahead, so a seek of 100
        // moves it by 76. The buffer must then be refilled, as it no longer matches the file's
        // position.
        if (std::fseek(context->m_currentW2DFile, move, SEEK_CUR) == 0) {
            amountSeeked = distance;
            context->ImportFillReadBuffer();
        }
        // A failed seek keeps the buffer, so the bytes not read yet are not lost.
    }
    // A backward seek wraps in the unsigned cast, and the addition then lowers the count by the
    // right amount. A failed seek adds 0.
    context->m_bytesRead += static_cast<uint32_t>(amountSeeked);
    return WT_Result::Ok;
}

// Red is the lowest byte and alpha is dropped: red 255, green 128, blue 0 gives 0x000080FF.
LONG CTsImportContext::ImportPackColor(const WT_RGBA32& color)
{
    return static_cast<LONG>(static_cast<uint32_t>(color.m_r) | (static_cast<uint32_t>(color.m_g) << 8) |
                             (static_cast<uint32_t>(color.m_b) << 16));
}

int32_t CTsImportContext::ImportAddPaletteColor(uint8_t red, uint8_t green, uint8_t blue)
{
    // Drawables mostly repeat the colour before them. Entries are only ever appended, so an
    // answer stays right: found entries keep their place, and a full palette stays full.
    const uint32_t key = static_cast<uint32_t>(red) | (static_cast<uint32_t>(green) << 8) |
                         (static_cast<uint32_t>(blue) << 16);
    // Keys use 24 bits, so the initial 0xFFFFFFFF matches no colour.
    if (key == m_lastPaletteKey)
        return m_lastPaletteEntry;
    // The product wraps at 32 bits and its top six bits pick one of the 64 slots; key 1 goes to
    // slot 39. Colours may share a slot, so the stored key is compared before the answer is used.
    PaletteAnswer& answer = m_paletteAnswers[(key * 2654435761u) >> 26];
    int32_t entry = -1;
    if (answer.key == key) {
        entry = answer.entry;
    } else {
        for (int32_t i = 0; i < m_paletteCount && entry < 0; ++i)
            if (m_palette[i].red == red && m_palette[i].green == green && m_palette[i].blue == blue)
                entry = i;
        if (entry < 0 && m_paletteCount < TS_MAX_PALETTE) {
            m_palette[m_paletteCount] = {red, green, blue};
            entry = m_paletteCount++;
        }
        // Replaces whatever colour held the slot. The -1 of a full palette is stored too, which
        // spares further searches for that colour.
        answer = {key, entry};
    }
    m_lastPaletteKey = key;
    m_lastPaletteEntry = entry;
    return entry;
}

// Forgets what was sent but not the palette answers, which stay right. Packed colours are never
// negative, so the next colour is sent even if it is the same as before.
void CTsImportContext::ResetImportColorState()
{
    m_lastColor = -1;
    m_lastPen = -1;
}

WT_Result CTsImportContext::ImportLookupColor(CTsImportContext& context, WT_File& file)
{
    WT_RGBA32 rgba = file.rendition().color().rgba();
    const LONG color = ImportPackColor(rgba);
    // Most drawables repeat the colour before them: when it was sent and looked up last, and
    // its entry is the pen sent, both sends below would change nothing.
    if (color == context.m_lastColor && static_cast<uint32_t>(color) == context.m_lastPaletteKey &&
        context.m_lastPen == context.m_lastPaletteEntry)
        return WT_Result::Ok;
    context.ImportSendColor(color);
    context.ImportSendPen(context.ImportAddPaletteColor(rgba.m_r, rgba.m_g, rgba.m_b));
    return WT_Result::Ok;
}

// The colour is remembered even without a block. A block attached later therefore does not get it
// until the colour changes or ResetImportColorState is called. ImportSendPen works the same way.
void CTsImportContext::ImportSendColor(LONG color)
{
    if (color == m_lastColor)
        return;
    if (m_vectorBlock) {
        m_vectorBlock->AppendDrawColor2(color);
        m_vectorBlock->AppendFillColor2(color);
    }
    m_lastColor = color;
}

void CTsImportContext::ImportSendPen(int32_t pen)
{
    if (pen == m_lastPen)
        return;
    m_lastPen = pen;
    if (m_vectorBlock)
        m_vectorBlock->AppendPen(pen);
}

WT_Result CTsImportContext::ImportSetPageTransform(WT_Plot_Info& plotInfo, WT_File& file)
{
    CTsImportContext* context = ImportContextOf(file);
    if (!context)
        return WT_Result::Ok;
    const WT_Matrix_2D& m = plotInfo.transform();
    if (context->m_markupBlock == 0) {
        // With a plot scale of 0.5 and a translation of 10, the unit scale is 2 and the page
        // origin 20 in the main graphic's units.
        context->m_unitScale = 1.0 / m(0, 0);
        context->m_pageOriginX = m(2, 0) / m(0, 0);
        context->m_pageOriginY = m(2, 1) / m(1, 1);
    } else {
        // The markup's plot scale leads to page units and the main graphic's unit scale from there
        // to its stream units. With a unit scale of 2 and a markup scale of 0.25, the mapping
        // scale is 0.5.
        context->m_markupScale = context->m_unitScale * m(0, 0);
        context->m_markupOffsetX = ImportTruncate32(-context->m_pageOriginX);
        context->m_markupOffsetY = ImportTruncate32(-context->m_pageOriginY);
    }
    return WT_Result::Ok;
}

POINT CTsImportContext::ImportMapPoint(const WT_Logical_Point& point) const
{
    if (!m_markupBlock)
        return {point.m_x, point.m_y};
    // Scale first, then offset: with scale 0.5 and offset -20, x 100 becomes 30.
    return {ImportTruncate32(point.m_x * m_markupScale + m_markupOffsetX), ImportTruncate32(point.m_y * m_markupScale + m_markupOffsetY)};
}

LONG CTsImportContext::ImportMapLength(LONG length) const
{
    // A length takes the scale but not the offset, so 100 at scale 0.5 becomes 50.
    return m_markupBlock ? ImportTruncate32(length * m_markupScale) : length;
}
