#!/usr/bin/env bash
# Speed benchmark: whole runs of framefuse against the single-threaded decode
# floor, on a quiet machine and beside busy processes, and the saving of
# animations and of all methods; optionally a second ("before") build timed
# in the same run, so every figure has its pair.
#
#   bench/speed.sh [BEFORE]
#
# BEFORE is a build directory (or framefuse binary) of another version; when
# given, every framefuse row is timed with both builds by one hyperfine call
# and the table shows both with their ratio. The "after" build is
# FRAMEFUSE_BUILD_DIR (default <project>/build), built like the other
# benchmarks.
#
# Scenes (scenegen, 320x240):
#   steady   BENCH_FRAMES (300) frames scrolling steadily
#   jumps    the same number of frames on the jumps path (the canvas
#            alignment runs every few frames)
#   sprites  BENCH_ANIM_FRAMES (200) frames, steady scrolling with 8 sprites,
#            so no two ChangeLog frames are equal
#   art      200 frames scrolling steadily over real game art: the map-block
#            picture of the Debian package freedroid-data (BENCH_ART names
#            another PNG); the art rows are left out when it is missing
# Rows:
#   decode                 gd_decode_bench over the steady frames (the floor)
#   default, jumps, nofastalign   framefuse runs, quiet and then again with
#                          BENCH_BUSY (8) busy-looping processes on the side
#   art-decode, art        the floor and a default run on the art scene,
#                          quiet and busy
#   changelog, all-methods `-p c --gif=never` and `-p '*'` on the sprites scene
# Every row gives mean wall seconds, mean CPU seconds (user + system) and the
# peak memory of one run (/usr/bin/time -v). The verdicts printed at the end:
#   default/decode <= 1.0, art/art-decode <= 1.0, jumps/decode <= 2.0,
#   nofastalign/decode <= 3.0, busy/quiet <= 1.3 for each of the four; with BEFORE also
#   changelog and all-methods after/before <= 0.5 and peak memory
#   after/before <= 1.1 on every row.
# The script exits 1 when a run fails; verdicts only print.
#
# Environment:
#   FRAMEFUSE_BUILD_DIR  build directory of the "after" build
#   BENCH_FRAMES         frames of the steady and jumps scenes (default 300)
#   BENCH_ANIM_FRAMES    frames of the sprites scene (default 200)
#   BENCH_RUNS           hyperfine runs per command (default 5)
#   BENCH_BUSY           busy processes for the loaded rows (default 8)
#   BENCH_JOBS           parallel build jobs (default 2)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
frames="${BENCH_FRAMES:-300}"
anim_frames="${BENCH_ANIM_FRAMES:-200}"
runs="${BENCH_RUNS:-5}"
busy="${BENCH_BUSY:-8}"

