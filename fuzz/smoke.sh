#!/usr/bin/env bash
# Runs every fuzz target for a short time on its committed corpus and fails
# on any finding.  Builds nothing: give it a build folder configured with
# -DMORVA_BUILD_FUZZ=ON whose target morva_fuzz was built.
#
#   fuzz/smoke.sh <fuzz-build-dir> [seconds per target, default 15]
#
# The committed corpus is only read; what the runs find goes to a temporary
# folder, and a crashing input is kept in <fuzz-build-dir>/fuzz/findings/.
set -u

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 <fuzz-build-dir> [seconds]" >&2
    exit 2
fi
build=$1
seconds=${2:-15}
here=$(cd "$(dirname "$0")" && pwd)
case $seconds in
    ''|*[!0-9]*|0) echo "$0: seconds must be a positive number" >&2; exit 2 ;;
esac

findings="$build/fuzz/findings"
mkdir -p "$findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

passed=0
failed=0
for source in "$here"/targets/*_fuzz.cpp; do
    target=$(basename "$source" .cpp)
    binary="$build/fuzz/$target"
    corpus="$here/corpus/$target"
    if [ ! -x "$binary" ]; then
        echo "$target: FAILED (no binary at $binary)"
        failed=$((failed + 1))
        continue
    fi
    mkdir -p "$scratch/$target"
    dict=()
    if [ -f "$here/dict/$target.dict" ]; then
        dict=(-dict="$here/dict/$target.dict")
    fi
    log="$scratch/$target.log"
    if "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/$target-" "${dict[@]}" "$scratch/$target" "$corpus" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "$target: ok (${runs:-?} runs in ${seconds} s)"
        passed=$((passed + 1))
    else
        echo "$target: FAILED"
        tail -n 40 "$log"
        failed=$((failed + 1))
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
