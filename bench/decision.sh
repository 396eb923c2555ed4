#!/usr/bin/env bash
# The price of automatic alignment, scene by scene: each run against the
# run that only places the same frames (--noalign -pl -bl), in pairs, on
# generated scenes and on scenes cut from Debian game art. See README.md.
#
#   bench/decision.sh [BEFORE_BUILD_DIR]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_setup framefuse scenegen artworld jpegframes
runs="${BENCH_RUNS:-5}"
frames="${BENCH_FRAMES:-200}"
before="${1:-}"
[ -z "$before" ] || case "$before" in /*) ;; *) before="$PWD/$before" ;; esac

freedroid=/usr/share/games/freedroid
pingus=/usr/share/games/pingus/data
wesnoth="$(ls -d /usr/share/games/wesnoth/*/data/core/images 2>/dev/null | tail -n 1)"

names=() kinds=()
scene() {  # name kind scenegen-options...
    local name="$1" kind="$2"
    shift 2
    "$build/scenegen" --out "$work/$name" --frames "$frames" --width 320 --height 240 "$@" >/dev/null
    names+=("$name")
    kinds+=("$kind")
}
scene steady steady --seed 1 --path steady
scene back steady --seed 2 --path back
scene jumps jumps --seed 3 --path jumps
scene sprites sprites --seed 4 --path mixed --sprites 8 --spritesize 16-48
scene companion sprites --seed 72 --path still --sparse --sprites 8 --spritesize 32-96 --companion
scene statusbar bar --seed 5 --path mixed --sparse --statusbar --barrows 30
scene transparent transparent --seed 6 --path mixed --transparent
scene flat-sky flat --seed 7 --path mixed --flat
scene gap flat --seed 71 --path cross --gap 222 --statusbar --barbottom --barrows 30
scene checker jumps --seed 73 --path jumps --checker
if [ -d "$freedroid" ]; then
    "$build/artworld" deck --maps "$freedroid/map/Paradroid.maps" \
        --blocks "$freedroid/graphics/classic_theme/map_blocks.png" --level 3 --out "$work/deck3.png"
    scene art-deck-steady steady --seed 41 --path steady --world-image "$work/deck3.png"
    scene art-deck-jumps jumps --seed 53 --path jumps --world-image "$work/deck3.png"
    scene art-deck-sprites sprites --seed 58 --path still --world-image "$work/deck3.png" --sprites 8 \
        --spritesize 32-64 --flock
fi
if [ -d "$pingus" ]; then
    "$build/artworld" level --level "$pingus/levels/desert/desert3.pingus" --data "$pingus" --out "$work/desert3.png"
    "$build/artworld" level --level "$pingus/levels/crystal/cave-crystal1-mw.pingus" --data "$pingus" \
        --out "$work/cave.png"
    scene art-desert-bar bar --seed 63 --path mixed --world-image "$work/desert3.png" --statusbar --barrows 30
    scene art-cave-gap flat --seed 74 --path cross --world-image "$work/cave.png" --gap 222 --statusbar --barbottom \
        --barrows 30
    if [ -n "$wesnoth" ]; then
        u="$wesnoth/units"
        scene art-cave-creatures sprites --seed 75 --path still --world-image "$work/cave.png" --sprites 8 \
            --sprite-images "$u/woses/wose.png,$u/orcs/grunt.png,$u/drakes/burner.png,$u/monsters/gryphon.png" \
            --companion
    fi
fi
if [ -n "$wesnoth" ]; then
    i="$wesnoth/items"
    "$build/artworld" checker --tiles "$wesnoth/terrain/grass/green.png,$wesnoth/terrain/flat/dirt-dark.png" \
        --objects "$i/anvil.png,$i/barrel.png,$i/bomb.png,$i/bones.png" --out "$work/checker.png"
    scene art-checker-jumps jumps --seed 76 --path jumps --world-image "$work/checker.png"
fi

# ratio BINARY DIR A-OPTIONS -- B-OPTIONS: the median of the paired wall
# ratios A/B.
ratio() {
    local bin="$1" dir="$2"
    shift 2
    local a=() b=()
    while [ "$1" != "--" ]; do a+=("$1"); shift; done
    shift
    b=("$@")
    local mask=() bar
    bar="$(sed -n 's/^# statusbar //p' "$dir/truth.txt")"
    [ -z "$bar" ] || mask=(--mask "$bar")
    local files=() f
    for f in "$dir"/frame*.png "$dir"/frame*.jpg; do [ ! -e "$f" ] || files+=("$f"); done
    mkdir -p "$work/out"
    "$root/bench/paired.sh" -n "$runs" \
        "exec $(words "$bin" "${mask[@]}" "${a[@]}" -o "$work/out/a" "${files[@]}")" \
        "exec $(words "$bin" "${mask[@]}" "${b[@]}" -o "$work/out/b" "${files[@]}")" |
        awk '$1 == "A/B" && $2 == "wall" { print $3 }'
}
# The arguments quoted for sh, one word each.
words() {
    local w out=()
    for w in "$@"; do out+=("$(printf '%q' "$w")"); done
    echo "${out[*]}"
}

limit() {  # kind: the default run's allowance
    case "$1" in steady) echo 1.3 ;; *) echo 2.0 ;; esac
}
verdict() {  # value limit
    awk -v v="$1" -v l="$2" 'BEGIN { print (v != "" && v <= l) ? "met" : "NOT met" }'
}

printf '%-22s %-12s %9s %7s %12s %7s' scene kind default target nofastalign target
[ -z "$before" ] || printf ' %16s %20s' "default before" "nofastalign before"
printf '\n'
failed=0
for k in "${!names[@]}"; do
    name="${names[$k]}" kind="${kinds[$k]}" dir="$work/${names[$k]}"
    d="$(ratio "$framefuse" "$dir" -- --noalign -pl -bl)"
    n="$(ratio "$framefuse" "$dir" --nofastalign -- --noalign -pl -bl)"
    l="$(limit "$kind")"
    printf '%-22s %-12s %9s %7s %12s %7s' "$name" "$kind" "$d" "$(verdict "$d" "$l")" "$n" "$(verdict "$n" 4.0)"
    if [ -n "$before" ]; then
        printf ' %16s %20s' "$(ratio "$before/framefuse" "$dir" -- --noalign -pl -bl)" \
            "$(ratio "$before/framefuse" "$dir" --nofastalign -- --noalign -pl -bl)"
    fi
    printf '\n'
done

# JPEG frames of the steady scene and of the art scenes, quality 90, 4:2:0.
printf '\n%-22s %18s %7s' "JPEG (-p a -b a)" "against --noalign" target
[ -z "$before" ] || printf ' %8s' before
printf '\n'
for name in steady sprites art-deck-steady art-desert-bar art-cave-creatures; do
    [ -d "$work/$name" ] || continue
    "$build/jpegframes" --quality 90 --chroma 420 "$work/$name" "$work/$name-jpeg" >/dev/null
    cp "$work/$name/truth.txt" "$work/$name-jpeg/"
    r="$(ratio "$framefuse" "$work/$name-jpeg" -p a -b a -- --noalign -p a -b a)"
    printf '%-22s %18s %7s' "$name" "$r" "$(verdict "$r" 2.5)"
    [ -z "$before" ] || printf ' %8s' "$(ratio "$before/framefuse" "$work/$name-jpeg" -p a -b a -- --noalign -p a -b a)"
    printf '\n'
done
exit 0
