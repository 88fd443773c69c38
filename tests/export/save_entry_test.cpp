// The filter's save entry points end to end: options from the descriptor, the package copied
// into the host's stream in pieces, what is left on disk, and the calls out of order.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/HostObjects.h"
#include "export/SaveStructure.h"
#include "filter/TsFilterDWF6.h"
#include "filter/TsHostCalls.h"
#include "tests/dwf/package/IndependentReaders.h"
#include "tests/export/export_support.h"
#include "tests/support/seeds.h"

namespace export_test {
namespace {

using Strings = std::vector<std::string>;

// An output stream that keeps what is written and the size of each write; it can be made to
// fail or to take less than it is given.
class PieceStream : public com::ObjectRoot, public IStream {
public:
    static const com::InterfaceEntry* Interfaces(size_t& count)
    {
        static const com::InterfaceEntry entries[] = {com::Entry<PieceStream, IStream>(IID_IStream),
                                                      com::Entry<PieceStream, IStream>(IID_ISequentialStream)};
        count = 2;
        return entries;
    }
    std::string bytes;
    std::vector<ULONG> writes;
    HRESULT failWith = S_OK;
    bool shortWrites = false;

    HRESULT Read(void*, ULONG, ULONG* read) override
    {
        if (read)
            *read = 0;
        return S_FALSE;
    }
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override
    {
        writes.push_back(count);
        if (FAILED(failWith))
            return failWith;
        ULONG taken = shortWrites && count ? count - 1 : count;
        bytes.append(static_cast<const char*>(buffer), taken);
        if (written)
            *written = taken;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return S_OK; }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }
};

// A data object whose storage is one PieceStream (or none).
class OutputData : public com::ObjectRoot, public com::NoDispatch<ITsDataObject> {
public:
    static const com::InterfaceEntry* Interfaces(size_t& count)
    {
        static const com::InterfaceEntry entries[] = {com::Entry<OutputData, ITsDataObject>(IID_ITsDataObject)};
        count = 1;
        return entries;
    }
    com::Object<PieceStream>* stream = nullptr;
    HRESULT Storage(IUnknown** Storage) override
    {
        *Storage = nullptr;
        if (!stream)
            return E_FAIL;
        stream->AddRef();
        *Storage = static_cast<IStream*>(stream);
        return S_OK;
    }
    HRESULT StorageName(BSTR* Name) override
    {
        *Name = nullptr;
        return E_FAIL;
    }
    void FinalRelease()
    {
        if (stream)
            stream->Release();
    }
};

using Walk = std::function<void(ITsSaveStructure*)>;

class SaveFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(com::Object<CTsFilterDWF6>::Create(&filter_), S_OK);
        ASSERT_EQ(com::Object<OutputData>::Create(&data_), S_OK);
        ASSERT_EQ(com::Object<PieceStream>::Create(&data_->stream), S_OK);
        IDispatch* d = engine::NewHostDescriptor();
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->QueryInterface(IID_ITsDescriptorNative, reinterpret_cast<void**>(&descriptor_)), S_OK);
        d->Release();
    }
    void TearDown() override
    {
        filter_->Release();
        data_->Release();
        descriptor_->Release();
    }
    void Option(const char16_t* name, VARIANT value)
    {
        BSTR n = SysAllocString(name);
        descriptor_->PutAttribute(n, value, 0);
        SysFreeString(n);
    }
    PieceStream& Out() { return *data_->stream; }

    // CreateDocument, the walk, CloseDocument; the bytes the host received.
    std::string Save(const Walk& walk, HRESULT* closed = nullptr)
    {
        IUnknown* save = nullptr;
        EXPECT_EQ(filter_->CreateDocument(data_, descriptor_, &save), S_OK);
        if (!save)
            return "";
        ITsSaveStructure* root = nullptr;
        EXPECT_EQ(save->QueryInterface(IID_ITsSaveStructure, reinterpret_cast<void**>(&root)), S_OK);
        save->Release();
        walk(root);
        root->Release();
        const size_t before = Out().bytes.size();
        HRESULT hr = filter_->CloseDocument();
        if (closed)
            *closed = hr;
        else
            EXPECT_EQ(hr, S_OK);
        return Out().bytes.substr(before);
    }
    Unpacked Unpack(const std::string& package)
    {
        const std::string path = folder_.file("saved.dwf");
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(package.data(), 1, package.size(), f);
        std::fclose(f);
        Unpacked u = unpack(folder_.path(), path);
        std::remove(path.c_str());
        return u;
    }

    TempFolder folder_;
    com::Object<CTsFilterDWF6>* filter_ = nullptr;
    com::Object<OutputData>* data_ = nullptr;
    ITsDescriptorNative* descriptor_ = nullptr;
};

