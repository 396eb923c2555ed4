#!/usr/bin/env bash
# Animated files: one animated GIF or WebP per animated method against the
# numbered GIF files of the same run, with gifsicle and ffmpeg beside them.
#
# On two scenes of 200 frames (320x240): the repository's own sprite scene
# (scenegen, 8 sprites) and real game art (a freedroid-data deck drawn by
# artworld, 6 sprites), each with `-p c` and `-p c -Qd,256 -Dkv`:
#   - the size of the animated GIF against gifsicle -O3 merging the numbered
#     GIFs of the same run (target <= 1.1x) and ffmpeg's GIF of the same
#     numbered frames (palettegen=stats_mode=diff, paletteuse=
#     diff_mode=rectangle; target: smaller);
#   - the size of the lossless WebP against the GIF (target <= 0.5x);
#   - the time of the save (from the first "Saving(" line to the end of the
#     run), animated GIF and WebP against the numbered files (target <=
#     1.3x), and the whole runs and their peak memory with bench/paired.sh
#     (/usr/bin/time), paired run by run (target for the peak <= 1.2x).
# Prints one table and exits with status 1 when a target is missed.
#
# Environment:
#   FRAMEFUSE_BUILD_DIR  build directory (default: <project>/build)
#   BENCH_RUNS           runs per figure (default 5)
#   BENCH_FRAMES         frames per scene (default 200)
#   BENCH_JOBS           parallel build jobs (default 2)
#   BENCH_KEEP           directory to copy the animated files into, for looking at them
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${BENCH_RUNS:-5}"
frames="${BENCH_FRAMES:-200}"

ff_install_packages gifsicle ffmpeg
bench_setup framefuse scenegen artworld

"$build/scenegen" --out "$work/sprites" --frames "$frames" --width 320 --height 240 --seed 3 --path mixed \
    --sprites 8 >/dev/null
scenes=(sprites)
freedroid=/usr/share/games/freedroid
if [ -f "$freedroid/map/Paradroid.maps" ]; then
    "$build/artworld" deck --maps "$freedroid/map/Paradroid.maps" \
        --blocks "$freedroid/graphics/classic_theme/map_blocks.png" --level 3 --out "$work/deck3.png"
    "$build/scenegen" --out "$work/art" --frames "$frames" --width 320 --height 240 --seed 5 --path mixed \
        --world-image "$work/deck3.png" --sprites 6 >/dev/null
    scenes+=(art)
else
    echo "no game art (Debian package freedroid-data): art rows skipped" >&2
fi

