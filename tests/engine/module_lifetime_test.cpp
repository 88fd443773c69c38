// The module's teardown at the end of a process: once, and sound whether the module is
// unloaded before the process exits or stays loaded until after static destruction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

#include <dlfcn.h>

#include "engine/HostEngine.h"
#include "platform/com/ComRuntime.h"
#include "tests/platform/com/registry_fixture.h"

namespace {

enum class Ending {
    KeptByTheHost,  // the host never frees unused libraries
    KeptByNoDelete, // the host frees it, but the loader keeps it mapped until exit
    UnloadedFirst,  // unloaded before the process exits
};

struct EndingCase {
    const char* name;
    Ending ending;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class ModuleLifetime : public tsf_test::TempRegistry, public ::testing::WithParamInterface<EndingCase> {};

// Creates and releases a filter (the module caches its class factory), ends as the case
// says and exits the process; the module's teardown runs on the way out.
[[noreturn]] void createReleaseAndExit(Ending ending)
{
    void* pinned = nullptr;
    if (ending == Ending::KeptByNoDelete)
        pinned = dlopen(TSF_FILTER_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ITsFilter* filter = nullptr;
    if (engine::CHostEngine::CreateFilter(nullptr, IID_ITsFilter, reinterpret_cast<void**>(&filter)) != S_OK)
        std::exit(2);
    filter->Release();
    if (ending != Ending::KeptByTheHost)
        CoFreeUnusedLibraries();
    if (pinned)
        dlclose(pinned);
    std::exit(0);
}

TEST_P(ModuleLifetime, TheProcessExitsCleanlyAfterUsingTheModule)
{
    ASSERT_EQ(engine::CHostEngine::RegisterModule(TSF_FILTER_MODULE), S_OK);
    EXPECT_EXIT(createReleaseAndExit(GetParam().ending), ::testing::ExitedWithCode(0), "");
}

const EndingCase kEndings[] = {
    {"KeptByTheHost", Ending::KeptByTheHost},
    {"KeptByNoDelete", Ending::KeptByNoDelete},
    {"UnloadedFirst", Ending::UnloadedFirst},
};

INSTANTIATE_TEST_SUITE_P(Endings, ModuleLifetime, ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

} // namespace
