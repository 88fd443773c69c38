// GetNode on packages and bare streams: node selection, the first pass over the pages, the
// password road, remote inputs, progress and abort, blocks per graphic, media boxes, fonts,
// what stays between nodes and inputs, failures that leave nothing behind, and streams cut
// short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "filter/TsFilterNodeLoad.h"
#include "platform/com/WideText.h"
#include "platform/gdi/text_measure.h"
#include "tests/filter/package_fixture.h"
#include "tests/support/eot_stream.h"
#include "w2d/objects/polyline.h"
#include "w2d/objects/polytriangle.h"
#include "w2d/objects/url.h"
#include "w2d/stream/file.h"

namespace {

using tsf_test::Package;
using tsf_test::PageOptions;

// Pages are recognised by content here: node Default is page 1 and shows 2 polylines, node 2 shows
// 3 and node 3 shows 4. A test that finds another number has caught the filter reading the wrong
// page, or reading one twice into the same block.
class GetNode : public tsf_test::GetNodeFixture {
public:
    // A package of pages with 2, 3, 4, ... polylines, so each page can be told apart.
    static Package pages(int count)
    {
        Package p;
        for (int i = 0; i < count; ++i)
            p.page(tsf_test::w2dPage(2 + i));
        return p;
    }

protected:
    // The host block records the calls made on it, and a polyline arrives as one AppendPolygon
    // call, so counting those calls counts the polylines.
    static size_t polylinesIn(engine::CHostNode* block) { return callCount(block, "AppendPolygon"); }
    size_t mainPolylines(const std::u16string& name) const
    {
        // Looks at the first Main block only. A node without such a block gives 0, the same as an
        // empty block, so tests that must tell the two apart check blocks() themselves.
        std::vector<engine::CHostNode*> main = blocks(node(name), "Main");
        return main.empty() ? 0 : polylinesIn(main[0]);
    }
};

// The seed corpus of the filter target: packages and bare streams the tests read.
void seed(const std::string& name, const std::string& bytes) { tsf_test::write_fuzz_seed("filter_open", name, bytes); }

// One kind of VARIANT handed to GetNode. The text or truth field counts only for its own type; a
// null node means that the call must fail and leave Contents without children.
struct SelectorCase {
    const char* name;
    VARTYPE vt;
    const char16_t* text; // VT_BSTR
    bool truth;           // VT_BOOL
    HRESULT result;
    const char16_t* node; // made, or null
};

class NodeSelectors : public GetNode, public ::testing::WithParamInterface<SelectorCase> {};

// Load is false throughout, so the rows test how a selector is turned into a name, apart from any
// reading of the package.
TEST_P(NodeSelectors, NameTheNodeOrAreRefusedBeforeAnyIsMade)
{
    const SelectorCase& c = GetParam();
    ASSERT_EQ(OpenFile(pages(1).bytes()), S_OK);
    VARIANT v;
    VariantInit(&v);
    v.vt = c.vt;
    if (c.vt == VT_BSTR)
        v.bstrVal = SysAllocString(c.text);
    else if (c.vt == VT_BOOL)
        v.boolVal = c.truth ? VARIANT_TRUE : VARIANT_FALSE;
    else if (c.vt == VT_I4)
        v.lVal = 2;
    else if (c.vt == VT_R8)
        v.dblVal = 1.0;
    EXPECT_EQ(Get(v, false), c.result);
    // Frees the string allocated above for the VT_BSTR row and does no harm to the plain values.
    // The result was checked first, so the selector is no longer needed.
    VariantClear(&v);
    if (!c.node) {
        // A refused selector must be turned down before the container is made, otherwise a failed
        // call would leave an empty node in the document.
        EXPECT_EQ(contents()->ChildCount(), 0u);
        return;
    }
    engine::CHostNode* made = node(c.node);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(contents()->ChildCount(), 1u);
    // Load false: the four attributes, nothing read.
    EXPECT_EQ(attribute(made, u"NodeID"), "\"" + engine::Utf8(std::u16string(c.node)) + "\"");
    EXPECT_EQ(attribute(made, u"Loaded"), "BOOL false");
    EXPECT_EQ(attribute(made, u"Default"), "BOOL true");
    EXPECT_EQ(attribute(made, u"DirectionY"), "BOOL true");
    EXPECT_EQ(made->ChildCount(), 0u);
    // The number of pages is not known before a first pass over them, so the count still reads -1
    // after a call that loads nothing.
    EXPECT_EQ(attribute(contents(), u"TotalNodes"), "I4 -1");
}

// Both values of VT_BOOL lead to Default, just as an empty selector does. Numbers are refused: a
// page is asked for by its number as text, not as VT_I4 or VT_R8.
INSTANTIATE_TEST_SUITE_P(Kinds, NodeSelectors,
                         ::testing::Values(SelectorCase{"Empty", VT_EMPTY, nullptr, false, S_OK, u"Default"},
                                           SelectorCase{"True", VT_BOOL, nullptr, true, S_OK, u"Default"},
                                           SelectorCase{"False", VT_BOOL, nullptr, false, S_OK, u"Default"},
                                           SelectorCase{"OwnName", VT_BSTR, u"Plan", false, S_OK, u"Plan"},
                                           SelectorCase{"Long", VT_I4, nullptr, false, E_FAIL, nullptr},
                                           SelectorCase{"Double", VT_R8, nullptr, false, E_FAIL, nullptr}),
                         [](const ::testing::TestParamInfo<SelectorCase>& info) { return info.param.name; });

// Without an opened input the call must fail before it touches the host document, which does not
// even receive its Contents child.
TEST_F(GetNode, BeforeAnOpenFails)
{
    EXPECT_EQ(GetDefault(), E_FAIL);
    EXPECT_EQ(document_->ChildCount(), 0u);
}

// Loading Default reads page 1 and also runs the first pass, which counts the pages and makes
// unloaded containers for the others. Each of those is filled when it is asked for by name.
TEST_F(GetNode, AThreePagePackageGetsContainersForPagesTwoAndThreeAndReadsEachOnce)
{
    const std::string bytes = pages(3).bytes();
    seed("three_pages.dwf", bytes);
    ASSERT_EQ(OpenFile(bytes), S_OK);
    ASSERT_EQ(GetDefault(), S_OK);
    EXPECT_EQ(attribute(contents(), u"TotalNodes"), "I4 3");
    // Default, 2 and 3. Page 1 gets no second container under the name 1.
    EXPECT_EQ(contents()->ChildCount(), 3u);
    EXPECT_EQ(attribute(node(u"Default"), u"Loaded"), "BOOL true");
    EXPECT_EQ(mainPolylines(u"Default"), 2u);
    for (const char16_t* name : {u"2", u"3"}) {
        engine::CHostNode* page = node(name);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(attribute(page, u"NodeID"), "\"" + engine::Utf8(std::u16string(name)) + "\"");
        EXPECT_EQ(attribute(page, u"Loaded"), "BOOL false");
        EXPECT_EQ(attribute(page, u"DirectionY"), "BOOL true");
        EXPECT_EQ(page->ChildCount(), 0u);
    }

    ASSERT_EQ(Get(u"2"), S_OK);
    EXPECT_EQ(mainPolylines(u"2"), 3u);
    EXPECT_EQ(attribute(node(u"2"), u"Loaded"), "BOOL true");
    // Loading page 2 fills the container that the first pass made, so the number of nodes stays at
    // three.
    EXPECT_EQ(contents()->ChildCount(), 3u);
    // A second read would append another set of blocks to the node. An unchanged child count shows
    // that the loaded node was returned as it was.
    const size_t children = node(u"2")->ChildCount();
    ASSERT_EQ(Get(u"2"), S_OK); // only handed back
    EXPECT_EQ(node(u"2")->ChildCount(), children);

    ASSERT_EQ(Get(u"3"), S_OK);
    EXPECT_EQ(mainPolylines(u"3"), 4u);
    EXPECT_TRUE(tempLeftovers().empty());
}

// Node 2 is made here by its own call before the pages have been counted. The first pass must then
// find it by name instead of adding another, which gives two children and not three, and it must
// still be loadable afterwards.
TEST_F(GetNode, ANodeAskedForBeforeTheFirstPassIsNotMadeTwice)
{
    ASSERT_EQ(OpenFile(pages(2).bytes()), S_OK);
    ASSERT_EQ(Get(u"2", false), S_OK);
    ASSERT_EQ(GetDefault(), S_OK);
    EXPECT_EQ(contents()->ChildCount(), 2u);
    ASSERT_EQ(Get(u"2"), S_OK);
    EXPECT_EQ(mainPolylines(u"2"), 3u);
}

// The package has two pages. Plan has no digits and 9 is past the end. 4294967298 is 2^32 + 2, so
// a number cut to 32 bits would wrongly select page 2, and the twenty nines do not fit 64 bits
// either. The nodes still end as loaded, without a Main block.
TEST_F(GetNode, NamesThatMatchNoPageReadNothingButCompleteTheNode)
{
    ASSERT_EQ(OpenFile(pages(2).bytes()), S_OK);
    for (const char16_t* name : {u"Plan", u"9", u"99999999999999999999", u"4294967298"}) {
        SCOPED_TRACE(engine::Utf8(std::u16string(name)));
        ASSERT_EQ(Get(name), S_OK);
        EXPECT_EQ(attribute(node(name), u"Loaded"), "BOOL true");
        EXPECT_TRUE(blocks(node(name), "Main").empty());
    }
}

// Leading blanks are skipped, a sign is accepted and reading stops at the first character that is
// no digit, so " 12abc" gives 12. A value above 2147483647 gives 0, the same as a name without
// digits, while Default stands for page 1.
TEST(PageNumberOfNode, LeadingDigitsWithinRange)
{
    const struct {
        const char16_t* name;
        int32_t page;
    } cases[] = {{u"Default", 1}, {u"2", 2}, {u" 12abc", 12}, {u"Plan", 0}, {u"", 0}, {u"-3", -3},
                 {u"2147483647", 2147483647}, {u"2147483648", 0}, {u"99999999999999999999", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TsPageNumberOfNode(c.name), c.page) << engine::Utf8(std::u16string(c.name));
}

// The answers are queued in the sink before the open. first is the result of loading Default, and
// prompts is the number of password requests expected by then.
struct PasswordCase {
    const char* name;
    std::vector<std::u16string> answers;
    HRESULT first;
    size_t prompts;
};

class PasswordAnswers : public GetNode, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordAnswers, AreAskedForOnceAndKept)
{
    const PasswordCase& c = GetParam();
    Package p = pages(2);
    p.password = "secret";
    const std::string bytes = p.bytes();
    seed("encrypted.dwf", bytes);
    // Answers are queued before anything is read, because the request comes in the middle of
    // GetNode and has to be answered there.
    for (const std::u16string& a : c.answers)
        sink_->AddPasswordAnswer(a);
    ASSERT_EQ(OpenFile(bytes), S_OK);
    EXPECT_EQ(GetDefault(), c.first);
    EXPECT_EQ(sink_->PasswordRequests().size(), c.prompts);
    // The text passed along with each request is expected to be empty.
    for (const std::u16string& request : sink_->PasswordRequests())
        EXPECT_EQ(request, u"");
    EXPECT_TRUE(tempLeftovers().empty());
    if (c.first == S_OK) {
        EXPECT_EQ(mainPolylines(u"Default"), 2u);
        ASSERT_EQ(Get(u"2"), S_OK); // opened with the kept password, no prompt
        EXPECT_EQ(mainPolylines(u"2"), 3u);
        // The count after page 2 equals the count after page 1, which shows that the kept password
        // was used and the user was not asked again.
        EXPECT_EQ(sink_->PasswordRequests().size(), c.prompts);
    }
}

// No answer and an empty answer both give E_ACCESSDENIED, while a wrong password gives E_FAIL, so
// a caller can tell a password withheld from one that does not fit. Each row prompts once: a
// failure does not lead to a second prompt within the same call.
INSTANTIATE_TEST_SUITE_P(
    Answers, PasswordAnswers,
    ::testing::Values(PasswordCase{"None", {}, E_ACCESSDENIED, 1}, PasswordCase{"Empty", {u""}, E_ACCESSDENIED, 1},
                      PasswordCase{"Right", {u"secret"}, S_OK, 1}, PasswordCase{"Wrong", {u"guess"}, E_FAIL, 1}),
    [](const ::testing::TestParamInfo<PasswordCase>& info) { return info.param.name; });

// Two answers are queued, and each call to GetDefault uses up one. The first call fails with
// guess, the second succeeds with secret, and two requests have been made in total.
TEST_F(GetNode, AWrongPasswordIsKeptAndTheNextCallAsksAgain)
{
    Package p = pages(1);
    p.password = "secret";
    sink_->AddPasswordAnswer(u"guess");
    sink_->AddPasswordAnswer(u"secret");
    ASSERT_EQ(OpenFile(p.bytes()), S_OK);
    EXPECT_EQ(GetDefault(), E_FAIL);
    // The node was made; loading it again meets the kept wrong password and asks anew.
    EXPECT_EQ(GetDefault(), S_OK);
    EXPECT_EQ(sink_->PasswordRequests().size(), 2u);
    EXPECT_EQ(mainPolylines(u"Default"), 2u);
}

// Page 1 is opened with the fresh answer and page 2 with the kept one. Were the kept copy cut to
// 99 of its 150 characters, the second node would fail although the first had loaded.
TEST_F(GetNode, APasswordLongerThanNinetyNineCharactersIsKeptWhole)
{
    const std::string password(150, 'k');
    Package p = pages(2);
    p.password = password;
    // The password is plain ASCII, so widening it one character at a time gives the same text.
    sink_->AddPasswordAnswer(std::u16string(password.begin(), password.end()));
    ASSERT_EQ(OpenFile(p.bytes()), S_OK);
    ASSERT_EQ(GetDefault(), S_OK);
    ASSERT_EQ(Get(u"2"), S_OK);
    EXPECT_EQ(mainPolylines(u"2"), 3u);
}

// The manifest element is never closed, so reading it fails. That failure must not be taken for a
// sign of encryption: a right-looking answer is queued, and the test checks that nobody asked for
// it.
TEST_F(GetNode, AnUnencryptedPackageWithABrokenManifestAsksForNoPassword)
{
    const std::string bytes = pages(1).bytes("<dwf:Manifest xmlns:dwf=\"DWF-Manifest:6.0\"");
    seed("broken_manifest.dwf", bytes);
    sink_->AddPasswordAnswer(u"secret");
    ASSERT_EQ(OpenFile(bytes), S_OK);
    EXPECT_EQ(GetDefault(), E_FAIL);
    EXPECT_TRUE(sink_->PasswordRequests().empty());
    EXPECT_TRUE(tempLeftovers().empty());
}

// Names with a scheme, in differing letter case. The parameter is the name that the input reports,
// while its bytes still come from the test.
class RemoteNames : public GetNode, public ::testing::WithParamInterface<const char16_t*> {};

// The filter cannot open such a name as a path, so it works from a copy of the stream. Nodes and
// counts must come out as for a local file, and the copy must not outlive the call.
TEST_P(RemoteNames, AreReadFromATemporaryCopyThatIsGoneAfterwards)
{
    ASSERT_EQ(OpenFile(pages(2).bytes(), GetParam()), S_OK);
    ASSERT_EQ(GetDefault(), S_OK);
    EXPECT_EQ(mainPolylines(u"Default"), 2u);
    EXPECT_EQ(attribute(contents(), u"TotalNodes"), "I4 2");
    EXPECT_TRUE(tempLeftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Schemes, RemoteNames,
                         ::testing::Values(u"http://example.com/a.dwf", u"HTTP://EXAMPLE.COM/A.DWF",
                                           u"https://example.com/a.dwf", u"Ftp://example.com/a.dwf"));

// A remote input whose stream may report a local name or fail to read past a point.
class CRemoteInput final : public com::NoDispatch<ITsDataObject>, public IStream {
public:
    // The reference count starts at 0, so whoever makes the object must call AddRef before handing
    // it out and Release when done. Passing a failAt beyond the size of the bytes means that
    // reading up to the end does not fail.
    CRemoteInput(std::string bytes, std::u16string localName, size_t failAt, bool reportsNoSize = false)
        : m_bytes(std::move(bytes)), m_localName(std::move(localName)), m_failAt(failAt), m_reportsNoSize(reportsNoSize)
    {
    }
    // Both bases lead back to IUnknown and lie at different places in the object, so the cast
    // decides which pointer goes out. IUnknown is given through ITsDataObject each time, as COM
    // compares objects by that pointer, and a stream request gets the IStream part.
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ITsDataObject)
            *object = static_cast<ITsDataObject*>(this);
        else if (riid == IID_IStream || riid == IID_ISequentialStream)
            *object = static_cast<IStream*>(this);
        else
            return E_NOINTERFACE;
        ++m_refs;
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The new count is held in a local because m_refs no longer exists once the object has
        // deleted itself.
        const ULONG left = --m_refs;
        if (!left)
            delete this;
        return left;
    }
    // The object is its own storage: it hands out its stream side with one more reference, which
    // the receiver has to release.
    HRESULT Storage(IUnknown** storage) override
    {
        *storage = static_cast<IStream*>(this);
        ++m_refs;
        return S_OK;
    }
    // The name is remote whatever Stat reports, so the input takes the remote road. The string is
    // newly allocated and belongs to the caller.
    HRESULT StorageName(BSTR* name) override
    {
        *name = SysAllocString(u"HTTP://example.com/remote.dwf");
        return S_OK;
    }
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        // The limit is checked where a read starts, not where it ends. With failAt 100000 and
        // reads of 65536 bytes, those at 0 and 65536 succeed, although the second passes the
        // limit, and the one at 131072 fails.
        if (m_at >= m_failAt)
            return E_FAIL;
        const size_t n = std::min<size_t>(count, m_bytes.size() - m_at);
        std::memcpy(buffer, m_bytes.data() + m_at, n);
        m_at += n;
        *read = static_cast<ULONG>(n);
        // A short read is reported as S_FALSE with the number of bytes delivered, which is how the
        // copying side can tell the end of the stream from a failure.
        return n < count ? S_FALSE : S_OK;
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override
    {
        // The base is the start, the current offset or the end of the bytes. A move of 0 from
        // STREAM_SEEK_CUR thus reports the position without changing it, and position may be null
        // when the caller does not want it.
        const long long base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? m_at : m_bytes.size();
        m_at = static_cast<size_t>(base + move.QuadPart);
        if (position)
            position->QuadPart = m_at;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG* stat, DWORD flags) override
    {
        std::memset(stat, 0, sizeof *stat);
        // A size of 0 stands for a stream that does not know its length, which the progress test
        // needs.
        stat->cbSize.QuadPart = m_reportsNoSize ? 0 : m_bytes.size();
        // The name is given only when the caller asks for it with STATFLAG_DEFAULT and there is
        // one to give; otherwise pwcsName stays null from the memset above.
        if (flags == STATFLAG_DEFAULT && !m_localName.empty()) {
            const size_t size = (m_localName.size() + 1) * sizeof(char16_t);
            // The caller frees the name with CoTaskMemFree, so it must come from CoTaskMemAlloc.
            // One unit more than the length makes room for the terminating zero that c_str()
            // supplies.
            stat->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(size));
            std::memcpy(stat->pwcsName, m_localName.c_str(), size);
        }
        return S_OK;
    }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    // Private, so that the object cannot live on the stack or be deleted from outside; Release is
    // the way to end it.
    ~CRemoteInput() = default;
    ULONG m_refs = 0;
    std::string m_bytes;
    std::u16string m_localName;
    size_t m_failAt;
    bool m_reportsNoSize;
    size_t m_at = 0;
};

