#include "engine/HostNode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/HostObjects.h"
#include "platform/com/WideText.h"

namespace engine {

namespace {

std::string points(LONG count, const POINT* p)
{
    std::string out;
    for (LONG i = 0; p && i < count; ++i)
        out += (i ? " " : "") + std::to_string(p[i].x) + "," + std::to_string(p[i].y);
    return out;
}

bool sameIndex(const VARIANT& a, const VARIANT& b)
{
    auto isNumber = [](VARTYPE vt) { return vt == VT_I2 || vt == VT_I4 || vt == VT_UI1; };
    auto numberOf = [](const VARIANT& v) -> LONG { return v.vt == VT_I2 ? v.iVal : v.vt == VT_UI1 ? v.bVal : v.lVal; };
    if (a.vt == VT_BSTR && b.vt == VT_BSTR)
        return com::WideView(a.bstrVal) == com::WideView(b.bstrVal);
    if (isNumber(a.vt) && isNumber(b.vt))
        return numberOf(a) == numberOf(b);
    return false;
}

LONG typeOf(const VARIANT& v)
{
    switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    default: return -1;
    }
}

} // namespace

CHostNode* NewHostNode(LONG type, std::u16string name, const HostRules* rules)
{
    auto* node = new (std::nothrow) CHostNode(type, std::move(name), rules);
    if (node)
        node->AddRef();
    return node;
}

CHostNode::CHostNode(LONG type, std::u16string name, const HostRules* rules) : m_type(type), m_name(std::move(name))
{
    if (rules)
        m_ownRules = *rules;
}

CHostNode::~CHostNode()
{
    for (AttributeEntry& a : m_attributes)
        VariantClear(&a.value);
    for (ChildEntry& c : m_children) {
        VariantClear(&c.index);
        c.node->Release();
    }
}

ULONG CHostNode::Release()
{
    ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

bool CHostNode::Answers(REFIID riid) const
{
    for (const HostRules::Refusal& r : m_ownRules.refusals)
        if (r.type == m_type && r.iid == riid)
            return false;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHostRecord)
        return true;
    switch (m_type) {
    case TS_DOCUMENT: return riid == IID_ITsDocument;
    case TS_CONTENTS: return riid == IID_ITsContents || riid == IID_ITsChildren;
    case TS_CONTAINER: return riid == IID_ITsContainer || riid == IID_ITsAttributes;
    case TS_VECTOR_BLOCK:
    case TS_VECTOR_BLOCKD: return riid == IID_ITsVectorBlock;
    case TS_RASTER_BLOCK: return riid == IID_ITsRasterBlock;
    default: return false;
    }
}

HRESULT CHostNode::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!Answers(riid))
        return E_NOINTERFACE;
    if (riid == IID_IUnknown || riid == IID_IDispatch)
        *object = static_cast<IDispatch*>(static_cast<ITsDocument*>(this));
    else if (riid == IID_IHostRecord)
        *object = static_cast<IHostRecord*>(this);
    else if (riid == IID_ITsDocument)
        *object = static_cast<ITsDocument*>(this);
    else if (riid == IID_ITsContents)
        *object = static_cast<ITsContents*>(this);
    else if (riid == IID_ITsChildren)
        *object = static_cast<ITsChildren*>(this);
    else if (riid == IID_ITsContainer)
        *object = static_cast<ITsContainer*>(this);
    else if (riid == IID_ITsAttributes)
        *object = static_cast<ITsAttributes*>(this);
    else if (riid == IID_ITsVectorBlock)
        *object = static_cast<ITsVectorBlock*>(this);
    else if (riid == IID_ITsRasterBlock)
        *object = static_cast<ITsRasterBlock*>(this);
    AddRef();
    return S_OK;
}

HRESULT CHostNode::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CHostNode::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

const VARIANT* CHostNode::Attribute(const std::u16string& name) const
{
    for (const AttributeEntry& a : m_attributes)
        if (a.name == name)
            return &a.value;
    return nullptr;
}

LONG CHostNode::AttributeType(const std::u16string& name) const
{
    for (const AttributeEntry& a : m_attributes)
        if (a.name == name)
            return a.type;
    return -1;
}

CHostNode* CHostNode::FindChild(const VARIANT& index) const
{
    for (const ChildEntry& c : m_children)
        if (sameIndex(c.index, index))
            return c.node;
    return nullptr;
}

