#pragma once
// What the road's benchmarks measure: the calling thread's CPU time (the
// time the OpenGL driver's own threads spend rasterising is not in it) and
// the spread of per-frame times.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace roadbench {

// The calling thread's CPU time in milliseconds.
inline double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

// The smallest sample that at least the given fraction of the samples do
// not exceed (nearest rank); 0 without samples.
inline double Quantile(std::vector<double> samples, double fraction) {
    if (samples.empty()) return 0.0;
    std::sort(samples.begin(), samples.end());
    const double rank = std::ceil(fraction * static_cast<double>(samples.size()));
    const std::size_t index = rank <= 1.0 ? 0 : static_cast<std::size_t>(rank) - 1;
    return samples[std::min(index, samples.size() - 1)];
}

// The rasteriser threads Mesa's llvmpipe runs: LP_NUM_THREADS, else one a
// processor. With 0 it rasterises on the calling thread, whose CPU time then
// holds the rasterisation too.
inline int RasterThreads() {
    if (const char* set = std::getenv("LP_NUM_THREADS")) return std::atoi(set);
    return static_cast<int>(std::thread::hardware_concurrency());
}

} // namespace roadbench
