#!/usr/bin/env bash
# Zoomable map benchmark: what does --zoomable cost beside the picture, and
# does its memory stay that of a few block rows?
#
#   (1) Speed: four real game levels (pingus-data, rendered by artworld) side
#       by side, every other one 800 pixels lower: a map of 10320x2000.
#       bench/zoomable_bench writes its PNG and its tile pyramid in turns in
#       one process, 5 rounds, and prints the fastest of each; the target is
#       a pyramid of at most 1.5 times the PNG's time.
#   (2) Memory: a map 40000x40000 pixels across, covered along a staircase
#       of 640x480 frames from corner to corner (about 33 million covered
#       pixels, kept as Last). Only the pyramid is written (its one picture
#       would need 6.4 GB as words alone); the peak memory of the whole run,
#       canvas included, from /usr/bin/time -v, must stay below 1 GB.
#
# The timed process runs its threads with the program's own wait policy
# (passive), so that the figures are those framefuse would show.
#
# Environment:
#   FRAMEFUSE_BUILD_DIR  build directory (default: <project>/build)
#   BENCH_JOBS           parallel build jobs (default 2)
#   ROUNDS               rounds of the speed comparison (default 5)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_setup zoomable_bench artworld
pingus=/usr/share/games/pingus/data
[ -d "$pingus" ] || { echo "pingus-data is not installed (tools/setup.sh installs it)" >&2; exit 1; }
export OMP_WAIT_POLICY=PASSIVE
status=0

levels=()
for level in desert/desert3 xmas2011/xmas10-grumbel xmas2011/xmas09-grumbel xmas2011/xmas02-grumbel; do
    img="$work/$(basename "$level").png"
    "$build/artworld" level --level "$pingus/levels/$level.pingus" --data "$pingus" --out "$img" >/dev/null
    levels+=("$img")
done
mkdir -p "$work/art"
"$build/zoomable_bench" art "$work/art" "${levels[@]}" >"$work/art.out" 2>"$work/art.err" || { cat "$work/art.err" >&2; exit 1; }
line="$(tail -n 1 "$work/art.out")"
echo "$(grep '^map ' "$work/art.err"): $line"
awk -v l="$line" 'BEGIN { n = split(l, f, " "); r = f[n]; ok = r <= 1.5
    printf "pyramid/PNG %.2f (target <= 1.5): %s\n", r, ok ? "ok" : "ABOVE TARGET"; exit !ok }' || status=1

mkdir -p "$work/big"
if ! /usr/bin/time -v "$build/zoomable_bench" big "$work/big" 40000 >/dev/null 2>"$work/big.err"; then
    cat "$work/big.err" >&2
    exit 1
fi
tiles="$(find "$work/big/zoomable" -name '*.png' | wc -l)"
kb="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/big.err")"
echo "$(grep '^map ' "$work/big.err"), $(grep '^covered' "$work/big.err"), $tiles tiles:" \
     "peak memory $((kb / 1024)) MB (target < 1024 MB): $([ "$kb" -lt 1048576 ] && echo ok || echo ABOVE TARGET)"
[ "$kb" -lt 1048576 ] || status=1
exit "$status"
