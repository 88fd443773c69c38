/*
 * Supplies the small COM objects that a filter asks its host for, and the class table that lets it
 * create them by ProgID. Most of their methods write the call as a line of text, which a reader
 * gets back through IHostRecord; layers, the transform matrix and descriptor attributes are also
 * kept as data, so later calls can read them. RegisterHostClasses walks kHostClasses, giving COM a
 * factory for each class and tying its ProgID to the class id; after that, creation runs through
 * the row's creator function. RevokeHostClasses undoes this with the cookies that registration
 * left in a process-wide list. Descriptors stay out of the table and come from NewHostDescriptor.
 */
#include "engine/HostObjects.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "engine/HostNode.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Object.h"

namespace engine {

namespace {

// What every recorded object has.
class CRecorded : public IHostRecord {
public:
    // Hands out the live list, not a copy: it is valid only while the object lives, and later
    // calls on the object change it.
    const std::vector<std::string>& Calls() override { return m_calls; }
    // These objects have no children, so the tree is just the calls in order, one per line, each
    // ended by a newline.
    std::string Tree() override
    {
        std::string out;
        for (const std::string& c : m_calls)
            out += c + "\n";
        return out;
    }

protected:
    void Record(std::string line) { m_calls.push_back(std::move(line)); }
    std::vector<std::string> m_calls;
};

// IDispatch is answered through the class's own interface, so both ids lead to the same base. The
// count is written by hand and has to follow the number of entries.
#define HOST_INTERFACES(Class, Interface)                                                                              \
    static const com::InterfaceEntry* Interfaces(size_t& count)                                                       \
    {                                                                                                                  \
        static const com::InterfaceEntry entries[] = {com::Entry<Class, Interface>(IID_##Interface),                   \
                                                      com::Entry<Class, Interface>(IID_IDispatch),                     \
                                                      com::Entry<Class, IHostRecord>(IID_IHostRecord)};                \
        count = 3;                                                                                                     \
        return entries;                                                                                                \
    }

// Layers sit in a vector at the index the caller chose, so GetLayer reads back what AddLayer
// stored, whatever order the layers came in.
class CHostLayers : public com::ObjectRoot, public com::NoDispatch<ITsLayers>, public CRecorded {
public:
    HOST_INTERFACES(CHostLayers, ITsLayers)

    HRESULT GetLayer(LONG Index, BSTR* Name, LONG* Flags, SHORT* Visible) override
    {
        // Recorded before the index is checked, so a refused call shows up in the list too.
        Record("GetLayer " + std::to_string(Index));
        if (Index < 0 || static_cast<size_t>(Index) >= m_layers.size())
            return E_INVALIDARG;
        // Each output is optional. The name is a fresh BSTR, which the caller has to free.
        const Layer& l = m_layers[static_cast<size_t>(Index)];
        if (Name)
            *Name = SysAllocString(l.name.c_str());
        if (Flags)
            *Flags = l.flags;
        if (Visible)
            *Visible = l.visible;
        return S_OK;
    }
    HRESULT AddLayer(LONG Index, BSTR Name, LONG Flags, SHORT Visible) override
    {
        Record("AddLayer " + std::to_string(Index) + " \"" + Utf8(Name) + "\" " + std::to_string(Flags) + " " +
               std::to_string(Visible));
        // This has to come before the casts: -1 as size_t is the largest value, and adding one
        // wraps to 0, so the resize would empty the list and the assignment would write outside
        // it.
        if (Index < 0)
            return E_INVALIDARG;
        try {
            // Gaps are filled with default layers. AddLayer(3) on an empty list makes four
            // entries, and GetLayer(1) then succeeds with an empty name, flags 0 and visible 0. An
            // index already in use is overwritten.
            if (static_cast<size_t>(Index) >= m_layers.size())
                m_layers.resize(static_cast<size_t>(Index) + 1);
            m_layers[static_cast<size_t>(Index)] = {Name ? std::u16string(Name) : std::u16string(), Flags, Visible};
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

private:
    struct Layer {
        std::u16string name;
        LONG flags = 0;
        SHORT visible = 0;
    };
    std::vector<Layer> m_layers;
};

// SetPen keeps only the numbers. Calls and Tree turn them into lines, so both must run
// FormatPending before they read m_calls.
class CHostPenTable : public com::ObjectRoot, public com::NoDispatch<ITsPenTable>, public CRecorded {
public:
    HOST_INTERFACES(CHostPenTable, ITsPenTable)

    HRESULT SetPen(LONG Index, DWORD Style, double Width, LONG Color) override
    {
        // Growing the list can throw, and an exception must not leave a COM method, so it becomes
        // an HRESULT.
        try {
            m_pending.push_back({Index, Style, Width, Color});
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    // Pens set after this returns are absent from the list until Calls or Tree is asked again.
    const std::vector<std::string>& Calls() override
    {
        FormatPending();
        return m_calls;
    }
    std::string Tree() override
    {
        FormatPending();
        return CRecorded::Tree();
    }

private:
    // A filter sets a whole table on every page, mostly for a host that never asks for the
    // lines: they are written out when asked for.
    struct Pen {
        LONG index;
        DWORD style;
        double width;
        LONG color;
    };
    // Upper-case hex of value, at least digits long (as "%0*X").
    static void AppendHex(std::string& out, unsigned value, int digits)
    {
        // Eight places are enough for a 32-bit value. Digits are produced lowest first and copied
        // out backwards: 0x1A with digits 6 fills text with 'A', '1', then gives four zeros and
        // "1A", so "00001A".
        char text[8];
        int n = 0;
        // The loop runs at least once, so that zero still yields a digit.
        do {
            text[n++] = "0123456789ABCDEF"[value & 0xFu];
            value >>= 4;
        } while (value != 0);
        // Pads but never cuts: a value with more digits than asked for is written in full, so a
        // color of -1 gives "FFFFFFFF" rather than six digits.
        out.append(static_cast<size_t>(digits > n ? digits - n : 0), '0');
        while (n > 0)
            out += text[--n];
    }
    // "SetPen %d %08X %s %06X" with the width as NumberText writes it; a whole width, as
    // filters mostly give, is written without a call to the formatter.
    void FormatPending()
    {
        // Pen 1 with style 0, width 2.0 and color 0xFF becomes "SetPen 1 00000000 2 0000FF".
        for (const Pen& p : m_pending) {
            std::string line = "SetPen " + std::to_string(p.index) + " ";
            AppendHex(line, static_cast<unsigned>(p.style), 8);
            line += ' ';
            // The integer route is only for values it can show exactly. Infinity and NaN have no
            // integer form, the 1e9 limit keeps the cast well in range, and negative zero would
            // lose its sign, so these go to NumberText, as fractions do.
            if (std::isfinite(p.width) && p.width == std::trunc(p.width) && std::fabs(p.width) < 1e9 &&
                !(p.width == 0 && std::signbit(p.width)))
                line += std::to_string(static_cast<long long>(p.width));
            else
                line += NumberText(p.width);
            line += ' ';
            AppendHex(line, static_cast<unsigned>(p.color), 6);
            Record(std::move(line));
        }
        // Without this, the next request would write the same pens a second time.
        m_pending.clear();
    }
    std::vector<Pen> m_pending;
};

// Notes only whether a block was given. The pointer is neither kept nor given a reference, so the
// blocks' lifetime is not affected.
class CHostBlockRefs : public com::ObjectRoot, public com::NoDispatch<ITsBlockRefs>, public CRecorded {
public:
    HOST_INTERFACES(CHostBlockRefs, ITsBlockRefs)

    HRESULT AddBlock(IDispatch* Block) override
    {
        Record(std::string("AddBlock") + (Block ? "" : " null"));
        return Block ? S_OK : E_POINTER;
    }
};

// Link areas are only written down: pages and rectangles are not checked, and both methods answer
// S_OK.
class CHostHyperLink : public com::ObjectRoot, public com::NoDispatch<ITsHyperLink>, public CRecorded {
public:
    HOST_INTERFACES(CHostHyperLink, ITsHyperLink)

    HRESULT AddLinkArea(BSTR Address, BSTR Target, LONG Page, double MinX, double MinY, double MaxX,
                        double MaxY) override
    {
        Record("AddLinkArea \"" + Utf8(Address) + "\" \"" + Utf8(Target) + "\" page " + std::to_string(Page) + " " +
               NumberText(MinX) + "," + NumberText(MinY) + " " + NumberText(MaxX) + "," + NumberText(MaxY));
        return S_OK;
    }
    HRESULT AddPageLinkArea(LONG TargetPage, double X1, double Y1, double X2, double Y2, LONG Page, double MinX,
                            double MinY, double MaxX, double MaxY) override
    {
        Record("AddPageLinkArea " + std::to_string(TargetPage) + " " + NumberText(X1) + "," + NumberText(Y1) + " " +
               NumberText(X2) + "," + NumberText(Y2) + " page " + std::to_string(Page) + " " + NumberText(MinX) + "," +
               NumberText(MinY) + " " + NumberText(MaxX) + "," + NumberText(MaxY));
        return S_OK;
    }
};

class CHostNamedViews : public com::ObjectRoot, public com::NoDispatch<ITsNamedViews>, public CRecorded {
public:
    HOST_INTERFACES(CHostNamedViews, ITsNamedViews)

    HRESULT AddView(BSTR Name, double MinX, double MinY, double MaxX, double MaxY) override
    {
        Record("AddView \"" + Utf8(Name) + "\" " + NumberText(MinX) + "," + NumberText(MinY) + " " + NumberText(MaxX) + "," +
               NumberText(MaxY));
        return S_OK;
    }
    HRESULT Commit() override
    {
        // Commit changes no state; its line shows where it fell among the AddView calls.
        Record("Commit");
        return S_OK;
    }
};

// A 2D affine transform kept as a 3x3 matrix acting on row vectors (x, y, 1).
class CHostDescriptor : public com::ObjectRoot,
                        public com::NoDispatch<ITsDescriptorNative>,
                        public com::NoDispatch<ITsDescriptorAttributes>,
                        public CRecorded {
public:
    // Written out because this class answers two host interfaces. Both bases bring an IDispatch,
    // so one has to be picked for that id: the native one, which is also what NewHostDescriptor
    // returns.
    static const com::InterfaceEntry* Interfaces(size_t& count)
    {
        static const com::InterfaceEntry entries[] = {
            com::Entry<CHostDescriptor, ITsDescriptorNative>(IID_ITsDescriptorNative),
            com::Entry<CHostDescriptor, ITsDescriptorNative>(IID_IDispatch),
            com::Entry<CHostDescriptor, ITsDescriptorAttributes>(IID_ITsDescriptorAttributes),
            com::Entry<CHostDescriptor, IHostRecord>(IID_IHostRecord)};
        count = 4;
        return entries;
    }

    HRESULT PutAttribute(BSTR Name, VARIANT Value, LONG Type) override
    {
        // The call is noted in the descriptor's own list, while the value goes to the inner host
        // node that holds the attributes.
        Record("PutAttribute " + Utf8(Name) + " = " + VariantText(Value) + " (" + std::to_string(Type) + ")");
        return m_attributes->PutAttribute(Name, Value, Type);
    }
    HRESULT GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) override
    {
        Record("GetAttribute " + Utf8(Name));
        return m_attributes->GetAttribute(Name, Type, Value);
    }
    // Looks only at the two off-diagonal entries and compares them exactly with zero. Scale and
    // Translate leave both at zero as long as the matrix stays finite, so mirroring by a negative
    // factor does not count as rotation.
    HRESULT IsRotated(VARIANT_BOOL* Rotated) override
    {
        Record("IsRotated");
        if (!Rotated)
            return E_POINTER;
        *Rotated = (m[0][1] != 0.0 || m[1][0] != 0.0) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT Scale(LONG Operation, double X, double Y, double Z) override
    {
        Record("Scale " + std::to_string(Operation) + " " + NumberText(X) + " " + NumberText(Y) + " " + NumberText(Z));
        // The matrix is 2D, so Z appears in the recorded line but has no effect on the transform.
        double s[3][3] = {{X, 0, 0}, {0, Y, 0}, {0, 0, 1}};
        return Apply(Operation, s);
    }
    HRESULT Translate(LONG Operation, double X, double Y, double Z) override
    {
        Record("Translate " + std::to_string(Operation) + " " + NumberText(X) + " " + NumberText(Y) + " " + NumberText(Z));
        // The offsets belong in the bottom row because points are row vectors; TransformPoint2D
        // adds them from m[2][0] and m[2][1].
        double t[3][3] = {{1, 0, 0}, {0, 1, 0}, {X, Y, 1}};
        return Apply(Operation, t);
    }
    HRESULT TransformPoint2D(double* X, double* Y) override
    {
        if (!X || !Y)
            return E_POINTER;
        // Both inputs are copied first, since *X is overwritten before the new Y is worked out
        // from the old x.
        double x = *X, y = *Y;
        *X = x * m[0][0] + y * m[1][0] + m[2][0];
        *Y = x * m[0][1] + y * m[1][1] + m[2][1];
        return S_OK;
    }
    // The rectangle is recorded only; it neither clips nor changes the matrix. A null one is
    // refused before anything is recorded.
    HRESULT SetClipRect(LONG RectType, const RECTD* Rect) override
    {
        if (!Rect)
            return E_POINTER;
        Record("SetClipRect " + std::to_string(RectType) + " " + NumberText(Rect->left) + "," + NumberText(Rect->top) + " " +
               NumberText(Rect->right) + "," + NumberText(Rect->bottom));
        return S_OK;
    }

    // PutAttribute and GetAttribute use m_attributes unchecked, so the object is usable only once
    // this has succeeded. The node arrives with one reference, which FinalRelease gives back.
    HRESULT FinalConstruct()
    {
        m_attributes = NewHostNode(TS_DESCRIPTOR, u"Descriptor", nullptr);
        return m_attributes ? S_OK : E_OUTOFMEMORY;
    }
    void FinalRelease()
    {
        if (m_attributes)
            m_attributes->Release();
    }

private:
    // Points are row vectors (p times the matrix). Pre-multiplying, as the host's matrices are
    // written (new times current on column vectors), applies the new transform after the
    // current one; post-multiplying applies it first.
    HRESULT Apply(LONG operation, const double t[3][3])
    {
        // With a current scale of 2, Translate by 10 takes x = 1 to 12 under TS_PRE_MULTIPLY (1 *
        // 2 + 10) and to 22 under TS_POST_MULTIPLY ((1 + 10) * 2). The result is built aside
        // because m is read until the last entry is done.
        double r[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                r[i][j] = 0;
                for (int k = 0; k < 3; ++k)
                    r[i][j] += operation == TS_PRE_MULTIPLY ? m[i][k] * t[k][j] : t[i][k] * m[k][j];
            }
        // Replacing discards the product and takes t as it is. An unknown operation returns before
        // m is written, so the old transform survives.
        if (operation == TS_REPLACE)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    r[i][j] = t[i][j];
        else if (operation != TS_PRE_MULTIPLY && operation != TS_POST_MULTIPLY)
            return E_INVALIDARG;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] = r[i][j];
        return S_OK;
    }

    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    CHostNode* m_attributes = nullptr;
};

// Nested documents and raster blocks made by ProgID are host nodes.
template <LONG Type>
HRESULT CreateNode(IUnknown* outer, REFIID riid, void** object)
{
    // The output is cleared before the other checks, so a failure there leaves the caller with
    // null rather than a stale pointer.
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    CHostNode* node = NewHostNode(Type, Type == TS_DOCUMENT ? u"Document" : u"RasterBlock", nullptr);
    if (!node)
        return E_OUTOFMEMORY;
    // Marked before anyone else can hold the node, so that its calls reach NestedImageRules when
    // it is released.
    if (Type == TS_DOCUMENT)
        node->MarkNested();
    // On success QueryInterface adds the caller's reference and Release drops the one from
    // creation. If the interface is refused, that Release is the last one and frees the node.
    HRESULT hr = node->QueryInterface(riid, object);
    node->Release();
    return hr;
}

struct HostClass {
    const char16_t* progId;
    CLSID clsid;
    com::CreatorFunction creator;
};

// Registering and revoking both walk this table, so a new class needs only a row here, with a
// ProgID and class id of its own.
const HostClass kHostClasses[] = {
    {kProgIdDocument, {0x2F7C1001, 0x5A3E, 0x4B1D, {0x8E, 0x10, 0x3C, 0x55, 0x01, 0x00, 0x00, 0x01}}, &CreateNode<TS_DOCUMENT>},
    {kProgIdRasterBlock, {0x2F7C1001, 0x5A3E, 0x4B1D, {0x8E, 0x10, 0x3C, 0x55, 0x01, 0x00, 0x00, 0x02}}, &CreateNode<TS_RASTER_BLOCK>},
    {kProgIdLayers, {0x2F7C1001, 0x5A3E, 0x4B1D, {0x8E, 0x10, 0x3C, 0x55, 0x01, 0x00, 0x00, 0x03}}, &com::CreateInstance<CHostLayers>},
    {kProgIdPenTable, {0x2F7C1001, 0x5A3E, 0x4B1D, {0x8E, 0x10, 0x3C, 0x55, 0x01, 0x00, 0x00, 0x04}}, &com::CreateInstance<CHostPenTable>},
    {kProgIdBlockRefs, {0x2F7C1001, 0x5A3E, 0x4B1D, {0x8E, 0x10, 0x3C, 0x55, 0x01, 0x00, 0x00, 0x05}}, &com::CreateInstance<CHostBlockRefs>},
    {kProgIdNamedViews, {0x2F7C1001, 0x5A3E, 0x4B1D, {0x8E, 0x10, 0x3C, 0x55, 0x01, 0x00, 0x00, 0x06}}, &com::CreateInstance<CHostNamedViews>},
    {kProgIdHyperLink, {0x2F7C1001, 0x5A3E, 0x4B1D, {0x8E, 0x10, 0x3C, 0x55, 0x01, 0x00, 0x00, 0x07}}, &com::CreateInstance<CHostHyperLink>},
};

// Serves both as the list of what to revoke and as the mark that registration has been done.
std::vector<DWORD>& cookies()
{
    static std::vector<DWORD> c;
    return c;
}

} // namespace

HRESULT RegisterHostClasses()
{
    // A repeated call does nothing until RevokeHostClasses has emptied the list.
    if (!cookies().empty())
        return S_OK;
    for (const HostClass& c : kHostClasses) {
        auto* factory = new (std::nothrow) com::ClassFactory(c.creator);
        if (!factory)
            return E_OUTOFMEMORY;
        DWORD cookie = 0;
        HRESULT hr = CoRegisterClassObject(c.clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        factory->Release(); // the table holds it now
        if (FAILED(hr))
            return hr;
        // Stored before the ProgID step, so that RevokeHostClasses can still withdraw the factory
        // if that step fails.
        cookies().push_back(cookie);
        hr = com::RegisterProgID(c.progId, c.clsid);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

void RevokeHostClasses()
{
    for (DWORD cookie : cookies())
        CoRevokeClassObject(cookie);
    // Emptying the list lets RegisterHostClasses work again and keeps a second revoke from using
    // old cookies.
    cookies().clear();
    // Covers the whole table, not just the rows whose registration went through.
    for (const HostClass& c : kHostClasses)
        com::RevokeProgID(c.progId);
}

// Works without RegisterHostClasses, as it goes through no ProgID. The caller owns the returned
// reference; null means that creation failed.
IDispatch* NewHostDescriptor()
{
    IDispatch* d = nullptr;
    if (FAILED(com::CreateInstance<CHostDescriptor>(nullptr, IID_IDispatch, reinterpret_cast<void**>(&d))))
        return nullptr;
    return d;
}

} // namespace engine
