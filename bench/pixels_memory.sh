#!/usr/bin/env bash
# Pixel storage benchmark: peak memory per covered canvas pixel, and the cost
# of saving every pixel method at once.
#
# Generates a 200-frame scene of 640x480 that scrolls steadily to the right
# (few colours per pixel, a few moving sprites) and places it at its true
# motions with --forcealign, so the alignment plays no part. Then
#   1. max RSS (/usr/bin/time -v) of the default run (MostUsed) and of a
#      ChangeLog run, divided by the covered canvas pixels, printed beside the
#      class's Size + DynamicSize allowance (MostUsed 12+16, ChangeLog 12+32).
#      "raw" is the whole process; "net" first subtracts the max RSS of
#      `framefuse --version` (libraries and runtime, no canvas).
#      Target: raw MostUsed bytes per pixel at most 2x its allowance (56).
#   2. hyperfine: the default run against the same run saving all thirteen
#      methods (-p '*').
# Exits with status 1 when the MostUsed target is missed or a run fails.
#
# Environment:
#   FRAMEFUSE_BUILD_DIR  build directory (default: <project>/build); configured
#                        as Release and built (framefuse, scenegen) when needed
#   BENCH_FRAMES         number of frames (default 200)
#   BENCH_RUNS           hyperfine runs per command (default 3)
#   BENCH_JOBS           parallel build jobs (default 2)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
frames="${BENCH_FRAMES:-200}"
runs="${BENCH_RUNS:-3}"
width=640
height=480

bench_setup framefuse scenegen
mkdir -p "$work/frames" "$work/out"

# Seed 28 scrolls right by 4 pixels a frame; the world is wide enough that the
# camera never turns back, so every motion is non-negative as --forcealign needs.
"$build/scenegen" --out "$work/frames" --frames "$frames" --width "$width" --height "$height" \
    --seed 28 --path steady --world 4000x"$height" --sprites 8 >/dev/null

# Forced motions, and the covered pixels: the camera only moves right, so the
# canvas is `height` rows of the union of the frames' column ranges.
force_args=()
covered=0
prev_x=""
while read -r index dx dy x y; do
    case "$index" in \#*) continue ;; esac
    if [ "$dx" -lt 0 ] || [ "$dy" -ne 0 ]; then
        echo "scene does not scroll steadily right (frame $index: $dx,$dy)" >&2
        exit 1
    fi
    force_args+=(--forcealign "$index=$dx,$dy")
    if [ -n "$prev_x" ]; then
        step=$((x - prev_x))
        covered=$((covered + (step < width ? step : width) * height))
    fi
    prev_x="$x"
done <"$work/frames/truth.txt"
covered=$((covered + width * height))

peak_kb() {  # command... -> max RSS in kB of one checked run
    local log="$work/time.log"
    if ! (cd "$work/out" && /usr/bin/time -v "$@" >/dev/null 2>"$log"); then
        echo "run failed: $*" >&2
        tail -n 30 "$log" >&2
        exit 1
    fi
    sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$log"
}

base_kb="$(peak_kb "$framefuse" --version)"
status=0
report() {  # name allowance kb target-factor(0 = none)
    awk -v name="$1" -v allowance="$2" -v kb="$3" -v base="$base_kb" -v pixels="$covered" -v factor="$4" '
        BEGIN {
            raw = kb * 1024 / pixels
            net = (kb - base) * 1024 / pixels
            verdict = ""
            if (factor > 0) verdict = (raw <= factor * allowance) ? " ok" : " ABOVE TARGET"
            printf "%-9s peak %7d kB  raw %6.1f B/pixel  net %6.1f B/pixel  allowance %2d (raw/allowance %.2f%s)\n",
                   name, kb, raw, net, allowance, raw / allowance, verdict
            exit (verdict == " ABOVE TARGET")
        }' || status=1
}

frame_files=("$work/frames"/frame*.png)
echo "scene: $frames frames of ${width}x${height}, $covered covered canvas pixels; framefuse --version peaks at $base_kb kB"
rm -f "$work/out"/*
report MostUsed 28 "$(peak_kb "$framefuse" "${force_args[@]}" --gif=never "${frame_files[@]}")" 2
rm -f "$work/out"/*
report ChangeLog 44 "$(peak_kb "$framefuse" "${force_args[@]}" --gif=never -p c "${frame_files[@]}")" 0
rm -f "$work/out"/*

# The forced motions make a long command line; hyperfine gets it from a file.
q() { printf '%q' "$1"; }
{
    printf 'cd %s && exec %s' "$(q "$work/out")" "$(q "$framefuse")"
    for a in "${force_args[@]}"; do printf ' %s' "$(q "$a")"; done
    printf ' --gif=never "$@" %s/frame*.png\n' "$(q "$work/frames")"
} >"$work/run.sh"
hyperfine --warmup 0 --runs "$runs" --export-csv "$work/times.csv" \
    -n MostUsed "bash $(q "$work/run.sh")" \
    -n all-methods "bash $(q "$work/run.sh") -p '*'"
awk -F, '
    $1 == "MostUsed"    { one = $2 }
    $1 == "all-methods" { all = $2 }
    END { if (one > 0) printf "saving all 13 methods: %.2f s against MostUsed alone %.2f s (x%.1f)\n", all, one, all / one }
' "$work/times.csv"
exit "$status"
