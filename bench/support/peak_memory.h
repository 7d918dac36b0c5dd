// The highest resident set a phase of a benchmark reaches, sampled on a
// thread of its own, so that the side measured need not sample itself.
#pragma once

#include <atomic>
#include <thread>

namespace morva::bench {

class PeakMemory {
public:
    // Starts sampling every few milliseconds.
    PeakMemory();
    ~PeakMemory();
    PeakMemory(const PeakMemory &) = delete;
    PeakMemory &operator=(const PeakMemory &) = delete;

    // Stops sampling; what the resident set grew by at its highest since
    // the start, in MiB.
    double stop();

private:
    double start_ = 0;
    std::atomic<double> peak_{0};
    std::atomic<bool> running_{true};
    std::thread sampler_;
};

} // namespace morva::bench
