#!/usr/bin/env bash
# Installs the dependencies, then runs the whole suite in every configuration
# that CI checks, stopping at the first failure:
#   1. plain build, whole suite;
#   2. AddressSanitizer + UndefinedBehaviorSanitizer build, whole suite;
#   3. ThreadSanitizer build, the platform's tests (libnats threads hand
#      messages to the pumping thread there);
#   4. the load test for one minute (scripts/load_test.sh);
#   5. when fuzz/smoke.sh exists, a clang fuzz build and its smoke run.
# Build folders: build-test, build-test-asan, build-test-tsan, build-test-fuzz.
#   MORVA_TEST_STAGES="plain asan"   runs only the stages named
#   MORVA_LOAD_SECONDS=600           runs the load test longer
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/deps.sh
jobs=$(nproc)
stages=${MORVA_TEST_STAGES:-plain asan tsan load fuzz}
passed=0
failed=0

wanted() { [[ " $stages " == *" $1 "* ]]; }

# Runs ctest with the given arguments and adds its counts to the totals.
run_ctest() {
  local dir=$1 log
  shift
  log=$(mktemp)
  local status=0
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" 2>&1 | tee "$log" || status=$?
  local line
  line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  rm -f "$log"
  if [ -z "$line" ]; then
    echo "test.sh: ctest in $dir ran no test" >&2
    return 1
  fi
  local bad total
  bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  return "$status"
}

stage() { printf '\n==== %s ====\n' "$*"; }

if wanted plain; then
  stage "plain build, whole suite"
  cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build-test -j"$jobs"
  run_ctest build-test
fi

if wanted asan; then
  stage "AddressSanitizer + UndefinedBehaviorSanitizer, whole suite"
  # Benchmarks measure nothing useful under the sanitizers; everything else
  # is built, the tool included.
  cmake -S . -B build-test-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVA_SANITIZE=address,undefined \
    -DMORVA_BUILD_BENCH=OFF
  cmake --build build-test-asan -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$root/tests/tool/lsan-suppressions.txt \
    run_ctest build-test-asan
fi

if wanted tsan; then
  stage "ThreadSanitizer, the platform's tests"
  cmake -S . -B build-test-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVA_SANITIZE=thread \
    -DMORVA_BUILD_BENCH=OFF -DMORVA_BUILD_TOOL=OFF
  cmake --build build-test-tsan -j"$jobs" --target router_tests w6_data_tests w6_local_tests connection_tests \
    w6feed
  # Only the platform's binaries are built here; their labels pick them.
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    run_ctest build-test-tsan -L '^(router|w6_data|w6_local|connection)$'
fi

if wanted load; then
  stage "load test, ${MORVA_LOAD_SECONDS:-60} s"
  scripts/load_test.sh --duration "${MORVA_LOAD_SECONDS:-60}" --build-dir build-test
  passed=$((passed + 1))
fi

if wanted fuzz && [ -x fuzz/smoke.sh ]; then
  stage "fuzz targets, smoke run on their corpora"
  CC=clang CXX=clang++ cmake -S . -B build-test-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVA_BUILD_FUZZ=ON \
    -DMORVA_BUILD_TESTS=OFF -DMORVA_BUILD_BENCH=OFF -DMORVA_BUILD_TOOL=OFF
  cmake --build build-test-fuzz -j"$jobs"
  fuzz/smoke.sh build-test-fuzz
  passed=$((passed + 1))
fi

echo
echo "test.sh: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
