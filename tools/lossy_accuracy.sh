#!/usr/bin/env bash
# Accuracy of alignment on lossy frames: generated scenes saved as JPEG at
# several qualities and both chroma subsamplings, each run through framefuse
# with default settings, the position lines compared with where the camera
# was. Prints one row per scene, quality and chroma, and exits 1 when any
# frame is misplaced.
#
#   tools/lossy_accuracy.sh [BUILD_DIR] [SCENE_DIR...]
#
# BUILD_DIR holds framefuse, scenegen and jpegframes (default: build/).
# Each extra SCENE_DIR is a scene of PNG frames with its truth.txt (made by
# any tool that writes them the way scenegen does) and is judged the same way.
# Real game art is cropped along a camera path (ImageMagick's convert) from
# pictures that Debian's pingus-data and freedroid-data install, when present.
# Each scene is also run as frames decoded from JPEG and stored as PNG (as
# frames taken from a video are), at 4:2:0 chroma; the "stored" column says
# which. Each scene is also run as an x264 video in yuv420p (made with
# Debian's ffmpeg, when it is installed) at each constant rate factor of
# CRFS ("18"): the quality column gives it as crf18, stored says x264.
# KEEP=1 keeps the scratch directory; QUALITIES and CHROMAS override the
# lists ("75 90 100", "420 444"); FRAMES the generated scenes' length (60).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
shift || true
for tool in framefuse scenegen jpegframes; do
    [ -x "$build/$tool" ] || { echo "no $tool in $build" >&2; exit 2; }
done
qualities="${QUALITIES:-75 90 100}"
chromas="${CHROMAS:-420 444}"
crfs="${CRFS:-18}"
command -v ffmpeg >/dev/null || { echo "no ffmpeg command: the video rows are left out" >&2; crfs=""; }
frames="${FRAMES:-60}"

work="$(mktemp -d "${TMPDIR:-/tmp}/framefuse-lossy.XXXXXX")"
if [ "${KEEP:-0}" = 1 ]; then echo "scratch: $work"; else trap 'rm -rf "$work"' EXIT; fi

scenes=()
generate() {  # name, scenegen arguments...
    local name="$1"; shift
    "$build/scenegen" --out "$work/png/$name" --frames "$frames" --width 320 --height 240 --seed 5 "$@" >/dev/null
    scenes+=("$work/png/$name")
}
generate steady --path steady
generate jumps --path jumps
generate mixed --path mixed
generate sprites --path mixed --sprites 8
# A camera path over a picture: small steps, pauses and jumps of 40..80
# pixels both ways, kept inside the picture.
art() {  # name, picture, left, top, right (the area the camera stays in)
    local name="$1" picture="$2" left="$3" top="$4" right="$5"
    [ -f "$picture" ] && command -v convert >/dev/null || return 0
    local size pw ph
    size="$(identify -format '%w %h' "$picture" 2>/dev/null)" || return 0
    read -r pw ph <<<"$size"
    local w=320 h=240
    [ "$right" -le "$pw" ] && [ $((right - left)) -ge $((w + 200)) ] && [ $((top + h + 40)) -le "$ph" ] || return 0
    local dir="$work/png/$name"
    mkdir -p "$dir"
    convert "$picture" -alpha off "$dir/world.png"
    local steps=(0 2 2 3 0 0 1 -2 47 3 3 -61 0 2 75 -1 -1 -44 4 4)
    local x="$left" y="$top" px="$left" py="$top" k dx dy
    printf '# index dx dy x y\n' >"$dir/truth.txt"
    for ((k = 0; k < frames; ++k)); do
        dx="${steps[k % ${#steps[@]}]}"
        dy=$(( k % 7 == 3 ? 3 : k % 7 == 6 ? -3 : 0 ))
        [ "$k" = 0 ] && dx=0
        x=$((x + dx)); y=$((y + dy))
        if [ "$x" -lt "$left" ] || [ $((x + w)) -gt "$right" ]; then x=$((x - 2 * dx)); fi
        printf '%d %d %d %d %d\n' "$k" $((x - px)) $((y - py)) "$x" "$y" >>"$dir/truth.txt"
        convert "$dir/world.png" -crop "${w}x${h}+${x}+${y}" +repage "$dir/$(printf 'frame%04d.png' "$k")"
        px=$x; py=$y
    done
    scenes+=("$dir")
}
# The island of the tutorial world map (the sky and sea around it are flat
# colour), and a sheet of level tiles.
art pingus-map /usr/share/games/pingus/data/images/worldmaps/tutorial_layer0.jpg 400 400 1560
art freedroid-tiles /usr/share/games/freedroid/graphics/classic_theme/map_blocks.png 0 100 2952
for dir in "$@"; do scenes+=("$(cd "$dir" && pwd)"); done

# The position lines a correct run prints: camera positions relative to the
# top-left corner of all frames so far.
expected() {
    awk -f "$root/tools/truth_positions.awk" "$1/truth.txt"
}

# Frames whose line matches; a frame after the first wrong one may still be
# counted exact when its position relative to the corner is right.
exact_lines() { paste -d'|' "$1" "$2" | awk -F'|' '$1 == $2 { n++ } END { print n + 0 }'; }

failed=0
row() { printf '%-16s %-7s %-6s %-6s %6s %6s\n' "$@"; }
row scene quality chroma stored frames exact
for scene in "${scenes[@]}"; do
    name="$(basename "$scene")"
    expected "$scene" >"$work/$name.expected"
    total=$(wc -l <"$work/$name.expected")
    for q in $qualities; do
        for c in $chromas png; do
            out="$work/jpeg/$name-$q-$c"
            if [ "$c" = png ]; then
                "$build/jpegframes" --quality "$q" --chroma 420 --as-png "$scene" "$out"
                chroma=420 stored=png
            else
                "$build/jpegframes" --quality "$q" --chroma "$c" "$scene" "$out"
                chroma="$c" stored=jpeg
            fi
            status=0
            (cd "$out" && "$build/framefuse" frame*."${stored/jpeg/jpg}" >positions.txt 2>stderr.txt) || status=$?
            if [ "$status" != 0 ]; then
                row "$name" "$q" "$chroma" "$stored" "$total" "exit $status"
                failed=1
                continue
            fi
            good=$(exact_lines "$work/$name.expected" "$out/positions.txt")
            [ "$good" = "$total" ] || failed=1
            row "$name" "$q" "$chroma" "$stored" "$total" "$good"
        done
    done
    for crf in $crfs; do
        out="$work/video/$name-$crf"
        mkdir -p "$out"
        ffmpeg -nostdin -v error -y -framerate 30 -i "$scene/frame%04d.png" -c:v libx264 -pix_fmt yuv420p \
            -crf "$crf" "$out/clip.mp4"
        status=0
        (cd "$out" && "$build/framefuse" clip.mp4 >positions.txt 2>stderr.txt) || status=$?
        if [ "$status" != 0 ]; then
            row "$name" "crf$crf" 420 x264 "$total" "exit $status"
            failed=1
            continue
        fi
        good=$(exact_lines "$work/$name.expected" "$out/positions.txt")
        [ "$good" = "$total" ] || failed=1
        row "$name" "crf$crf" 420 x264 "$total" "$good"
    done
done
exit "$failed"
