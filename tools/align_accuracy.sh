#!/usr/bin/env bash
# Alignment accuracy table: generates the hard scenes (and, when the Debian
# art packages freedroid-data and pingus-data are installed, scenes cut from
# real game levels), runs framefuse on each by default and with
# --nofastalign, and prints how many frames landed exactly where the camera
# was.
#
#   tools/align_accuracy.sh [FRAMEFUSE [BUILD_DIR]]
#
# FRAMEFUSE defaults to <build>/framefuse; BUILD_DIR (default <project>/build)
# provides scenegen and artworld. Set ACCURACY_KEEP=DIR to keep the scenes
# (and reuse them on the next run), ACCURACY_ONLY=REGEX to run only the
# scenes whose names match.
# Exits with status 1 when any frame is misplaced.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${2:-$root/build}"
framefuse="${1:-$build/framefuse}"
work="${ACCURACY_KEEP:-$(mktemp -d "${TMPDIR:-/tmp}/framefuse-accuracy.XXXXXX")}"
[ -n "${ACCURACY_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work"

freedroid=/usr/share/games/freedroid
pingus=/usr/share/games/pingus/data

# Frame positions that a correct run prints: camera positions relative to
# the top-left corner of all frames so far.
expected() {
    awk -f "$root/tools/truth_positions.awk" "$1"
}

# exact FRAMEFUSE-ARGS...: the number of exact position lines of one run.
exact() {
    local dir="$1"
    shift
    local out
    out="$(cd "$dir" && "$framefuse" "$@" "$dir"/frame*.png 2>/dev/null)" || { echo "failed"; return; }
    paste -d'|' <(expected "$dir/truth.txt") <(printf '%s\n' "$out" | grep '^/\*') |
        awk -F'|' '$1 == $2 { n++ } END { print n + 0 }'
}

failed=0
printf '%-34s %6s %8s %14s\n' scene frames default --nofastalign
row() {
    local name="$1" dir="$2"
    shift 2
    local mask=()
    local bar
    bar="$(sed -n 's/^# statusbar //p' "$dir/truth.txt")"
    [ -z "$bar" ] || mask=(--mask "$bar")
    local frames fast canvas
    frames="$(grep -vc '^#' "$dir/truth.txt")"
    fast="$(exact "$dir" "${mask[@]}" "$@")"
    canvas="$(exact "$dir" "${mask[@]}" --nofastalign "$@")"
    printf '%-34s %6s %8s %14s\n' "$name" "$frames" "$fast" "$canvas"
    [ "$fast" = "$frames" ] && [ "$canvas" = "$frames" ] || failed=1
}

scene() {
    local name="$1"
    shift
    [[ "$name" =~ ${ACCURACY_ONLY:-.} ]] || return 0
    local dir="$work/$name"
    [ -f "$dir/truth.txt" ] || "$build/scenegen" --out "$dir" --width 320 --height 240 "$@" >/dev/null
    row "$name" "$dir"
}

scene flat-60pc-masked-bar --frames 200 --seed 31 --path mixed --sparse --statusbar --barrows 30
scene tiles32-jumps --frames 200 --seed 32 --path jumps --tiles32
scene tiles32-mixed-bar --frames 200 --seed 33 --path mixed --tiles32 --statusbar --barrows 30
scene big-sprites-standing --frames 200 --seed 34 --path still --sprites 10 --spritesize 32-64
scene big-sprites-flat --frames 200 --seed 35 --path still --sprites 8 --spritesize 32-64 --sparse
scene sprite-flock-flat --frames 200 --seed 38 --path still --sprites 10 --spritesize 32-64 --sparse --flock
scene sprite-flock --frames 200 --seed 39 --path still --sprites 10 --spritesize 32-64 --flock
scene blank-frames --frames 120 --seed 36 --path steady \
    --blank transparent@10,black@25,colour@40,few@55,fade@70,transparent@90,transparent@91
scene everything --frames 200 --seed 37 --path mixed --tiles32 --statusbar --barrows 30 --sprites 6 \
    --spritesize 32-64 --transparent --blank fade@120

if [ -d "$freedroid" ] && [ -x "$build/artworld" ]; then
    for level in 0 3; do
        img="$work/deck$level.png"
        [ -f "$img" ] || "$build/artworld" deck --maps "$freedroid/map/Paradroid.maps" \
            --blocks "$freedroid/graphics/classic_theme/map_blocks.png" --level "$level" --out "$img"
        scene "deck$level-mixed" --frames 200 --seed $((40 + level)) --path mixed --world-image "$img"
        scene "deck$level-jumps" --frames 120 --seed $((50 + level)) --path jumps --world-image "$img"
        scene "deck$level-sprites" --frames 200 --seed $((55 + level)) --path still --world-image "$img" \
            --sprites 8 --spritesize 32-64 --flock
    done
else
    echo "(freedroid-data is not installed: no deck scenes)"
fi
if [ -d "$pingus" ] && [ -x "$build/artworld" ]; then
    # Each level with a camera path that keeps some background detail in
    # view: over nothing but sky no frame tells where the camera went.
    for entry in tutorial/basher-tutorial-grumbel:60 desert/desert3:63; do
        level="${entry%:*}" seed="${entry##*:}"
        name="$(basename "$level")"
        img="$work/$name.png"
        [ -f "$img" ] || "$build/artworld" level --level "$pingus/levels/$level.pingus" --data "$pingus" --out "$img"
        scene "$name-mixed" --frames 200 --seed "$seed" --path mixed --world-image "$img" --statusbar --barrows 30
        scene "$name-sprites" --frames 200 --seed 61 --path still --world-image "$img" --sprites 8 --spritesize 32-64 --flock
    done
else
    echo "(pingus-data is not installed: no level scenes)"
fi
exit "$failed"
