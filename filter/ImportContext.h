#pragma once
// The import context: what the W2D action callbacks of an import share. It is part of the
// filter object, which is the stream handle of every WT_File the import reads, so callbacks
// reach it from the file they are given.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "filter/ImportTruncate.h"
#include "filter/host/TsHost.h"
#include "w2d/stream/file.h"

class WT_Plot_Info;
class CFontTTF;
class WT_Ellipse;
class WT_Gouraud_Point_Set;
class WT_Point_Set;
class WT_Image_Base;

// The roads an import reads streams on; they install different action callbacks.
enum TS_IMPORT_ROAD {
    TS_IMPORT_PACKAGE = 0,
    TS_IMPORT_BARE_W2D = 1,
};

struct TS_IMPORT_LAYER {
    int32_t number;
    char name[256];
    int32_t visibility;
    int32_t flags;
};

struct TS_PALETTE_ENTRY {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

constexpr int TS_IMPORT_BUFFER_SIZE = 1024;
constexpr int TS_MAX_LAYERS = 256;
constexpr int TS_MAX_PALETTE = 511;
constexpr int TS_DEFAULT_PALETTE = 32;
constexpr int TS_FACE_NAME_UNITS = 32;
constexpr int TS_LINK_ADDRESS_UNITS = 2048;

class CTsImportContext {
public:
    CTsImportContext();
    virtual ~CTsImportContext();
    CTsImportContext(const CTsImportContext&) = delete;
    CTsImportContext& operator=(const CTsImportContext&) = delete;

    // The names of the package's pages that have one, in page order, for page links.
    virtual const std::vector<std::u16string>& PageNames() { return m_pageNames; }

    // The context a WT_File's stream handle names.
    static CTsImportContext* ImportContextOf(WT_File& file);

    // Opens the file the stream actions read (binary, read only); false when it does not open.
    bool ImportOpenW2DFile(const char* path);
    void ImportCloseW2DFile();
    // Makes file read this context's current W2D file: stream handle, read mode, the four
    // stream actions and the action callbacks of the road.
    void ImportPrepareFile(WT_File& file, TS_IMPORT_ROAD road);

    // Stream actions.
    static WT_Result ImportStreamOpenAction(WT_File& file);
    static WT_Result ImportStreamCloseAction(WT_File& file);
    static WT_Result ImportStreamReadAction(WT_File& file, int desired, int& bytesRead, void* buffer);
    static WT_Result ImportStreamSeekAction(WT_File& file, int distance, int& amountSeeked);

    // The next byte of the current W2D file, or -1 at its end.
    int ImportReadByte();
    void ImportFillReadBuffer();

    // Colour and palette: the rendition's colour to the vector block (once per change) and its
    // pen (palette index, -1 when the palette is full).
    static WT_Result ImportLookupColor(CTsImportContext& context, WT_File& file);
    int32_t ImportAddPaletteColor(uint8_t red, uint8_t green, uint8_t blue);
    void ResetImportColorState();
    // A packed colour as draw and fill colour, and a pen, each sent only when it changes.
    void ImportSendColor(LONG color);
    void ImportSendPen(int32_t pen);
    // 0x00BBGGRR from a stream colour.
    static LONG ImportPackColor(const WT_RGBA32& color);

    // The page's plot transform: the unit scale and page origin of the main graphic, or the
    // markup mapping while a markup graphic is read.
    static WT_Result ImportSetPageTransform(WT_Plot_Info& plotInfo, WT_File& file);
    // A stream point or length as the host gets it (mapped only while a markup block is read).
    POINT ImportMapPoint(const WT_Logical_Point& point) const;
    LONG ImportMapLength(LONG length) const;

    // Geometry callbacks (ImportGeometry.cpp).
    static WT_Result ImportPolylineAction(WT_Polyline& object, WT_File& file);
    static WT_Result ImportPolygonAction(WT_Polygon& object, WT_File& file);
    // The package road's polygons: the reader makes them of point lists while the stream's
    // fill is on, and they are drawn as the filled polylines they are.
    static WT_Result ImportFilledPolylineAction(WT_Polygon& object, WT_File& file);
    // A polyline's road: range test, viewport clipping, the filled flag and its link area.
    static WT_Result ImportPointList(const WT_Point_Set& object, WT_File& file, bool filled);
    static WT_Result ImportPolytriangleAction(WT_Polytriangle& object, WT_File& file);
    static WT_Result ImportGouraudPolylineAction(WT_Gouraud_Polyline& object, WT_File& file);
    static WT_Result ImportGouraudPolytriangleAction(WT_Gouraud_Polytriangle& object, WT_File& file);
    static WT_Result ImportOutlineEllipseAction(WT_Outline_Ellipse& object, WT_File& file);
    static WT_Result ImportFilledEllipseAction(WT_Filled_Ellipse& object, WT_File& file);
    static WT_Result ImportEllipse(WT_Ellipse& object, WT_File& file, int32_t filled);
    // The points land in m_mappedPoints.
    static CTsImportContext* ImportGouraudStart(WT_Gouraud_Point_Set& object, WT_File& file, LONG& color);
    static WT_Result ImportContourSetAction(WT_Contour_Set& object, WT_File& file);
    // Draws the pieces of p0-p1 inside the contour; false when there is no contour.
    static bool ClipSegmentToContour(ITsVectorBlock* block, const POINT* contour, int32_t count, POINT p0, POINT p1);
    void ImportEmitPolyPolygon(const POINT* points, const LONG* counts, int32_t contours, LONG filled);
    // A link area over a drawable's box (min x, min y, max x, max y), while a URL is in effect.
    void ImportAddLinkArea(double minX, double minY, double maxX, double maxY);

