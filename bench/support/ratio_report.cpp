/*
 * Collects rows as the benchmark library reports them, then answers ratios from what was kept.
 * `ReportRuns` fills one entry per function name; `value` picks a single figure from it, `rate`
 * insists that it is positive, and `ratioToFastest` divides two rates. Ratios therefore have to be
 * asked for after the runs. A failed step passes its reason up in `why`, which is printed once at
 * the top.
 */
#include "support/ratio_report.h"

#include <algorithm>
#include <cstdio>

namespace morva::bench {

void RatioReporter::ReportRuns(const std::vector<Run> &runs)
{
    // Keeps the usual console table; the collecting below is extra.
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        // Creates the entry even for a skipped run, which lets `value` tell "was skipped" from
        // "did not run". Runs of one function with different arguments share an entry.
        Results &results = results_[run.run_name.function_name];
        if (run.error_occurred) {
            // An empty `error` means no failure, so a skip without a message needs a text of its
            // own. One failed repetition rules out the whole function.
            results.error = run.error_message.empty() ? "skipped" : run.error_message;
            continue;
        }
        for (const auto &[name, counter] : run.counters) {
            double value = static_cast<double>(counter);
            // Of the aggregate rows only the median is kept; mean and deviation rows must not pass
            // for repetitions.
            if (run.run_type == Run::RT_Iteration)
                results.repetitions[name].push_back(value);
            else if (run.aggregate_name == "median")
                results.medians[name] = value;
        }
    }
}

bool RatioReporter::value(const std::string &name, const std::string &counter, double &value,
                          std::string &why) const
{
    auto found = results_.find(name);
    if (found == results_.end()) {
        why = name + " did not run";
        return false;
    }
    const Results &results = found->second;
    if (!results.error.empty()) {
        why = name + " was skipped: " + results.error;
        return false;
    }
    if (auto median = results.medians.find(counter); median != results.medians.end()) {
        value = median->second;
    } else {
        auto values = results.repetitions.find(counter);
        if (values == results.repetitions.end() || values->second.empty()) {
            why = name + " reported no " + counter;
            return false;
        }
        // Repetitions without their aggregate rows: the median of them.
        std::vector<double> sorted = values->second;
        // Repetitions 50, 10, 30 sort to 10, 30, 50 and give 30. An even number takes the upper of
        // the middle two: 10, 20, 30, 40 also gives 30.
        std::sort(sorted.begin(), sorted.end());
        value = sorted[sorted.size() / 2];
    }
    return true;
}

bool RatioReporter::rate(const std::string &name, const std::string &counter, double &value, std::string &why) const
{
    // `this->` is needed because the parameter `value` hides the method.
    if (!this->value(name, counter, value, why))
        return false;
    // Written as a negation so that NaN is refused along with zero and negative rates; the caller
    // divides by this figure.
    if (!(value > 0)) {
        why = name + " reported " + counter + " " + std::to_string(value);
        return false;
    }
    return true;
}

bool RatioReporter::ratio(const char *what, const std::string &ours, const std::string &plain,
                          const std::string &counter, const char *unit, double *quotient) const
{
    return ratioToFastest(what, ours, {plain}, counter, unit, quotient);
}

bool RatioReporter::ratioToFastest(const char *what, const std::string &ours, const std::vector<std::string> &plains,
                                   const std::string &counter, const char *unit, double *quotient) const
{
    // Looks up with `count`, which adds no entry, so asking about a function never makes it seem
    // to have run.
    bool anyRan = results_.count(ours) != 0;
    for (const std::string &plain : plains)
        anyRan = anyRan || results_.count(plain) != 0;
    if (!anyRan)
        return true;
    double oursRate = 0, plainRate = 0;
    std::string fastest;
    std::string why;
    bool complete = rate(ours, counter, oursRate, why);
    // Stops at the first side without a rate, so `why` still holds that side's reason.
    for (size_t i = 0; complete && i < plains.size(); ++i) {
        double value = 0;
        complete = rate(plains[i], counter, value, why);
        // On a tie the side listed first is named. Ours at 300 against 400, 1200 and 600 gives 300
        // / 1200 = 0.25.
        if (complete && value > plainRate) {
            plainRate = value;
            fastest = plains[i];
        }
    }
    if (!complete || plains.empty()) {
        std::fprintf(stderr, "%s: no ratio: %s\n", what, plains.empty() ? "no plain side" : why.c_str());
        return false;
    }
    std::string plainName = plains.size() > 1 ? " plain (fastest: " + fastest + ")" : " plain";
    std::printf("%s: %.0f %s ours, %.0f%s, ratio %.2f\n", what, oursRate, unit, plainRate, plainName.c_str(),
                oursRate / plainRate);
    // Written only when a ratio was printed; a true result with nothing run leaves it unchanged.
    if (quotient != nullptr)
        *quotient = oursRate / plainRate;
    return true;
}

} // namespace morva::bench
