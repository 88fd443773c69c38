/*
 * Runs a generated drawing through the filter and measures the import alone. Drawing writes a page
 * file and a package; TimeImports calls ImportOnce in each iteration, which hands the filter a new
 * CCountingNode as its document and returns how many drawing calls arrived. The count lives in one
 * static counter, so child nodes made by CreateChild add to the same total as the root. ImportOnce
 * clears it before opening, and neither the counter nor the reference counts are guarded by a
 * lock, so imports must not overlap. Median condenses the seconds that TimeImports collects.
 */
#pragma once
// What the import benchmarks share: a host whose nodes keep attributes and children and only
// count drawing calls, the least a host can do, and packages of sample pages written for a run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "filter/TsFilterDWF6.h"
#include "filter/host/TsHost.h"
#include "platform/com/Variant.h"
#include "platform/win32/temp_names.h"
#include "tools/sample_drawing.h"

namespace bench {

// A host node of any kind that keeps attributes and children and counts drawing calls.
class CCountingNode final : public ITsDocument,
                            public ITsContents,
                            public ITsChildren,
                            public ITsContainer,
                            public ITsAttributes,
                            public ITsVectorBlock {
public:
    static inline long long s_calls = 0;

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // IUnknown and IDispatch are answered with the ITsDocument base, the same one GetChild and
        // CreateChild hand out, so a node shows one identity pointer whichever way it was reached.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ITsDocument)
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
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The count is kept in a local because m_refs no longer exists once the node has deleted
        // itself.
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    HRESULT GetAttribute(BSTR Name, VARIANT*, VARIANT* Value) override
    {
        for (auto& a : m_attributes)
            if (a.first == Name)
                return VariantCopy(Value, &a.second);
        return E_INVALIDARG;
    }
    HRESULT PutAttribute(BSTR Name, VARIANT Value, LONG) override
    {
        m_attributes.emplace_back(std::u16string(Name), VARIANT{});
        // VariantCopy frees what its destination holds before writing, so the new slot must be a
        // valid empty variant first. The node then owns its copy, which the destructor clears.
        VariantInit(&m_attributes.back().second);
        return VariantCopy(&m_attributes.back().second, &Value);
    }
    HRESULT GetChild(VARIANT Index, VARIANT*, VARIANT*, IDispatch** Child) override
    {
        *Child = nullptr;
        // Children are found by name alone: one created under a numeric index stays in m_children
        // but cannot be fetched here.
        if (Index.vt != VT_BSTR)
            return E_INVALIDARG;
        const auto found = m_childByName.find(Index.bstrVal);
        if (found == m_childByName.end())
            return E_INVALIDARG;
        found->second->AddRef();
        *Child = static_cast<ITsDocument*>(found->second);
        return S_OK;
    }
    // Makes a new node on each call, even for a name already in use. The node ends with two
    // references, one for m_children and one for the caller, so it outlives the caller's Release
    // until its parent goes.
    HRESULT CreateChild(VARIANT Index, VARIANT, VARIANT_BOOL, VARIANT* Descriptor, IDispatch** Child) override
    {
        if (Descriptor)
            VariantInit(Descriptor);
        auto* node = new CCountingNode;
        node->AddRef();
        m_children.push_back(node);
        // emplace leaves an existing entry alone: after two children named "A", GetChild("A")
        // still gives the first, while both are owned through m_children.
        if (Index.vt == VT_BSTR)
            m_childByName.emplace(Index.bstrVal, node);
        node->AddRef();
        *Child = static_cast<ITsDocument*>(node);
        return S_OK;
    }
    HRESULT AddChild(VARIANT, IDispatch*, VARIANT_BOOL, VARIANT*) override { return S_OK; }
    HRESULT GetNode(VARIANT, VARIANT_BOOL, IDispatch**) override { return E_NOTIMPL; }
    HRESULT Close() override { return S_OK; }
    HRESULT Open(VARIANT, ITsFilters*) override { return S_OK; }
    // Closing an object counts too, so the totals compared with least include these calls as well
    // as the drawing itself.
    HRESULT EndObject() override { return Count(); }

    HRESULT AppendDrawColor2(LONG) override { return Count(); }
    HRESULT AppendFillColor2(LONG) override { return Count(); }
    HRESULT AppendPen(LONG) override { return Count(); }
    HRESULT AppendLineWidth(LONG) override { return Count(); }
    HRESULT AppendDrawMode(LONG) override { return Count(); }
    HRESULT AppendLayer(LONG) override { return Count(); }
    HRESULT AppendLine(LONG, LONG, LONG, LONG) override { return Count(); }
    HRESULT AppendPolygon(LONG, const POINT*, LONG) override { return Count(); }
    HRESULT AppendPolyPolygon(LONG, const LONG*, LONG, const POINT*, LONG) override { return Count(); }
    HRESULT AppendEllipse(LONG, LONG, LONG, LONG, float, LONG) override { return Count(); }
    HRESULT AppendArc3(LONG, LONG, LONG, LONG, float, float, float) override { return Count(); }
    HRESULT AppendCircle(LONG, LONG, LONG, LONG) override { return Count(); }
    HRESULT AppendText(LONG, LONG, BSTR) override { return Count(); }
    HRESULT AppendVectorTextStart(BSTR) override { return Count(); }
    HRESULT AppendVectorTextEnd() override { return Count(); }
    HRESULT AppendTextElement(LONG, LONG, LONG, LONG, double, LONG, LONG, BSTR) override { return Count(); }
    HRESULT AppendLogFont(LONG, const void*) override { return Count(); }
    HRESULT AppendDib(LONG, LONG, LONG, LONG, LONG, const void*, DWORD) override { return Count(); }
    HRESULT StartClipRegion(LONG, const POINT*) override { return Count(); }
    HRESULT EndClipRegion() override { return Count(); }

private:
    // Private, so a node can't live on the stack or be deleted from outside; Release is the way to
    // end it. Children lose only the parent's reference, and one still held elsewhere lives on.
    ~CCountingNode()
    {
        for (auto& a : m_attributes)
            VariantClear(&a.second);
        for (CCountingNode* c : m_children)
            c->Release();
    }
    static HRESULT Count()
    {
        ++s_calls;
        return S_OK;
    }

    // Starts at zero, so a maker must AddRef before passing the node on; otherwise a callee's
    // AddRef and Release pair would bring it from 1 back to 0 and delete it.
    ULONG m_refs = 0;
    std::vector<std::pair<std::u16string, VARIANT>> m_attributes;
    std::vector<CCountingNode*> m_children;
    // Borrowed pointers: the reference is held by m_children, from which nothing is removed while
    // the node lives.
    std::unordered_map<std::u16string, CCountingNode*> m_childByName; // the first of each name
};

// The middle of the times measured (0 for none).
inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    // For an even count this is the upper of the two middle values, not their mean: {1, 2, 3, 4}
    // gives index 2, so 3.
    return v[v.size() / 2];
}

