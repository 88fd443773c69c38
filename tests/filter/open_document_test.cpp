/*
 * Pins how OpenDocument tells a package from a bare W2D stream by its header, what it writes to
 * the host document, and which state is left after a refused, failed or repeated open. The table
 * test makes its own filter, document and data object for each row; the other OpenDocument tests
 * use the fixture's filter_ and document_, so there a second Open acts on an object that already
 * has state. Results are read from two sides: the filter's getters and a text dump of the document
 * tree. The last tests cover the event calls to sinks and the module version text.
 */
#include <gtest/gtest.h>

#include "tests/filter/filter_fixture.h"
#include "tests/support/seeds.h"

namespace {

class OpenDocument : public tsf_test::FilterFixture {};

// Whole tree after a good open, the same for packages and bare streams. A line starts with the
// node's type number, indentation gives the depth, and the number in parentheses is the last
// argument given to PutAttribute.
const char kOpenedTree[] = "1100 Document\n"
                           "  @DocType = I4 3 (2)\n"
                           "  @Format = \"Design Web Format\" (2)\n"
                           "  1101 Contents protected\n"
                           "    @TotalNodes = I4 -1 (0)\n";

struct HeaderRow {
    const char* what;
    std::string bytes;
    HRESULT result;
    LONG kind;
};

// The rows sit on the edges of the match. For a package 6.19 passes and 6.20 fails. "xx(W2D V06.0"
// is exactly 12 bytes, so its prefix lies inside the searched part; with four bytes in front only
// "(W2D V06" fits and the match fails. The row starting with a zero byte gives its length, since a
// string built from the plain literal would end there and be empty.
const HeaderRow kHeaders[] = {
    {"package 6.00", std::string("(DWF V06.00)PK\3\4", 16), S_OK, TS_INPUT_PACKAGE},
    {"package 6.01", "(DWF V06.01)", S_OK, TS_INPUT_PACKAGE},
    {"package 6.19", "(DWF V06.19)", S_OK, TS_INPUT_PACKAGE},
    {"package 6.20", "(DWF V06.20)", E_FAIL, 0},
    {"package 7.00", "(DWF V07.00)", E_FAIL, 0},
    {"package 5.50", "(DWF V05.50)", E_FAIL, 0},
    {"bare W2D 6.00", "(W2D V06.00)(EndOfDWF)", S_OK, TS_INPUT_BARE_W2D},
    {"bare W2D 6.01", "(W2D V06.01)", S_OK, TS_INPUT_BARE_W2D},
    {"bare W2D 5.00", "(W2D V05.00)", E_FAIL, 0},
    {"short W2D header", "(W2D V06.0", S_OK, TS_INPUT_BARE_W2D},
    {"prefix further in", "xx(W2D V06.0", S_OK, TS_INPUT_BARE_W2D},
    {"prefix past 12 bytes", "xxxx(W2D V06.0", E_FAIL, 0},
    {"zero byte ends the search", std::string("\0(W2D V06.00", 12), E_FAIL, 0},
    {"empty stream", "", E_FAIL, 0},
    {"other data", "PK\3\4 not a drawing", E_FAIL, 0},
    {"lower case", "(dwf v06.00)", E_FAIL, 0},
};

TEST_F(OpenDocument, RecognisesTheInputByItsFirstTwelveBytes)
{
    int seed = 0;
    for (const HeaderRow& row : kHeaders) {
        SCOPED_TRACE(row.what);
        // Seeds are numbered in table order from header_0, so a row put in the middle renames
        // those after it.
        tsf_test::write_fuzz_seed("filter_open", "header_" + std::to_string(seed++), row.bytes);
        engine::CHostNode* document = engine::CHostEngine::NewDocument();
        ITsDataObject* data = engine::NewMemoryDataObject(row.bytes);
        com::Object<CTsFilterDWF6>* filter = nullptr;
        ASSERT_EQ(com::Object<CTsFilterDWF6>::Create(&filter), S_OK);
        EXPECT_EQ(filter->OpenDocument(data, static_cast<ITsDocument*>(document), nullptr), row.result);
        if (SUCCEEDED(row.result)) {
            EXPECT_EQ(filter->FormatMajorVersion(), 6);
            EXPECT_EQ(filter->InputKind(), row.kind);
            EXPECT_EQ(engine::TreeOf(static_cast<ITsDocument*>(document)), kOpenedTree);
        } else {
            EXPECT_EQ(filter->FormatMajorVersion(), 0);
            EXPECT_EQ(engine::TreeOf(static_cast<ITsDocument*>(document)), "1100 Document\n"); // nothing written
        }
        filter->Release();
        data->Release();
        document->Release();
    }
}

TEST_F(OpenDocument, NullArgumentsChangeNothing)
{
    ASSERT_EQ(Open("(W2D V06.00)"), S_OK);
    // A package header, unlike the bare stream already open: had a refused call taken it in,
    // InputKind below would change.
    ITsDataObject* data = engine::NewMemoryDataObject("(DWF V06.00)");
    EXPECT_EQ(filter_->OpenDocument(nullptr, static_cast<ITsDocument*>(document_), nullptr), E_POINTER);
    EXPECT_EQ(filter_->OpenDocument(data, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(filter_->OpenDocument(nullptr, nullptr, nullptr), E_POINTER);
    data->Release();
    EXPECT_EQ(filter_->FormatMajorVersion(), 6);
    EXPECT_EQ(filter_->InputKind(), TS_INPUT_BARE_W2D);
    EXPECT_NE(filter_->InputStream(), nullptr);
}

TEST_F(OpenDocument, AMissingStorageFails)
{
    for (engine::DataObjectKind kind : {engine::DataObjectKind::NoStorage, engine::DataObjectKind::NotAStream}) {
        EXPECT_EQ(Open("", kind), E_FAIL);
        EXPECT_EQ(filter_->FormatMajorVersion(), 0);
        EXPECT_EQ(filter_->InputStream(), nullptr);
        EXPECT_EQ(Tree(), "1100 Document\n");
    }
    // The data object and the document stay kept.
    EXPECT_EQ(filter_->Document(), static_cast<ITsDocument*>(document_));
}

TEST_F(OpenDocument, ContentsWithoutItsInterfaceFailsAfterTheDocumentAttributes)
{
    // Contents is created but refuses ITsContents, so the dump stops between two steps: the node
    // is there, @TotalNodes is not. The document keeps what was written, while the filter goes
    // back to unopened.
    rules_.refusals.push_back({TS_CONTENTS, IID_ITsContents});
    document_->Rules() = rules_;
    EXPECT_EQ(Open("(DWF V06.00)"), E_FAIL);
    EXPECT_EQ(Tree(), "1100 Document\n  @DocType = I4 3 (2)\n  @Format = \"Design Web Format\" (2)\n"
                      "  1101 Contents protected\n");
    EXPECT_EQ(filter_->FormatMajorVersion(), 0);
    EXPECT_EQ(filter_->InputStream(), nullptr);
    EXPECT_EQ(filter_->Contents(), nullptr);

    document_->Rules().failingTypes.push_back(TS_CONTENTS);
    // The refusal is taken away so that only the failing creation of Contents is left to cause the
    // second E_FAIL.
    document_->Rules().refusals.clear();
    EXPECT_EQ(Open("(DWF V06.00)"), E_FAIL);
}

TEST_F(OpenDocument, AFailedReopenLeavesTheObjectUnopened)
{
    ASSERT_EQ(Open("(DWF V06.00)"), S_OK);
    ASSERT_NE(filter_->Contents(), nullptr);
    // The second input is not a drawing: nothing of the first open is left for GetNode.
    EXPECT_EQ(Open("not a drawing"), E_FAIL);
    EXPECT_EQ(filter_->FormatMajorVersion(), 0);
    EXPECT_EQ(filter_->InputStream(), nullptr);
    EXPECT_EQ(filter_->Contents(), nullptr);
    VARIANT selector;
    VariantInit(&selector);
    // A non-null start value shows that GetNode clears the output even when it fails.
    IDispatch* node = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(filter_->GetNode(selector, VARIANT_TRUE, &node), E_FAIL);
    EXPECT_EQ(node, nullptr);
    // A later good open works again and takes the new input.
    EXPECT_EQ(Open("(W2D V06.00)"), S_OK);
    EXPECT_EQ(filter_->InputKind(), TS_INPUT_BARE_W2D);
}

TEST_F(OpenDocument, TheStreamIsLeftAfterTheHeader)
{
    ASSERT_EQ(Open("(W2D V06.00)(EndOfDWF)"), S_OK);
    ULARGE_INTEGER position{};
    LARGE_INTEGER none;
    none.QuadPart = 0;
    // Moving by zero from the current place only reports it: 12 is the length of "(W2D V06.00)",
    // so the next read starts at "(EndOfDWF)".
    filter_->InputStream()->Seek(none, STREAM_SEEK_CUR, &position);
    EXPECT_EQ(position.QuadPart, 12u);
}

TEST_F(OpenDocument, GetNodeBeforeOpenFails)
{
    VARIANT selector;
    VariantInit(&selector);
    // The output pointer is null here, yet the answer is E_FAIL and not E_POINTER: the unopened
    // state decides.
    EXPECT_EQ(filter_->GetNode(selector, VARIANT_TRUE, nullptr), E_FAIL);
}

TEST_F(OpenDocument, EventsReachConnectedSinksInOrder)
{
    VARIANT_BOOL abort = VARIANT_TRUE;
    EXPECT_EQ(filter_->Fire_Progress(50, &abort), S_OK);
    EXPECT_EQ(abort, VARIANT_FALSE); // no sink: the flag is still cleared
    EXPECT_EQ(filter_->Fire_Progress(50, nullptr), E_POINTER);
    EXPECT_EQ(filter_->Fire_Password(nullptr), E_POINTER);

    engine::CEventSink* first = engine::CEventSink::New();
    engine::CEventSink* second = engine::CEventSink::New();
    ASSERT_EQ(first->Connect(static_cast<ITsFilter*>(filter_)), S_OK);
    ASSERT_EQ(second->Connect(static_cast<ITsFilter*>(filter_)), S_OK);
    // An abort asked for by the first sink does not end the round: second still receives the 7,
    // and the flag stays set.
    first->AbortAt(1);
    first->AddPasswordAnswer(u"secret");
    second->AddPasswordAnswer(u"");
    EXPECT_EQ(filter_->Fire_Progress(7, &abort), S_OK);
    EXPECT_EQ(abort, VARIANT_TRUE); // shared by the sinks
    EXPECT_EQ(second->ProgressValues(), std::vector<LONG>{7});

    // One BSTR passes through the sinks in the order they connected: "" becomes "secret" after
    // first and "" again after second. The pointer may have changed on the way, so the caller
    // frees what is left at the end.
    BSTR password = SysAllocString(u"");
    EXPECT_EQ(filter_->Fire_Password(&password), S_OK);
    ASSERT_EQ(second->PasswordRequests().size(), 1u);
    EXPECT_EQ(second->PasswordRequests()[0], u"secret"); // what the first sink left
    EXPECT_EQ(SysStringLen(password), 0u);
    SysFreeString(password);

    EXPECT_EQ(first->Disconnect(), S_OK);
    EXPECT_EQ(filter_->Fire_Progress(8, &abort), S_OK);
    EXPECT_EQ(first->ProgressValues(), std::vector<LONG>{7});
    EXPECT_EQ(second->ProgressValues(), (std::vector<LONG>{7, 8}));
    EXPECT_EQ(second->Disconnect(), S_OK);
    first->Release();
    second->Release();
}

TEST(ModuleVersion, ProductVersionOrZeros)
{
    EXPECT_EQ(CTsFilterDWF6::ModuleVersionText(u"/nonexistent/module.so"), u"0.0.0.0");
    EXPECT_EQ(CTsFilterDWF6::ModuleVersionText(nullptr), u"0.0.0.0");
    std::string module = TSF_FILTER_MODULE;
    std::u16string path(module.begin(), module.end());
    std::string expected = TSF_FILTER_VERSION_TEXT;
    EXPECT_EQ(CTsFilterDWF6::ModuleVersionText(path.c_str()), std::u16string(expected.begin(), expected.end()));
}

} // namespace
