#!/usr/bin/env bash
# Foundation benchmark: how much does a run that only reads and places frames
# cost on top of decoding them?
#
# Generates 300 frames of 320x240 with scenegen, then times side by side with
# hyperfine
#   (1) gd_decode_bench over the frames (libgd decode and pixel copy only), and
#   (2) framefuse --noalign -pl -bl over the same frames (in a scratch dir),
# and prints the ratio (2)/(1). The target is a ratio of at most 1.5; the
# script exits with status 1 when the ratio is above it.
#
# Environment:
#   FRAMEFUSE_BUILD_DIR  build directory (default: <project>/build); configured
#                        as Release and built (framefuse, scenegen,
#                        gd_decode_bench) when needed
#   BENCH_FRAMES         number of frames (default 300)
#   BENCH_RUNS           hyperfine runs per command (default 10)
#   BENCH_JOBS           parallel build jobs (default 2)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
frames="${BENCH_FRAMES:-300}"
runs="${BENCH_RUNS:-10}"
target="1.5"

bench_setup framefuse scenegen gd_decode_bench
mkdir -p "$work/frames" "$work/out"

"$build/scenegen" --out "$work/frames" --frames "$frames" --width 320 --height 240 --seed 1 --path mixed

# One checked run first: a failing framefuse must not be timed as fast.
if ! (cd "$work/out" && "$framefuse" --noalign -pl -bl "$work/frames"/frame*.png >/dev/null 2>"$work/err"); then
    echo "framefuse failed:" >&2
    cat "$work/err" >&2
    exit 1
fi
if [ -z "$(ls -A "$work/out")" ]; then
    echo "framefuse wrote no output file" >&2
    exit 1
fi

q() { printf '%q' "$1"; }
decode_cmd="$(q "$build/gd_decode_bench") $(q "$work/frames")/frame*.png"
fuse_cmd="cd $(q "$work/out") && $(q "$framefuse") --noalign -pl -bl $(q "$work/frames")/frame*.png"

hyperfine --warmup 1 --runs "$runs" --export-csv "$work/times.csv" \
    -n decode "$decode_cmd" \
    -n framefuse "$fuse_cmd"

# CSV columns: command,mean,stddev,median,user,system,min,max
awk -F, -v target="$target" '
    $1 == "decode"    { decode = $2 }
    $1 == "framefuse" { fuse = $2 }
    END {
        if (decode <= 0 || fuse <= 0) { print "could not read the timings" > "/dev/stderr"; exit 1 }
        ratio = fuse / decode
        printf "decode %.3f s, framefuse %.3f s, ratio framefuse/decode %.2f (target <= %s): %s\n",
               decode, fuse, ratio, target, (ratio <= target ? "ok" : "ABOVE TARGET")
        exit (ratio <= target ? 0 : 1)
    }' "$work/times.csv"