// A page of short polylines with a colour change every 8 and a layer change every 64.
inline tsf_sample::PageOptions LongPage(int polylines)
{
    tsf_sample::PageOptions options;
    options.polylines = polylines;
    options.colorEvery = 8;
    options.layerEvery = 64;
    options.layerCount = 16;
    return options;
}

// A package of pages that all show the same W2D page.
struct Drawing {
    std::string page;
    std::string package;
    // To be checked before importing, since the constructor records here whether both writes
    // succeeded; a failed page write skips the package.
    bool written = false;
    Drawing(const tsf_sample::PageOptions& options, int pages)
    {
        page = win32::CreateTempFile("bench", ".w2d");
        package = win32::CreateTempFile("bench", ".dwf");
        written = tsf_sample::WriteW2DPage(page, options) &&
                  tsf_sample::WritePackage(package, std::vector<std::string>(static_cast<size_t>(pages), page));
    }
    // A copy would name the same two files and remove them when it ends, so pass a Drawing on by
    // reference.
    ~Drawing()
    {
        std::remove(page.c_str());
        std::remove(package.c_str());
    }
};

// One import of a drawing through the filter: a filter made, OpenDocument, GetNode of the
// default node into a counting host, everything released. The host's drawing calls, or -1
// when the import failed. Not inlined, so callgrind's --toggle-collect='*ImportOnce*' counts
// exactly this span.
__attribute__((noinline)) inline long long ImportOnce(ITsDataObject* data)
{
    com::Object<CTsFilterDWF6>* filter = nullptr;
    if (FAILED(com::Object<CTsFilterDWF6>::Create(&filter)))
        return -1;
    auto* document = new CCountingNode;
    // This reference keeps the root alive until the end, whatever the filter takes and drops
    // meanwhile.
    document->AddRef();
    // Cleared ahead of OpenDocument, so calls made while opening count as well.
    CCountingNode::s_calls = 0;
    HRESULT hr = filter->OpenDocument(data, static_cast<ITsDocument*>(document), nullptr);
    VARIANT selector;
    VariantInit(&selector);
    if (SUCCEEDED(hr))
        hr = filter->GetNode(selector, VARIANT_TRUE, nullptr);
    // Both releases come before the return, so the time to free the filter and, with its last
    // reference, the node tree falls within the measured span. The static counter outlives the
    // nodes.
    filter->Release();
    document->Release();
    return FAILED(hr) ? -1 : CCountingNode::s_calls;
}

// Runs ImportOnce on data once per iteration, keeping each run's seconds; fails the benchmark
// when an import gives fewer than least calls. The calls of the last run.
inline long long TimeImports(benchmark::State& state, ITsDataObject* data, long long least,
                             std::vector<double>& seconds)
{
    long long calls = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        calls = ImportOnce(data);
        // The clock is read before push_back runs, so growth of the vector isn't timed. Results
        // are appended to what the caller's vector already holds.
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // A failed import returns -1, so for any least of 0 or more this one test catches both
        // failure and a short result.
        if (calls < least) {
            // SkipWithError doesn't leave the loop by itself, hence the break; the failing run's
            // time has already been kept.
            state.SkipWithError("the import failed");
            break;
        }
    }
    return calls;
}

} // namespace bench
