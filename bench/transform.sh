#!/usr/bin/env bash
# Transformation benchmark: what does a colour transformation formula cost
# when a still is written?
#
# Generates one 1024x1024 frame with scenegen and times with hyperfine
#   (1) framefuse -pl --noalign over it, and
#   (2) the same with --transform 'r=g=b=(r*0.299+g*0.587+b*0.114)',
# each writing into its own scratch directory, and prints the ratio (2)/(1).
# The formula uses only the colour, so the writer's per-thread caches
# evaluate it once per distinct colour and thread. The target is a ratio of
# at most 2; the script exits with status 1 when the ratio is above it.
#
# Environment:
#   FRAMEFUSE_BUILD_DIR  build directory (default: <project>/build); configured
#                        as Release and built (framefuse, scenegen) when needed
#   BENCH_SIZE           frame width and height (default 1024)
#   BENCH_RUNS           hyperfine runs per command (default 10)
#   BENCH_JOBS           parallel build jobs (default 2)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
size="${BENCH_SIZE:-1024}"
runs="${BENCH_RUNS:-10}"
target="2"
formula='r=g=b=(r*0.299+g*0.587+b*0.114)'

bench_setup framefuse scenegen
mkdir -p "$work/frames" "$work/plain" "$work/grey"

"$build/scenegen" --out "$work/frames" --frames 1 --width "$size" --height "$size" --seed 1 >/dev/null
frame="$work/frames/frame0000.png"

# Checked runs first: a failing run must not be timed as fast, and the
# transformed still must really be grey.
for variant in plain grey; do
    args=(-pl --noalign)
    [ "$variant" = grey ] && args+=(--transform "$formula")
    if ! (cd "$work/$variant" && "$framefuse" "${args[@]}" "$frame" >/dev/null 2>"$work/err"); then
        echo "framefuse ($variant) failed:" >&2
        cat "$work/err" >&2
        exit 1
    fi
    if [ -z "$(ls -A "$work/$variant")" ]; then
        echo "framefuse ($variant) wrote no output file" >&2
        exit 1
    fi
done
if cmp -s "$work/plain"/* "$work/grey"/*; then
    echo "the transformed still equals the plain one: the formula was not applied" >&2
    exit 1
fi

q() { printf '%q' "$1"; }
plain_cmd="cd $(q "$work/plain") && $(q "$framefuse") -pl --noalign $(q "$frame")"
grey_cmd="cd $(q "$work/grey") && $(q "$framefuse") -pl --noalign --transform $(q "$formula") $(q "$frame")"

hyperfine --warmup 1 --runs "$runs" --export-csv "$work/times.csv" \
    -n plain "$plain_cmd" \
    -n transformed "$grey_cmd"

# CSV columns: command,mean,stddev,median,user,system,min,max
awk -F, -v target="$target" '
    $1 == "plain"       { plain = $2 }
    $1 == "transformed" { grey = $2 }
    END {
        if (plain <= 0 || grey <= 0) { print "could not read the timings" > "/dev/stderr"; exit 1 }
        ratio = grey / plain
        printf "plain %.3f s, transformed %.3f s, ratio transformed/plain %.2f (target <= %s): %s\n",
               plain, grey, ratio, target, (ratio <= target ? "ok" : "ABOVE TARGET")
        exit (ratio <= target ? 0 : 1)
    }' "$work/times.csv"
