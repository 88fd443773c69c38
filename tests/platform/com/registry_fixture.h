#pragma once
// Points the registry at a fresh temporary file for one test and removes it afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/win32/registry.h"
#include "platform/win32/temp_names.h"

namespace tsf_test {

class TempRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = win32::UserTempFolder() + "/tsf_registry_XXXXXX";
        int fd = mkstemp(&path_[0]);
        ASSERT_GE(fd, 0);
        close(fd);
        setenv(win32::kRegistryFileVariable, path_.c_str(), 1);
        win32::RegistryClear();
    }
    void TearDown() override
    {
        unsetenv(win32::kRegistryFileVariable);
        std::remove(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace tsf_test
