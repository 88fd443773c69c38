#pragma once
// A filter object made in the test's own image, with a host document to open into.
#include <gtest/gtest.h>

#include <string>

#include "engine/HostEngine.h"
#include "filter/TsFilterDWF6.h"

namespace tsf_test {

class FilterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(com::Object<CTsFilterDWF6>::Create(&filter_), S_OK);
        document_ = engine::CHostEngine::NewDocument(&rules_);
        ASSERT_NE(document_, nullptr);
    }
    void TearDown() override
    {
        if (filter_)
            filter_->Release();
        if (document_)
            document_->Release();
    }
    // Opens bytes as the input; the data object is released again.
    HRESULT Open(const std::string& bytes, engine::DataObjectKind kind = engine::DataObjectKind::File)
    {
        ITsDataObject* data = kind == engine::DataObjectKind::File ? engine::NewMemoryDataObject(bytes, u"input.dwf")
                                                                   : nullptr;
        if (!data) {
            data = engine::NewDataObject("/nonexistent", kind);
        }
        HRESULT hr = filter_->OpenDocument(data, static_cast<ITsDocument*>(document_), nullptr);
        data->Release();
        return hr;
    }
    std::string Tree() const { return engine::TreeOf(static_cast<ITsDocument*>(document_)); }

    engine::HostRules rules_;
    com::Object<CTsFilterDWF6>* filter_ = nullptr;
    engine::CHostNode* document_ = nullptr;
};

} // namespace tsf_test
