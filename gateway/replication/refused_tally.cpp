/*
 * Sums refusals over several datastreams and keeps one reason, that of the first added tally that
 * has one.
 */
#include "replication/refused_tally.h"

#include <vector>

namespace morva {

void RefusedTally::add(W6HDATASTREAM stream)
{
    uint64_t count = 0;
    uint32_t length = 0;
    if (W6ReplGetRefused(stream, &count, nullptr, &length) != W6ERR_BUFFER_TOO_SMALL || count == 0)
        return;
    std::vector<char> reason(length, '\0');
    if (W6ReplGetRefused(stream, &count, reason.data(), &length) != W6ERR_OK)
        return;
    // Reached only after both calls succeeded, so a failure leaves the tally as it was.
    add(RefusedTally{count, reason.data()});
}

void RefusedTally::add(const RefusedTally &other)
{
    // Order of adding matters: 2 with reason "a", then 3 with "b", gives 5 with "a".
    if (first.empty())
        first = other.first;
    count += other.count;
}

std::string RefusedTally::report() const
{
    return std::to_string(count) + (count == 1 ? " message" : " messages") + " of the stream refused, the first: " +
           first;
}

} // namespace morva
