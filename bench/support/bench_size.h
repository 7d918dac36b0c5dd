// The size of a benchmark's run, from the environment: a full run by
// default, a tiny one in CTest's smoke run (label bench-smoke), which only
// shows that every side of a benchmark runs and reports.
#pragma once

#include <cstdint>

namespace morva::bench {

// The number in environment variable `name`, or `fallback` without one.
uint64_t envCount(const char *name, uint64_t fallback);
// Whether MORVA_BENCH_SMOKE is set: checks of speed against a target are
// left out, a tiny run says nothing about speed.
bool smokeRun();

} // namespace morva::bench