// A failAt of 0 means that no read fails. The test turns it into an offset just past the end of
// the bytes.
struct RemoteCase {
    const char* name;
    bool reportsLocalName;
    size_t failAt; // reads fail from this offset on
    HRESULT result;
};

class RemoteStreams : public GetNode, public ::testing::WithParamInterface<RemoteCase> {};

// When Stat reports a local name, the filter can open that file directly. Without one it has to
// copy the stream first, and a read that fails on the way must fail the node and leave no partial
// copy behind.
TEST_P(RemoteStreams, UseTheLocalNameOrAWholeCopy)
{
    const RemoteCase& c = GetParam();
    // Large enough to be copied in several pieces.
    Package p;
    // Stored members keep their full size, so that the 20000 polylines make a package of more than
    // 3 * 65536 = 196608 bytes. Compressed, it might be small enough for fewer pieces.
    p.stored = true;
    const std::string bytes = p.page(tsf_test::w2dPage(20000, 0)).bytes();
    ASSERT_GT(bytes.size(), 3u * 65536u);
    const std::string local = files_.file("local.dwf");
    // The local file holds the same bytes as the stream, so both successful rows must show the
    // same 20000 polylines.
    ziptest::writeFile(local, bytes);
    const size_t failAt = c.failAt ? c.failAt : bytes.size() + 1;
    auto* input = new CRemoteInput(bytes, c.reportsLocalName ? com::WideFromUtf8(local) : u"", failAt);
    // Takes the test's own reference, which keeps the input alive until the Release after
    // GetDefault.
    input->AddRef();
    ASSERT_EQ(filter_->OpenDocument(input, static_cast<ITsDocument*>(document_), nullptr), S_OK);
    EXPECT_EQ(GetDefault(), c.result);
    input->Release();
    EXPECT_EQ(mainPolylines(u"Default"), c.result == S_OK ? 20000u : 0u);
    EXPECT_TRUE(tempLeftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Inputs, RemoteStreams,
                         ::testing::Values(RemoteCase{"LocalName", true, 0, S_OK},
                                           RemoteCase{"CopiedInPieces", false, 0, S_OK},
                                           RemoteCase{"ReadFailsOnTheWay", false, 100000, E_FAIL}),
                         [](const ::testing::TestParamInfo<RemoteCase>& info) { return info.param.name; });

// Progress is a share of the reported size, which is 0 here. The page has as many polylines as the
// one in the 128-object test, so two reports are made again, but both must say 0 and nothing may
// be divided by the missing size.
TEST_F(GetNode, AnInputOfNoReportedSizeReportsNoProgress)
{
    const std::string bytes = tsf_test::w2dPage(296, 0);
    const std::string local = files_.file("local.w2d");
    ziptest::writeFile(local, bytes);
    auto* input = new CRemoteInput(bytes, com::WideFromUtf8(local), bytes.size() + 1, true);
    input->AddRef();
    ASSERT_EQ(filter_->OpenDocument(input, static_cast<ITsDocument*>(document_), nullptr), S_OK);
    EXPECT_EQ(GetDefault(), S_OK);
    input->Release();
    EXPECT_EQ(sink_->ProgressValues(), (std::vector<LONG>{0, 0}));
}

// The name begins with http but has no scheme separator, so it must be treated as a path and not
// as a remote name. The open itself succeeds; the absent file is noticed when the node is loaded.
TEST_F(GetNode, ALocalNameIsUsedAsAPath)
{
    ASSERT_EQ(OpenFile(pages(1).bytes(), u"httpfile.dwf"), S_OK);
    EXPECT_EQ(GetDefault(), E_FAIL); // no such file: the stream is not copied
}

TEST_F(GetNode, AnInputNameOfMoreThan2047CharactersWorks)
{
    std::string folder = files_.path();
    // Each turn adds 201 characters, a slash and a 200-character folder name, until the path is
    // past 2047. It grows by many folders because file systems commonly limit a single name to 255
    // characters.
    while (folder.size() < 2100) {
        folder += "/" + std::string(200, 'd');
        ASSERT_EQ(ziptest::run(files_.path(), "mkdir -p '" + folder + "'"), 0);
    }
    const std::string path = folder + "/input.dwf";
    ziptest::writeFile(path, pages(1).bytes());
    ITsDataObject* data = engine::NewDataObject(path);
    ASSERT_EQ(filter_->OpenDocument(data, static_cast<ITsDocument*>(document_), nullptr), S_OK);
    data->Release();
    ASSERT_EQ(GetDefault(), S_OK);
    EXPECT_EQ(mainPolylines(u"Default"), 2u);
}

// A bare stream has no manifest and no descriptor, so there is no paper to take a media box from:
// the attribute is absent, the scaling is 1 and the whole input counts as one page.
TEST_F(GetNode, ABareStreamIsOneNodeWithoutMediaBox)
{
    const std::string bytes = tsf_test::w2dPage(5, 2, 2);
    seed("bare.w2d", bytes);
    ASSERT_EQ(OpenFile(bytes), S_OK);
    ASSERT_EQ(GetDefault(), S_OK);
    EXPECT_EQ(attribute(contents(), u"TotalNodes"), "I4 1");
    engine::CHostNode* n = node(u"Default");
    EXPECT_EQ(attribute(n, u"Loaded"), "BOOL true");
    EXPECT_EQ(attribute(n, u"MediaMinX"), "none");
    EXPECT_EQ(attribute(n, u"OriginalScaling"), "R8 1");
    std::vector<engine::CHostNode*> main = blocks(n, "Main");
    ASSERT_EQ(main.size(), 1u);
    EXPECT_EQ(polylinesIn(main[0]), 5u);
    // The block must be closed exactly once, after its last object.
    EXPECT_EQ(callCount(main[0], "EndObject"), 1u);
    // This attribute is set on the blocks of packages, as the markup test below shows, and is
    // absent for a bare stream.
    EXPECT_EQ(attribute(main[0], u"TrueTypeAndVectorText"), "none");
    EXPECT_NE(dispatch(n, u"BlockRefs"), nullptr);
    EXPECT_NE(dispatch(document_, u"HyperLink"), nullptr);
    EXPECT_EQ(dispatch(document_, u"NamedViews"), nullptr);
}

// Reports fall at objects 128 and 256. The 296 polylines and the few other objects of the page
// stay below 384, so there are two. As the size is known here, the first value is already above 0
// and the second is greater still.
TEST_F(GetNode, ProgressEvery128ObjectsWithinZeroToAHundred)
{
    ASSERT_EQ(OpenFile(tsf_test::w2dPage(296, 0)), S_OK);
    ASSERT_EQ(GetDefault(), S_OK);
    ASSERT_EQ(sink_->ProgressValues().size(), 2u);
    EXPECT_GT(sink_->ProgressValues()[0], 0);
    EXPECT_LT(sink_->ProgressValues()[0], sink_->ProgressValues()[1]);
    EXPECT_LE(sink_->ProgressValues()[1], 100);
}

// Both pages hold the same content, so the second call must report exactly the values of the
// first. An object counter or position carried over from page 1 would shift them or change their
// number.
TEST_F(GetNode, ProgressStartsAfreshForEveryCall)
{
    Package p;
    p.page(tsf_test::w2dPage(300, 0)).page(tsf_test::w2dPage(300, 0));
    ASSERT_EQ(OpenFile(p.bytes()), S_OK);
    ASSERT_EQ(GetDefault(), S_OK);
    const std::vector<LONG> first = sink_->ProgressValues();
    ASSERT_EQ(Get(u"2"), S_OK);
    const std::vector<LONG> all = sink_->ProgressValues();
    ASSERT_EQ(all.size(), 2 * first.size());
    // The sink collects the values of both calls in one list, so the second half belongs to node
    // 2.
    EXPECT_EQ(std::vector<LONG>(all.begin() + static_cast<long>(first.size()), all.end()), first);
}

// The sink asks to stop at the first report, which comes after 128 objects. What was read until
// then stays in the Main block, fewer than 200 of the 300 polylines, but the node is not marked as
// loaded.
TEST_F(GetNode, AnAbortAtTheFirstProgressStopsTheNode)
{
    sink_->AbortAt(1);
    Package p;
    p.page(tsf_test::w2dPage(300, 0));
    ASSERT_EQ(OpenFile(p.bytes()), S_OK);
    EXPECT_EQ(GetDefault(), E_ABORT);
    engine::CHostNode* n = node(u"Default");
    EXPECT_EQ(attribute(n, u"Loaded"), "BOOL false");
    EXPECT_EQ(sink_->ProgressValues().size(), 1u);
    std::vector<engine::CHostNode*> main = blocks(n, "Main");
    ASSERT_EQ(main.size(), 1u);
    EXPECT_LT(polylinesIn(main[0]), 200u);
    EXPECT_TRUE(tempLeftovers().empty());
}

TEST_F(GetNode, EveryMarkupGraphicIsReadOnceIntoItsOwnBlockInPageOrder)
{
    Package p;
    PageOptions options;
    // The three graphics hold 2, 3 and 5 polylines, so a block that received the wrong stream, or
    // two of them, shows a different count.
    options.resources = {tsf_test::markup("p1/m1.w2d"), tsf_test::markup("p1/m2.w2d")};
    p.page(tsf_test::w2dPage(2), options).member("p1/m1.w2d", tsf_test::w2dPage(3)).member("p1/m2.w2d", tsf_test::w2dPage(5));
    const std::string bytes = p.bytes();
    seed("markups.dwf", bytes);
    ASSERT_EQ(OpenFile(bytes), S_OK);
    ASSERT_EQ(GetDefault(), S_OK);
    engine::CHostNode* n = node(u"Default");
    std::vector<engine::CHostNode*> main = blocks(n, "Main");
    std::vector<engine::CHostNode*> markups = blocks(n, "DWF Markup");
    ASSERT_EQ(main.size(), 1u);
    ASSERT_EQ(markups.size(), 2u);
    EXPECT_EQ(polylinesIn(main[0]), 2u);
    EXPECT_EQ(polylinesIn(markups[0]), 3u);
    EXPECT_EQ(polylinesIn(markups[1]), 5u);
    for (engine::CHostNode* block : {main[0], markups[0], markups[1]}) {
        EXPECT_EQ(callCount(block, "EndObject"), 1u);
        EXPECT_EQ(attribute(block, u"TrueTypeAndVectorText"), "BOOL true");
    }
    EXPECT_EQ(attribute(markups[0], u"BlockClipping"), "BOOL false");
    // The main block and the two markups are each referenced once; a block without a reference
    // would be missing from the drawing.
    EXPECT_EQ(callCount(dispatch(n, u"BlockRefs"), "AddBlock"), 3u);
}

// The paper size and units go into the page descriptor, the transform onto its graphic. The last
// three fields are the attribute texts expected on the node.
struct MediaCase {
    const char* name;
    const char* units;
    double width;
    double height;
    const char* transform;
    const char* maxX;
    const char* maxY;
    const char* scaling;
};

class MediaBoxes : public GetNode, public ::testing::WithParamInterface<MediaCase> {};

TEST_P(MediaBoxes, ArePaperTimesUnitScale)
{
    const MediaCase& c = GetParam();
    Package p;
    PageOptions options;
    options.units = c.units;
    options.width = c.width;
    options.height = c.height;
    p.page(tsf_test::w2dPage(1), options);
    // The page was added without other resources, so its first resource is the main graphic. The
    // transform is set there afterwards, before bytes() builds the package.
    p.pages[0].resources[0].transform = c.transform;
    ASSERT_EQ(OpenFile(p.bytes()), S_OK);
    ASSERT_EQ(GetDefault(), S_OK);
    engine::CHostNode* n = node(u"Default");
    EXPECT_EQ(attribute(n, u"MediaMinX"), "R8 0");
    EXPECT_EQ(attribute(n, u"MediaMaxX"), c.maxX);
    EXPECT_EQ(attribute(n, u"MediaMinY"), "R8 0");
    EXPECT_EQ(attribute(n, u"MediaMaxY"), c.maxY);
    EXPECT_EQ(attribute(n, u"OriginalScaling"), c.scaling);
}

// The scaling is 1 divided by the scale in the transform. For 0.01 that is 100, which makes 210 by
// 297 into 21000 by 29700; for 0.5 it is 2, which makes 8.5 by 11 into 17 by 22. A scale of 0
// cannot be divided by, so it counts as 1 and the paper size is kept.
INSTANTIATE_TEST_SUITE_P(
    Papers, MediaBoxes,
    ::testing::Values(
        MediaCase{"Millimetres", "mm", 210, 297, "0.01 0 0 0 0 0.01 0 0 0 0 1 0 0 0 0 1", "R8 21000", "R8 29700", "R8 100"},
        MediaCase{"Inches", "in", 8.5, 11, "0.5 0 0 0 0 0.5 0 0 0 0 1 0 0 0 0 1", "R8 17", "R8 22", "R8 2"},
        MediaCase{"ZeroScaleReadsUnscaled", "mm", 210, 297, "0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 1", "R8 210", "R8 297",
                  "R8 1"}),
    [](const ::testing::TestParamInfo<MediaCase>& info) { return info.param.name; });

// Only the first page defines layers and colours of its own, yet node 2 must list them as well,
// because the filter keeps both tables while it stays on the same input. What a later node
// contains therefore depends on the nodes loaded before it.
TEST_F(GetNode, LayersAndPaletteCarryOverToTheSecondNode)
{
    Package p;
    p.page(tsf_test::w2dPage(4, 1, 2, 2)).page(tsf_test::w2dPage(1, 0));
    ASSERT_EQ(OpenFile(p.bytes()), S_OK);
    ASSERT_EQ(GetDefault(), S_OK);
    ASSERT_EQ(Get(u"2"), S_OK);
    for (const char16_t* name : {u"Default", u"2"}) {
        SCOPED_TRACE(engine::Utf8(std::u16string(name)));
        engine::CHostNode* n = node(name);
        EXPECT_EQ(engine::CallsOf(dispatch(n, u"Layers")),
                  (std::vector<std::string>{"AddLayer 0 \"Layer 1\" 0 1", "AddLayer 1 \"Layer 2\" 0 1"}));
        // The 32 defaults and the two colours of the first page that are not among them.
        EXPECT_EQ(callCount(dispatch(n, u"PenTable"), "SetPen"), 34u);
    }
}

// The same filter is pointed at another package and another host document. Had page counts or
// loaded nodes of the first been kept, the count would read 3 or the Default node would not be
// made in the new document.
TEST_F(GetNode, ASuccessfulReopenStartsTheNewPackageAfresh)
{
    ASSERT_EQ(OpenFile(pages(3).bytes()), S_OK);
    ASSERT_EQ(GetDefault(), S_OK);
    engine::CHostNode* second = engine::CHostEngine::NewDocument();
    const std::string path = files_.file("second.dwf");
    ziptest::writeFile(path, pages(2).bytes());
    ITsDataObject* data = engine::NewDataObject(path);
    ASSERT_EQ(filter_->OpenDocument(data, static_cast<ITsDocument*>(second), nullptr), S_OK);
    data->Release();
    ASSERT_EQ(GetDefault(), S_OK);
    engine::CHostNode* secondContents = child(second, u"Contents");
    EXPECT_EQ(attribute(secondContents, u"TotalNodes"), "I4 2");
    EXPECT_NE(child(secondContents, u"2"), nullptr);
    second->Release();
}

// Page 2 existed in the first package, so an input kept from before the failed open would still
// answer. Both the failure and the absent node show that the old package was given up too.
TEST_F(GetNode, AfterAFailedReopenNothingOfEitherInputIsRead)
{
    ASSERT_EQ(OpenFile(pages(2).bytes()), S_OK);
    ASSERT_EQ(OpenFile("not a drawing at all"), E_FAIL);
    EXPECT_EQ(Get(u"2"), E_FAIL);
    EXPECT_EQ(node(u"2"), nullptr);
}

// A page that fills a triangle under each link address in turn.
std::string w2dWithLinks(const std::vector<std::u16string>& addresses)
{
    // The stream is written through a file. The folder must live until readFile has returned,
    // which the local variable ensures.
    ziptest::TempDir dir;
    const std::string path = dir.file("links.w2d");
    WT_File file;
    file.set_filename(path.c_str());
    file.set_file_mode(WT_File::File_Write);
    EXPECT_EQ(file.open(), WT_Result::Ok);
    WT_Integer32 x = 0;
    for (const std::u16string& address : addresses) {
        // The link address is written ahead of the triangle, because it is an attribute that
        // applies to what is drawn after it.
        EXPECT_EQ(WT_URL(0, address.c_str(), u"").serialize(file), WT_Result::Ok);
        WT_Logical_Point points[3] = {WT_Logical_Point(x, 0), WT_Logical_Point(x + 10, 20), WT_Logical_Point(x, 30)};
        EXPECT_EQ(WT_Polytriangle(3, points, WD_False).serialize(file), WT_Result::Ok);
        // Moves the next triangle clear of the last, which is only 10 wide, so that the areas
        // under the links do not overlap.
        x += 100;
    }
    // The file has to be closed before it is read back, so that the last written bytes are in it.
    file.close();
    return ziptest::readFile(path);
}

// The names are read when a link first asks for them, by the node being loaded then: the
// first node or a later one.
TEST_F(GetNode, LinksToOtherPagesFindThemByTheirNames)
{
    struct Case {
        const char* name;
        int linkingPage;
        const char16_t* address;
        const char* pageLink;
    };
    // Sheet_B is page 2 and Sheet_A page 1, and the page number is expected in the call. One case
    // looks ahead to a page not yet loaded, the other looks back from page 3.
    const Case cases[] = {
        {"first node", 1, u"?docType=ePlot&page=Sheet_B", "AddPageLinkArea 2 "},
        {"a node after the first", 3, u"?docType=ePlot&page=Sheet_A", "AddPageLinkArea 1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Package p;
        const std::string links = w2dWithLinks({c.address, u"http://example.com/"});
        for (int page = 1; page <= 3; ++page) {
            PageOptions options;
            options.name = std::string("Sheet_") + static_cast<char>('A' + page - 1);
            // Only the linking page carries link addresses; the others are plain pages, so each
            // recorded link call comes from that one page.
            p.page(page == c.linkingPage ? links : tsf_test::w2dPage(page), options);
        }
        const std::string bytes = p.bytes();
        seed("links.dwf", bytes);
        ASSERT_EQ(OpenFile(bytes), S_OK);
        // Both cases run on the same host document, whose link object may already hold calls from
        // the earlier case. Their number is noted after the open and that many are cut off before
        // the new ones are checked.
        const size_t before = engine::CallsOf(dispatch(document_, u"HyperLink")).size();
        // Nodes are loaded in page order up to the linking one. In the second case pages 1 and 2
        // are thus loaded before the names are first needed.
        for (int page = 1; page <= c.linkingPage; ++page) {
            const std::string digits = std::to_string(page);
            ASSERT_EQ(page == 1 ? GetDefault() : Get(std::u16string(digits.begin(), digits.end())), S_OK);
        }
        std::vector<std::string> calls = engine::CallsOf(dispatch(document_, u"HyperLink"));
        ASSERT_GE(calls.size(), before);
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(before));
        ASSERT_EQ(calls.size(), 2u);
        // Searching backwards from position 0 can match only at the start, so this compares the
        // beginning of the call and leaves out the coordinates after it.
        EXPECT_EQ(calls[0].rfind(c.pageLink, 0), 0u) << calls[0];
        // An ordinary link names the page it lies on counted from 0, so page 3 appears as page 2
        // here, while the page link above counts its target from 1.
        EXPECT_EQ(calls[1].rfind("AddLinkArea \"http://example.com/\" \"\" page " + std::to_string(c.linkingPage - 1) + " ", 0), 0u)
            << calls[1];
        EXPECT_TRUE(tempLeftovers().empty());
    }
}

// Whether the measurer finds a monospaced face under the family name.
bool monospacedUnder(const char16_t* family)
{
    // Four narrow and four wide letters have equal widths only in a monospaced face. The large
    // height keeps rounding from making a proportional face look alike. A font that cannot be made
    // or measured counts as not monospaced.
    gdi::Logical_Font font;
    font.height = 2048;
    std::u16string(family).copy(font.face_name, 31);
    auto made = gdi::system_text_measurer().create_font(font);
    gdi::Text_Extent narrow, wide;
    return made && made->text_extent(u"iiii", 4, narrow) && made->text_extent(u"WWWW", 4, wide) &&
           narrow.cx == wide.cx;
}

std::string monoBytes()
{
    return ziptest::readFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
}

// The monospaced face is embedded under the name of a proportional one, so measuring text by that
// name tells whether the embedded font is in use. The second listed font is not in the archive,
// which must not fail the page.
TEST_F(GetNode, PageFontsAreSeenByTheirFamilyWhileTheFilterLives)
{
    tsf_test::Eot_Fields asSans;
    asSans.family = u"DejaVu Sans";
    Package p;
    PageOptions options;
    options.resources = {tsf_test::font("p1/mono.ef_"), tsf_test::font("p1/missing.ef_")};
    p.member("p1/mono.ef_", tsf_test::eot_stream(monoBytes(), asSans)).page(tsf_test::w2dPage(1), options);
    p.pages.push_back(p.pages[0]); // page 2 lists the same font
    // The installed family must be proportional to begin with, otherwise the later checks would
    // prove nothing.
    ASSERT_FALSE(monospacedUnder(u"DejaVu Sans"));
    ASSERT_EQ(OpenFile(p.bytes()), S_OK);
    ASSERT_EQ(GetDefault(), S_OK);
    EXPECT_TRUE(monospacedUnder(u"DejaVu Sans"));
    ASSERT_EQ(Get(u"2"), S_OK);
    EXPECT_EQ(filter_->EmbeddedFontCount(), 1); // not loaded again for the second node
    // The sink is disconnected first, so that the Release that follows drops the last reference
    // and destroys the filter, which removes its fonts. The pointer is then cleared to keep the
    // teardown from releasing it again.
    sink_->Disconnect(); // the connection holds the filter too
    filter_->Release();
    filter_ = nullptr;
    EXPECT_FALSE(monospacedUnder(u"DejaVu Sans"));
}

// The list holds one font that does not load, forty good ones and one more at the end. The filter
// keeps 31, and the failing font at the front must neither stop the ones after it nor stand in the
// way of reaching that number.
TEST_F(GetNode, FortyEmbeddedFontsKeepThirtyOneAndLoadOnce)
{
    Package p;
    PageOptions options;
    const std::string face = tsf_test::dejavu_sans_bytes();
    ASSERT_FALSE(face.empty());
    for (int i = 0; i < 40; ++i) {
        tsf_test::Eot_Fields eot;
        const std::string family = "Embedded " + std::to_string(i);
        eot.family = std::u16string(family.begin(), family.end());
        // Odd-numbered fonts carry this flag and even-numbered ones do not, so both forms are
        // loaded.
        eot.flags = i % 2 ? 0x10000000u : 0u;
        const std::string href = "p1/f" + std::to_string(i) + ".ef_";
        options.resources.push_back(tsf_test::font(href));
        p.member(href, tsf_test::eot_stream(face, eot));
    }
    // A compressed font does not load.
    tsf_test::Eot_Fields compressed;
    compressed.flags = 0x4;
    options.resources.insert(options.resources.begin(), tsf_test::font("p1/z.ef_"));
    p.member("p1/z.ef_", tsf_test::eot_stream(face, compressed));
    p.page(tsf_test::w2dPage(1), options);
    // Fonts past the 31 kept are deleted again: a monospaced face under a proportional
    // family's name does not stay.
    tsf_test::Eot_Fields asSerif;
    asSerif.family = u"DejaVu Serif";
    p.member("p1/late.ef_", tsf_test::eot_stream(monoBytes(), asSerif));
    p.pages[0].resources.push_back(tsf_test::font("p1/late.ef_"));
    p.pages.push_back(p.pages[0]); // page 2 lists the same fonts
    ASSERT_EQ(OpenFile(p.bytes()), S_OK);
    ASSERT_EQ(GetDefault(), S_OK);
    EXPECT_EQ(filter_->EmbeddedFontCount(), 31);
    EXPECT_FALSE(monospacedUnder(u"DejaVu Serif"));
    ASSERT_EQ(Get(u"2"), S_OK);
    // Page 2 lists the same fonts, and the count must not move past the limit when they are met a
    // second time.
    EXPECT_EQ(filter_->EmbeddedFontCount(), 31);
}

// The input is a function and not a string, so the package is built when its test runs and not
// while the parameter table is being set up. failingType names a host object type whose creation
// is to fail.
struct FailureCase {
    const char* name;
    std::string (*input)();
    engine::DataObjectKind kind;
    LONG failingType; // 0: none
    HRESULT result;
};

std::string missingGraphic()
{
    // Clearing the members removes the graphic from the archive, while the page that refers to it
    // stays.
    Package p = Package().page(tsf_test::w2dPage(1));
    p.members.clear();
    return p.bytes();
}
// The manifest names a descriptor the archive does not hold.
std::string missingDescriptor()
{
    return Package().page(tsf_test::w2dPage(1)).bytes(tsf_test::manifest({"p1/absent.xml"}));
}
// Members stored, so one byte of the descriptor can be flipped: its CRC then fails.
std::string damagedDescriptor()
{
    Package p = Package().page(tsf_test::w2dPage(1));
    p.stored = true;
    std::string bytes = p.bytes();
    // The search works because stored bytes appear unchanged in the archive. Flipping this bit
    // turns the e after the bracket into E, which keeps the length, so the offsets in the archive
    // still hold and only the checksum disagrees.
    const size_t at = bytes.find("<ePlot:Paper");
    EXPECT_NE(at, std::string::npos);
    bytes[at + 1] ^= 0x20;
    return bytes;
}
// The text begins like a package, so OpenDocument accepts it and the missing archive is noticed
// when the node is loaded.
std::string notAnArchive() { return "(DWF V06.00)this is no zip archive"; }
std::string onePage() { return Package().page(tsf_test::w2dPage(1)).bytes(); }
std::string bareStream() { return tsf_test::w2dPage(1); }

class Failures : public GetNode, public ::testing::WithParamInterface<FailureCase> {};

// Opening succeeds in all rows, and the failure comes from GetNode. The node has been made by then
// and stays in the document, marked as not loaded, while nothing may be left in the temporary
// folder.
TEST_P(Failures, LeaveNothingInTheTemporaryFolder)
{
    const FailureCase& c = GetParam();
    // The rule is set before the open, so that it is in force when the filter asks the host for
    // its objects.
    if (c.failingType)
        document_->Rules().failingTypes.push_back(c.failingType);
    const std::string bytes = c.input();
    seed(std::string("failure_") + c.name, bytes);
    const std::string path = files_.file("failing.dwf");
    ziptest::writeFile(path, bytes);
    ITsDataObject* data = engine::NewDataObject(path, c.kind);
    ASSERT_EQ(filter_->OpenDocument(data, static_cast<ITsDocument*>(document_), nullptr), S_OK);
    data->Release();
    EXPECT_EQ(GetDefault(), c.result);
    EXPECT_EQ(attribute(node(u"Default"), u"Loaded"), "BOOL false");
    EXPECT_TRUE(tempLeftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Failures,
    ::testing::Values(FailureCase{"MissingGraphic", &missingGraphic, engine::DataObjectKind::File, 0, E_FAIL},
                      FailureCase{"MissingDescriptor", &missingDescriptor, engine::DataObjectKind::File, 0, E_FAIL},
                      FailureCase{"DamagedDescriptor", &damagedDescriptor, engine::DataObjectKind::File, 0, E_FAIL},
                      FailureCase{"NotAnArchive", &notAnArchive, engine::DataObjectKind::File, 0, E_FAIL},
                      FailureCase{"NoVectorBlock", &onePage, engine::DataObjectKind::File, TS_VECTOR_BLOCK, E_FAIL},
                      FailureCase{"NoStorageName", &onePage, engine::DataObjectKind::NoName, 0, E_FAIL},
                      FailureCase{"BareNoVectorBlock", &bareStream, engine::DataObjectKind::File, TS_VECTOR_BLOCK,
                                  E_FAIL}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A descriptor that is whole but describes no page still gives an empty page.
TEST_F(GetNode, AnEmptyDescriptorGivesAnEmptyPage)
{
    // The manifest lists the page, so it is counted and its node ends as loaded; with no resources
    // described, no Main block is made.
    Package p;
    p.member("p1/descriptor.xml", "");
    ASSERT_EQ(OpenFile(p.bytes(tsf_test::manifest({"p1/descriptor.xml"}))), S_OK);
    ASSERT_EQ(GetDefault(), S_OK);
    EXPECT_EQ(attribute(contents(), u"TotalNodes"), "I4 1");
    EXPECT_EQ(attribute(node(u"Default"), u"Loaded"), "BOOL true");
    EXPECT_TRUE(blocks(node(u"Default"), "Main").empty());
}

// A package of three pages whose descriptors, graphics and manifest are named apart from
// those of pages(): nothing the first pass over pages(3) kept names a member of it.
std::string anotherPackage()
{
    Package p;
    std::vector<std::string> descriptors;
    for (int i = 1; i <= 3; ++i) {
        const std::string stem = "sheets/s" + std::to_string(i);
        PageOptions page;
        page.resources.push_back(tsf_test::graphic(stem + ".w2d"));
        // Page i has 10 * i polylines, so node 2 of this package shows 20, a number that no page
        // of pages(3) has.
        p.member(stem + ".w2d", tsf_test::w2dPage(10 * i));
        p.member(stem + ".xml", tsf_test::pageDescriptor(page));
        descriptors.push_back(stem + ".xml");
    }
    return p.bytes(tsf_test::manifest(descriptors));
}

// The file of an opened input replaced between two nodes, in place or by a new file moved
// over it: node 2 is what a fresh open of the new file makes of it. The first pass over the
// pages runs again whenever the directory is read anew, and only then.
struct ReplacedCase {
    // polylines is the count expected on node 2 after the file has been replaced. firstPasses
    // covers the whole test: 1 when the pass for Default is the last one, 2 when the replacement
    // causes another.
    const char* name;
    std::string (*bytes)();
    bool moved;
    HRESULT result;
    size_t polylines;
    size_t firstPasses;
};

// Lets the test framework print a row by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const ReplacedCase& c) { return out << c.name; }

std::string samePackage() { return GetNode::pages(3).bytes(); }
std::string reorderedPackage()
{
    // With this order page 2 of the package is the former page 1, so node 2 must show 2 polylines
    // and not 3.
    return GetNode::pages(3).bytes(tsf_test::manifest({"p3/descriptor.xml", "p1/descriptor.xml", "p2/descriptor.xml"}));
}
std::string brokenManifest() { return GetNode::pages(3).bytes("<dwf:Manifest>no longer a manifest"); }

// What a fresh filter made of the file. The values are copied out, so they outlast the filter and
// document they came from.
struct FreshNode {
    HRESULT result;
    size_t polylines;
    std::string totalNodes;
};

class ReplacedInputs : public GetNode, public ::testing::WithParamInterface<ReplacedCase> {
protected:
    // What a filter that has not seen the file before makes of its node 2.
    static FreshNode freshNodeTwo(const std::string& path)
    {
        com::Object<CTsFilterDWF6>* filter = nullptr;
        EXPECT_EQ(com::Object<CTsFilterDWF6>::Create(&filter), S_OK);
        engine::CHostNode* document = engine::CHostEngine::NewDocument();
        ITsDataObject* data = engine::NewDataObject(path);
        // Holds the result of the open for now. If that fails, GetNode is skipped and this result
        // is the one reported.
        FreshNode fresh{filter->OpenDocument(data, static_cast<ITsDocument*>(document), nullptr), 0, ""};
        data->Release();
        VARIANT name;
        VariantInit(&name);
        name.vt = VT_BSTR;
        name.bstrVal = SysAllocString(u"2");
        IDispatch* node = nullptr;
        // Node 2 is asked for without loading Default first, so this call has to run the first
        // pass itself.
        if (SUCCEEDED(fresh.result))
            fresh.result = filter->GetNode(name, VARIANT_TRUE, &node);
        if (node)
            node->Release();
        VariantClear(&name);
        engine::CHostNode* contents = child(document, u"Contents");
        const std::vector<engine::CHostNode*> main = blocks(child(contents, u"2"), "Main");
        fresh.polylines = main.empty() ? 0 : polylinesIn(main[0]);
        // The attributes are read before the document is released below, since contents belongs to
        // it.
        fresh.totalNodes = attribute(contents, u"TotalNodes");
        filter->Release();
        document->Release();
        return fresh;
    }
};

// The package is opened and Default loaded, then the file is exchanged under the open input.
// Loading node 2 must notice this: page numbers and member names kept from the first pass may no
// longer fit the new file.
TEST_P(ReplacedInputs, AreReadAsAFreshOpenReadsThem)
{
    const ReplacedCase& c = GetParam();
    ASSERT_EQ(OpenFile(pages(3).bytes()), S_OK);
    ASSERT_EQ(GetDefault(), S_OK);
    // This is the path under which OpenFile wrote its latest input, so the replacement lands on
    // the very file the filter has open by name.
    const std::string path = files_.file("input" + std::to_string(inputs_) + ".dwf");
    if (c.moved) {
        ziptest::writeFile(path + ".new", c.bytes());
        // Renaming puts a different file under the same name, while writing in place keeps the
        // file and changes its contents. A change has to be noticed either way.
        ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    } else {
        ziptest::writeFile(path, c.bytes());
    }
    EXPECT_EQ(Get(u"2"), c.result);
    EXPECT_EQ(mainPolylines(u"2"), c.polylines);
    const FreshNode fresh = freshNodeTwo(path);
    EXPECT_EQ(fresh.result, c.result);
    EXPECT_EQ(fresh.polylines, c.polylines);
    if (c.result == S_OK) {
        EXPECT_EQ(attribute(contents(), u"TotalNodes"), fresh.totalNodes);
    }
    // OpenDocument sets the count too.
    EXPECT_EQ(callCount(contents(), "PutAttribute TotalNodes"), 1 + c.firstPasses);
    EXPECT_TRUE(tempLeftovers().empty());
}

// The same bytes cause no second pass, even when moved in as a new file. A broken manifest fails
// before the pages are counted again, which is why its rows also expect one pass.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReplacedInputs,
    ::testing::Values(ReplacedCase{"SameBytesInPlace", &samePackage, false, S_OK, 3, 1},
                      ReplacedCase{"SameBytesMoved", &samePackage, true, S_OK, 3, 1},
                      ReplacedCase{"PagesReorderedInPlace", &reorderedPackage, false, S_OK, 2, 2},
                      ReplacedCase{"PagesReorderedMoved", &reorderedPackage, true, S_OK, 2, 2},
                      ReplacedCase{"AnotherPackageInPlace", &anotherPackage, false, S_OK, 20, 2},
                      ReplacedCase{"AnotherPackageMoved", &anotherPackage, true, S_OK, 20, 2},
                      ReplacedCase{"BrokenManifestInPlace", &brokenManifest, false, E_FAIL, 0, 1},
                      ReplacedCase{"BrokenManifestMoved", &brokenManifest, true, E_FAIL, 0, 1}),
    [](const ::testing::TestParamInfo<ReplacedCase>& info) { return info.param.name; });

// The first 12 polylines of the sample page, whole or cut; a cut stream imports what it holds
// and answers S_FALSE, the node naming the stream, where reading stopped and why.
struct CutCase {
    // With bare set the page is the input itself; otherwise it becomes the main graphic of a
    // package. The cut is made before packing, so the archive around a cut stream is whole.
    const char* name;
    bool bare;
    size_t keep; // bytes of the page kept, 0: all
    HRESULT result;
};

class CutStreams : public GetNode, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutStreams, ImportWhatTheyHoldAndSaySoOnTheNode)
{
    const CutCase& c = GetParam();
    std::string stream = tsf_test::w2dPage(12);
    // Makes sure that keeping 100 bytes really cuts the page.
    ASSERT_GT(stream.size(), 200u);
    if (c.keep)
        stream.resize(c.keep);
    const std::string bytes = c.bare ? stream : Package().page(stream).bytes();
    seed(std::string("cut_") + c.name, bytes);
    ASSERT_EQ(OpenFile(bytes), S_OK);
    EXPECT_EQ(GetDefault(), c.result);
    engine::CHostNode* n = node(u"Default");
    // A cut stream still completes its node. The caller learns of the loss from S_FALSE and from
    // the three attributes checked below.
    EXPECT_EQ(attribute(n, u"Loaded"), "BOOL true");
    const size_t drawn = mainPolylines(u"Default");
    if (c.result == S_OK) {
        EXPECT_EQ(drawn, 12u);
        // The attributes must be absent on a whole stream, not merely empty, so that their
        // presence alone marks a cut one.
        EXPECT_EQ(attribute(n, u"StreamStopped"), "none");
        EXPECT_EQ(attribute(n, u"StreamStoppedAt"), "none");
        EXPECT_EQ(attribute(n, u"StreamStoppedWhy"), "none");
        return;
    }
    EXPECT_LT(drawn, 12u);
    // A package names the member that was cut. A bare stream has no member name, so the attribute
    // is present but empty.
    EXPECT_EQ(attribute(n, u"StreamStopped"), c.bare ? "\"\"" : "\"p1/main.w2d\"");
    const VARIANT* at = n->Attribute(u"StreamStoppedAt");
    ASSERT_NE(at, nullptr);
    ASSERT_EQ(at->vt, VT_I4);
    // Reading cannot have stopped beyond the bytes that were there.
    EXPECT_LE(static_cast<size_t>(at->lVal), c.keep);
    // If nothing was drawn, as when 6 bytes leave not even a full header, the position is 0.
    // Otherwise it lies past the 12 characters of (DWF V06.00).
    if (drawn == 0)
        EXPECT_EQ(at->lVal, 0);
    else
        EXPECT_GT(at->lVal, 12); // past the header
    const VARIANT* why = n->Attribute(u"StreamStoppedWhy");
    ASSERT_NE(why, nullptr);
    ASSERT_EQ(why->vt, VT_BSTR);
    // The wording is left open; the reason just has to say something.
    EXPECT_GT(SysStringLen(why->bstrVal), 0u);
    EXPECT_TRUE(tempLeftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, CutStreams,
                         ::testing::Values(CutCase{"BareWhole", true, 0, S_OK},
                                           CutCase{"BareFirst100Bytes", true, 100, S_FALSE},
                                           CutCase{"PackageWhole", false, 0, S_OK},
                                           CutCase{"PackageFirst100Bytes", false, 100, S_FALSE},
                                           CutCase{"PackageHeaderOnly", false, 6, S_FALSE}),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return info.param.name; });

// A cut main graphic does not keep the markup after it from being read.
TEST_F(GetNode, AStreamCutShortLeavesTheOthersOfThePageToBeRead)
{
    Package p;
    PageOptions options;
    options.resources = {tsf_test::markup("p1/m1.w2d")};
    // The main graphic is cut to 100 bytes, while the markup listed with it is whole and must show
    // all 3 of its polylines.
    p.page(tsf_test::w2dPage(12).substr(0, 100), options).member("p1/m1.w2d", tsf_test::w2dPage(3));
    ASSERT_EQ(OpenFile(p.bytes()), S_OK);
    // One cut stream is enough to turn the result of the whole node into S_FALSE, even though the
    // markup was read to its end.
    EXPECT_EQ(GetDefault(), S_FALSE);
    engine::CHostNode* n = node(u"Default");
    std::vector<engine::CHostNode*> markups = blocks(n, "DWF Markup");
    ASSERT_EQ(markups.size(), 1u);
    EXPECT_EQ(polylinesIn(markups[0]), 3u);
    EXPECT_EQ(attribute(n, u"StreamStopped"), "\"p1/main.w2d\"");
    EXPECT_EQ(attribute(n, u"Loaded"), "BOOL true");
}

} // namespace