HRESULT CHostNode::GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value)
{
    Record("GetAttribute " + Utf8(Name));
    if (!Value)
        return E_POINTER;
    for (const AttributeEntry& a : m_attributes) {
        if (a.name != com::WideView(Name))
            continue;
        VariantInit(Value);
        HRESULT hr = VariantCopy(Value, &a.value);
        if (SUCCEEDED(hr) && Type) {
            VariantInit(Type);
            Type->vt = VT_I4;
            Type->lVal = a.type;
        }
        return hr;
    }
    return E_FAIL;
}

HRESULT CHostNode::PutAttribute(BSTR Name, VARIANT Value, LONG Type)
{
    Record("PutAttribute " + Utf8(Name) + " = " + VariantText(Value) + " (" + std::to_string(Type) + ")");
    try {
        std::u16string name(com::WideView(Name));
        if (name.empty())
            return E_INVALIDARG;
        for (AttributeEntry& a : m_attributes) {
            if (a.name == name) {
                a.type = Type;
                return VariantCopy(&a.value, &Value);
            }
        }
        AttributeEntry entry{name, {}, Type};
        VariantInit(&entry.value);
        HRESULT hr = VariantCopy(&entry.value, &Value);
        if (FAILED(hr))
            return hr;
        m_attributes.push_back(entry);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CHostNode::GetChild(VARIANT Index, VARIANT* Descriptor, VARIANT* ParentIndex, IDispatch** Child)
{
    Record("GetChild " + VariantText(Index));
    if (!Child)
        return E_POINTER;
    *Child = nullptr;
    if (ParentIndex)
        VariantInit(ParentIndex);
    CHostNode* found = FindChild(Index);
    if (!found)
        return E_FAIL;
    if (Descriptor)
        VariantInit(Descriptor);
    *Child = static_cast<ITsDocument*>(found);
    found->AddRef();
    return S_OK;
}

HRESULT CHostNode::Insert(const VARIANT& index, CHostNode* node, bool isProtected, VARIANT* descriptor)
{
    try {
        ChildEntry entry{{}, node, isProtected};
        VariantInit(&entry.index);
        HRESULT hr = VariantCopy(&entry.index, &index);
        if (FAILED(hr))
            return hr;
        if (descriptor) {
            VariantInit(descriptor);
            IDispatch* d = NewHostDescriptor();
            if (!d) {
                VariantClear(&entry.index);
                return E_OUTOFMEMORY;
            }
            descriptor->vt = VT_DISPATCH;
            descriptor->punkVal = d;
        }
        m_children.push_back(entry);
        node->AddRef();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CHostNode::CreateChild(VARIANT Index, VARIANT Type, VARIANT_BOOL Protected, VARIANT* Descriptor,
                               IDispatch** Child)
{
    Record("CreateChild " + VariantText(Index) + " type " + VariantText(Type) +
           (Protected == VARIANT_TRUE ? " protected" : "") + (Descriptor ? " descriptor" : ""));
    if (!Child)
        return E_POINTER;
    *Child = nullptr;
    LONG type = typeOf(Type);
    if (type < 0 || std::find(m_ownRules.failingTypes.begin(), m_ownRules.failingTypes.end(), type) !=
                        m_ownRules.failingTypes.end())
        return E_FAIL;
    std::u16string name = Index.vt == VT_BSTR ? std::u16string(com::WideView(Index.bstrVal))
                                              : com::WideFromUtf8(VariantText(Index));
    CHostNode* node = NewHostNode(type, name, &m_ownRules);
    if (!node)
        return E_OUTOFMEMORY;
    HRESULT hr = Insert(Index, node, Protected == VARIANT_TRUE, Descriptor);
    if (FAILED(hr)) {
        node->Release();
        return hr;
    }
    *Child = static_cast<ITsDocument*>(node); // the reference made with the node
    return S_OK;
}

HRESULT CHostNode::AddChild(VARIANT Index, IDispatch* Child, VARIANT_BOOL Protected, VARIANT* Descriptor)
{
    Record("AddChild " + VariantText(Index) + (Protected == VARIANT_TRUE ? " protected" : ""));
    if (!Child)
        return E_POINTER;
    IHostRecord* record = nullptr;
    if (FAILED(Child->QueryInterface(IID_IHostRecord, reinterpret_cast<void**>(&record))))
        return E_INVALIDARG;
    // Only the host's own nodes can be children.
    auto* node = dynamic_cast<CHostNode*>(record);
    HRESULT hr = node ? Insert(Index, node, Protected == VARIANT_TRUE, Descriptor) : E_INVALIDARG;
    record->Release();
    return hr;
}

HRESULT CHostNode::GetNode(VARIANT Index, VARIANT_BOOL Load, IDispatch** Node)
{
    Record("GetNode " + VariantText(Index) + (Load == VARIANT_TRUE ? " load" : ""));
    if (!Node)
        return E_POINTER;
    *Node = nullptr;
    if (Index.vt == VT_I4 || Index.vt == VT_I2) {
        LONG n = Index.vt == VT_I4 ? Index.lVal : Index.iVal;
        if (n < 0 || static_cast<size_t>(n) >= m_children.size())
            return E_FAIL;
        *Node = static_cast<ITsDocument*>(m_children[n].node);
        m_children[n].node->AddRef();
        return S_OK;
    }
    return GetChild(Index, nullptr, nullptr, Node);
}

HRESULT CHostNode::Close()
{
    Record("Close");
    return S_OK;
}

HRESULT CHostNode::Open(VARIANT Source, ITsFilters*)
{
    Record("Open " + VariantText(Source));
    return S_OK;
}

HRESULT CHostNode::EndObject()
{
    Record("EndObject");
    return S_OK;
}

HRESULT CHostNode::AppendDrawColor2(LONG Color)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "AppendDrawColor2 %06X", static_cast<unsigned>(Color));
    Record(buf);
    return S_OK;
}

HRESULT CHostNode::AppendFillColor2(LONG Color)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "AppendFillColor2 %06X", static_cast<unsigned>(Color));
    Record(buf);
    return S_OK;
}