bench_setup framefuse scenegen gd_decode_bench
after="$framefuse"
before=""
if [ $# -ge 1 ]; then
    before="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
    [ -d "$before" ] && before="$before/framefuse"
    [ -x "$before" ] || { echo "no framefuse binary at $1" >&2; exit 2; }
fi

for scene in steady jumps; do
    "$build/scenegen" --out "$work/$scene" --frames "$frames" --width 320 --height 240 --seed 1 --path "$scene" >/dev/null
done
"$build/scenegen" --out "$work/sprites" --frames "$anim_frames" --width 320 --height 240 --seed 3 \
    --path steady --sprites 8 >/dev/null
art="${BENCH_ART:-/usr/share/games/freedroid/graphics/classic_theme/map_blocks.png}"
if [ -f "$art" ]; then
    "$build/scenegen" --out "$work/art" --frames 200 --width 320 --height 240 --seed 1 --path steady \
        --world-image "$art" >/dev/null
else
    echo "no game art at $art (Debian package freedroid-data): art rows skipped" >&2
    art=""
fi

q() { printf '%q' "$1"; }
# The command line of one framefuse run: binary, scene, options...; each run
# writes into a directory of its own, emptied before every run.
fuse_cmd() {
    local bin="$1" scene="$2"; shift 2
    local out="$work/out-$RANDOM$RANDOM"
    mkdir -p "$out"
    local args=""
    local a
    for a in "$@"; do args+=" $(q "$a")"; done
    printf 'cd %s && rm -f ./* && exec %s%s %s/frame*.png >/dev/null 2>&1' \
        "$(q "$out")" "$(q "$bin")" "$args" "$(q "$work/$scene")"
}

# Checked once: a failing run must not be timed as fast.
check() {
    bash -c "$1" || { echo "run failed: $1" >&2; exit 1; }
}

peak_kb() {  # command string -> max RSS in kB of one run
    /usr/bin/time -v bash -c "$1" 2>"$work/time.log" >/dev/null || { cat "$work/time.log" >&2; exit 1; }
    sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/time.log"
}

# results: name -> "wall cpu peak" per build
declare -A result
time_row() {  # row name, command for after, [command for before]
    local name="$1" cmd_after="$2" cmd_before="${3:-}"
    check "$cmd_after"
    local hf=(hyperfine --warmup 1 --runs "$runs" --export-csv "$work/t.csv" -n after "$cmd_after")
    if [ -n "$cmd_before" ]; then
        check "$cmd_before"
        hf+=(-n before "$cmd_before")
    fi
    "${hf[@]}" >/dev/null
    # CSV columns: command,mean,stddev,median,user,system,min,max
    local build_name wall cpu
    while IFS=, read -r build_name wall cpu; do
        local cmd="$cmd_after"
        [ "$build_name" = before ] && cmd="$cmd_before"
        result["$name/$build_name"]="$wall $cpu $(peak_kb "$cmd")"
    done < <(awk -F, 'NR > 1 { printf "%s,%.3f,%.3f\n", $1, $2, $5 + $6 }' "$work/t.csv")
}

steady_glob="$(q "$work/steady")/frame*.png"
time_row decode "$(q "$build/gd_decode_bench") $steady_glob >/dev/null"

fuse_row() {  # name, scene, options...
    local name="$1" scene="$2"; shift 2
    if [ -n "$before" ]; then
        time_row "$name" "$(fuse_cmd "$after" "$scene" "$@")" "$(fuse_cmd "$before" "$scene" "$@")"
    else
        time_row "$name" "$(fuse_cmd "$after" "$scene" "$@")"
    fi
}
quiet_rows() {
    local suffix="$1"
    fuse_row "default$suffix" steady
    [ -n "$art" ] && fuse_row "art$suffix" art
    fuse_row "jumps$suffix" jumps
    fuse_row "nofastalign$suffix" steady --nofastalign
}

[ -n "$art" ] && time_row art-decode "$(q "$build/gd_decode_bench") $(q "$work/art")/frame*.png >/dev/null"
quiet_rows ""
fuse_row changelog sprites -p c --gif=never
fuse_row all-methods sprites -p '*'

busy_pids=()
stop_busy() {
    local p
    for p in "${busy_pids[@]}"; do kill "$p" 2>/dev/null || true; done
    busy_pids=()
}
trap 'stop_busy; rm -rf "$work"' EXIT
for ((i = 0; i < busy; i++)); do
    bash -c 'while :; do :; done' &
    busy_pids+=($!)
done
quiet_rows "+busy"
stop_busy

# The table and the verdicts.
rows=(decode default art-decode art jumps nofastalign default+busy art+busy jumps+busy nofastalign+busy
      changelog all-methods)
printf '\n%-18s %24s' row "after: wall   cpu   peak"
[ -n "$before" ] && printf ' %26s %14s' "before: wall   cpu   peak" "wall after/before"
printf '\n'
for r in "${rows[@]}"; do
    [ -n "${result[$r/after]:-}" ] || continue
    read -r w c p <<<"${result[$r/after]}"
    printf '%-18s %9.3f s %6.2f s %6d kB' "$r" "$w" "$c" "$p"
    if [ -n "${result[$r/before]:-}" ]; then
        read -r bw bc bp <<<"${result[$r/before]}"
        printf '   %7.3f s %6.2f s %6d kB   %5.2f' "$bw" "$bc" "$bp" "$(awk -v a="$w" -v b="$bw" 'BEGIN { print a / b }')"
    fi
    printf '\n'
done

verdict() {  # text, value, limit
    awk -v t="$1" -v v="$2" -v l="$3" 'BEGIN { printf "%-36s %5.2f (target <= %s): %s\n", t, v, l, (v <= l ? "ok" : "ABOVE TARGET") }'
}
wall() { read -r w _ <<<"${result[$1]}"; echo "$w"; }
peak() { read -r _ _ p <<<"${result[$1]}"; echo "$p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
echo
decode="$(wall decode/after)"
quiet_names=(default jumps nofastalign)
verdict "default/decode" "$(ratio "$(wall default/after)" "$decode")" 1.0
if [ -n "$art" ]; then
    verdict "art/art-decode" "$(ratio "$(wall art/after)" "$(wall art-decode/after)")" 1.0
    quiet_names+=(art)
fi
verdict "jumps/decode" "$(ratio "$(wall jumps/after)" "$decode")" 2.0
verdict "nofastalign/decode" "$(ratio "$(wall nofastalign/after)" "$decode")" 3.0
for r in "${quiet_names[@]}"; do
    verdict "$r busy/quiet" "$(ratio "$(wall "$r+busy/after")" "$(wall "$r/after")")" 1.3
done
if [ -n "$before" ]; then
    verdict "changelog after/before" "$(ratio "$(wall changelog/after)" "$(wall changelog/before)")" 0.5
    verdict "all-methods after/before" "$(ratio "$(wall all-methods/after)" "$(wall all-methods/before)")" 0.5
    for r in "${rows[@]}"; do
        [ -n "${result[$r/before]:-}" ] || continue
        verdict "$r peak after/before" "$(ratio "$(peak "$r/after")" "$(peak "$r/before")")" 1.1
    done
    echo "before build for reference:"
    printf '%-36s %5.2f\n' "before default/decode" "$(ratio "$(wall default/before)" "$decode")"
    [ -n "$art" ] && printf '%-36s %5.2f\n' "before art/art-decode" "$(ratio "$(wall art/before)" "$(wall art-decode/after)")"
    printf '%-36s %5.2f\n' "before jumps/decode" "$(ratio "$(wall jumps/before)" "$decode")"
    printf '%-36s %5.2f\n' "before nofastalign/decode" "$(ratio "$(wall nofastalign/before)" "$decode")"
    for r in "${quiet_names[@]}"; do
        printf '%-36s %5.2f\n' "before $r busy/quiet" "$(ratio "$(wall "$r+busy/before")" "$(wall "$r/before")")"
    done
fi
