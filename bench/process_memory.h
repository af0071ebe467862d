#pragma once

// Resident memory of the running process, for the benchmarks' figures.

#include <fstream>
#include <string>

namespace vozor::bench {

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 when absent.
inline long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) {
            return std::stol(line.substr(std::string(field).size()));
        }
    }
    return -1;
}

// Starts a fresh peak: the peak resident size becomes the current one.
inline void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace vozor::bench
