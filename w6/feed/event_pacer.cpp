#include "feed/event_pacer.h"

#include <cmath>

namespace w6::feed {

uint64_t EventPacer::scheduled(Clock::time_point now) const
{
    double seconds = std::chrono::duration<double>(now - start_).count();
    // The small addition keeps an event due at the very moment next() names.
    return seconds <= 0 ? 0 : static_cast<uint64_t>(std::floor(seconds * rate_ + 1e-6));
}

uint64_t EventPacer::due(Clock::time_point now)
{
    if (rate_ <= 0)
        return kUnpacedBatch;
    uint64_t target = scheduled(now);
    uint64_t mostBehind = static_cast<uint64_t>(std::ceil(rate_ * std::chrono::duration<double>(kMostBehind).count()));
    if (target > taken_ + mostBehind) {
        // The schedule starts again as if the last events had been on time.
        taken_ = target - mostBehind;
    }
    uint64_t count = target > taken_ ? target - taken_ : 0;
    taken_ += count;
    return count;
}

EventPacer::Clock::time_point EventPacer::next() const
{
    if (rate_ <= 0)
        return start_;
    auto offset = std::chrono::duration<double>(static_cast<double>(taken_ + 1) / rate_);
    return start_ + std::chrono::ceil<Clock::duration>(offset);
}

} // namespace w6::feed
