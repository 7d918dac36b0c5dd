/*
 * Reduces the moments a client was seen to show something to two figures per fault, the longest
 * gap in its records and the delay until a disconnect showed, and gathers them over runs into a
 * text table. The searches take the moments as ascending, so add() must be given clock readings in
 * the order they were taken.
 */
#include "endtoend/fault_timing.h"

#include <algorithm>
#include <sstream>

namespace endtoend {
namespace {

std::string summary(std::vector<long long> values, int runs)
{
    if (values.empty())
        return "-/-";
    std::sort(values.begin(), values.end());
    // The lower middle value stands for p50: of 4 values index (4 - 1) / 2 = 1, the second
    // smallest; of 5, index 2.
    std::string text = std::to_string(values[(values.size() - 1) / 2]) + "/" + std::to_string(values.back());
    if (static_cast<int>(values.size()) < runs)
        text += " (" + std::to_string(runs - static_cast<int>(values.size())) + " runs none)";
    return text;
}

} // namespace

void Moments::add(Clock::time_point at)
{
    if (moments_.empty() || moments_.back() != at)
        moments_.push_back(at);
}

std::optional<Millis> pauseSeen(const Moments &records, const FaultWindow &fault)
{
    const auto &all = records.all();
    auto after = std::upper_bound(all.begin(), all.end(), fault.end);
    auto before = std::upper_bound(all.begin(), all.end(), fault.start);
    // before is the first record past the fault's start, so stepping back from it needs at least
    // one record up to the start.
    if (after == all.end() || before == all.begin())
        return std::nullopt;
    Clock::duration longest{};
    // With a fault from 150 to 3200 ms and records at 0, 100, 3400 and 3500, the walk starts at
    // 100, stops at 3400 and gives 3300. Records that still came during the fault split the gap,
    // and the longest part counts.
    for (auto it = before - 1; it != after; ++it)
        longest = std::max(longest, *(it + 1) - *it);
    return std::chrono::duration_cast<Millis>(longest);
}

std::optional<Millis> disconnectShown(const Moments &downs, const FaultWindow &fault, Millis within)
{
    for (Clock::time_point at : downs.all())
        if (at >= fault.start && at <= fault.start + within)
            return std::chrono::duration_cast<Millis>(at - fault.start);
    return std::nullopt;
}

void FaultTable::add(const std::string &fault, const std::string &client, std::optional<Millis> pause,
                     std::optional<Millis> shown)
{
    Samples &s = samples_[{fault, client}];
    // Counted even when both figures are missing: summary() sets the runs against the values to
    // tell how many saw none.
    ++s.runs;
    if (pause)
        s.pauses.push_back(pause->count());
    if (shown)
        s.shown.push_back(shown->count());
}

std::string FaultTable::text() const
{
    std::ostringstream out;
    out << "fault | client | runs | pause p50/max ms | disconnected shown p50/max ms\n";
    for (const auto &[key, s] : samples_)
        out << key.first << " | " << key.second << " | " << s.runs << " | " << summary(s.pauses, s.runs) << " | "
            << summary(s.shown, s.runs) << "\n";
    return out.str();
}

} // namespace endtoend
