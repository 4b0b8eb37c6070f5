#pragma once
// What the benchmarks that take two paths in turn need: a CPU clock and the median of the samples.
#include <algorithm>
#include <ctime>
#include <vector>

namespace zarvane::bench {

// The CPU time of the process (CLOCK_PROCESS_CPUTIME_ID) or of the calling thread
// (CLOCK_THREAD_CPUTIME_ID), in seconds.
inline double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The middle sample (the upper of the two middle ones for an even count); 0 without samples.
inline double median(std::vector<double> samples) {
    if (samples.empty()) {
        return 0;
    }
    const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}

} // namespace zarvane::bench