# The seconds from the first "Saving(" line to the end of one run, in the
# run's directory (emptied first).
save_seconds() {  # dir, scene, options...
    local dir="$1" scene="$2"; shift 2
    rm -rf "$dir" && mkdir -p "$dir"
    local start="" line
    {
        while IFS= read -r line; do
            case "$line" in Saving\(*) [ -n "$start" ] || start="$EPOCHREALTIME" ;; esac
        done
        echo "$start $EPOCHREALTIME"
    } < <(cd "$dir" && exec "$framefuse" "$@" "$work/$scene"/frame*.png 2>&1 >/dev/null) |
        awk '{ printf "%.3f\n", $2 - $1 }'
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
median_save() {  # dir, scene, options...
    local i
    for ((i = 0; i < runs; ++i)); do save_seconds "$@"; done | median
}
# A median line of bench/paired.sh's report: "A wall s", "A/B wall", "A peak MiB", ...
figure() { awk -v name="$1" '{ v = $NF; $NF = ""; if ($0 == name " ") print v }' "$2"; }
size() { stat -c %s "$1"; }
q() { printf '%q' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
over() { awk -v r="$1" -v t="$2" 'BEGIN { exit !(r > t) }'; }

status=0
rows=()
miss() { rows+=("  MISSED: $*"); status=1; }
for scene in "${scenes[@]}"; do
    for opts in "-p c" "-p c -Qd,256 -Dkv"; do
        # shellcheck disable=SC2206 # the options are words
        args=($opts)
        tag="$scene ${opts// /}"
        numbered="$work/numbered" gif="$work/gif" webp="$work/webp"
        t_numbered="$(median_save "$numbered" "$scene" "${args[@]}")"
        t_gif="$(median_save "$gif" "$scene" "${args[@]}" -o anim.gif)"
        t_webp="$(median_save "$webp" "$scene" "${args[@]}" -o anim.webp)"
        [ -f "$gif/anim.gif" ] && [ -f "$webp/anim.webp" ] && [ -f "$numbered/tile-0000.gif" ] ||
            { echo "a run of $tag wrote nothing" >&2; exit 1; }
        gifsicle -O3 --loopcount=forever --delay=2 "$numbered"/tile-*.gif -o "$work/gifsicle.gif"
        ffmpeg -loglevel error -y -f image2 -c:v gif -framerate 50 -i "$numbered/tile-%04d.gif" \
            -vf "split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=diff_mode=rectangle" -loop 0 \
            "$work/ffmpeg.gif"
        if [ -n "${BENCH_KEEP:-}" ]; then
            mkdir -p "$BENCH_KEEP"
            cp "$gif/anim.gif" "$BENCH_KEEP/${scene}${opts// /}.gif"
            cp "$webp/anim.webp" "$BENCH_KEEP/${scene}${opts// /}.webp"
        fi
        s_gif="$(size "$gif/anim.gif")" s_webp="$(size "$webp/anim.webp")"
        s_gifsicle="$(size "$work/gifsicle.gif")" s_ffmpeg="$(size "$work/ffmpeg.gif")"

        # Whole runs, paired: the animated GIF against the numbered files.
        frames_glob="$(q "$work/$scene")/frame*.png"
        report="$work/paired.txt"
        "$root/bench/paired.sh" -n "$runs" \
            "cd $(q "$gif") && rm -f ./* && exec $(q "$framefuse") $opts -o anim.gif $frames_glob >/dev/null 2>&1" \
            "cd $(q "$numbered") && rm -f ./* && exec $(q "$framefuse") $opts $frames_glob >/dev/null 2>&1" \
            >"$report"
        wall_ratio="$(figure "A/B wall" "$report")"
        peak_gif="$(figure "A peak MiB" "$report")" peak_numbered="$(figure "B peak MiB" "$report")"
        "$root/bench/paired.sh" -n "$runs" \
            "cd $(q "$webp") && rm -f ./* && exec $(q "$framefuse") $opts -o anim.webp $frames_glob >/dev/null 2>&1" \
            >"$report"
        peak_webp="$(figure "A peak MiB" "$report")"

        r_gifsicle="$(ratio "$s_gif" "$s_gifsicle")" r_ffmpeg="$(ratio "$s_gif" "$s_ffmpeg")"
        r_webp="$(ratio "$s_webp" "$s_gif")"
        r_tgif="$(ratio "$t_gif" "$t_numbered")" r_twebp="$(ratio "$t_webp" "$t_numbered")"
        r_peak="$(ratio "$peak_gif" "$peak_numbered")" r_peakw="$(ratio "$peak_webp" "$peak_numbered")"
        rows+=("$(printf '%-20s %9s %9s %9s %9s | %5s %5s %5s | %6s %6s %6s | %5s %5s %5s | %6s %6s %6s | %5s %5s' \
            "$tag" "$s_gif" "$s_gifsicle" "$s_ffmpeg" "$s_webp" "$r_gifsicle" "$r_ffmpeg" "$r_webp" \
            "$t_numbered" "$t_gif" "$t_webp" "$r_tgif" "$r_twebp" "$wall_ratio" \
            "$peak_numbered" "$peak_gif" "$peak_webp" "$r_peak" "$r_peakw")")
        over "$r_gifsicle" 1.1 && miss "$tag: GIF $r_gifsicle x gifsicle -O3 (target <= 1.1)"
        over "$r_ffmpeg" 0.9999 && miss "$tag: GIF $r_ffmpeg x ffmpeg (target < 1)"
        over "$r_webp" 0.5 && miss "$tag: WebP $r_webp x GIF (target <= 0.5)"
        over "$r_tgif" 1.3 && miss "$tag: GIF save $r_tgif x numbered (target <= 1.3)"
        over "$r_twebp" 1.3 && miss "$tag: WebP save $r_twebp x numbered (target <= 1.3)"
        over "$r_peak" 1.2 && miss "$tag: GIF peak $r_peak x numbered (target <= 1.2)"
        over "$r_peakw" 1.2 && miss "$tag: WebP peak $r_peakw x numbered (target <= 1.2)"
    done
done

echo "bytes: our GIF, gifsicle -O3 of the numbered GIFs, ffmpeg's GIF of them, our WebP; ratios GIF/gifsicle, GIF/ffmpeg,"
echo "WebP/GIF; save seconds (median of $runs): numbered, GIF, WebP; ratios to numbered, and of whole runs (GIF, paired);"
echo "peak MiB (median): numbered, GIF, WebP; ratios to numbered"
printf '%-20s %9s %9s %9s %9s | %5s %5s %5s | %6s %6s %6s | %5s %5s %5s | %6s %6s %6s | %5s %5s\n' \
    scene gif gifsicle ffmpeg webp g/gs g/ff w/g t-num t-gif t-webp g/n w/n run peak-n peak-g peak-w g/n w/n
for row in "${rows[@]}"; do echo "$row"; done
exit "$status"
