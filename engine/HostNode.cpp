/*
 * Builds an in-memory document tree that a filter can read and fill through COM interfaces, and
 * keeps a record of the calls made on it. One class serves as every node type, and Answers decides
 * by m_type which interfaces a node offers. Recorded methods first ask Counted: in counting mode
 * it tallies the call, otherwise a text line goes to m_calls. Drawing calls also store their data
 * in m_drawing for replay. Children are held by reference in m_children, with two maps for lookup
 * by name or number, and raster rows collect in m_raster until GetDib packs them.
 */
#include "engine/HostNode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/HostObjects.h"
#include "platform/com/WideText.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/wingdi.h"
#include "platform/win32/global_memory.h"

namespace engine {

namespace {

// Gives the points as pairs parted by spaces, for example "0,0 10,5". A null array or a count of 0
// or less gives an empty string.
std::string points(LONG count, const POINT* p)
{
    std::string out;
    for (LONG i = 0; p && i < count; ++i)
        out += (i ? " " : "") + std::to_string(p[i].x) + "," + std::to_string(p[i].y);
    return out;
}

bool isNumberIndex(const VARIANT& v) { return v.vt == VT_I2 || v.vt == VT_I4 || v.vt == VT_UI1; }

// Expects a variant that isNumberIndex has accepted. The three widths become one LONG, so a 2-byte
// 5 and a 4-byte 5 name the same child.
LONG numberOfIndex(const VARIANT& v) { return v.vt == VT_I2 ? v.iVal : v.vt == VT_UI1 ? v.bVal : v.lVal; }

// The result -1 marks a variant of another type; CreateChild refuses negative types, so it needs
// no separate error.
LONG typeOf(const VARIANT& v)
{
    switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    default: return -1;
    }
}

} // namespace

// The node comes back with one reference that the caller must release. Null means the node could
// not be allocated.
CHostNode* NewHostNode(LONG type, std::u16string name, const HostRules* rules)
{
    auto* node = new (std::nothrow) CHostNode(type, std::move(name), rules);
    if (node)
        node->AddRef();
    return node;
}

CHostNode::CHostNode(LONG type, std::u16string name, const HostRules* rules) : m_type(type), m_name(std::move(name))
{
    // The rules are copied, so the caller's object need not outlive the node. CreateChild passes
    // this copy on to the nodes below.
    if (rules)
        m_ownRules = *rules;
    if (m_ownRules.countCallsOnly)
        m_drawing.KeepNothing();
}

// Returns true when the node only counts calls, which tells the caller to skip its text line. That
// holds even if a new entry could not be stored, since the mode and not the tally decides.
bool CHostNode::Counted(const char* kind)
{
    if (!m_ownRules.countCallsOnly)
        return false;
    // A kind is known by the address of its name: each call site passes the same literal.
    // The kind counted last moves to the front, where a run of it is found at once.
    for (size_t i = 0; i < m_callCounts.size(); ++i) {
        if (m_callCounts[i].kind == kind) {
            ++m_callCounts[i].calls;
            if (i)
                std::swap(m_callCounts[i], m_callCounts[0]);
            return true;
        }
    }
    try {
        m_callCounts.push_back({kind, 1});
    } catch (const std::bad_alloc&) {
    }
    return true;
}

void CHostNode::Record(std::string line) { m_calls.push_back(std::move(line)); }

std::vector<std::pair<std::string, size_t>> CHostNode::CallCounts() const
{
    // Counts are added up by the text of the name, so entries whose literals had different
    // addresses still merge. A recorded line counts under its first word: "AppendLine 0,0 5,5"
    // adds 1 to "AppendLine", and a line without a space counts whole. The map also puts the
    // result in name order.
    std::map<std::string, size_t> counts;
    for (const CallCount& count : m_callCounts)
        counts[count.kind] += count.calls;
    for (const std::string& call : m_calls)
        ++counts[call.substr(0, call.find(' '))];
    return {counts.begin(), counts.end()};
}

