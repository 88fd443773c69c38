#pragma once
// Tests hand their fixtures to the fuzz corpus: when FUZZ_SEED_DIR is set, each seed is
// written to $FUZZ_SEED_DIR/<target>/<name>. Without it nothing is written.
#include <cstddef>
#include <string>

namespace tsf_test {

void write_fuzz_seed(const std::string& target, const std::string& name, const void* data, std::size_t size);

inline void write_fuzz_seed(const std::string& target, const std::string& name, const std::string& bytes)
{
    write_fuzz_seed(target, name, bytes.data(), bytes.size());
}

} // namespace tsf_test
