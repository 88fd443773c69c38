#pragma once
// The process's resident memory, for tests and benchmarks that bound what a read keeps.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tsf_test {

// Resident memory in KB from the process's own status (0 where it cannot be read).
inline long resident_kb()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    long kb = 0;
    char line[256];
    while (std::fgets(line, sizeof(line), status))
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            kb = std::atol(line + 6);
    std::fclose(status);
    return kb;
}

} // namespace tsf_test
