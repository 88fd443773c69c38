/*
 * Builds DWF packages in memory and drives GetNode on them. Package collects pages and members;
 * its bytes() adds a descriptor for each page and a manifest naming those descriptors, then hands
 * all members to the archive builder with a 12-byte header. GetNodeFixture writes such bytes to a
 * file, opens it with OpenFile, asks for nodes with the Get calls, and looks at the outcome
 * through the host's tree and not through the returned node. OpenFile has to come before Get, as
 * an unopened filter answers E_FAIL.
 */
#pragma once
// Packages and bare streams for the GetNode tests, built by hand around W2D pages of the
// toolkit's own, opened through the filter on the stand-in host with a connected event sink.
// Each test gets a private temporary folder, so what an import leaves there can be seen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dwf/package/PackageConstants.h"
#include "tests/dwf/foundation/zip/ZipTestSupport.h"
#include "tests/filter/filter_fixture.h"
#include "tests/support/seeds.h"
#include "tools/sample_drawing.h"

namespace tsf_test {

// A W2D page of count short polylines, colour and layer changes as the options say.
inline std::string w2dPage(int count, int colorEvery = 4, int layerEvery = 0, int layerCount = 2)
{
    // The writer takes a path, so the page makes a detour through a file in a folder of its own
    // and only the bytes come back.
    ziptest::TempDir dir;
    const std::string path = dir.file("page.w2d");
    tsf_sample::PageOptions options;
    options.polylines = count;
    options.colorEvery = colorEvery;
    options.layerEvery = layerEvery;
    options.layerCount = layerCount;
    EXPECT_TRUE(tsf_sample::WriteW2DPage(path, options));
    return ziptest::readFile(path);
}

// role picks the element in pageDescriptor: "font" gives a FontResource, anything else a
// GraphicResource. Only the latter writes transform, 16 numbers whose default is the identity
// matrix.
struct PageResource {
    std::string role; // "2d streaming graphics", "2d vector markup", "font", ...
    std::string href;
    std::string transform = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
};

inline PageResource graphic(const std::string& href, const std::string& transform = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1")
{
    return {"2d streaming graphics", href, transform};
}
inline PageResource markup(const std::string& href) { return {"2d vector markup", href}; }
inline PageResource font(const std::string& href) { return {"font", href}; }

// The strings go into the XML as they stand, so a name or href with & or < must come already
// escaped.
struct PageOptions {
    std::string name = "Sheet";
    std::string units = "mm";
    double width = 210;
    double height = 297;
    std::vector<PageResource> resources;
};

inline std::string number(double v)
{
    std::ostringstream out;
    // The default stream format turns 210 into "210", without the trailing zeros of
    // std::to_string. It keeps six significant digits, so 1234.567 becomes "1234.57".
    out << v;
    return out.str();
}

inline std::string pageDescriptor(const PageOptions& page)
{
    std::string text = std::string("<ePlot:Page xmlns:ePlot=\"DWF-ePlot:1.1\" "
                                   "xmlns:xsi=\"http://www.w3.org/2000/10/XMLSchema-instance\" "
                                   "xsi:schemaLocation=\"DWF-ePlot:1.1 ") +
                       DWFPackage::kEPlotSchemaLocation + "\" version=\"1.1\" name=\"" + page.name +
                       "\" objectId=\"00112233-4455-6677-8899-AABBCCDDEEFF\">"
                       "<ePlot:Paper units=\"" +
                       page.units + "\" width=\"" + number(page.width) + "\" height=\"" + number(page.height) +
                       "\" /><ePlot:Resources>";
    for (const PageResource& r : page.resources) {
        if (r.role == "font")
            text += "<ePlot:FontResource role=\"font\" mime=\"application/x-font\" href=\"" + r.href + "\" />";
        else
            text += "<ePlot:GraphicResource role=\"" + r.role + "\" mime=\"application/x-w2d\" href=\"" + r.href +
                    "\" transform=\"" + r.transform + "\" />";
    }
    return text + "</ePlot:Resources></ePlot:Page>";
}

// A manifest listing one ePlot page section per descriptor member, in order.
inline std::string manifest(const std::vector<std::string>& descriptors)
{
    std::string text = std::string("<dwf:Manifest xmlns:dwf=\"DWF-Manifest:6.0\" "
                                   "xmlns:xsi=\"http://www.w3.org/2000/10/XMLSchema-instance\" "
                                   "xsi:schemaLocation=\"DWF-Manifest:6.0 ") +
                       DWFPackage::kManifestSchemaLocation + "\" version=\"6.0\" "
                                   "objectId=\"00112233-4455-6677-8899-AABBCCDDEEFF\">"
                                   "<dwf:Interfaces><dwf:Interface objectId=\"715941D4-1AC2-4545-8185-BC40E053B551\" "
                                   "name=\"ePlot\" href=\"" +
                       DWFPackage::kEPlotViewerHref +
                       "\" /></dwf:Interfaces><dwf:Properties><dwf:Property name=\"Author\" value=\"tests\" />"
                       "</dwf:Properties><dwf:Sections>";
    // Sections are named S1, S2 and so on by position. A descriptor's path stands twice, as the
    // section's source and as the one resource in its table of contents; the W2D members are
    // listed only in the descriptor.
    int n = 0;
    for (const std::string& d : descriptors)
        text += std::string("<dwf:Section type=\"") + DWFPackage::kEPlotPageSectionType + "\" name=\"S" +
                std::to_string(++n) + "\" title=\"Page\"><dwf:Source provider=\"ePlot\" dwf:href=\"" + d +
                "\" /><dwf:Toc><dwf:Resource dwf:role=\"descriptor\" dwf:mime=\"text/xml\" dwf:href=\"" + d +
                "\" /></dwf:Toc></dwf:Section>";
    return text + "</dwf:Sections></dwf:Manifest>";
}

// Pages with their W2D members ("pN/main.w2d" and the like) as one package's members.
struct Package {
    std::vector<PageOptions> pages;
    std::vector<ziptest::Member> members; // resources and anything else
    std::string password;                 // encrypts every member when set
    bool stored = false;                  // members stored rather than deflated

    // A page whose main graphic is stream.
    Package& page(const std::string& stream, PageOptions options = PageOptions())
    {
        // Counted before the push, so the first page gets p1/main.w2d; bytes() later counts i + 1
        // over the same vector and puts its descriptor at p1/descriptor.xml.
        const std::string href = "p" + std::to_string(pages.size() + 1) + "/main.w2d";
        // The main graphic goes in front of any resources the caller gave. options is a copy, so
        // the caller can use the same options for another page.
        options.resources.insert(options.resources.begin(), graphic(href));
        member(href, stream);
        pages.push_back(options);
        return *this;
    }
    Package& member(const std::string& name, const std::string& data)
    {
        ziptest::Member m;
        m.name = name;
        m.data = data;
        members.push_back(m);
        return *this;
    }
    // Works on a copy of members, so a second call starts from the same state. Two plain pages
    // give p1/main.w2d, p2/main.w2d, p1/descriptor.xml, p2/descriptor.xml and manifest.xml, in
    // that order. A given manifestText replaces only the manifest; the descriptors are still
    // written.
    std::string bytes(const std::string& manifestText = "") const
    {
        std::vector<ziptest::Member> all = members;
        std::vector<std::string> descriptors;
        for (size_t i = 0; i < pages.size(); ++i) {
            descriptors.push_back("p" + std::to_string(i + 1) + "/descriptor.xml");
            ziptest::Member m;
            m.name = descriptors.back();
            m.data = pageDescriptor(pages[i]);
            all.push_back(m);
        }
        ziptest::Member m;
        m.name = "manifest.xml";
        m.data = manifestText.empty() ? manifest(descriptors) : manifestText;
        all.push_back(m);
        for (ziptest::Member& each : all) {
            each.password = password;
            if (stored)
                each.method = 0;
        }
        return ziptest::buildArchive(all, "(DWF V06.00)");
    }
};

class GetNodeFixture : public FilterFixture {
protected:
    void SetUp() override
    {
        FilterFixture::SetUp();
        // getenv returns a pointer that setenv may make stale, so the value is copied first.
        // hadTemp_ keeps an unset TMPDIR apart from an empty one, which TearDown needs to restore
        // it exactly.
        const char* old = std::getenv("TMPDIR");
        oldTemp_ = old ? old : "";
        hadTemp_ = old != nullptr;
        setenv("TMPDIR", temp_.path().c_str(), 1);
        sink_ = engine::CEventSink::New();
        ASSERT_EQ(sink_->Connect(static_cast<ITsFilter*>(filter_)), S_OK);
    }
    void TearDown() override
    {
        // The sink disconnects while filter_ is still there. TMPDIR goes back only after the base
        // teardown, so that work done in it still uses the private folder.
        if (sink_) {
            sink_->Disconnect();
            sink_->Release();
        }
        FilterFixture::TearDown();
        if (hadTemp_)
            setenv("TMPDIR", oldTemp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // Opens bytes written to a file of the test; the data object names it, or name when given.
    HRESULT OpenFile(const std::string& bytes, const std::u16string& name = u"")
    {
        // The counter goes up with each call, so a second open in one test writes input2.dwf and
        // leaves the earlier file alone. files_ is apart from temp_, so inputs do not show up in
        // tempLeftovers.
        const std::string path = files_.file("input" + std::to_string(++inputs_) + ".dwf");
        ziptest::writeFile(path, bytes);
        ITsDataObject* data = engine::NewDataObject(path, engine::DataObjectKind::File, name);
        const HRESULT hr = filter_->OpenDocument(data, static_cast<ITsDocument*>(document_), nullptr);
        data->Release();
        return hr;
    }
    // The returned reference is dropped at once; tests reach the node through the document with
    // node() and child().
    HRESULT Get(const VARIANT& selector, bool load = true)
    {
        IDispatch* node = nullptr;
        const HRESULT hr = filter_->GetNode(selector, load ? VARIANT_TRUE : VARIANT_FALSE, &node);
        if (node)
            node->Release();
        return hr;
    }
    HRESULT Get(const std::u16string& name, bool load = true)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(name.c_str());
        // The selector owns the BSTR until VariantClear below, so the call has to come first. An
        // empty name still goes out as VT_BSTR, which is a different selector from the VT_EMPTY of
        // GetDefault.
        const HRESULT hr = Get(v, load);
        VariantClear(&v);
        return hr;
    }
    HRESULT GetDefault()
    {
        VARIANT v;
        VariantInit(&v);
        return Get(v);
    }

    // Null in gives null out, so lookups can be chained, as node() does through contents(), and a
    // missing parent reads as a missing child.
    static engine::CHostNode* child(engine::CHostNode* parent, const std::u16string& name)
    {
        return parent ? parent->FindChild(name) : nullptr;
    }
    engine::CHostNode* contents() const { return child(document_, u"Contents"); }
    engine::CHostNode* node(const std::u16string& name) const { return child(contents(), name); }
    static std::string attribute(engine::CHostNode* n, const std::u16string& name)
    {
        const VARIANT* v = n ? n->Attribute(name) : nullptr;
        return v ? engine::VariantText(*v) : "none";
    }
    // The node's vector blocks by block name ("" for the unnamed one), in order.
    static std::vector<engine::CHostNode*> blocks(engine::CHostNode* n, const std::string& blockName)
    {
        std::vector<engine::CHostNode*> found;
        for (size_t i = 0; n && i < n->ChildCount(); ++i) {
            engine::CHostNode* c = n->Child(i);
            const VARIANT* v = c->Attribute(u"BlockName");
            // A BlockName that is missing or not text counts as "", which is how the unnamed block
            // is found.
            const std::string name = v && v->vt == VT_BSTR ? engine::Utf8(v->bstrVal) : "";
            if (c->ObjectType() == TS_VECTOR_BLOCK && name == blockName)
                found.push_back(c);
        }
        return found;
    }
    // How many calls of a kind the host object received.
    static size_t callCount(IUnknown* object, const std::string& kind)
    {
        size_t count = 0;
        // The space after kind keeps longer names out: with kind "Add", the calls "Add 1" and
        // "Add" count and "AddLine 1" does not. The whole condition adds 1 or 0.
        for (const std::string& call : engine::CallsOf(object))
            count += call.compare(0, kind.size() + 1, kind + " ") == 0 || call == kind;
        return count;
    }
    static size_t callCount(engine::CHostNode* n, const std::string& kind)
    {
        return n ? callCount(static_cast<ITsContainer*>(n), kind) : 0;
    }
    static IUnknown* dispatch(engine::CHostNode* n, const std::u16string& name)
    {
        const VARIANT* v = n ? n->Attribute(name) : nullptr;
        // punkVal and pdispVal share their storage in the VARIANT. No reference is added here, so
        // the caller must not release the result.
        return v && v->vt == VT_DISPATCH ? v->punkVal : nullptr;
    }
    // What an import left in the private temporary folder.
    std::vector<std::string> tempLeftovers() const
    {
        std::vector<std::string> names;
        std::string out;
        // -mindepth 1 leaves out the folder itself, so an untouched folder gives no names. Entries
        // in subfolders are listed too, each path starting with "./".
        ziptest::run(temp_.path(), "find . -mindepth 1", &out);
        size_t at = 0;
        // "./a\n./b\n" is cut at 3 and 7; at then reaches the size 8 and the loop ends without an
        // empty last name. A last line without a newline is taken whole.
        while (at < out.size()) {
            const size_t end = out.find('\n', at);
            names.push_back(out.substr(at, end - at));
            at = end == std::string::npos ? out.size() : end + 1;
        }
        return names;
    }

    ziptest::TempDir temp_;  // the user's temporary folder while the test runs
    ziptest::TempDir files_; // the test's inputs
    engine::CHostEngine host_; // the host's classes by ProgID
    engine::CEventSink* sink_ = nullptr;
    int inputs_ = 0;
    std::string oldTemp_;
    bool hadTemp_ = false;
};

} // namespace tsf_test
