// GetNode: the node container, the local input file, the package's manifest with the
// password road, the first pass over the pages and the page the node shows.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "dwf/foundation/DwfResult.h"
#include "filter/TsFilterNodeLoad.h"
#include "platform/com/WideText.h"
#include "platform/gdi/embedded_font.h"
#include "platform/win32/temp_names.h"

namespace {

// Bytes per piece of the local copy of a remote input.
constexpr ULONG kCopyPiece = 64 * 1024;

// Calls visit with the descriptor href of each page of the manifest, in page order, until it
// answers false.
template <class Visit>
void ForEachPageDescriptor(DWFEPlot::EPlotDwfReader& reader, Visit&& visit)
{
    DWFManifest::ManifestRef manifest = reader.getManifest();
    if (!manifest.Object() || !manifest->sections().Object())
        return;
    // Sections without a page descriptor are passed over and take no number: if the second of
    // three sections has none, the third one is page 2.
    const DWFUtil::Vector<DWFManifest::SectionRef>& sections = manifest->sections()->sections();
    for (uint32_t i = 0; i < sections.size(); ++i) {
        const DWFManifest::Resource* descriptor = sections[i].Object() ? DWFEPlot::PageDescriptorOf(*sections[i].Object()) : nullptr;
        if (descriptor && !visit(descriptor->href()))
            return;
    }
}

// Reads the manifest and its sections: 0, or the code that reading threw.
int32_t ReadManifest(DWFEPlot::EPlotDwfReader& reader)
{
    // Exceptions become a code here, so the caller can tell a password problem from other damage.
    // A manifest that comes back empty without a throw is reported as a missing part.
    return DWF::ThrownCode([&] {
        DWFManifest::ManifestRef manifest = reader.getManifest();
        if (!manifest.Object())
            throw DWF::DwfResult::MissingPart;
    });
}

// Whether the archive's "manifest.xml" member is encrypted, as its entry says.
bool ManifestIsEncrypted(DWFEPlot::EPlotDwfReader& reader)
{
    bool encrypted = false;
    DWF::ThrownCode([&] {
        ZipEntryInfo info{};
        // Bit 0 of a ZIP entry's flags marks encryption, so flags of 9 mean encrypted and 8 do
        // not. An entry that cannot be read leaves the answer false, and the caller then treats
        // the package as damaged.
        if (reader.getEntryInfo(DWFUtil::String("manifest.xml"), info).code() == DWF::DwfResult::Ok)
            encrypted = (info.flag & 1u) != 0;
    });
    return encrypted;
}

void Wipe(char16_t* text, size_t count)
{
    // Volatile keeps the compiler from dropping these writes as useless when the memory is freed
    // or cleared right afterwards.
    volatile char16_t* p = text;
    for (size_t i = 0; i < count; ++i)
        p[i] = 0;
}

} // namespace

bool TsIsInternetPath(const std::u16string& name)
{
    for (const char16_t* scheme : {u"http://", u"https://", u"ftp://"}) {
        const std::u16string_view prefix(scheme);
        if (name.size() >= prefix.size() && com::EqualNoCase(std::u16string_view(name).substr(0, prefix.size()), prefix))
            return true;
    }
    return false;
}

