/*
 * Asks the datastream twice, for the reason's length and then its text, and joins count and reason
 * into one line.
 */
#include "replication/refused_report.h"

#include <vector>

namespace morva {

std::string refusedReport(W6HDATASTREAM stream)
{
    uint64_t count = 0;
    uint32_t length = 0;
    // Too small a buffer is the expected answer here; any other code, success included, gives an
    // empty text.
    if (W6ReplGetRefused(stream, &count, nullptr, &length) != W6ERR_BUFFER_TOO_SMALL || count == 0)
        return {};
    std::vector<char> reason(length, '\0');
    if (W6ReplGetRefused(stream, &count, reason.data(), &length) != W6ERR_OK)
        return {};
    return std::to_string(count) + (count == 1 ? " message" : " messages") + " of the stream refused, the first: " +
           reason.data();
}

} // namespace morva
