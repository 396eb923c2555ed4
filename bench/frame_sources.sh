#!/usr/bin/env bash
# Frames from files of many frames against the same frames one file each.
#
# Generates 300 frames of 320x240 with steady scrolling (scenegen) and makes
# from them, with Debian's ffmpeg, an FFV1 video in RGB as ffmpeg writes it
# unless told otherwise (level 1, a key frame every 12 frames: what a
# recorder built on ffmpeg's libraries writes by default) and an x264 video
# in yuv420p at crf 18, and with jpegframes the JPEG frames (quality 90, 4:2:0);
# with gd, the frames as single GIF files and as one animated GIF. It checks
# once that every run places every frame where the camera was (the FFV1 run
# also gives the PNG run's picture), then times side by side with hyperfine
#   (1) the default run on the PNG frames and (2) on the FFV1 video (target
#       (2)/(1) <= 1.1),
#   (3) -p a -b a on the JPEG frames and (4) on the x264 video (target
#       (4)/(3) <= 1.2),
#   (5) the default run on the single GIF files and (6) on the animated GIF
#       (target (6)/(5) <= 1.2),
# and, without targets, beside (1): the default run on the same frames as
# FFV1 written as archives are told to write it (level 3, every frame a key
# frame, 4 slices with checksums), as UT Video (RGB) and ZMBV videos, two
# other lossless codecs, and ffmpeg alone decoding the FFV1 video (-f null,
# on one thread and on 8: it decodes a level 1 stream on one either way).
# Then, with /usr/bin/time -v, the peak memory of a 10-minute recording
# (the 300 frames forth and back, looped to 18000 frames at 30 per second,
# x264 yuv420p, and FFV1 as above) beside that of its first 300 frames: the
# same canvas, so the difference is what reading a long file costs. Exits
# with status 1 when a target is missed or a frame misplaced.
#
# Environment: FRAMEFUSE_BUILD_DIR, BENCH_RUNS (10), BENCH_JOBS (2),
# BENCH_LONG (1: measure the long recording; 0 leaves it out).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${BENCH_RUNS:-10}"
long="${BENCH_LONG:-1}"
frames=300

bench_setup framefuse scenegen jpegframes gif_frames_bench
command -v ffmpeg >/dev/null || { echo "needs Debian's ffmpeg command" >&2; exit 1; }
"$build/scenegen" --out "$work/png" --frames "$frames" --width 320 --height 240 --seed 1 --path steady >/dev/null
"$build/jpegframes" --quality 90 --chroma 420 "$work/png" "$work/jpeg" >/dev/null
encode() {  # output, options...
    local out="$1"; shift
    ffmpeg -nostdin -v error -y -framerate 30 -i "$work/png/frame%04d.png" "$@" "$out"
}
encode "$work/ffv1.mkv" -c:v ffv1 -pix_fmt bgr0
encode "$work/ffv1-l3.mkv" -c:v ffv1 -level 3 -g 1 -slices 4 -slicecrc 1 -pix_fmt bgr0
encode "$work/x264.mp4" -c:v libx264 -pix_fmt yuv420p -crf 18
encode "$work/utvideo.avi" -c:v utvideo -pix_fmt gbrp
encode "$work/zmbv.avi" -c:v zmbv -pix_fmt bgr0
mkdir -p "$work/gif"
"$build/gif_frames_bench" "$work/gif/anim.gif" "$work/gif" "$work/png"/frame*.png
awk -f "$root/tools/truth_positions.awk" "$work/png/truth.txt" >"$work/expected"

for name in png ffv1 ffv1-l3 jpeg x264 gifs anim utvideo zmbv; do mkdir -p "$work/out-$name"; done
check() {  # name, arguments...
    local name="$1"; shift
    bench_check "$name" "$work/out-$name" "$@"
}
check png "$work/png"/frame*.png
check ffv1 "$work/ffv1.mkv"
check ffv1-l3 "$work/ffv1-l3.mkv"
check jpeg -p a -b a "$work/jpeg"/frame*.jpg
check x264 -p a -b a "$work/x264.mp4"
check gifs "$work/gif"/frame*.gif
check anim "$work/gif/anim.gif"
check utvideo "$work/utvideo.avi"
check zmbv "$work/zmbv.avi"
for name in ffv1 ffv1-l3; do
    cmp -s "$work/out-png/tile-0000.png" "$work/out-$name/tile-0000.png" || { echo "the $name run's picture differs" >&2; exit 1; }
done
cmp -s "$work/out-gifs/tile-0000.png" "$work/out-anim/tile-0000.png" || { echo "the animated GIF's picture differs" >&2; exit 1; }

