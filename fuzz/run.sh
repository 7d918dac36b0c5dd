#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for a time on its committed
# corpus and fails on any finding.  Builds nothing: give it a build folder
# configured with -DMORVA_BUILD_FUZZ=ON whose target morva_fuzz was built.
#
#   fuzz/run.sh <fuzz-build-dir> [seconds per target, default 15] [--keep] [target ...]
#
# Without --keep the committed corpus is only read and what the run finds is
# dropped (the CI smoke run).  With --keep the corpus grows by what the run
# found, minimised by libFuzzer's merge (the long runs).  A crashing input is
# kept in <fuzz-build-dir>/fuzz/findings/.
set -u

usage() { echo "usage: $0 <fuzz-build-dir> [seconds] [--keep] [target ...]" >&2; exit 2; }
[ $# -ge 1 ] || usage
build=$1
shift
seconds=15
if [ $# -gt 0 ] && [[ $1 != -* ]] && [[ $1 != *_fuzz ]]; then
    seconds=$1
    shift
fi
case $seconds in
    ''|*[!0-9]*|0) echo "$0: seconds must be a positive number" >&2; exit 2 ;;
esac
keep=0
if [ "${1:-}" = --keep ]; then
    keep=1
    shift
fi
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for source in "$here"/targets/*_fuzz.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

findings="$build/fuzz/findings"
mkdir -p "$findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

passed=0
failed=0
for target in "${targets[@]}"; do
    binary="$build/fuzz/$target"
    corpus="$here/corpus/$target"
    if [ ! -x "$binary" ]; then
        echo "$target: FAILED (no binary at $binary)"
        failed=$((failed + 1))
        continue
    fi
    mkdir -p "$scratch/$target" "$corpus"
    dict=()
    if [ -f "$here/dict/$target.dict" ]; then
        dict=(-dict="$here/dict/$target.dict")
    fi
    log="$scratch/$target.log"
    if "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/$target-" "${dict[@]}" "$scratch/$target" "$corpus" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
        echo "$target: ok (${runs:-?} runs in ${seconds} s, ${coverage:-cov: ?})"
        passed=$((passed + 1))
    else
        echo "$target: FAILED"
        tail -n 40 "$log"
        failed=$((failed + 1))
        continue
    fi
    if [ $keep -eq 1 ]; then
        merged="$scratch/$target.merged"
        mkdir -p "$merged"
        if "$binary" -merge=1 "${dict[@]}" "$merged" "$corpus" "$scratch/$target" >"$log.merge" 2>&1; then
            rm -rf "$corpus"
            mv "$merged" "$corpus"
            echo "$target: corpus of $(ls "$corpus" | wc -l) inputs"
        else
            echo "$target: merge failed, corpus left as it was"
            tail -n 20 "$log.merge"
        fi
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