int32_t TsPageNumberOfNode(const std::u16string& name)
{
    if (name == u"Default")
        return 1;
    // Leading white space and one sign are accepted, and reading stops at the first other
    // character: " 12abc" gives 12, "-3" gives -3 and "abc" gives 0. LoadNode shows no page for a
    // number below 1.
    size_t i = 0;
    while (i < name.size() && (name[i] == u' ' || (name[i] >= u'\t' && name[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < name.size() && (name[i] == u'+' || name[i] == u'-'))
        negative = name[i++] == u'-';
    int64_t value = 0;
    for (; i < name.size() && name[i] >= u'0' && name[i] <= u'9'; ++i) {
        value = value * 10 + (name[i] - u'0');
        // Tested after each digit, so the 64-bit value never grows far enough to overflow; a
        // number too large for a page becomes 0.
        if (value > INT32_MAX)
            return 0;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

HRESULT CTsFilterDWF6::GetNode(VARIANT NodeSelector, VARIANT_BOOL Load, IDispatch** NodeObject)
{
    if (NodeObject)
        *NodeObject = nullptr;
    // The version is 0 until OpenDocument has succeeded, so past this point the stream and
    // contents are set.
    if (m_formatMajorVersion < 6)
        return E_FAIL;
    try {
        LONG kind = 0;
        std::u16string name;
        HRESULT hr = ParseNodeSelector(NodeSelector, &kind, &name);
        if (FAILED(hr))
            return hr;
        NodeLoad load;
        // A selector of any other kind leads to the "Default" node, which stands for page 1.
        load.nodeName = kind == 0 ? name : std::u16string(u"Default");
        CTsVariantText nameValue(load.nodeName);
        if (!nameValue.Valid())
            return E_OUTOFMEMORY;

        bool created = false;
        bool loaded = false;
        CTsRef<IDispatch> child;
        hr = CreateNodeContainer(m_contents, nameValue.Value(), TS_CONTAINER, &created, &loaded, child.Out());
        // m_node is the node that the loading below fills, so the earlier node's reference goes
        // before the member is overwritten.
        if (m_node)
            m_node->Release();
        m_node = nullptr;
        if (FAILED(hr) || !child ||
            FAILED(child->QueryInterface(IID_ITsContainer, reinterpret_cast<void**>(&m_node))) || !m_node) {
            m_node = nullptr;
            return E_FAIL;
        }
        // A node that already existed keeps the attributes it has.
        if (created) {
            TsPutAttribute(m_node, u"NodeID", nameValue.Value(), 2);
            TsPutAttribute(m_node, u"Loaded", TsVariantBool(false), 0);
            TsPutAttribute(m_node, u"Default", TsVariantBool(true), 0);
            TsPutAttribute(m_node, u"DirectionY", TsVariantBool(true), 0);
        }
        // The node is handed out before loading, so if LoadNode fails the caller gets the failure
        // code together with a node reference it must release.
        if (NodeObject) {
            hr = m_node->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(NodeObject));
            if (FAILED(hr)) {
                *NodeObject = nullptr;
                return hr;
            }
        }
        // A node already loaded is not imported a second time, even when the host asks for
        // loading.
        if (Load == VARIANT_FALSE || loaded)
            return S_OK;
        hr = LoadNode(load);
        ImportCloseW2DFile();
        // What could be read is in the node; the node says where reading stopped.
        return hr == S_OK && load.streamStopped ? S_FALSE : hr;
    } catch (...) {
        // An exception can leave a W2D file open halfway through a page, so it is closed on this
        // road too, and nothing is thrown across the COM call.
        ImportCloseW2DFile();
        return E_FAIL;
    }
}

HRESULT CTsFilterDWF6::LoadNode(NodeLoad& load)
{
    // Progress relates this call's bytes to the input, so the count starts afresh.
    m_bytesRead = 0;
    // load.inputBytes is what CopyRemoteInput later checks its copy against, so this has to come
    // before ResolveInputFile.
    STATSTG stat{};
    if (SUCCEEDED(m_inputStream->Stat(&stat, STATFLAG_NONAME))) {
        m_inputSize = static_cast<uint32_t>(stat.cbSize.QuadPart);
        load.inputBytes = stat.cbSize.QuadPart;
    }
    if (stat.pwcsName)
        CoTaskMemFree(stat.pwcsName);
    LARGE_INTEGER start;
    start.QuadPart = 0;
    m_inputStream->Seek(start, STREAM_SEEK_SET, nullptr);

    CTsRef<IDispatch> block;
    // Each load draws into a vector block of its own node, so the block kept from the previous
    // node is let go first.
    if (m_vectorBlock)
        m_vectorBlock->Release();
    m_vectorBlock = nullptr;
    if (FAILED(m_node->CreateChild(TsVariantI4(1000), TsVariantI2(TS_VECTOR_BLOCK), VARIANT_FALSE, nullptr,
                                   block.Out())) ||
        !block || FAILED(block->QueryInterface(IID_ITsVectorBlock, reinterpret_cast<void**>(&m_vectorBlock))) ||
        !m_vectorBlock) {
        m_vectorBlock = nullptr;
        return E_FAIL;
    }

    HRESULT hr = ResolveInputFile(load);
    if (FAILED(hr))
        return hr;
    // A bare W2D stream has no manifest and no pages, so it skips the reader, the password and the
    // page list.
    if (m_inputKind == TS_INPUT_BARE_W2D)
        return ImportW2DFile(load, load.inputPath.c_str());

    hr = ReadManifestWithPassword(load);
    if (FAILED(hr))
        return hr;
    // This is asked after the manifest step because that step sets the flag again when the
    // package's directory has changed since the last node.
    if (m_firstPassPending)
        CountPages(load);

    // Created at the first need and kept in the member, so later nodes share the same named views.
    if (!m_namedViews &&
        SUCCEEDED(TsCreateHostObject(u"TsDocCom.TsNamedViews", IID_ITsNamedViews, reinterpret_cast<void**>(&m_namedViews))))
        TsPutAttribute(m_document, u"NamedViews", TsVariantDispatch(m_namedViews), 2);
    SetUpLinksAndBlockRefs(load);

    if (m_pageCount > 0) {
        const int32_t pageNumber = TsPageNumberOfNode(load.nodeName);
        std::memset(m_linkAddress, 0, sizeof m_linkAddress);
        m_linkPage = -1;
        m_linkActive = 0;
        // Page numbers start at 1 and indexes at 0: node "3" gives index 2 and the third
        // descriptor. A name that is no page of this package imports nothing and still goes on to
        // CompleteNode.
        m_currentPageIndex = pageNumber - 1;

        DWFEPlot::EPlotPageRef page;
        if (pageNumber >= 1 && static_cast<size_t>(pageNumber) <= m_pageDescriptors.size()) {
            // A descriptor that cannot be read fails the node, missing or damaged alike.
            const DWFUtil::String href(m_pageDescriptors[static_cast<size_t>(pageNumber - 1)].c_str());
            if (DWF::ThrownCode([&] { page = load.reader->getPage(href); }) != 0)
                return E_FAIL;
        }
        if (page.Object()) {
            // The reader serves page links for as long as the page is read.
            m_pageNameReader = load.reader.get();
            // The destructor clears the borrowed pointer on each way out, exceptions included.
            // PageNames tests it for null, and without this it could later use a reader that has
            // been destroyed.
            struct Lent {
                DWFEPlot::EPlotDwfReader*& reader;
                ~Lent() { reader = nullptr; }
            } lent{m_pageNameReader};
            hr = ImportPackagePage(load, *page.Object());
            if (FAILED(hr))
                return hr;
        }
    }
    // The page is imported, so the reader can go before the node is completed; m_packageDirectory
    // keeps the index for the next one.
    load.reader.reset();
    return CompleteNode(load);
}

HRESULT CTsFilterDWF6::ResolveInputFile(NodeLoad& load)
{
    BSTR storageName = nullptr;
    const HRESULT hr = m_dataObject->StorageName(&storageName);
    if (FAILED(hr)) {
        SysFreeString(storageName);
        return E_FAIL;
    }
    // The length comes from the BSTR itself, and a null name becomes an empty string.
    std::u16string input(storageName ? storageName : u"", storageName ? SysStringLen(storageName) : 0);
    SysFreeString(storageName);

    if (TsIsInternetPath(input)) {
        STATSTG stat{};
        // The default flag makes Stat return the name as well, which has to be freed with
        // CoTaskMemFree. When the stream gives a name, that name is used as the input path;
        // without one the bytes are copied to a temporary file.
        const bool named = SUCCEEDED(m_inputStream->Stat(&stat, STATFLAG_DEFAULT)) && stat.pwcsName && stat.pwcsName[0];
        if (named)
            input = stat.pwcsName;
        if (stat.pwcsName)
            CoTaskMemFree(stat.pwcsName);
        if (!named)
            return CopyRemoteInput(load);
    }
    load.inputPath = com::Utf8FromWide(input);
    return S_OK;
}

HRESULT CTsFilterDWF6::CopyRemoteInput(NodeLoad& load)
{
    std::vector<unsigned char> piece;
    try {
        piece.resize(kCopyPiece);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    const std::string& copy = load.tempCopy.Create("dwg", ".tmp");
    if (copy.empty())
        return E_FAIL;
    FILE* out = std::fopen(copy.c_str(), "wb");
    if (!out)
        return E_FAIL;
    LARGE_INTEGER start;
    start.QuadPart = 0;
    bool ok = SUCCEEDED(m_inputStream->Seek(start, STREAM_SEEK_SET, nullptr));
    uint64_t copied = 0;
    while (ok) {
        ULONG got = 0;
        // A count above the requested size would make the write below read past the end of the
        // buffer, so it ends the copy as a failure.
        if (FAILED(m_inputStream->Read(piece.data(), kCopyPiece, &got)) || got > kCopyPiece) {
            ok = false;
            break;
        }
        // Only a read of zero bytes ends the stream; a read shorter than the piece is normal, and
        // the loop goes on.
        if (got == 0)
            break;
        ok = std::fwrite(piece.data(), 1, got, out) == got;
        copied += got;
    }
    // fclose stands first so that the file is closed even after an earlier failure, and so that an
    // error in writing out the last buffered bytes fails the copy.
    ok = std::fclose(out) == 0 && ok;
    // A copy that is short of the stream's size would be read as a damaged package.
    if (!ok || copied != load.inputBytes)
        return E_FAIL;
    load.inputPath = copy;
    return S_OK;
}

HRESULT CTsFilterDWF6::ReadManifestWithPassword(NodeLoad& load)
{
    const DWFUtil::String path(load.inputPath.c_str());
    // The password from an earlier prompt is tried first, so the host is not asked again for each
    // node. The kept directory is passed along for reuse.
    load.reader.reset(new (std::nothrow) DWFEPlot::EPlotDwfReader(
        path, DWFUtil::String(m_filePasswordKnown ? m_filePassword.c_str() : u""), m_packageDirectory));
    if (!load.reader)
        return E_OUTOFMEMORY;
    // A reader that indexed the directory anew reads another file than the page list came
    // from: the list goes and the manifest is walked again.
    if (load.reader->directory() != m_packageDirectory)
        ForgetPageList();
    m_packageDirectory = load.reader->directory();
    // With a valid page list the manifest is not needed, so later nodes skip both reading it and
    // the password question.
    if (!m_firstPassPending)
        return S_OK;
    const int32_t code = ReadManifest(*load.reader);
    if (code == 0)
        return S_OK;
    // Only an encrypted manifest is worth a password; anything else is a damaged package.
    if ((code != DWF::DwfResult::WrongPassword && code != DWF::DwfResult::MissingPart) ||
        !ManifestIsEncrypted(*load.reader))
        return E_FAIL;
    load.reader.reset();

    // Starts as an empty string that the sinks may replace. If no sink is connected, or none
    // supplies text, it stays empty and the call ends with E_ACCESSDENIED.
    BSTR answer = SysAllocString(u"");
    Fire_Password(&answer);
    std::u16string given(answer ? answer : u"", answer ? SysStringLen(answer) : 0);
    if (answer) {
        // Freeing does not clear the text, so it is overwritten first.
        Wipe(answer, SysStringLen(answer));
        SysFreeString(answer);
    }
    if (given.empty())
        return E_ACCESSDENIED;
    // The old password is overwritten and emptied before the swap, which therefore leaves an empty
    // string in given.
    WipePassword();
    m_filePassword.swap(given);
    // Set before the password is proved. A wrong one fails this call, but the first pass is still
    // pending, so the next GetNode tries it, fails on the manifest and asks the host again.
    m_filePasswordKnown = 1;

    load.reader.reset(
        new (std::nothrow) DWFEPlot::EPlotDwfReader(path, DWFUtil::String(m_filePassword.c_str()), m_packageDirectory));
    if (!load.reader)
        return E_OUTOFMEMORY;
    return ReadManifest(*load.reader) == 0 ? S_OK : E_FAIL;
}

HRESULT CTsFilterDWF6::CountPages(NodeLoad& load)
{
    // Starting from an empty list keeps pages from being counted twice if an earlier walk was cut
    // short by an exception.
    ForgetPageList();
    CTsRef<ITsChildren> children;
    // Without this interface the pages are still counted; only their containers are not made.
    if (m_contents)
        m_contents->QueryInterface(IID_ITsChildren, children.OutVoid());
    ForEachPageDescriptor(*load.reader, [&](const DWFUtil::String& href) {
        // A missing href is stored as an empty string, so the list stays in step with the page
        // numbers.
        m_pageDescriptors.emplace_back(href.toUtf8() ? href.toUtf8() : "");
        ++m_pageCount;
        // Page 1 is reached through the "Default" node, so containers start at 2: a package of
        // three pages gets "2" and "3".
        if (m_pageCount > 1 && children)
            MakePageContainer(*children.Get(), m_pageCount);
        return true;
    });
    // Cleared only after the whole walk, so an exception on the way leaves the pass pending for
    // the next node.
    m_firstPassPending = 0;
    TsPutAttribute(m_contents, u"TotalNodes", TsVariantI4(m_pageCount), 0);
    return S_OK;
}

void CTsFilterDWF6::MakePageContainer(ITsChildren& children, int32_t pageNumber)
{
    // The plain decimal number is the name that TsPageNumberOfNode turns back into the page number
    // when the node is loaded.
    const std::string digits = std::to_string(pageNumber);
    CTsVariantText name(std::u16string(digits.begin(), digits.end()));
    if (!name.Valid())
        return;
    // A node the host asked for by this name already stands for the page.
    CTsRef<IDispatch> child;
    if (SUCCEEDED(children.GetChild(name.Value(), nullptr, nullptr, child.Out())) && child)
        return;
    if (FAILED(children.CreateChild(name.Value(), TsVariantI4(TS_CONTAINER), VARIANT_TRUE, nullptr, child.Out())) ||
        !child)
        return;
    CTsRef<ITsContainer> container;
    if (FAILED(child->QueryInterface(IID_ITsContainer, container.OutVoid())) || !container)
        return;
    // The same starting attributes GetNode gives a new node, except "Default", which these pages
    // do not get.
    TsPutAttribute(container.Get(), u"NodeID", name.Value(), 2);
    TsPutAttribute(container.Get(), u"Loaded", TsVariantBool(false), 0);
    TsPutAttribute(container.Get(), u"DirectionY", TsVariantBool(true), 0);
}

const std::vector<std::u16string>& CTsFilterDWF6::PageNames()
{
    // Every descriptor is read for its page's name: most pages link to none, so only a link
    // pays for it, once for the input as it is.
    if (m_pageNamesRead || !m_pageNameReader)
        return m_pageNames;
    // Set before the walk, so descriptors that cannot be read are not tried again for each link.
    m_pageNamesRead = 1;
    for (const std::string& descriptor : m_pageDescriptors) {
        const DWFUtil::String href(descriptor.c_str());
        DWFEPlot::EPlotPageRef page;
        DWF::ThrownCode([&] { page = m_pageNameReader->getPage(href); });
        // Pages that are unreadable or have no name are left out, so a position in m_pageNames is
        // not a page index: five pages with two unnamed give three entries.
        if (page.Object() && page->name().length() > 0)
            m_pageNames.emplace_back(page->name().toUtf16());
    }
    return m_pageNames;
}

void CTsFilterDWF6::ForgetPageList()
{
    // These fields describe one walk of one manifest and are reset together; the count must match
    // the descriptors, and the names are read from them.
    m_firstPassPending = 1;
    m_pageCount = 0;
    m_pageNamesRead = 0;
    m_pageNames.clear();
    m_pageDescriptors.clear();
}

void CTsFilterDWF6::ResetPackageState()
{
    ForgetPageList();
    // With no directory to offer, the next reader cannot take over the index of the previous
    // input.
    m_packageDirectory.reset();
    WipePassword();
    // WipePassword leaves this flag alone, so it is cleared here and the new input is first tried
    // with an empty password.
    m_filePasswordKnown = 0;
}

void CTsFilterDWF6::WipePassword()
{
    // Must come before clear(), which empties the string without overwriting its characters. For
    // an empty string the address is that of the terminator and nothing is written.
    Wipe(&m_filePassword[0], m_filePassword.size());
    m_filePassword.clear();
}

void CTsFilterDWF6::DeleteEmbeddedFonts()
{
    for (int32_t i = 0; i < m_embeddedFontCount; ++i) {
        if (m_embeddedFonts[i]) {
            // The status is required by the call but not looked at; the slot is cleared whatever
            // the result.
            unsigned long status = 0;
            gdi::TTDeleteEmbeddedFont(m_embeddedFonts[i], 0, &status);
        }
        m_embeddedFonts[i] = nullptr;
    }
    // With the count at zero a second call finds nothing to delete.
    m_embeddedFontCount = 0;
}
