/*
 * Measures growth against the reading taken at construction: a sampling thread raises a shared
 * atomic peak until `stop` clears the running flag and joins it. The destructor stops it too,
 * since destroying a joinable thread ends the program.
 */
#include "support/peak_memory.h"

#include <chrono>

#include "support/resident_memory.h"

namespace morva::bench {

PeakMemory::PeakMemory() : start_(residentMegabytes()), peak_(start_)
{
    sampler_ = std::thread([this] {
        while (running_.load(std::memory_order_acquire)) {
            double now = residentMegabytes();
            if (now > peak_.load(std::memory_order_relaxed))
                peak_.store(now, std::memory_order_relaxed);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

PeakMemory::~PeakMemory()
{
    stop();
}

double PeakMemory::stop()
{
    // Joins once, so the destructor may follow an explicit call.
    if (sampler_.joinable()) {
        running_.store(false, std::memory_order_release);
        sampler_.join();
    }
    // A last reading catches growth since the latest sample: start 100, peak 140 and now 150 give
    // 50.
    double now = residentMegabytes();
    double peak = peak_.load(std::memory_order_relaxed);
    return (now > peak ? now : peak) - start_;
}

} // namespace morva::bench