HRESULT CHostNode::AppendPen(LONG Pen)
{
    Record("AppendPen " + std::to_string(Pen));
    return S_OK;
}

HRESULT CHostNode::AppendLineWidth(LONG Width)
{
    Record("AppendLineWidth " + std::to_string(Width));
    return S_OK;
}

HRESULT CHostNode::AppendDrawMode(LONG Mode)
{
    Record("AppendDrawMode " + std::to_string(Mode));
    return S_OK;
}

HRESULT CHostNode::AppendLayer(LONG Layer)
{
    Record("AppendLayer " + std::to_string(Layer));
    return S_OK;
}

HRESULT CHostNode::AppendLine(LONG X1, LONG Y1, LONG X2, LONG Y2)
{
    Record("AppendLine " + std::to_string(X1) + "," + std::to_string(Y1) + " " + std::to_string(X2) + "," +
           std::to_string(Y2));
    return S_OK;
}

HRESULT CHostNode::AppendPolygon(LONG Count, const POINT* Points, LONG Filled)
{
    Record("AppendPolygon " + std::to_string(Count) + " [" + points(Count, Points) + "] " + std::to_string(Filled));
    return S_OK;
}

HRESULT CHostNode::AppendPolyPolygon(LONG Contours, const LONG* Counts, LONG Total, const POINT* Points, LONG Filled)
{
    std::string counts;
    for (LONG i = 0; Counts && i < Contours; ++i)
        counts += (i ? " " : "") + std::to_string(Counts[i]);
    Record("AppendPolyPolygon " + std::to_string(Contours) + " (" + counts + ") " + std::to_string(Total) + " [" +
           points(Total, Points) + "] " + std::to_string(Filled));
    return S_OK;
}

HRESULT CHostNode::AppendEllipse(LONG X, LONG Y, LONG Major, LONG Minor, float Tilt, LONG Filled)
{
    Record("AppendEllipse " + std::to_string(X) + "," + std::to_string(Y) + " " + std::to_string(Major) + " " +
           std::to_string(Minor) + " " + NumberText(Tilt) + " " + std::to_string(Filled));
    return S_OK;
}

HRESULT CHostNode::AppendArc3(LONG X, LONG Y, LONG Major, LONG Minor, float Start, float Span, float Tilt)
{
    Record("AppendArc3 " + std::to_string(X) + "," + std::to_string(Y) + " " + std::to_string(Major) + " " +
           std::to_string(Minor) + " " + NumberText(Start) + " " + NumberText(Span) + " " + NumberText(Tilt));
    return S_OK;
}

HRESULT CHostNode::AppendCircle(LONG X, LONG Y, LONG Radius, LONG Filled)
{
    Record("AppendCircle " + std::to_string(X) + "," + std::to_string(Y) + " " + std::to_string(Radius) + " " +
           std::to_string(Filled));
    return S_OK;
}

HRESULT CHostNode::AppendText(LONG X, LONG Y, BSTR Text)
{
    Record("AppendText " + std::to_string(X) + "," + std::to_string(Y) + " \"" + Utf8(Text) + "\"");
    return S_OK;
}

