/*
 * Adds up refusals over successive opens of a listener: look() reports the total of the ended
 * opens plus the current count when the pacing allows, and openEnded() must run once per open, or
 * its count is lost or doubled.
 */
#include "refused_watch.h"

#include <vector>

namespace morva::cli {

RefusedWatch::Reading RefusedWatch::read(mv_listener_t *listener)
{
    Reading reading;
    uint32_t size = 0;
    // The call without a buffer asks for the size of the reason, so too small is the answer
    // wanted; any other gives an empty reading.
    if (mv_lsn_getrefused(listener, &reading.count, nullptr, &size) != MV_ERR_BUFFERTOOSMALL)
        return {};
    std::vector<char> reason(size, '\0');
    if (mv_lsn_getrefused(listener, &reading.count, reason.data(), &size) != MV_ERR_OK)
        return {};
    reading.first = reason.data();
    return reading;
}

void RefusedWatch::look(mv_listener_t *listener, RecordPrinter &printer)
{
    Reading now = read(listener);
    uint64_t count = total_ + now.count;
    if (!pacing_.due(count, common::PacedCount::Clock::now()))
        return;
    printer.event("refused", {{"count", count}, {"first", first_.empty() ? now.first : first_}});
}

void RefusedWatch::openEnded(mv_listener_t *listener)
{
    Reading last = read(listener);
    total_ += last.count;
    // Later opens do not replace a reason already kept.
    if (first_.empty())
        first_ = last.first;
}

std::string RefusedWatch::summary() const
{
    if (total_ == 0)
        return {};
    return std::to_string(total_) + (total_ == 1 ? " message" : " messages") + " of the stream refused, the first: " +
           first_;
}

} // namespace morva::cli
