#!/usr/bin/env bash
# Runs the picture-loading fuzzer for a given time over a fresh seed corpus plus whatever the
# earlier runs found. A crash, leak or hang fails the run and leaves its input in
# BUILD/artifacts: copy it to tests/fuzz/regressions/, where the test suite loads it.
# Usage: fuzz.sh BUILD SECONDS
set -euo pipefail
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)

mkdir -p "$build/fuzz-seeds" "$build/fuzz-corpus" "$build/artifacts"
"$build/tests/fuzz/makecorpus" "$build/fuzz-seeds"
cp -n "$root"/tests/fuzz/regressions/* "$build/fuzz-seeds/" 2>/dev/null || true

export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build/tests/fuzz/fuzz_loadpicture" \
    -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
    "$build/fuzz-corpus" "$build/fuzz-seeds" 2>"$build/fuzz.log" || {
    tail -n 60 "$build/fuzz.log"
    echo "fuzz: a failing input is in $build/artifacts/" >&2
    exit 1
}
grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/fuzz.log"
echo "fuzz: no crash, leak or hang in ${seconds} s"
