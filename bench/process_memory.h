#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

// The memory of the bench's own process, as the kernel counts it.
namespace km::bench {

// A field of /proc/self/status in KiB ("VmRSS": resident now, "VmHWM": its peak); -1 without it.
inline long statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

// Starts the peak resident memory anew from the present one.
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace km::bench