HRESULT CHostNode::AppendVectorTextStart(BSTR Text)
{
    Record("AppendVectorTextStart \"" + Utf8(Text) + "\"");
    return S_OK;
}

HRESULT CHostNode::AppendVectorTextEnd()
{
    Record("AppendVectorTextEnd");
    return S_OK;
}

HRESULT CHostNode::AppendTextElement(LONG MinX, LONG MinY, LONG MaxX, LONG MaxY)
{
    Record("AppendTextElement " + std::to_string(MinX) + "," + std::to_string(MinY) + " " + std::to_string(MaxX) +
           "," + std::to_string(MaxY));
    return S_OK;
}

HRESULT CHostNode::AppendLogFont(LONG Size, const void* LogFont)
{
    Record("AppendLogFont " + std::to_string(Size) + (LogFont ? "" : " null"));
    return S_OK;
}

HRESULT CHostNode::AppendDib(LONG MinX, LONG MinY, LONG MaxX, LONG MaxY, LONG Size, const void* Bits,
                             DWORD RasterOperation)
{
    char op[16];
    std::snprintf(op, sizeof op, "%06X", static_cast<unsigned>(RasterOperation));
    Record("AppendDib " + std::to_string(MinX) + "," + std::to_string(MinY) + " " + std::to_string(MaxX) + "," +
           std::to_string(MaxY) + " " + std::to_string(Size) + (Bits ? " bytes " : " null ") + op);
    return S_OK;
}

HRESULT CHostNode::StartClipRegion(LONG Count, const POINT* Points)
{
    Record("StartClipRegion " + std::to_string(Count) + " [" + points(Count, Points) + "]");
    return S_OK;
}

HRESULT CHostNode::EndClipRegion()
{
    Record("EndClipRegion");
    return S_OK;
}

HRESULT CHostNode::CreateRasterStorage(LONG Columns, LONG Rows, LONG BitsPerPixel, LONG XResolution,
                                       LONG YResolution, BSTR Compression, LONG ColorCount, const DWORD*)
{
    Record("CreateRasterStorage " + std::to_string(Columns) + "x" + std::to_string(Rows) + " " +
           std::to_string(BitsPerPixel) + " bpp " + std::to_string(XResolution) + "," + std::to_string(YResolution) +
           " \"" + Utf8(Compression) + "\" colours " + std::to_string(ColorCount));
    if (Columns <= 0 || Rows <= 0 || BitsPerPixel <= 0 || BitsPerPixel > 32)
        return E_INVALIDARG;
    try {
        m_bitsPerPixel = BitsPerPixel;
        m_rasterRows = Rows;
        m_rasterBytesPerRow = static_cast<LONG>((static_cast<long long>(Columns) * BitsPerPixel + 7) / 8);
        m_raster.assign(static_cast<size_t>(m_rasterBytesPerRow) * static_cast<size_t>(Rows), 0);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CHostNode::AddScanline1(LONG RasterType, LONG Row, LONG Count, LONG Bytes, const BYTE* Data)
{
    Record("AddScanline1 " + std::to_string(RasterType) + " row " + std::to_string(Row) + " " +
           std::to_string(Count) + " " + std::to_string(Bytes));
    if (!Data || Row < 0 || Row >= m_rasterRows || Bytes < 0)
        return E_INVALIDARG;
    size_t n = static_cast<size_t>(std::min(Bytes, m_rasterBytesPerRow));
    std::memcpy(m_raster.data() + static_cast<size_t>(Row) * static_cast<size_t>(m_rasterBytesPerRow), Data, n);
    return S_OK;
}

HRESULT CHostNode::GetDib(VARIANT* Dib)
{
    Record("GetDib");
    if (!Dib)
        return E_POINTER;
    VariantInit(Dib);
    return E_NOTIMPL;
}

std::string CHostNode::Tree()
{
    std::string out;
    AppendTree(out, 0, false);
    return out;
}

void CHostNode::AppendTree(std::string& out, int depth, bool isProtected)
{
    std::string pad(static_cast<size_t>(depth) * 2, ' ');
    out += pad + std::to_string(m_type) + " " + Utf8(m_name) + (isProtected ? " protected" : "") + "\n";
    for (const AttributeEntry& a : m_attributes)
        out += pad + "  @" + Utf8(a.name) + " = " + VariantText(a.value) + " (" + std::to_string(a.type) + ")\n";
    for (const ChildEntry& c : m_children)
        c.node->AppendTree(out, depth + 1, c.isProtected);
}

} // namespace engine
