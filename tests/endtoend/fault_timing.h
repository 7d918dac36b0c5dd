// What a user sees of a fault: the pause in the records (from the last one
// before the fault to the first one once the router is back, the longest
// gap between them) and how long it takes until the client shows that it
// is disconnected.  Collected over runs and printed as p50 and max.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "endtoend/watched_program.h"

namespace endtoend {

using Millis = std::chrono::milliseconds;

struct FaultWindow {
    Clock::time_point start; // the signal that broke the router
    Clock::time_point end;   // the router (or node) is back
};

// Times a client showed something, in the order seen.
class Moments {
public:
    // Keeps `at` unless it equals the last one kept (lines read together).
    void add(Clock::time_point at);
    const std::vector<Clock::time_point> &all() const { return moments_; }
    bool anyAfter(Clock::time_point at) const { return !moments_.empty() && moments_.back() > at; }
    // The last one kept; the epoch before any.
    Clock::time_point last() const { return moments_.empty() ? Clock::time_point{} : moments_.back(); }

private:
    std::vector<Clock::time_point> moments_;
};

// The longest gap between records from the last before the fault to the
// first after its end; none when either is missing.
std::optional<Millis> pauseSeen(const Moments &records, const FaultWindow &fault);
// From the fault to the first "disconnected" within `within` of it; none
// when it did not show.
std::optional<Millis> disconnectShown(const Moments &downs, const FaultWindow &fault, Millis within);

class FaultTable {
public:
    void add(const std::string &fault, const std::string &client, std::optional<Millis> pause,
             std::optional<Millis> shown);
    // One line per fault and client: runs, pause p50/max, disconnected
    // p50/max (in ms; "-" where no run saw it, with the count of runs that
    // did not).
    std::string text() const;

private:
    struct Samples {
        std::vector<long long> pauses, shown;
        int runs = 0;
    };
    std::map<std::pair<std::string, std::string>, Samples> samples_;
};

} // namespace endtoend
