#!/usr/bin/env bash
# Runs each fuzzer for a given time over a fresh seed corpus plus whatever the earlier runs
# found: fuzz_loadpicture (the whole load, through the decoding helper), fuzz_helperdecode (the
# helper's decode routine in-process) and fuzz_reply (the parser of the helper's replies). A crash, leak or hang fails the run and leaves its input in
# BUILD/artifacts: copy a picture to tests/fuzz/regressions/, where the test suite loads it.
# Usage: fuzz.sh BUILD SECONDS
set -euo pipefail
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)

mkdir -p "$build/fuzz-seeds" "$build/fuzz-corpus" "$build/helper-corpus" "$build/reply-seeds" "$build/reply-corpus" "$build/artifacts"
"$build/tests/fuzz/makecorpus" "$build/fuzz-seeds" "$build/reply-seeds"
# One small file of each format that only the helper's own libraries read.
seeds=$build/fuzz-seeds
heif-enc -q 50 "$seeds/valid.png" -o "$seeds/valid.heic" >/dev/null
avifenc "$seeds/valid.png" "$seeds/valid.avif" >/dev/null
cjxl "$seeds/valid.png" "$seeds/valid.jxl" >/dev/null 2>&1
# With a thumbnail, turned and mirrored: the routes that choose and turn pictures.
heif-enc -q 50 -t 8 "$seeds/valid.png" -o "$seeds/thumbnail.heic" >/dev/null
avifenc --irot 1 --imir 1 "$seeds/valid.png" "$seeds/turned.avif" >/dev/null
# A WebP large enough that libwebp scales it while decoding.
convert -size 600x400 gradient:red-blue "$seeds/scaled.webp"


export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# fuzz TARGET MAX_LEN CORPUS SEEDS
fuzz() {
    local log="$build/$1.log"
    # A picture may take the decoder its whole budget (2 s in the fuzzer): -timeout is above it.
    "$build/tests/fuzz/$1" \
        -max_total_time="$seconds" -max_len="$2" -timeout=30 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$1-" \
        "$3" "$4" "$root/tests/fuzz/regressions" 2>"$log" || {
        tail -n 60 "$log"
        echo "fuzz: $1 failed; its input is in $build/artifacts/" >&2
        exit 1
    }
    echo "== $1"
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$log"
}
fuzz fuzz_loadpicture 65536 "$build/fuzz-corpus" "$build/fuzz-seeds"
fuzz fuzz_helperdecode 65536 "$build/helper-corpus" "$build/fuzz-seeds"
fuzz fuzz_reply 8192 "$build/reply-corpus" "$build/reply-seeds"
echo "fuzz: no crash, leak or hang in ${seconds} s of each"
