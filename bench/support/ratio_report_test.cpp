// The ratio reporter on runs made by hand: which rate it takes from the
// rows Google Benchmark reports, and that it refuses a ratio when a side is
// missing, skipped or without a rate, rather than printing nothing or a
// ratio of nothing.
#include "support/ratio_report.h"

#include <gtest/gtest.h>

#include <sstream>

namespace morva::bench {
namespace {

using BenchRun = benchmark::BenchmarkReporter::Run;

BenchRun iteration(const std::string &name, double rate)
{
    BenchRun run;
    run.run_name.function_name = name;
    run.counters["records_per_second"] = benchmark::Counter(rate);
    return run;
}

BenchRun aggregate(const std::string &name, const std::string &kind, double rate)
{
    BenchRun run = iteration(name, rate);
    run.run_type = BenchRun::RT_Aggregate;
    run.aggregate_name = kind;
    return run;
}

BenchRun skipped(const std::string &name, const std::string &why)
{
    BenchRun run;
    run.run_name.function_name = name;
    run.error_occurred = true;
    run.error_message = why;
    return run;
}

struct Outcome {
    bool ok = false;
    double quotient = -1;
    std::string out;
    std::string err;
};

// Reports the runs (one call per group, as a benchmark program does) and
// asks for the ratio of BM_Ours against BM_Plain, or against the fastest of
// `plains`.
Outcome ratioOf(const std::vector<std::vector<BenchRun>> &groups, const std::vector<std::string> &plains = {})
{
    RatioReporter reporter;
    std::ostringstream table;
    std::ostringstream errors;
    reporter.SetOutputStream(&table);
    reporter.SetErrorStream(&errors);
    for (const std::vector<BenchRun> &runs : groups)
        reporter.ReportRuns(runs);
    Outcome outcome;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    outcome.ok = plains.empty() ? reporter.ratio("replay", "BM_Ours", "BM_Plain", "records_per_second", "records/s",
                                                 &outcome.quotient)
                                : reporter.ratioToFastest("replay", "BM_Ours", plains, "records_per_second",
                                                          "records/s", &outcome.quotient);
    outcome.out = ::testing::internal::GetCapturedStdout();
    outcome.err = ::testing::internal::GetCapturedStderr();
    return outcome;
}

TEST(RatioReporter, PrintsTheQuotientOfBothSides)
{
    struct Case {
        const char *what;
        std::vector<std::vector<BenchRun>> groups;
        const char *line;
        double quotient;
        std::vector<std::string> plains = {};
    };
    const Case cases[] = {
        {"single rows", {{iteration("BM_Ours", 300)}, {iteration("BM_Plain", 400)}},
         "replay: 300 records/s ours, 400 plain, ratio 0.75\n", 0.75},
        // Against several plain readers the fastest counts, wherever it is.
        {"fastest of three",
         {{iteration("BM_Ours", 300)}, {iteration("BM_A", 400)}, {iteration("BM_B", 1200)}, {iteration("BM_C", 600)}},
         "replay: 300 records/s ours, 1200 plain (fastest: BM_B), ratio 0.25\n", 0.25, {"BM_A", "BM_B", "BM_C"}},
        // With repetitions the median row counts, not the last repetition.
        {"median rows",
         {{iteration("BM_Ours", 100), iteration("BM_Ours", 900), iteration("BM_Ours", 200),
           aggregate("BM_Ours", "mean", 400), aggregate("BM_Ours", "median", 200)},
          {iteration("BM_Plain", 800), aggregate("BM_Plain", "median", 800), aggregate("BM_Plain", "stddev", 5)}},
         "replay: 200 records/s ours, 800 plain, ratio 0.25\n", 0.25},
        // Repetitions whose aggregates were not reported: their median.
        {"repetitions only",
         {{iteration("BM_Ours", 50), iteration("BM_Ours", 10), iteration("BM_Ours", 30)},
          {iteration("BM_Plain", 60)}},
         "replay: 30 records/s ours, 60 plain, ratio 0.50\n", 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Outcome outcome = ratioOf(c.groups, c.plains);
        EXPECT_TRUE(outcome.ok) << outcome.err;
        EXPECT_EQ(outcome.out, c.line);
        EXPECT_DOUBLE_EQ(outcome.quotient, c.quotient);
        EXPECT_EQ(outcome.err, "");
    }
}

TEST(RatioReporter, RefusesARatioWhenASideIsMissingSkippedOrWithoutARate)
{
    BenchRun noCounter;
    noCounter.run_name.function_name = "BM_Plain";
    struct Case {
        const char *what;
        std::vector<std::vector<BenchRun>> groups;
        const char *reason;
        std::vector<std::string> plains = {};
    };
    const Case cases[] = {
        {"only ours ran", {{iteration("BM_Ours", 300)}}, "replay: no ratio: BM_Plain did not run\n"},
        {"only plain ran", {{iteration("BM_Plain", 300)}}, "replay: no ratio: BM_Ours did not run\n"},
        {"plain skipped", {{iteration("BM_Ours", 300)}, {skipped("BM_Plain", "no router")}},
         "replay: no ratio: BM_Plain was skipped: no router\n"},
        {"ours skipped without a reason", {{skipped("BM_Ours", "")}, {iteration("BM_Plain", 300)}},
         "replay: no ratio: BM_Ours was skipped: skipped\n"},
        {"no such counter", {{iteration("BM_Ours", 300)}, {noCounter}},
         "replay: no ratio: BM_Plain reported no records_per_second\n"},
        {"a zero rate", {{iteration("BM_Ours", 0)}, {iteration("BM_Plain", 300)}},
         "replay: no ratio: BM_Ours reported records_per_second 0.000000\n"},
        // A plain reader that could not run fails the ratio even when a
        // faster one did.
        {"one of several plain sides skipped",
         {{iteration("BM_Ours", 300)}, {iteration("BM_A", 900)}, {skipped("BM_B", "no consumer")}},
         "replay: no ratio: BM_B was skipped: no consumer\n", {"BM_A", "BM_B"}},
        {"one of several plain sides missing", {{iteration("BM_Ours", 300)}, {iteration("BM_B", 900)}},
         "replay: no ratio: BM_A did not run\n", {"BM_A", "BM_B"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Outcome outcome = ratioOf(c.groups, c.plains);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.err, c.reason);
        EXPECT_EQ(outcome.out, "");
    }
}

TEST(RatioReporter, SaysNothingWhenAFilterLeftBothSidesOut)
{
    Outcome outcome = ratioOf({{iteration("BM_Other", 5)}});
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
}

} // namespace
} // namespace morva::bench