    // Attribute and structure callbacks (ImportAttributes.cpp).
    static WT_Result ImportVisibilityAction(WT_Visibility& object, WT_File& file);
    static WT_Result ImportFillAction(WT_Fill& object, WT_File& file);
    static WT_Result ImportLayerAction(WT_Layer& object, WT_File& file);
    static WT_Result ImportLineWeightAction(WT_Line_Weight& object, WT_File& file);
    static WT_Result ImportMergeControlAction(WT_Merge_Control& object, WT_File& file);
    static WT_Result ImportNamedViewAction(WT_Named_View& object, WT_File& file);
    static WT_Result ImportViewportAction(WT_Viewport& object, WT_File& file);
    static WT_Result ImportURLAction(WT_URL& object, WT_File& file);
    static WT_Result ImportEmbedAction(WT_Embed& object, WT_File& file);
    static WT_Result ImportViewAction(WT_View& object, WT_File& file);
    static WT_Result ImportEmbeddedFontAction(WT_Embedded_Font& object, WT_File& file);
    static WT_Result ImportNodeAction(WT_Object_Node& object, WT_File& file);
    static WT_Result ImportUserDataAction(WT_UserData& object, WT_File& file);
    static WT_Result ImportGroupBeginAction(WT_Group_Begin& object, WT_File& file);

    // Image callbacks (ImportImages.cpp).
    static WT_Result ImportImageAction(WT_Image& object, WT_File& file);
    static WT_Result ImportImageAsDocument(WT_Image_Base& object, WT_File& file, const WCHAR* extension);
    static WT_Result ImportPNGGroup4ImageAction(WT_PNG_Group4_Image& object, WT_File& file);
    // Adds a raster to the node and places it over min-max (rows and columns of its pixels).
    // Nested rasters tell their own bits per pixel.
    void ImportPlaceRaster(ITsRasterBlock* raster, POINT min, POINT max, LONG columns, LONG rows, LONG bitsPerPixel,
                           bool nested);

    // Font and text callbacks: the font state of the context, and text drawn as glyph outlines.
    static WT_Result ImportFontAction(WT_Font& font, WT_File& file);
    static WT_Result ImportTextAction(WT_Text& text, WT_File& file);
    // One contour to the vector block (the renderer's per-contour sink).
    void ImportEmitPolygon(const POINT* points, LONG count, LONG filled);
    // The current font's face and style on a renderer (symbol faces take the symbol set).
    void ImportSetTextFont(CFontTTF& renderer) const;

    // The context's members, shared by the callbacks.
    uint32_t m_bytesRead = 0;
    unsigned char m_readBuffer[TS_IMPORT_BUFFER_SIZE];
    int32_t m_bufferPosition = 0;
    int32_t m_bufferFill = 0;
    int32_t m_textPresent = 0;
    double m_widthScale = 1.0;
    int32_t m_visible = 1;
    int32_t m_rasterDrawn = 0;
    int32_t m_bold = 0;
    int32_t m_characterSet = 0;
    double m_rotation = 0.0;
    int32_t m_italic = 0;
    int32_t m_pitchAndFamily = 0;
    WCHAR m_faceName[TS_FACE_NAME_UNITS];
    int32_t m_fontHeight = 1000;
    std::vector<TS_IMPORT_LAYER> m_layers; // at most TS_MAX_LAYERS
    int32_t m_layerCount = 0;
    int32_t m_currentLayerIndex = 0;
    int32_t m_lastPen = -1;
    WCHAR m_linkAddress[TS_LINK_ADDRESS_UNITS];
    int32_t m_linkActive = 0;
    int32_t m_linkPage = -1;
    TS_PALETTE_ENTRY m_palette[TS_MAX_PALETTE];
    int32_t m_paletteCount = TS_DEFAULT_PALETTE;
    uint32_t m_lastPaletteKey = 0xFFFFFFFFu; // the last colour looked up (none yet) and its answer
    int32_t m_lastPaletteEntry = -1;
    // Earlier answers by a hash of the colour, so a page cycling through a few colours does
    // not search the palette at every change.
    struct PaletteAnswer {
        uint32_t key = 0xFFFFFFFFu;
        int32_t entry = -1;
    };
    PaletteAnswer m_paletteAnswers[64];
    int32_t m_lineWeight = 0;
    double m_unitScale = 1.0;
    double m_viewportUnitsScale = 1.0;
    double m_viewportUnitsOriginX = 0.0;
    double m_viewportUnitsOriginY = 0.0;
    double m_markupScale = 1.0;
    int32_t m_fill = 0;
    int32_t m_markupBlock = 0;
    double m_pageOriginX = 0.0;
    double m_pageOriginY = 0.0;
    int32_t m_markupOffsetX = 0;
    int32_t m_markupOffsetY = 0;
    int32_t m_imageCounter = 0;
    std::vector<POINT> m_clipContour;
    std::vector<POINT> m_mappedPoints; // the points of the drawable being imported
    int32_t m_clipPointCount = 0;
    int32_t m_clipMaxX = 0;
    int32_t m_clipMaxY = 0;
    int32_t m_clipMinX = 0;
    int32_t m_clipMinY = 0;
    int32_t m_clipRegionOpen = 0;
    int32_t m_ignoreViewports = 0;
    int32_t m_currentPageIndex = 0;
    std::vector<std::u16string> m_pageNames;
    int32_t m_lastColor = -1;
    FILE* m_currentW2DFile = nullptr;
    ITsContainer* m_node = nullptr;
    ITsVectorBlock* m_vectorBlock = nullptr;
    ITsFilters* m_filters = nullptr;
    ITsHyperLink* m_hyperLink = nullptr;
    ITsNamedViews* m_namedViews = nullptr;
};
