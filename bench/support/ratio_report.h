// The console reporter of the benchmarks that compare our side with a plain
// baseline in one run.  It keeps each benchmark's rate counters: the median
// row when the run has repetitions, the single row otherwise, and whether a
// run was skipped with an error.  After the runs, `ratio` prints
// "<what>: ... ratio x.xx" or, when either side skipped, failed or gave no
// rate, says which on stderr and returns false, so that the program ends
// with a non-zero code instead of printing a ratio of nothing.  Against
// several plain sides (`ratioToFastest`) the fastest is the one to beat.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace morva::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override;

    // Prints the rates of benchmark functions `ours` and `plain` (counter
    // `counter`, named `unit` in the line) and their quotient.  Returns false,
    // with the reason on stderr, when either side ran but gave no rate, or
    // only one of them ran.  When neither ran (a filter left both out) it
    // prints nothing and returns true.
    // `quotient`, when given, receives the ratio.
    bool ratio(const char *what, const std::string &ours, const std::string &plain, const std::string &counter,
               const char *unit, double *quotient = nullptr) const;
    // The same against the fastest of several plain sides, which it names;
    // every one of them must have run with a rate.
    bool ratioToFastest(const char *what, const std::string &ours, const std::vector<std::string> &plains,
                        const std::string &counter, const char *unit, double *quotient = nullptr) const;

    // The value of `counter` that `name` reported (the median of its
    // repetitions), whatever its sign; false with the reason in `why` when
    // it did not run, was skipped or did not report it.
    bool value(const std::string &name, const std::string &counter, double &value, std::string &why) const;

private:
    struct Results {
        std::map<std::string, std::vector<double>> repetitions; // counter -> one value per repetition
        std::map<std::string, double> medians;                  // counter -> the median row's value
        std::string error;                                      // why a run was skipped
    };
    std::map<std::string, Results> results_; // by benchmark function name

    // The rate of `counter` in `name`; false with the reason in `why`.
    bool rate(const std::string &name, const std::string &counter, double &value, std::string &why) const;
};

} // namespace morva::bench