IUnknown* create(ITsSaveStructure* parent, TS_OBJECT_TYPE type)
{
    VARIANT index;
    VariantInit(&index);
    IUnknown* made = nullptr;
    EXPECT_EQ(parent->CreateObject(type, index, nullptr, &made), S_OK);
    return made;
}

template <class I>
I* as(IUnknown* object, REFIID iid)
{
    I* out = nullptr;
    if (object) {
        EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&out)), S_OK);
        object->Release();
    }
    return out;
}

void put(ITsSaveStructure* node, const char16_t* name, VARIANT value)
{
    BSTR n = SysAllocString(name);
    node->PutAttribute(n, value);
    SysFreeString(n);
}

// Document, contents and containers, each with a crop box and one vector block that draws a
// white line, then what draw adds.
Walk containers(int count, const std::function<void(ITsSaveVectorData*)>& draw = nullptr)
{
    return [count, draw](ITsSaveStructure* root) {
        ITsSaveStructure* document = as<ITsSaveStructure>(create(root, TS_DOCUMENT), IID_ITsSaveStructure);
        ITsSaveStructure* contents = as<ITsSaveStructure>(create(document, TS_CONTENTS), IID_ITsSaveStructure);
        for (int i = 0; i < count; ++i) {
            ITsSaveStructure* c = as<ITsSaveStructure>(create(contents, TS_CONTAINER), IID_ITsSaveStructure);
            put(c, u"CropMaxX", TsVariantR8(959));
            put(c, u"CropMaxY", TsVariantR8(479));
            ITsSaveVectorData* v = as<ITsSaveVectorData>(create(c, TS_VECTOR_BLOCK), IID_ITsSaveVectorData);
            v->AppendDrawColor1(255, 255, 255);
            v->AppendLine(0, 0, 100, 100);
            if (draw)
                draw(v);
            v->Release();
            c->Release();
        }
        contents->Release();
        document->Release();
    };
}

Strings pageDescriptors(const Unpacked& u)
{
    Strings out;
    for (const Member& m : u.members)
        if (ends_with(m.name, "\\descriptor.xml") && m.name != "ePlotGlobal\\descriptor.xml")
            out.push_back(m.bytes);
    return out;
}

// The paper width a page descriptor gives, in millimetres; -1 without one.
double paperWidth(const std::string& descriptor)
{
    const size_t paper = descriptor.find("<ePlot:Paper ");
    const size_t at = paper == std::string::npos ? paper : descriptor.find(" width=\"", paper);
    return at == std::string::npos ? -1 : std::atof(descriptor.c_str() + at + 8);
}

// The first W2D member, read back.
Strings firstPage(const Unpacked& u)
{
    for (const Member& m : u.members)
        if (ends_with(m.name, ".w2d"))
            return read_back(m.bytes);
    return {};
}

// "Pages" with five containers: page sections; negative counts as 1, 0 like more than 1.
struct PagesCase {
    const char* name;
    bool given;
    LONG pages;
    size_t sections;
};

class SavePages : public SaveFixture, public ::testing::WithParamInterface<PagesCase> {};

TEST_P(SavePages, SectionsPerContainer)
{
    TSF_REQUIRE_PEER("python3");
    if (GetParam().given)
        Option(u"Pages", TsVariantI4(GetParam().pages));
    const Unpacked u = Unpack(Save(containers(5)));
    ASSERT_EQ(u.problems, "");
    const Strings pages = pageDescriptors(u);
    ASSERT_EQ(pages.size(), GetParam().sections);
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_NE(pages[i].find("\"Sheet " + std::to_string(i + 1) + "\""), std::string::npos) << pages[i];
    EXPECT_EQ(u.members.back().name, "manifest.xml");
}

