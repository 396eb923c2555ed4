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
wesnoth="$(ls -d /usr/share/games/wesnoth/*/data/core/images 2>/dev/null | tail -n 1)"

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
    # Frames marked "nodetail" show nothing that places them: not judged.
    frames="$(grep -v '^#' "$dir/truth.txt" | grep -vc ' nodetail$')"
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
# A steady scroll through frames of nothing but dark sky, then new ground
# entering just above a masked bar.
scene gap-steady-bar --frames 200 --seed 71 --path cross --gap 222 --statusbar --barbottom --barrows 30
# Big sprites over flat colour; one walks with the camera's motion.
scene companion-flat --frames 200 --seed 72 --path still --sparse --sprites 8 --spritesize 32-96 --companion
# Two tiles in a checkerboard, told apart only by small objects; jumps.
scene checker64-jumps --frames 200 --seed 73 --path jumps --checker
# A steady scroll through the band with sprites over it: never a frame
# without detail, but only sprites to see.
scene gap-sprites-bar --frames 200 --seed 88 --path cross --gap 260 --flat --sprites 3 --statusbar --barbottom \
    --barrows 30
# Small frames (64x48) with two sprites: jumps beyond the quick window land
# on ground the canvas holds only at an edge of the frame, where the canvas
# alignment's features (one per 32x32 cell) propose nothing.
scene small-frames-jumps --frames 320 --width 64 --height 48 --seed 3 --sprites 2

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
    # Down through a band of deck 0's flat floor, where a frame shows only a
    # straight wall: it fits anywhere along it, and the camera kept moving.
    scene deck0-cross-gap --frames 200 --seed 74 --path cross --world-image "$work/deck0.png" --gap 222
    # The same with a masked bar at the bottom: after the band, new floor
    # enters just above the bar, where the canvas holds little yet.
    scene deck0-cross-gap-bar --frames 200 --seed 303 --path cross --world-image "$work/deck0.png" --gap 222 \
        --statusbar --barbottom --barrows 30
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
if [ -d "$pingus" ] && [ -x "$build/artworld" ]; then
    # A crystal cave over a dark backdrop, crossed downwards through a band
    # of nothing but the backdrop, with a masked bar at the bottom.
    img="$work/cave-crystal1-mw.png"
    [ -f "$img" ] || "$build/artworld" level --level "$pingus/levels/crystal/cave-crystal1-mw.pingus" --data "$pingus" \
        --out "$img"
    scene crystal-gap-bar --frames 200 --seed 74 --path cross --world-image "$img" --gap 222 --statusbar --barbottom \
        --barrows 30
    if [ -n "$wesnoth" ]; then
        # The cave's backdrop with creatures of 72-100 px, one walking
        # along with the camera.
        u="$wesnoth/units"
        units="$u/woses/wose.png,$u/human-loyalists/spearman.png,$u/monsters/gryphon.png,$u/drakes/burner.png"
        units="$units,$u/trolls/whelp.png,$u/undead/wraith-s-attack-3.png,$u/elves-wood/archer.png,$u/orcs/grunt.png"
        scene crystal-creatures-companion --frames 200 --seed 75 --path still --world-image "$img" --sprites 8 \
            --sprite-images "$units" --companion
    fi
fi
if [ -n "$wesnoth" ] && [ -x "$build/artworld" ]; then
    # Grass and dirt in a checkerboard with small items strewn over it.
    img="$work/wesnoth-checker.png"
    i="$wesnoth/items"
    [ -f "$img" ] || "$build/artworld" checker --tiles "$wesnoth/terrain/grass/green.png,$wesnoth/terrain/flat/dirt-dark.png" \
        --objects "$i/anvil.png,$i/barrel.png,$i/bomb.png,$i/bones.png,$i/book1.png,$i/ball-blue.png,$i/altar.png" \
        --out "$img"
    scene wesnoth-checker-jumps --frames 200 --seed 76 --path jumps --world-image "$img"
    # Cave floor and desert road in a checkerboard, a bar at the bottom:
    # after a jump the alias that puts most of the frame on ground never
    # seen lies nearer the jump, and the objects that tell the rest apart
    # show only their corners in a cell.
    img="$work/wesnoth-cave-road.png"
    [ -f "$img" ] || "$build/artworld" checker \
        --tiles "$wesnoth/terrain/cave/floor.png,$wesnoth/terrain/flat/desert-road.png" \
        --objects "$i/anvil.png,$i/barrel.png,$i/bomb.png,$i/bones.png,$i/book1.png,$i/ball-blue.png,$i/altar.png" \
        --out "$img"
    for seed in 90 91; do
        scene "wesnoth-cave-road-jumps-bar-$seed" --frames 200 --seed "$seed" --path jumps --world-image "$img" \
            --statusbar --barbottom --barrows 30
    done
else
    echo "(wesnoth-1.16-data is not installed: no wesnoth scenes)"
fi
exit "$failed"
