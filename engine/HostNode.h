#pragma once
// The host's document model: one node class serves the document, its "Contents" child, the
// containers below it and the vector and raster blocks, each answering only the interfaces
// of its kind. Nodes keep their attributes (value and Type argument, in the order first
// set) and their children in order, and record every call made on them.
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/HostDrawing.h"
#include "engine/HostRecord.h"
#include "filter/host/TsHost.h"

namespace engine {

class CHostNode;

// Creates a child node of an object type; tests may make some kinds fail or lack an
// interface. The rules are held by the document and passed to every node below it.
struct HostRules {
    struct Refusal {
        LONG type;
        IID iid;
    };
    std::vector<Refusal> refusals;  // nodes of type answer no iid
    std::vector<LONG> failingTypes; // CreateChild of these types fails with E_FAIL
    // Nodes count each kind of call instead of keeping its text and data, and format nothing,
    // so a long page costs the host no more memory than a short one and little time;
    // CallCounts tells the counts.
    bool countCallsOnly = false;
};

// What a nested document made by ProgID gives back when it opens an image stream (it decodes
// none): a "Contents" child whose first node holds one raster block that tells bitsPerPixel;
// with supplyDib the block holds one white pixel, so GetDib has a picture to hand out.
struct HostImageRules {
    bool openFails = false;
    bool noRasterBlock = false;
    bool supplyDib = false;
    LONG bitsPerPixel = 24;
    // The calls of every nested document released so far, one line each.
    std::vector<std::string> documentCalls;
};
// Process-wide, for the documents that the filter makes by ProgID; tests reset it.
HostImageRules& NestedImageRules();

// A new node of an object type, with one reference; null when memory runs out.
CHostNode* NewHostNode(LONG type, std::u16string name, const HostRules* rules);

class CHostNode final : public ITsDocument,
                        public ITsContents,
                        public ITsChildren,
                        public ITsContainer,
                        public ITsAttributes,
                        public ITsVectorBlock,
                        public ITsRasterBlock,
                        public IHostRecord {
public:
    CHostNode(LONG type, std::u16string name, const HostRules* rules);

    LONG ObjectType() const { return m_type; }
    void MarkNested() { m_nested = true; }
    // Rules for the nodes made below this one (the document's own copy).
    HostRules& Rules() { return m_ownRules; }

    // Attributes as the host keeps them; null when not set.
    const VARIANT* Attribute(const std::u16string& name) const;
    LONG AttributeType(const std::u16string& name) const;
    size_t ChildCount() const { return m_children.size(); }
    CHostNode* Child(size_t i) const { return m_children[i].node; }
    // The descriptor handed out when the child was added, or null.
    IDispatch* ChildDescriptor(size_t i) const { return m_children[i].descriptor; }
    CHostNode* FindChild(const VARIANT& index) const;
    // The child added under a name, or null.
    CHostNode* FindChild(const std::u16string& name) const;

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override;
    // IDispatch
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }

