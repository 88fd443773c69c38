// Random walks through the save objects into the real package target: any order of nodes and
// blocks, any drawing call with any coordinates and sizes (counts always matching the arrays
// passed), and still no crash, nothing leaked and no temporary file left.
#include <gtest/gtest.h>

#include <random>

#include "tests/export/export_support.h"
#include "tests/export/save_walk.h"
#include "tests/support/seeds.h"

namespace export_test {
namespace {

class Random : public CallSource {
public:
    explicit Random(uint32_t seed) : m_engine(seed) {}
    LONG Between(LONG lo, LONG hi) override { return std::uniform_int_distribution<LONG>(lo, hi)(m_engine); }

private:
    std::mt19937 m_engine;
};

TEST(SaveProperty, RandomWalksLeaveNothingBehind)
{
    TempFolder folder;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        Random random(seed);
        RecordingSource r(random);
        std::string package;
        EXPECT_EQ(saveWalk(r, package), S_OK);
        EXPECT_EQ(package.substr(0, 12), "(DWF V06.00)");
        EXPECT_EQ(folder.files(), std::vector<std::string>{});
        if (seed % 8 == 0)
            tsf_test::write_fuzz_seed("save_walk", "walk_" + std::to_string(seed), r.bytes);
    }
}

} // namespace
} // namespace export_test
