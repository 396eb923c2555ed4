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

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FRAMEFUSE_BUILD_DIR:-$root/build}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac  # the timed run changes directory
frames="${BENCH_FRAMES:-300}"
runs="${BENCH_RUNS:-10}"
jobs="${BENCH_JOBS:-2}"
target="1.5"

if ! command -v hyperfine >/dev/null 2>&1; then
    if [ "$(id -u)" = 0 ]; then
        apt-get update && apt-get install -y hyperfine
    else
        echo "hyperfine is missing; install it with: sudo apt-get install hyperfine" >&2
        exit 1
    fi
fi

# Build output is shown only when the build fails.
build_log="$(mktemp "${TMPDIR:-/tmp}/framefuse-bench-build.XXXXXX")"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >"$build_log" 2>&1 || { cat "$build_log" >&2; exit 1; }
fi
build_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
if [ "$build_type" != "Release" ]; then
    echo "warning: $build is configured as '${build_type}', not Release; figures will not be representative" >&2
fi
if ! cmake --build "$build" --target framefuse scenegen gd_decode_bench -j "$jobs" >"$build_log" 2>&1; then
    cat "$build_log" >&2
    rm -f "$build_log"
    exit 1
fi
rm -f "$build_log"

framefuse="$build/framefuse"
for tool in "$framefuse" "$build/scenegen" "$build/gd_decode_bench"; do
    [ -x "$tool" ] || { echo "missing $tool after the build" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/framefuse-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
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
