// Decides when a growing count is worth a line: at its first rise at once,
// then at most once per interval while it keeps growing.  A reader that
// refuses a flood of bad messages says so as it happens without writing a
// line per message.
#pragma once

#include <chrono>
#include <cstdint>

namespace morva::common {

class PacedCount {
public:
    using Clock = std::chrono::steady_clock;

    explicit PacedCount(Clock::duration interval = std::chrono::seconds(10)) : interval_(interval) {}

    // True when `count` (never falling between resets) should be told now;
    // it then counts as told.
    bool due(uint64_t count, Clock::time_point now)
    {
        if (count <= told_ || (told_ != 0 && now - toldAt_ < interval_))
            return false;
        told_ = count;
        toldAt_ = now;
        return true;
    }

    // The count starts again from zero (a new open).
    void reset() { told_ = 0; }

private:
    Clock::duration interval_;
    uint64_t told_ = 0;
    Clock::time_point toldAt_{};
};

} // namespace morva::common