    // Attributes and children (shared by every kind that has them).
    HRESULT GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) override;
    HRESULT PutAttribute(BSTR Name, VARIANT Value, LONG Type) override;
    HRESULT GetChild(VARIANT Index, VARIANT* Descriptor, VARIANT* ParentIndex, IDispatch** Child) override;
    HRESULT CreateChild(VARIANT Index, VARIANT Type, VARIANT_BOOL Protected, VARIANT* Descriptor,
                        IDispatch** Child) override;
    HRESULT AddChild(VARIANT Index, IDispatch* Child, VARIANT_BOOL Protected, VARIANT* Descriptor) override;
    HRESULT GetNode(VARIANT Index, VARIANT_BOOL Load, IDispatch** Node) override;
    HRESULT Close() override;
    HRESULT Open(VARIANT Source, ITsFilters* Filters) override;
    HRESULT EndObject() override;

    // Vector block.
    HRESULT AppendDrawColor2(LONG Color) override;
    HRESULT AppendFillColor2(LONG Color) override;
    HRESULT AppendPen(LONG Pen) override;
    HRESULT AppendLineWidth(LONG Width) override;
    HRESULT AppendDrawMode(LONG Mode) override;
    HRESULT AppendLayer(LONG Layer) override;
    HRESULT AppendLine(LONG X1, LONG Y1, LONG X2, LONG Y2) override;
    HRESULT AppendPolygon(LONG Count, const POINT* Points, LONG Filled) override;
    HRESULT AppendPolyPolygon(LONG Contours, const LONG* Counts, LONG Total, const POINT* Points,
                              LONG Filled) override;
    HRESULT AppendEllipse(LONG X, LONG Y, LONG Major, LONG Minor, float Tilt, LONG Filled) override;
    HRESULT AppendArc3(LONG X, LONG Y, LONG Major, LONG Minor, float Start, float Span, float Tilt) override;
    HRESULT AppendCircle(LONG X, LONG Y, LONG Radius, LONG Filled) override;
    HRESULT AppendText(LONG X, LONG Y, BSTR Text) override;
    HRESULT AppendVectorTextStart(BSTR Text) override;
    HRESULT AppendVectorTextEnd() override;
    HRESULT AppendTextElement(LONG MinX, LONG MinY, LONG MaxX, LONG MaxY, double Angle, LONG Height, LONG Alignment,
                              BSTR Text) override;
    HRESULT AppendLogFont(LONG Size, const void* LogFont) override;
    HRESULT AppendDib(LONG MinX, LONG MinY, LONG MaxX, LONG MaxY, LONG Size, const void* Bits,
                      DWORD RasterOperation) override;
    HRESULT StartClipRegion(LONG Count, const POINT* Points) override;
    HRESULT EndClipRegion() override;

    // Raster block.
    HRESULT CreateRasterStorage(LONG Columns, LONG Rows, LONG BitsPerPixel, LONG XResolution, LONG YResolution,
                                BSTR Compression, LONG ColorCount, const DWORD* ColorTable) override;
    HRESULT AddScanline1(LONG RasterType, LONG Row, LONG Count, LONG Bytes, const BYTE* Data) override;
    HRESULT GetDib(VARIANT* Dib) override;

    // A vector block's drawing, every call with its data.
    const std::vector<HostDrawCall>& Drawing() const { return m_drawing.Calls(); }
    // What a saving host hands on: a raster block's picture, rows from the top as stored.
    LONG RasterColumns() const { return m_rasterColumns; }
    LONG RasterRows() const { return m_rasterRows; }
    LONG RasterBitsPerPixel() const { return m_bitsPerPixel; }
    LONG RasterBytesPerRow() const { return m_rasterBytesPerRow; }
    const std::vector<BYTE>& RasterBytes() const { return m_raster; }
    const std::vector<DWORD>& RasterColors() const { return m_colorTable; }

    // Each kind of call (the first word of its line) with its count, by kind name; in either
    // way of recording.
    std::vector<std::pair<std::string, size_t>> CallCounts() const;

    // IHostRecord (no calls when only counted)
    const std::vector<std::string>& Calls() override { return m_calls; }
    std::string Tree() override;

private:
    ~CHostNode();

    struct AttributeEntry {
        std::u16string name;
        VARIANT value;
        LONG type;
    };
    struct ChildEntry {
        VARIANT index;
        CHostNode* node;
        bool isProtected;
        IDispatch* descriptor; // kept, so what was done to it can be read back
    };

    bool Answers(REFIID riid) const;
    // Under countCallsOnly, counts a call of kind (a literal) and answers true: the caller then
    // neither formats nor keeps it. Otherwise false, and the caller records it.
    bool Counted(const char* kind);
    void Record(std::string line);
    HRESULT Insert(const VARIANT& index, CHostNode* node, bool isProtected, VARIANT* descriptor);
    void AppendTree(std::string& out, int depth, bool isProtected);
    // A nested document's picture, as NestedImageRules describe it.
    HRESULT MakeNestedImage(const HostImageRules& rules);
    HRESULT MakeRasterStorage(LONG columns, LONG rows, LONG bitsPerPixel, LONG colorCount, const DWORD* colorTable);

    LONG m_type;
    std::u16string m_name;
    HostRules m_ownRules;
    ULONG m_refs = 0;
    std::vector<AttributeEntry> m_attributes;
    std::vector<ChildEntry> m_children;
    // The first child under each text index and each number, so finding one costs the same
    // among many children as among few.
    std::unordered_map<std::u16string, CHostNode*> m_childByName;
    std::unordered_map<LONG, CHostNode*> m_childByNumber;
    std::vector<std::string> m_calls;
    struct CallCount {
        const char* kind;
        size_t calls;
    };
    std::vector<CallCount> m_callCounts; // kept instead of m_calls under countCallsOnly
    CHostDrawing m_drawing;
    std::vector<BYTE> m_raster; // rows of the raster block, as stored
    std::vector<DWORD> m_colorTable;
    std::vector<BYTE> m_opened; // the stream a document was opened on
    bool m_nested = false;      // made by ProgID: its calls go to NestedImageRules on release
    LONG m_rasterColumns = 0;
    LONG m_rasterBytesPerRow = 0;
    LONG m_rasterRows = 0;
    LONG m_bitsPerPixel = 0;
};

} // namespace engine