INSTANTIATE_TEST_SUITE_P(Save, SavePages,
                         ::testing::Values(PagesCase{"Absent", false, 0, 1}, PagesCase{"MinusThree", true, -3, 1},
                                           PagesCase{"Zero", true, 0, 5}, PagesCase{"Three", true, 3, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// "UserDPI": absent and negative leave host units as target units; 96 turns 960 dots into
// 10 inches (254 mm) of paper.
struct DpiCase {
    const char* name;
    VARIANT value;
    bool given;
    double width;
};

class SaveDpi : public SaveFixture, public ::testing::WithParamInterface<DpiCase> {};

TEST_P(SaveDpi, PaperWidth)
{
    TSF_REQUIRE_PEER("python3");
    if (GetParam().given)
        Option(u"UserDPI", GetParam().value);
    const Strings pages = pageDescriptors(Unpack(Save(containers(1))));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(paperWidth(pages[0]), GetParam().width, 1e-6) << pages[0];
}

INSTANTIATE_TEST_SUITE_P(Save, SaveDpi,
                         ::testing::Values(DpiCase{"Absent", {}, false, 24.384},
                                           DpiCase{"NinetySix", TsVariantR8(96), true, 254},
                                           DpiCase{"NinetySixAsInteger", TsVariantI4(96), true, 254},
                                           DpiCase{"MinusNinetySix", TsVariantR8(-96), true, 24.384}),
                         [](const auto& info) { return std::string(info.param.name); });

// "KeepDrawColors": only VARIANT_TRUE keeps white (the stream's own starting colour, so no
// colour is written before the line).
struct KeepCase {
    const char* name;
    VARIANT value;
    const char* first;
};

class SaveKeepColors : public SaveFixture, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(SaveKeepColors, WhiteLine)
{
    TSF_REQUIRE_PEER("python3");
    Option(u"KeepDrawColors", GetParam().value);
    const Strings page = firstPage(Unpack(Save(containers(1))));
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page.front(), GetParam().first);
}

INSTANTIATE_TEST_SUITE_P(Save, SaveKeepColors,
                         ::testing::Values(KeepCase{"True", TsVariantBool(true), "polyline 0,479 100,379"},
                                           KeepCase{"False", TsVariantBool(false), "color 0,0,0"},
                                           KeepCase{"One", TsVariantI4(1), "color 0,0,0"},
                                           KeepCase{"Text", {VT_BSTR, 0, 0, 0, {}}, "color 0,0,0"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveFixture, MonoColourCarriesOverToTheNextDocument)
{
    TSF_REQUIRE_PEER("python3");
    Option(u"MonoColor", TsVariantI4(0x00FF8040)); // red 0x40, green 0x80, blue 0xFF
    EXPECT_EQ(firstPage(Unpack(Save(containers(1)))).front(), "color 64,128,255");
    // A second document through the same filter, its descriptor naming no colour option.
    ITsDescriptorNative* first = descriptor_;
    IDispatch* d = engine::NewHostDescriptor();
    ASSERT_EQ(d->QueryInterface(IID_ITsDescriptorNative, reinterpret_cast<void**>(&descriptor_)), S_OK);
    d->Release();
    first->Release();
    EXPECT_EQ(firstPage(Unpack(Save(containers(1)))).front(), "color 64,128,255");
}

TEST_F(SaveFixture, PackageAsTheToolsSeeIt)
{
    TSF_REQUIRE_PEER("python3");
    TSF_REQUIRE_PEER("unzip");
    TSF_REQUIRE_PEER("xmllint");
    Option(u"Pages", TsVariantI4(2));
    const std::string package = Save(containers(2));
    tsf_test::write_fuzz_seed("package_reader", "saved_two_pages.dwf", package);
    EXPECT_EQ(package.substr(0, 12), "(DWF V06.00)");
    // Nothing but what the test itself put there is left in the temporary folder.
    EXPECT_EQ(folder_.files(), Strings{});

    const std::string path = folder_.file("saved.dwf");
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(package.data(), 1, package.size(), f);
    std::fclose(f);
    std::string out;
    EXPECT_EQ(ziptest::run(folder_.path(), "unzip -t saved.dwf", &out), 0) << out;
    std::remove(path.c_str());

    const Unpacked u = Unpack(package);
    ASSERT_EQ(u.problems, "");
    EXPECT_EQ(u.members.back().name, "manifest.xml");
    for (const Member& m : u.members) {
        if (!ends_with(m.name, ".xml"))
            continue;
        std::string messages;
        EXPECT_EQ(tsf_test::xmllintStatus(m.bytes, &messages), 0) << m.name << ": " << messages;
    }
    const std::string& global = u.members[u.members.size() - 2].bytes;
    EXPECT_NE(global.find("Sheet 1"), std::string::npos) << global;
    EXPECT_EQ(global.find("Sheet 2"), std::string::npos) << global;
}

TEST_F(SaveFixture, CopiesInPiecesOfTwoKilobytes)
{
    Save(containers(1));
    ASSERT_GT(Out().writes.size(), 1u);
    const ULONG last = Out().writes.back();
    for (size_t i = 0; i + 1 < Out().writes.size(); ++i)
        EXPECT_EQ(Out().writes[i], 2048u);
    EXPECT_LT(last, 2048u);
    EXPECT_EQ(Out().bytes.size(), 2048 * (Out().writes.size() - 1) + last);
}

// The copy into the host's stream: whole pieces of 2,048 bytes, the last one short, and one
// empty write after a file of whole pieces.
struct CopyCase {
    size_t size;
    std::vector<ULONG> writes;
};

class CopyPieces : public SaveFixture, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyPieces, WritesInPieces)
{
    const std::string path = folder_.file("package");
    std::string bytes(GetParam().size, 'x');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    EXPECT_EQ(TsCopyFileToStream(path, data_->stream), S_OK);
    EXPECT_EQ(Out().writes, GetParam().writes);
    EXPECT_EQ(Out().bytes, bytes);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Save, CopyPieces,
                         ::testing::Values(CopyCase{0, {0}}, CopyCase{1, {1}}, CopyCase{2047, {2047}},
                                           CopyCase{2048, {2048, 0}}, CopyCase{2049, {2048, 1}},
                                           CopyCase{3 * 2048, {2048, 2048, 2048, 0}}),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param.size); });

TEST_F(SaveFixture, CopyOfAMissingFileFails)
{
    EXPECT_EQ(TsCopyFileToStream(folder_.file("missing"), data_->stream), E_FAIL);
    EXPECT_TRUE(Out().writes.empty());
}

TEST_F(SaveFixture, FailedCopyIsReported)
{
    Out().failWith = STG_E_MEDIUMFULL;
    HRESULT closed = S_OK;
    Save(containers(1), &closed);
    EXPECT_EQ(closed, E_FAIL);
    EXPECT_EQ(Out().writes.size(), 1u); // stops at the first refusal
    Out().failWith = S_OK;
    Out().shortWrites = true;
    Save(containers(1), &closed);
    EXPECT_EQ(closed, E_FAIL);
    EXPECT_EQ(folder_.files(), Strings{});
}

TEST_F(SaveFixture, CallsOutOfTurn)
{
    IUnknown* save = reinterpret_cast<IUnknown*>(this);
    EXPECT_EQ(filter_->CreateDocument(nullptr, descriptor_, &save), E_POINTER);
    EXPECT_EQ(save, nullptr);
    EXPECT_EQ(filter_->CreateDocument(data_, descriptor_, nullptr), E_POINTER);
    EXPECT_EQ(filter_->CloseDocument(), E_UNEXPECTED); // no document

    // A second document before the first is closed is refused; the first goes on.
    ASSERT_EQ(filter_->CreateDocument(data_, descriptor_, &save), S_OK);
    IUnknown* second = nullptr;
    EXPECT_EQ(filter_->CreateDocument(data_, descriptor_, &second), E_UNEXPECTED);
    EXPECT_EQ(second, nullptr);
    save->Release();
    EXPECT_EQ(filter_->CloseDocument(), S_OK);
    EXPECT_EQ(Out().bytes.substr(0, 12), "(DWF V06.00)");
    EXPECT_EQ(filter_->CloseDocument(), E_UNEXPECTED);
    EXPECT_EQ(folder_.files(), Strings{});
}

TEST_F(SaveFixture, NullDescriptorSavesWithDefaults)
{
    IUnknown* save = nullptr;
    ASSERT_EQ(filter_->CreateDocument(data_, nullptr, &save), S_OK);
    ITsSaveStructure* root = as<ITsSaveStructure>(save, IID_ITsSaveStructure);
    containers(2)(root);
    root->Release();
    EXPECT_EQ(filter_->CloseDocument(), S_OK);
    EXPECT_EQ(Out().bytes.substr(0, 12), "(DWF V06.00)");
}

// Without a stream behind the storage the save object is still handed out, unconfigured: it
// answers every call and draws nothing.
TEST_F(SaveFixture, NoOutputStreamHandsOutAnIdleStructure)
{
    data_->stream->Release();
    data_->stream = nullptr;
    IUnknown* save = nullptr;
    EXPECT_EQ(filter_->CreateDocument(data_, descriptor_, &save), E_FAIL);
    ASSERT_NE(save, nullptr);
    ITsSaveStructure* root = as<ITsSaveStructure>(save, IID_ITsSaveStructure);
    containers(3)(root);
    root->Release();
    EXPECT_EQ(filter_->CloseDocument(), E_UNEXPECTED);
    EXPECT_EQ(folder_.files(), Strings{});
}

// A filter object released with a document still open leaves no temporary file behind.
TEST_F(SaveFixture, ReleasedWhileOpenLeavesNothing)
{
    IUnknown* save = nullptr;
    ASSERT_EQ(filter_->CreateDocument(data_, descriptor_, &save), S_OK);
    ITsSaveStructure* root = as<ITsSaveStructure>(save, IID_ITsSaveStructure);
    containers(2)(root);
    root->Release();
    EXPECT_FALSE(folder_.files().empty());
    filter_->Release();
    ASSERT_EQ(com::Object<CTsFilterDWF6>::Create(&filter_), S_OK);
    EXPECT_EQ(folder_.files(), Strings{});
}

// A middle page whose writes fail as on a full disk: the container after it is refused, the
// pages after that end as usual, and the close hands the host nothing and leaves nothing.
TEST_F(SaveFixture, MiddlePageThatFailsToEndHandsNothingOver)
{
    VARIANT pages;
    VariantInit(&pages);
    pages.vt = VT_I4;
    pages.lVal = 3;
    Option(u"Pages", pages);
    std::vector<HRESULT> made;
    bool filled = false;
    const Walk walk = [&](ITsSaveStructure* root) {
        ITsSaveStructure* contents = as<ITsSaveStructure>(create(root, TS_CONTENTS), IID_ITsSaveStructure);
        for (int i = 0; i < 4; ++i) {
            VARIANT index;
            VariantInit(&index);
            IUnknown* object = nullptr;
            made.push_back(contents->CreateObject(TS_CONTAINER, index, nullptr, &object));
            ITsSaveStructure* c = as<ITsSaveStructure>(object, IID_ITsSaveStructure);
            if (!c)
                continue;
            // The second page's stream: what is written to it from here on is lost.
            if (i == 1) {
                for (const std::string& name : folder_.files()) {
                    if (ends_with(name, ".w2d"))
                        filled = fill_disk_under(folder_.file(name));
                }
            }
            ITsSaveVectorData* v = as<ITsSaveVectorData>(create(c, TS_VECTOR_BLOCK), IID_ITsSaveVectorData);
            // Short lines scattered wide: enough that the stream writes while they are drawn.
            uint32_t seed = 12345;
            for (LONG k = 0; k < (i == 1 ? 4000 : 1); ++k) {
                seed = seed * 1103515245u + 12345u;
                const LONG x = LONG(seed % 1000000), y = LONG((seed >> 7) % 1000000);
                v->AppendLine(x, y, x + k % 7, y + k % 5);
            }
            v->Release();
            c->Release();
        }
        contents->Release();
    };
    HRESULT closed = S_OK;
    EXPECT_EQ(Save(walk, &closed), "");
    if (!filled)
        GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(made, (std::vector<HRESULT>{S_OK, S_OK, E_FAIL, S_OK}));
    EXPECT_EQ(closed, E_FAIL);
    EXPECT_TRUE(Out().writes.empty());
    EXPECT_EQ(folder_.files(), Strings{});
}

// A save killed between CreateDocument and CloseDocument leaves its package and page stream
// to the next save; files of other programs under the same prefixes, without a lock, stay.
TEST_F(SaveFixture, KilledSaveIsClearedByTheNext)
{
    const Strings foreign = {"dwfAbc123.w2d", "tsdAbc123"};
    for (const std::string& name : foreign)
        std::fclose(std::fopen(folder_.file(name).c_str(), "wb"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        IUnknown* save = nullptr;
        if (filter_->CreateDocument(data_, descriptor_, &save) != S_OK)
            ::_exit(1);
        ITsSaveStructure* root = as<ITsSaveStructure>(save, IID_ITsSaveStructure);
        containers(1)(root);
        ::_exit(0); // ends as if killed: nothing is released or deleted
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(folder_.files().size(), foreign.size() + 4) << "the package, the stream and their locks";

    EXPECT_EQ(Save(containers(1)).substr(0, 12), "(DWF V06.00)");
    EXPECT_EQ(folder_.files(), foreign);
}

} // namespace
} // namespace export_test
