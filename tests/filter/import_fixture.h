#pragma once
// Pages written with the toolkit and read through the import's installed callbacks into the
// recording host: the page file, and a filter whose context draws into a host vector block.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/HostObjects.h"
#include "filter/TsHostCalls.h"
#include "platform/win32/temp_names.h"
#include "tests/filter/filter_fixture.h"

namespace tsf_test {

using PageWriter = std::function<void(WT_File&)>;

// A page written by the toolkit into a temporary file, each writer in turn; drawables are
// not merged, so each writer's objects stay as written.
class PageFile {
public:
    explicit PageFile(const std::vector<PageWriter>& writers)
    {
        path_ = win32::UserTempFolder() + "/tsf_page_XXXXXX";
        ::close(mkstemp(&path_[0]));
        WT_File out;
        out.set_filename(path_.c_str());
        out.set_file_mode(WT_File::File_Write);
        out.heuristics().set_allow_drawable_merging(false);
        EXPECT_EQ(out.open(), WT_Result::Ok);
        for (const PageWriter& w : writers) {
            w(out);
            EXPECT_EQ(out.flush_delayed_drawable(), WT_Result::Ok);
        }
        EXPECT_EQ(out.close(), WT_Result::Ok);
        if (FILE* f = std::fopen(path_.c_str(), "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                bytes_.append(buffer, n);
            std::fclose(f);
        }
    }
    ~PageFile() { std::remove(path_.c_str()); }
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;
    const std::string& path() const { return path_; }
    const std::string& bytes() const { return bytes_; }

private:
    std::string path_;
    std::string bytes_;
};

// The filter's import context with a host vector block and hyperlink object to draw into.
class ImportFixture : public FilterFixture {
protected:
    void SetUp() override
    {
        FilterFixture::SetUp();
        ASSERT_EQ(engine_.Status(), S_OK);
        block_ = engine::NewHostNode(TS_VECTOR_BLOCK, u"Main", nullptr);
        ASSERT_NE(block_, nullptr);
        CTsImportContext& c = context();
        block_->QueryInterface(IID_ITsVectorBlock, reinterpret_cast<void**>(&c.m_vectorBlock));
        ASSERT_EQ(TsCreateHostObject(engine::kProgIdHyperLink, IID_ITsHyperLink, reinterpret_cast<void**>(&c.m_hyperLink)),
                  S_OK);
        c.ResetImportColorState();
    }
    void TearDown() override
    {
        FilterFixture::TearDown(); // the filter releases the context's references
        if (block_)
            block_->Release();
    }
    CTsImportContext& context() { return *filter_; }

    // Reads a page through the road's callbacks: opened() once the file is open, each(file)
    // after every object read.
    void ReadObjects(const PageFile& page, TS_IMPORT_ROAD road, const std::function<void(WT_File&)>& each,
                     const std::function<void()>& opened = nullptr)
    {
        WT_File file;
        EXPECT_TRUE(context().ImportOpenW2DFile(page.path().c_str()));
        context().ImportPrepareFile(file, road);
        EXPECT_EQ(file.open(), WT_Result::Ok);
        if (opened)
            opened();
        WT_Result result;
        while ((result = file.process_next_object()) == WT_Result::Ok)
            each(file);
        EXPECT_EQ(result, WT_Result::End_Marker_Reached);
        file.close();
        context().ImportCloseW2DFile();
    }

    engine::CHostEngine engine_;
    engine::CHostNode* block_ = nullptr;
};

} // namespace tsf_test
