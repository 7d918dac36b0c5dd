// Spreads market events evenly over time: at a rate of N events per second
// the feed writes the events due by now in small steps, never a second's
// worth at once, and after a stall (the router away) it does not rush to
// make up for the lost time.
#pragma once

#include <chrono>
#include <cstdint>

namespace w6::feed {

class EventPacer {
public:
    using Clock = std::chrono::steady_clock;

    // Events written one after the other when there is no rate.
    static constexpr uint64_t kUnpacedBatch = 256;
    // The most the pacer lets the feed fall behind before it forgets the rest.
    static constexpr std::chrono::milliseconds kMostBehind{100};

    // `rate` events per second from `start`; 0: as fast as possible.
    EventPacer(double rate, Clock::time_point start) : rate_(rate), start_(start) {}

    // How many events to write now; they count as written.
    uint64_t due(Clock::time_point now);
    // When the next event is due (now, when there is no rate).
    Clock::time_point next() const;

private:
    uint64_t scheduled(Clock::time_point now) const;

    double rate_;
    Clock::time_point start_;
    uint64_t taken_ = 0;
};

} // namespace w6::feed
