#!/usr/bin/env bash
# Lossy-frame benchmark: what does aligning JPEG frames cost on top of
# decoding them, beside the same scene as PNG frames?
#
# Generates 300 frames of 320x240 with steady scrolling (scenegen), saves
# them as JPEG at quality 90 with 4:2:0 chroma (jpegframes), checks once that
# framefuse places every frame of both where the camera was, then times side
# by side with hyperfine
#   (1) gd_decode_bench over the JPEG frames (decode and pixel copy only),
#   (2) framefuse with default settings over the JPEG frames,
#   (3) gd_decode_bench over the PNG frames, and
#   (4) framefuse with default settings over the PNG frames,
# and prints the ratios (2)/(1) (target <= 2) and, beside it, (4)/(3). Two
# more JPEG runs show where the time goes: (5) -p a -b a, the method advised for
# lossy frames, and (6) the default method with every frame forced to its
# true motion (placement without alignment). The script exits with status 1
# when (2)/(1) is above its target or a run misplaces a frame.
#
# Environment: FRAMEFUSE_BUILD_DIR, BENCH_FRAMES (300), BENCH_RUNS (10),
# BENCH_JOBS (2), BENCH_PATH (steady), BENCH_QUALITY (90), BENCH_CHROMA (420).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
frames="${BENCH_FRAMES:-300}"
runs="${BENCH_RUNS:-10}"
path="${BENCH_PATH:-steady}"
quality="${BENCH_QUALITY:-90}"
chroma="${BENCH_CHROMA:-420}"
target="2"

bench_setup framefuse scenegen jpegframes gd_decode_bench
mkdir -p "$work/out-jpeg" "$work/out-png" "$work/out-average" "$work/out-placed"
"$build/scenegen" --out "$work/png" --frames "$frames" --width 320 --height 240 --seed 1 --path "$path"
"$build/jpegframes" --quality "$quality" --chroma "$chroma" "$work/png" "$work/jpeg"

awk -f "$root/tools/truth_positions.awk" "$work/png/truth.txt" >"$work/expected"

check() {  # name, output dir, frame glob
    # shellcheck disable=SC2086
    bench_check "$1" "$2" $3
}
check jpeg "$work/out-jpeg" "$work/jpeg/frame*.jpg"
check png "$work/out-png" "$work/png/frame*.png"
check average "$work/out-average" "-p a -b a $work/jpeg/frame*.jpg"
# Every frame's true motion, as --forcealign options.
forced="$(awk '!/^#/ { printf "--forcealign %d=%d,%d ", $1, $2, $3 }' "$work/png/truth.txt")"

q() { printf '%q' "$1"; }
jpegs="$(q "$work/jpeg")/frame*.jpg"
pngs="$(q "$work/png")/frame*.png"
hyperfine --warmup 1 --runs "$runs" --export-csv "$work/times.csv" \
    -n decode-jpeg "$(q "$build/gd_decode_bench") $jpegs" \
    -n default-jpeg "cd $(q "$work/out-jpeg") && $(q "$framefuse") $jpegs" \
    -n decode-png "$(q "$build/gd_decode_bench") $pngs" \
    -n default-png "cd $(q "$work/out-png") && $(q "$framefuse") $pngs" \
    -n average-jpeg "cd $(q "$work/out-average") && $(q "$framefuse") -p a -b a $jpegs" \
    -n placed-jpeg "cd $(q "$work/out-placed") && $(q "$framefuse") $forced $jpegs"

# CSV columns: command,mean,stddev,median,user,system,min,max
awk -F, -v t="$target" '
    $1 == "decode-jpeg"  { dj = $2 }
    $1 == "default-jpeg" { fj = $2 }
    $1 == "decode-png"   { dp = $2 }
    $1 == "default-png"  { fp = $2 }
    $1 == "average-jpeg" { aj = $2 }
    $1 == "placed-jpeg"  { pj = $2 }
    END {
        if (dj <= 0 || fj <= 0 || dp <= 0 || fp <= 0) { print "could not read the timings" > "/dev/stderr"; exit 1 }
        rj = fj / dj
        rp = fp / dp
        printf "JPEG: decode %.3f s, default %.3f s; PNG: decode %.3f s, default %.3f s\n", dj, fj, dp, fp
        printf "ratio default/decode, JPEG frames %.2f (target <= %s): %s\n", rj, t, (rj <= t ? "ok" : "ABOVE TARGET")
        printf "ratio default/decode, PNG frames  %.2f (lossless, for comparison)\n", rp
        printf "ratio -p a -b a/decode, JPEG frames %.2f\n", aj / dj
        printf "ratio placed at true motions/decode, JPEG frames (default method, no alignment) %.2f\n", pj / dj
        exit (rj <= t ? 0 : 1)
    }' "$work/times.csv"
