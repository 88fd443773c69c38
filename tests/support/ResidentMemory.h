#pragma once
// The process's own resident-memory counters, for tests that bound what an input may cost.
#include <cstdint>
#include <fstream>
#include <string>

namespace tsf_test {

// A field of /proc/self/status ("VmRSS", "VmHWM") in bytes, 0 when it cannot be read.
inline uint64_t statusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::stoull(line.substr(key.size())) * 1024;
    return 0;
}

// Starts the peak over from what is resident now.
inline void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

inline uint64_t peakResidentBytes() { return statusBytes("VmHWM"); }
inline uint64_t residentBytes() { return statusBytes("VmRSS"); }

} // namespace tsf_test
