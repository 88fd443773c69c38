/*
 * Writes one fixture as a seed file, making its folders on the way; a file that cannot be opened
 * is silently skipped.
 */
#include "tests/support/seeds.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace tsf_test {

void write_fuzz_seed(const std::string& target, const std::string& name, const void* data, std::size_t size)
{
    const char* root = std::getenv("FUZZ_SEED_DIR");
    if (!root || !*root)
        return;
    std::string dir = std::string(root) + "/" + target;
    ::mkdir(root, 0755);
    ::mkdir(dir.c_str(), 0755);
    std::string path = dir + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        // An empty seed still leaves a file, without handing fwrite a possibly null pointer.
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

} // namespace tsf_test