q() { printf '%q' "$1"; }
ff="$(q "$framefuse")"
hyperfine --warmup 1 --runs "$runs" --export-csv "$work/times.csv" \
    -n png "cd $(q "$work/out-png") && $ff $(q "$work/png")/frame*.png" \
    -n ffv1 "cd $(q "$work/out-ffv1") && $ff $(q "$work/ffv1.mkv")" \
    -n ffv1-l3 "cd $(q "$work/out-ffv1-l3") && $ff $(q "$work/ffv1-l3.mkv")" \
    -n jpeg "cd $(q "$work/out-jpeg") && $ff -p a -b a $(q "$work/jpeg")/frame*.jpg" \
    -n x264 "cd $(q "$work/out-x264") && $ff -p a -b a $(q "$work/x264.mp4")" \
    -n gifs "cd $(q "$work/out-gifs") && $ff $(q "$work/gif")/frame*.gif" \
    -n anim "cd $(q "$work/out-anim") && $ff $(q "$work/gif/anim.gif")" \
    -n utvideo "cd $(q "$work/out-utvideo") && $ff $(q "$work/utvideo.avi")" \
    -n zmbv "cd $(q "$work/out-zmbv") && $ff $(q "$work/zmbv.avi")" \
    -n ffv1-decode "ffmpeg -nostdin -v error -threads 1 -i $(q "$work/ffv1.mkv") -f null -" \
    -n ffv1-decode-8 "ffmpeg -nostdin -v error -threads 8 -i $(q "$work/ffv1.mkv") -f null -" >/dev/null

status=0
# CSV columns: command,mean,stddev,median,user,system,min,max
awk -F, '
    NR > 1 { t[$1] = $2 }
    function row(name, a, b, target) {
        r = t[b] / t[a]
        if (target == 0) {
            printf "%-34s %8.3f s %8.3f s %6.2fx\n", name, t[a], t[b], r
            return
        }
        printf "%-34s %8.3f s %8.3f s %6.2fx  (target <= %.1fx) %s\n", name, t[a], t[b], r, target, r <= target ? "ok" : "MISSED"
        if (r > target) bad = 1
    }
    END {
        printf "%-34s %10s %10s %7s\n", "", "frames", "one file", "ratio"
        row("FFV1 video vs PNG frames", "png", "ffv1", 1.1)
        row("x264 yuv420p vs JPEG, -p a -b a", "jpeg", "x264", 1.2)
        row("animated GIF vs single GIFs", "gifs", "anim", 1.2)
        row("FFV1 level 3, -g 1 vs PNG frames", "png", "ffv1-l3", 0)
        row("UT Video (RGB) vs PNG frames", "png", "utvideo", 0)
        row("ZMBV vs PNG frames", "png", "zmbv", 0)
        row("ffmpeg decoding the FFV1 alone", "png", "ffv1-decode", 0)
        row("the same, -threads 8", "png", "ffv1-decode-8", 0)
        exit bad
    }' "$work/times.csv" || status=1

if [ "$long" = 1 ]; then
    # Forth and back, so that the loop keeps the camera's motions small.
    mkdir -p "$work/pingpong"
    i=0
    for n in $(seq 0 $((frames - 1))) $(seq $((frames - 1)) -1 0); do
        ln -s "$work/png/$(printf 'frame%04d.png' "$n")" "$work/pingpong/$(printf 'f%04d.png' "$i")"
        i=$((i + 1))
    done
    pingpong() {  # output, loops, frames (0: all), encoder options...
        local out="$1" loops="$2" count="$3"
        shift 3
        local limit=()
        [ "$count" = 0 ] || limit=(-frames:v "$count")
        ffmpeg -nostdin -v error -y -stream_loop "$loops" -framerate 30 -i "$work/pingpong/f%04d.png" \
            "${limit[@]}" "$@" "$out"
    }
    peak() {  # output dir, file
        (cd "$1" && /usr/bin/time -v "$framefuse" -p a -b a "$2" 2>&1 >"$1/positions" | \
            awk -F': ' '/Maximum resident/ { print $2 }')
    }
    memory() {  # name, extension, encoder options...
        local name="$1" ext="$2"
        shift 2
        mkdir -p "$work/out-long-$name" "$work/out-short-$name"
        pingpong "$work/long-$name.$ext" 29 0 "$@"
        pingpong "$work/short-$name.$ext" 0 "$frames" "$@"
        local short_kb long_kb long_frames
        short_kb="$(peak "$work/out-short-$name" "$work/short-$name.$ext")"
        long_kb="$(peak "$work/out-long-$name" "$work/long-$name.$ext")"
        long_frames="$(grep -c '^/\*' "$work/out-long-$name/positions")"
        rm -f "$work/long-$name.$ext"
        printf '%-34s %8d KB (%d frames)\n' "peak memory, 10-second $name" "$short_kb" "$frames"
        printf '%-34s %8d KB (%d frames)\n' "peak memory, 10-minute $name" "$long_kb" "$long_frames"
        printf '%-34s %8d KB (one 320x240 frame: %d KB)\n' "difference" "$((long_kb - short_kb))" \
            $((320 * 240 * 4 / 1024))
    }
    memory x264 mkv -c:v libx264 -pix_fmt yuv420p -crf 18
    memory FFV1 mkv -c:v ffv1 -pix_fmt bgr0
fi
exit $status
