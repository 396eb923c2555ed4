#!/usr/bin/env bash
# Alignment benchmark: what does finding every frame's motion cost on top of
# decoding the frames?
#
# Generates 300 frames of 320x240 with steady scrolling (scenegen), checks
# once that framefuse places every frame where the camera was, then times
# side by side with hyperfine
#   (1) gd_decode_bench over the frames (libgd decode and pixel copy only),
#   (2) framefuse with default settings (quick aligner against the previous
#       frame, canvas alignment only when unsure), and
#   (3) framefuse --nofastalign (every frame aligned against the canvas),
# and prints the ratios (2)/(1) and (3)/(1). Targets: (2)/(1) <= 3 and
# (3)/(1) <= 10; the script exits with status 1 when a ratio is above its
# target or a run misplaces a frame.
#
# Environment:
#   FRAMEFUSE_BUILD_DIR  build directory (default: <project>/build); configured
#                        as Release and built (framefuse, scenegen,
#                        gd_decode_bench) when needed
#   BENCH_FRAMES         number of frames (default 300)
#   BENCH_RUNS           hyperfine runs per command (default 10)
#   BENCH_JOBS           parallel build jobs (default 2)
#   BENCH_PATH           scenegen camera path (default steady)
#   BENCH_SCENE          more scenegen options, split at spaces (for example
#                        "--sprites 10 --spritesize 32-64" with BENCH_PATH=still)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
frames="${BENCH_FRAMES:-300}"
runs="${BENCH_RUNS:-10}"
path="${BENCH_PATH:-steady}"
target_default="3"
target_canvas="10"

bench_setup framefuse scenegen gd_decode_bench
mkdir -p "$work/frames" "$work/out-default" "$work/out-canvas"

# shellcheck disable=SC2086
"$build/scenegen" --out "$work/frames" --frames "$frames" --width 320 --height 240 --seed 1 --path "$path" \
    ${BENCH_SCENE:-}

# The expected position lines: camera positions relative to the top-left
# corner of all frames so far.
awk '!/^#/ {
        x = $4; y = $5
        if (NR == 1 || n == 0) { mx = x; my = y }
        if (x < mx) mx = x
        if (y < my) my = y
        printf "/*%5u*/ %d,%d,\n", n++, x - mx, y - my
    }' "$work/frames/truth.txt" >"$work/expected"

# Checked runs first: a run that fails or misplaces frames is not timed.
check() {  # name, output dir, options...
    local name="$1" dir="$2"
    shift 2
    bench_check "$name" "$dir" "$@" "$work/frames"/frame*.png
}
check default "$work/out-default"
check canvas "$work/out-canvas" --nofastalign

q() { printf '%q' "$1"; }
frames_glob="$(q "$work/frames")/frame*.png"
hyperfine --warmup 1 --runs "$runs" --export-csv "$work/times.csv" \
    -n decode "$(q "$build/gd_decode_bench") $frames_glob" \
    -n default "cd $(q "$work/out-default") && $(q "$framefuse") $frames_glob" \
    -n nofastalign "cd $(q "$work/out-canvas") && $(q "$framefuse") --nofastalign $frames_glob"

# CSV columns: command,mean,stddev,median,user,system,min,max
awk -F, -v td="$target_default" -v tc="$target_canvas" '
    $1 == "decode"      { decode = $2 }
    $1 == "default"     { fast = $2 }
    $1 == "nofastalign" { canvas = $2 }
    END {
        if (decode <= 0 || fast <= 0 || canvas <= 0) { print "could not read the timings" > "/dev/stderr"; exit 1 }
        rd = fast / decode
        rc = canvas / decode
        printf "decode %.3f s, default %.3f s, --nofastalign %.3f s\n", decode, fast, canvas
        printf "ratio default/decode %.2f (target <= %s): %s\n", rd, td, (rd <= td ? "ok" : "ABOVE TARGET")
        printf "ratio --nofastalign/decode %.2f (target <= %s): %s\n", rc, tc, (rc <= tc ? "ok" : "ABOVE TARGET")
        exit (rd <= td && rc <= tc ? 0 : 1)
    }' "$work/times.csv"