CHostNode::~CHostNode()
{
    // The lines of a nested node are copied to the shared rules, because they would otherwise be
    // gone with the node.
    if (m_nested)
        for (const std::string& call : m_calls)
            NestedImageRules().documentCalls.push_back(call);
    for (AttributeEntry& a : m_attributes)
        VariantClear(&a.value);
    // Drops the references the list owns, those taken in Insert. A child that someone else still
    // holds lives on without its parent.
    for (ChildEntry& c : m_children) {
        VariantClear(&c.index);
        c.node->Release();
        if (c.descriptor)
            c.descriptor->Release();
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
    // Refusals come first, so a rule can deny even IUnknown or an interface that the type would
    // otherwise offer.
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
    // IDispatch can be reached through several bases, so the path through ITsDocument is fixed
    // here. Requests for IUnknown and IDispatch thus give the same pointer, as COM identity
    // requires, and GetChild, GetNode and CreateChild hand out nodes by the same path. Every
    // interface that Answers accepts needs a branch in this chain; without one the caller would
    // get S_OK and a null pointer.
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

// The result points into m_attributes, so a later PutAttribute may move or change it. Null means
// there is no such name.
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

// A string is looked up in the name map and a number in the number map, so a child inserted under
// the number 5 is not found as "5". Other variant types find nothing.
CHostNode* CHostNode::FindChild(const VARIANT& index) const
{
    if (index.vt == VT_BSTR)
        return FindChild(std::u16string(com::WideView(index.bstrVal)));
    if (!isNumberIndex(index))
        return nullptr;
    const auto found = m_childByNumber.find(numberOfIndex(index));
    return found == m_childByNumber.end() ? nullptr : found->second;
}

CHostNode* CHostNode::FindChild(const std::u16string& name) const
{
    const auto found = m_childByName.find(name);
    return found == m_childByName.end() ? nullptr : found->second;
}

HRESULT CHostNode::GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value)
{
    if (!Counted("GetAttribute"))
        Record("GetAttribute " + Utf8(Name));
    if (!Value)
        return E_POINTER;
    for (const AttributeEntry& a : m_attributes) {
        if (a.name != com::WideView(Name))
            continue;
        // Value is initialised without being cleared, so it must not hold anything the caller
        // still has to free. When no attribute matches, Value and Type are left untouched.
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
    if (!Counted("PutAttribute"))
        Record("PutAttribute " + Utf8(Name) + " = " + VariantText(Value) + " (" + std::to_string(Type) + ")");
    try {
        std::u16string name(com::WideView(Name));
        if (name.empty())
            return E_INVALIDARG;
        // An existing name is overwritten in place, so names stay unique and Tree shows them in
        // the order they were first put.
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
        // The list's entry takes over the copied variant, so it is not cleared here; the
        // destructor does that.
        m_attributes.push_back(entry);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CHostNode::GetChild(VARIANT Index, VARIANT* Descriptor, VARIANT* ParentIndex, IDispatch** Child)
{
    if (!Counted("GetChild"))
        Record("GetChild " + VariantText(Index));
    if (!Child)
        return E_POINTER;
    *Child = nullptr;
    // ParentIndex is emptied before the search and so is valid even when no child is found, while
    // Descriptor is set just on success.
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

// Lists a node under an index and takes a reference of its own. That reference is added last, so
// after a failure the caller's reference is unchanged and still the caller's to release.
HRESULT CHostNode::Insert(const VARIANT& index, CHostNode* node, bool isProtected, VARIANT* descriptor)
{
    try {
        ChildEntry entry{{}, node, isProtected, nullptr};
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
            entry.descriptor = d;
            // The descriptor has two owners: the variant handed back holds one reference and the
            // list the other, which the destructor releases.
            d->AddRef();
        }
        m_children.push_back(entry);
        try {
            // A later child under an index already taken is listed but not found by it.
            if (index.vt == VT_BSTR)
                m_childByName.emplace(std::u16string(com::WideView(index.bstrVal)), node);
            else if (isNumberIndex(index))
                m_childByNumber.emplace(numberOfIndex(index), node);
        } catch (const std::bad_alloc&) {
            // The entry must go, because the node's reference has not been taken yet and the
            // destructor would release one that the list does not own.
            m_children.pop_back();
            throw;
        }
        node->AddRef();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CHostNode::CreateChild(VARIANT Index, VARIANT Type, VARIANT_BOOL Protected, VARIANT* Descriptor,
                               IDispatch** Child)
{
    if (!Counted("CreateChild"))
        Record("CreateChild " + VariantText(Index) + " type " + VariantText(Type) +
               (Protected == VARIANT_TRUE ? " protected" : "") + (Descriptor ? " descriptor" : ""));
    if (!Child)
        return E_POINTER;
    *Child = nullptr;
    LONG type = typeOf(Type);
    // The rules can name types whose creation fails. They get the same E_FAIL as a Type that is
    // neither VT_I2 nor VT_I4.
    if (type < 0 || std::find(m_ownRules.failingTypes.begin(), m_ownRules.failingTypes.end(), type) !=
                        m_ownRules.failingTypes.end())
        return E_FAIL;
    // A child without a string index is named by the text of its index, which is what Tree then
    // shows.
    std::u16string name = Index.vt == VT_BSTR ? std::u16string(com::WideView(Index.bstrVal))
                                              : com::WideFromUtf8(VariantText(Index));
    CHostNode* node = NewHostNode(type, name, &m_ownRules);
    if (!node)
        return E_OUTOFMEMORY;
    // On success the node has two references: the one it was made with, which goes to the caller,
    // and the one Insert took for the list. On failure, releasing the first destroys the node.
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
    if (!Counted("AddChild"))
        Record("AddChild " + VariantText(Index) + (Protected == VARIANT_TRUE ? " protected" : ""));
    if (!Child)
        return E_POINTER;
    // The query turns away objects that do not know IHostRecord, and the cast below then checks
    // the class itself. The query's reference can be released after Insert, which has taken its
    // own.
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
    if (!Counted("GetNode"))
        Record("GetNode " + VariantText(Index) + (Load == VARIANT_TRUE ? " load" : ""));
    if (!Node)
        return E_POINTER;
    *Node = nullptr;
    // A 2-byte or 4-byte integer is a position here, while GetChild treats it as a key. With a
    // single child inserted under 5, GetNode finds it at 0 and fails at 5, but GetChild finds it
    // at 5.
    if (Index.vt == VT_I4 || Index.vt == VT_I2) {
        LONG n = Index.vt == VT_I4 ? Index.lVal : Index.iVal;
        if (n < 0 || static_cast<size_t>(n) >= m_children.size())
            return E_FAIL;
        *Node = static_cast<ITsDocument*>(m_children[n].node);
        m_children[n].node->AddRef();
        return S_OK;
    }
    // Other indexes go through GetChild, so such a call also leaves a GetChild entry in the
    // record.
    return GetChild(Index, nullptr, nullptr, Node);
}

HRESULT CHostNode::Close()
{
    if (!Counted("Close"))
        Record("Close");
    return S_OK;
}

HostImageRules& NestedImageRules()
{
    // There is one set for the whole process, built on first use, so a change applies to every
    // document opened after it.
    static HostImageRules rules;
    return rules;
}

HRESULT CHostNode::Open(VARIANT Source, ITsFilters*)
{
    IStream* stream = nullptr;
    // A source that is not a stream is recorded and accepted with S_OK, without anything being
    // read.
    if (Source.vt != VT_UNKNOWN || !Source.punkVal ||
        FAILED(Source.punkVal->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)))) {
        if (!Counted("Open"))
            Record("Open " + VariantText(Source));
        return S_OK;
    }
    // The stream's bytes are kept and shown (the first 32 as hex).
    HRESULT hr = S_OK;
    try {
        // A second Open replaces the earlier bytes instead of adding to them.
        m_opened.clear();
        BYTE buffer[4096];
        ULONG got = 0;
        while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0)
            m_opened.insert(m_opened.end(), buffer, buffer + got);
        if (!Counted("Open")) {
            std::string line = "Open stream " + std::to_string(m_opened.size()) + " bytes";
            char hex[4];
            for (size_t i = 0; i < m_opened.size() && i < 32; ++i) {
                // The first byte brings a leading space and the rest follow without a gap: 42 and
                // 4D show as " 424D". The buffer holds that space, two digits and the ending zero.
                std::snprintf(hex, sizeof hex, "%s%02X", i ? "" : " ", m_opened[i]);
                line += hex;
            }
            Record(line + (m_opened.size() > 32 ? "..." : ""));
        }
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    stream->Release();
    if (FAILED(hr) || m_type != TS_DOCUMENT)
        return hr;
    // The Open line is recorded by now, so cutting the record back in MakeNestedImage leaves it in
    // place.
    return MakeNestedImage(NestedImageRules());
}

// Builds the tree of an opened picture: a protected "Contents", in it a container under index 0,
// and in that a raster block under index 0. The rules can make it fail at once, leave out the
// block or leave out the pixels.
HRESULT CHostNode::MakeNestedImage(const HostImageRules& rules)
{
    if (rules.openFails)
        return E_FAIL;
    // What the stand-in builds for itself is not part of the record.
    const size_t recorded = m_calls.size();
    // The destructor runs on every return below, failures included, and cuts the record back to
    // its earlier length.
    struct Forget {
        std::vector<std::string>& calls;
        size_t keep;
        ~Forget() { calls.resize(keep); }
    } forget{m_calls, recorded};
    VARIANT index, type;
    VariantInit(&index);
    index.vt = VT_BSTR;
    index.bstrVal = SysAllocString(u"Contents");
    VariantInit(&type);
    type.vt = VT_I4;
    type.lVal = TS_CONTENTS;
    IDispatch* contents = nullptr;
    HRESULT hr = index.bstrVal ? CreateChild(index, type, VARIANT_TRUE, nullptr, &contents) : E_OUTOFMEMORY;
    VariantClear(&index);
    if (FAILED(hr))
        return hr;
    index.vt = VT_I4;
    index.lVal = 0;
    type.lVal = TS_CONTAINER;
    IDispatch* node = nullptr;
    // CreateChild handed the pointer out by way of ITsDocument, so the cast must go back the same
    // way to reach the node.
    hr = static_cast<CHostNode*>(static_cast<ITsDocument*>(contents))->CreateChild(index, type, VARIANT_FALSE, nullptr, &node);
    // This drops just the reference that CreateChild handed out; the parent's list keeps the node
    // alive.
    contents->Release();
    // With noRasterBlock set, hr can still be a success here: the document opens, but its
    // container is empty.
    if (FAILED(hr) || rules.noRasterBlock) {
        if (node)
            node->Release();
        return hr;
    }
    type.lVal = TS_RASTER_BLOCK;
    IDispatch* block = nullptr;
    hr = static_cast<CHostNode*>(static_cast<ITsDocument*>(node))->CreateChild(index, type, VARIANT_FALSE, nullptr, &block);
    node->Release();
    if (FAILED(hr))
        return hr;
    auto* raster = static_cast<CHostNode*>(static_cast<ITsDocument*>(block));
    VARIANT bits;
    VariantInit(&bits);
    bits.vt = VT_I4;
    bits.lVal = rules.bitsPerPixel;
    BSTR name = SysAllocString(u"BitsPerPixel");
    hr = name ? raster->PutAttribute(name, bits, 2) : E_OUTOFMEMORY;
    SysFreeString(name);
    if (SUCCEEDED(hr) && rules.supplyDib) {
        // One pixel is enough for GetDib to succeed. At 24 bits it takes 3 bytes, and FF in each
        // makes it white; at 8 bits FF is index 255, the last entry of the grey table and white as
        // well. A bit count outside 1 to 32 is refused, and Open returns that error.
        hr = raster->MakeRasterStorage(1, 1, rules.bitsPerPixel, 0, nullptr);
        if (SUCCEEDED(hr))
            std::fill(raster->m_raster.begin(), raster->m_raster.end(), BYTE{0xFF});
    }
    raster->m_calls.clear(); // the picture's making is the host's own business
    block->Release();
    return hr;
}

HRESULT CHostNode::EndObject()
{
    if (!Counted("EndObject"))
        Record("EndObject");
    return S_OK;
}

HRESULT CHostNode::AppendDrawColor2(LONG Color)
{
    // In counting mode the call ends here, with neither text nor drawing data stored. The other
    // drawing methods below start the same way.
    if (Counted("AppendDrawColor2"))
        return S_OK;
    char buf[40];
    // The format sets a minimum of six digits: 255 shows as 0000FF, while a negative colour takes
    // eight.
    std::snprintf(buf, sizeof buf, "AppendDrawColor2 %06X", static_cast<unsigned>(Color));
    Record(buf);
    m_drawing.Keep(HostDrawCall::DrawColor, {Color});
    return S_OK;
}

HRESULT CHostNode::AppendFillColor2(LONG Color)
{
    if (Counted("AppendFillColor2"))
        return S_OK;
    char buf[40];
    std::snprintf(buf, sizeof buf, "AppendFillColor2 %06X", static_cast<unsigned>(Color));
    Record(buf);
    m_drawing.Keep(HostDrawCall::FillColor, {Color});
    return S_OK;
}

HRESULT CHostNode::AppendPen(LONG Pen)
{
    if (Counted("AppendPen"))
        return S_OK;
    Record("AppendPen " + std::to_string(Pen));
    m_drawing.Keep(HostDrawCall::Pen, {Pen});
    return S_OK;
}

HRESULT CHostNode::AppendLineWidth(LONG Width)
{
    if (Counted("AppendLineWidth"))
        return S_OK;
    Record("AppendLineWidth " + std::to_string(Width));
    m_drawing.Keep(HostDrawCall::LineWidth, {Width});
    return S_OK;
}

HRESULT CHostNode::AppendDrawMode(LONG Mode)
{
    if (Counted("AppendDrawMode"))
        return S_OK;
    Record("AppendDrawMode " + std::to_string(Mode));
    m_drawing.Keep(HostDrawCall::DrawMode, {Mode});
    return S_OK;
}

HRESULT CHostNode::AppendLayer(LONG Layer)
{
    if (Counted("AppendLayer"))
        return S_OK;
    Record("AppendLayer " + std::to_string(Layer));
    m_drawing.Keep(HostDrawCall::Layer, {Layer});
    return S_OK;
}

HRESULT CHostNode::AppendLine(LONG X1, LONG Y1, LONG X2, LONG Y2)
{
    if (Counted("AppendLine"))
        return S_OK;
    Record("AppendLine " + std::to_string(X1) + "," + std::to_string(Y1) + " " + std::to_string(X2) + "," +
           std::to_string(Y2));
    m_drawing.Keep(HostDrawCall::Line, {X1, Y1, X2, Y2});
    return S_OK;
}

HRESULT CHostNode::AppendPolygon(LONG Count, const POINT* Points, LONG Filled)
{
    if (Counted("AppendPolygon"))
        return S_OK;
    // The text shows the raw Filled value, such as -1, while the drawing keeps just whether it was
    // nonzero.
    Record("AppendPolygon " + std::to_string(Count) + " [" + points(Count, Points) + "] " + std::to_string(Filled));
    m_drawing.KeepPoints(HostDrawCall::Polygon, Count, Points, Filled);
    return S_OK;
}

HRESULT CHostNode::AppendPolyPolygon(LONG Contours, const LONG* Counts, LONG Total, const POINT* Points, LONG Filled)
{
    if (Counted("AppendPolyPolygon"))
        return S_OK;
    // Two contours of 3 and 4 points read "AppendPolyPolygon 2 (3 4) 7", followed by the points
    // and the Filled value.
    std::string counts;
    for (LONG i = 0; Counts && i < Contours; ++i)
        counts += (i ? " " : "") + std::to_string(Counts[i]);
    Record("AppendPolyPolygon " + std::to_string(Contours) + " (" + counts + ") " + std::to_string(Total) + " [" +
           points(Total, Points) + "] " + std::to_string(Filled));
    m_drawing.KeepPolyPolygon(Contours, Counts, Total, Points, Filled);
    return S_OK;
}

HRESULT CHostNode::AppendEllipse(LONG X, LONG Y, LONG Major, LONG Minor, float Tilt, LONG Filled)
{
    if (Counted("AppendEllipse"))
        return S_OK;
    Record("AppendEllipse " + std::to_string(X) + "," + std::to_string(Y) + " " + std::to_string(Major) + " " +
           std::to_string(Minor) + " " + NumberText(Tilt) + " " + std::to_string(Filled));
    m_drawing.KeepAngles(HostDrawCall::Ellipse, {X, Y, Major, Minor}, {Tilt}, Filled);
    return S_OK;
}

HRESULT CHostNode::AppendArc3(LONG X, LONG Y, LONG Major, LONG Minor, float Start, float Span, float Tilt)
{
    if (Counted("AppendArc3"))
        return S_OK;
    Record("AppendArc3 " + std::to_string(X) + "," + std::to_string(Y) + " " + std::to_string(Major) + " " +
           std::to_string(Minor) + " " + NumberText(Start) + " " + NumberText(Span) + " " + NumberText(Tilt));
    // An arc has no Filled argument, so 0 is stored. The angles must stay in this order, since
    // replay reads them from positions 0 to 2.
    m_drawing.KeepAngles(HostDrawCall::Arc, {X, Y, Major, Minor}, {Start, Span, Tilt}, 0);
    return S_OK;
}

HRESULT CHostNode::AppendCircle(LONG X, LONG Y, LONG Radius, LONG Filled)
{
    if (Counted("AppendCircle"))
        return S_OK;
    Record("AppendCircle " + std::to_string(X) + "," + std::to_string(Y) + " " + std::to_string(Radius) + " " +
           std::to_string(Filled));
    // A circle has no angle, but KeepAngles takes integers together with a Filled flag, which Keep
    // does not.
    m_drawing.KeepAngles(HostDrawCall::Circle, {X, Y, Radius}, {}, Filled);
    return S_OK;
}

HRESULT CHostNode::AppendText(LONG X, LONG Y, BSTR Text)
{
    if (Counted("AppendText"))
        return S_OK;
    Record("AppendText " + std::to_string(X) + "," + std::to_string(Y) + " \"" + Utf8(Text) + "\"");
    m_drawing.KeepText(HostDrawCall::Text, {X, Y}, Text);
    return S_OK;
}

HRESULT CHostNode::AppendVectorTextStart(BSTR Text)
{
    if (Counted("AppendVectorTextStart"))
        return S_OK;
    Record("AppendVectorTextStart \"" + Utf8(Text) + "\"");
    m_drawing.KeepText(HostDrawCall::VectorTextStart, {}, Text);
    return S_OK;
}

HRESULT CHostNode::AppendVectorTextEnd()
{
    if (Counted("AppendVectorTextEnd"))
        return S_OK;
    Record("AppendVectorTextEnd");
    m_drawing.Keep(HostDrawCall::VectorTextEnd);
    return S_OK;
}

HRESULT CHostNode::AppendTextElement(LONG MinX, LONG MinY, LONG MaxX, LONG MaxY, double Angle, LONG Height,
                                     LONG Alignment, BSTR Text)
{
    if (Counted("AppendTextElement"))
        return S_OK;
    Record("AppendTextElement " + std::to_string(MinX) + "," + std::to_string(MinY) + " " + std::to_string(MaxX) +
           "," + std::to_string(MaxY) + " " + NumberText(Angle) + " " + std::to_string(Height) + " " +
           std::to_string(Alignment) + " \"" + Utf8(Text) + "\"");
    // The box comes first because replay reads it from positions 0 to 3.
    m_drawing.KeepText(HostDrawCall::TextElement, {MinX, MinY, MaxX, MaxY, Height, Alignment}, Text);
    return S_OK;
}

HRESULT CHostNode::AppendLogFont(LONG Size, const void* LogFont)
{
    if (Counted("AppendLogFont"))
        return S_OK;
    std::string font;
    // A record of the system's size shows its height, escapement and face name.
    if (LogFont && Size == static_cast<LONG>(sizeof(win32::LOGFONTW))) {
        // The bytes are copied into a local record because the caller's untyped pointer need not
        // be aligned. Zeroing the last character of the face name makes reading it stop inside the
        // record.
        win32::LOGFONTW record;
        std::memcpy(&record, LogFont, sizeof record);
        record.lfFaceName[31] = 0;
        font = " " + std::to_string(record.lfHeight) + " " + std::to_string(record.lfEscapement) + " \"" +
               Utf8(record.lfFaceName) + "\"";
    }
    Record("AppendLogFont " + std::to_string(Size) + (LogFont ? font : " null"));
    m_drawing.KeepBytes(HostDrawCall::LogFont, {}, Size, LogFont);
    return S_OK;
}

HRESULT CHostNode::AppendDib(LONG MinX, LONG MinY, LONG MaxX, LONG MaxY, LONG Size, const void* Bits,
                             DWORD RasterOperation)
{
    if (Counted("AppendDib"))
        return S_OK;
    char op[16];
    std::snprintf(op, sizeof op, "%06X", static_cast<unsigned>(RasterOperation));
    Record("AppendDib " + std::to_string(MinX) + "," + std::to_string(MinY) + " " + std::to_string(MaxX) + "," +
           std::to_string(MaxY) + " " + std::to_string(Size) + (Bits ? " bytes " : " null ") + op);
    // The raster operation is stored as a LONG in fifth place, where replay reads it.
    m_drawing.KeepBytes(HostDrawCall::Dib, {MinX, MinY, MaxX, MaxY, static_cast<LONG>(RasterOperation)}, Size, Bits);
    return S_OK;
}

HRESULT CHostNode::StartClipRegion(LONG Count, const POINT* Points)
{
    if (Counted("StartClipRegion"))
        return S_OK;
    Record("StartClipRegion " + std::to_string(Count) + " [" + points(Count, Points) + "]");
    m_drawing.KeepPoints(HostDrawCall::StartClip, Count, Points, 0);
    return S_OK;
}

HRESULT CHostNode::EndClipRegion()
{
    if (Counted("EndClipRegion"))
        return S_OK;
    Record("EndClipRegion");
    m_drawing.Keep(HostDrawCall::EndClip);
    return S_OK;
}

HRESULT CHostNode::CreateRasterStorage(LONG Columns, LONG Rows, LONG BitsPerPixel, LONG XResolution,
                                       LONG YResolution, BSTR Compression, LONG ColorCount, const DWORD* ColorTable)
{
    if (!Counted("CreateRasterStorage")) {
        std::string table;
        for (LONG i = 0; ColorTable && i < ColorCount && i < 4; ++i) {
            char entry[12];
            std::snprintf(entry, sizeof entry, " %06X", static_cast<unsigned>(ColorTable[i]));
            table += entry;
        }
        Record("CreateRasterStorage " + std::to_string(Columns) + "x" + std::to_string(Rows) + " " +
               std::to_string(BitsPerPixel) + " bpp " + std::to_string(XResolution) + "," +
               std::to_string(YResolution) + " \"" + Utf8(Compression) + "\" colours " + std::to_string(ColorCount) +
               table + (ColorCount > 4 && ColorTable ? " ..." : ""));
    }
    // The storage is made in counting mode as well, since AddScanline1 and GetDib need it there
    // too.
    return MakeRasterStorage(Columns, Rows, BitsPerPixel, ColorCount, ColorTable);
}

HRESULT CHostNode::MakeRasterStorage(LONG columns, LONG rows, LONG bitsPerPixel, LONG colorCount,
                                     const DWORD* colorTable)
{
    // Bad sizes are refused before a member changes, so an earlier raster survives such a call.
    if (columns <= 0 || rows <= 0 || bitsPerPixel <= 0 || bitsPerPixel > 32 || colorCount < 0 || colorCount > 65536)
        return E_INVALIDARG;
    try {
        m_bitsPerPixel = bitsPerPixel;
        m_rasterRows = rows;
        m_rasterColumns = columns;
        // Rows are packed to whole bytes without further padding: 10 columns at 1 bit give (10 +
        // 7) / 8 = 2 bytes. The product is formed in long long because columns times bits can
        // exceed a LONG.
        m_rasterBytesPerRow = static_cast<LONG>((static_cast<long long>(columns) * bitsPerPixel + 7) / 8);
        // Rows start as zeros, so a row that is not delivered stays 0.
        m_raster.assign(static_cast<size_t>(m_rasterBytesPerRow) * static_cast<size_t>(rows), 0);
        // A null table empties the stored one, which lets GetDib make a grey table for low depths.
        m_colorTable.assign(colorTable ? colorTable : nullptr, colorTable ? colorTable + colorCount : nullptr);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CHostNode::AddScanline1(LONG RasterType, LONG Row, LONG Count, LONG Bytes, const BYTE* Data)
{
    if (!Counted("AddScanline1")) {
        std::string bytes;
        for (LONG i = 0; Data && i < Bytes && i < 16; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%s%02X", i ? "" : " ", Data[i]);
            bytes += hex;
        }
        Record("AddScanline1 " + std::to_string(RasterType) + " row " + std::to_string(Row) + " " +
               std::to_string(Count) + " " + std::to_string(Bytes) + bytes + (Bytes > 16 ? "..." : ""));
    }
    if (!Data || Row < 0 || Row >= m_rasterRows || Bytes < 0)
        return E_INVALIDARG;
    // A longer line is cut to the row's size, and a shorter one leaves the rest of the row as it
    // was. With 2-byte rows, a line padded to 4 bytes gives its first 2. RasterType and Count are
    // recorded but do not affect the copy.
    size_t n = static_cast<size_t>(std::min(Bytes, m_rasterBytesPerRow));
    std::memcpy(m_raster.data() + static_cast<size_t>(Row) * static_cast<size_t>(m_rasterBytesPerRow), Data, n);
    return S_OK;
}

HRESULT CHostNode::GetDib(VARIANT* Dib)
{
    if (!Counted("GetDib"))
        Record("GetDib");
    if (!Dib)
        return E_POINTER;
    // Dib is emptied first, so a node without a raster returns E_FAIL together with an empty
    // variant.
    VariantInit(Dib);
    if (m_raster.empty())
        return E_FAIL;
    // A packed DIB: header, colour table, rows top-down padded to 4 bytes.
    gdi::BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = m_rasterColumns;
    // The negative height marks the rows as top-down, the order in which m_raster holds them.
    header.biHeight = -m_rasterRows;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(m_bitsPerPixel);
    header.biCompression = gdi::BI_RGB;
    // Rounds the row up to a multiple of 4: 5 bytes become 8, and 8 stay 8.
    const size_t stride = (static_cast<size_t>(m_rasterBytesPerRow) + 3) & ~size_t{3};
    header.biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(m_rasterRows));
    header.biClrUsed = static_cast<DWORD>(m_colorTable.size());
    std::vector<DWORD> table = m_colorTable;
    // Depths up to 8 bits hold palette indexes, so a grey ramp is made when no table was given. At
    // 4 bits n is 16 and entry 1 is 255 / 15 = 17, repeated in the three colour bytes as 111111;
    // the last entry is FFFFFF.
    if (table.empty() && m_bitsPerPixel <= 8)
        for (DWORD i = 0, n = DWORD{1} << m_bitsPerPixel; i < n; ++i)
            table.push_back((i * 255 / (n - 1)) * 0x010101u);
    const size_t size = sizeof header + table.size() * sizeof(DWORD) + header.biSizeImage;
    // GHND asks for zeroed memory, so the padding after each row is 0 without being written.
    win32::HGLOBAL block = win32::GlobalAlloc(win32::GHND, size);
    auto* bytes = static_cast<BYTE*>(block ? win32::GlobalLock(block) : nullptr);
    if (!bytes) {
        win32::GlobalFree(block);
        return E_OUTOFMEMORY;
    }
    std::memcpy(bytes, &header, sizeof header);
    if (!table.empty())
        std::memcpy(bytes + sizeof header, table.data(), table.size() * sizeof(DWORD));
    BYTE* bits = bytes + sizeof header + table.size() * sizeof(DWORD);
    // Rows are copied one at a time because they lie closer together in m_raster than in the DIB
    // whenever the stride was rounded up.
    for (LONG r = 0; r < m_rasterRows; ++r)
        std::memcpy(bits + static_cast<size_t>(r) * stride,
                    m_raster.data() + static_cast<size_t>(r) * static_cast<size_t>(m_rasterBytesPerRow),
                    static_cast<size_t>(m_rasterBytesPerRow));
    win32::GlobalUnlock(block);
    Dib->vt = TS_DIB_VARIANT_TYPE;
    // The variant now carries the block's handle and the node keeps no copy of it, so freeing the
    // block falls to the receiver.
    Dib->byref = block;
    return S_OK;
}

std::string CHostNode::Tree()
{
    std::string out;
    AppendTree(out, 0, false);
    return out;
}

// Writes this node's line, then its attributes, then its children one level deeper in the order
// they were inserted. Protection is stored in the parent's entry and not in the node, so it is
// passed in, and Tree passes false for the root.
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
