#!/usr/bin/env bash
# Colour quality beside the peers: framefuse's palettes and dithering against
# pngquant, ImageMagick and ffmpeg's palettegen/paletteuse, at 16 and at 256
# colours, on photographs and on game pictures, scored alike.
#
# Pictures, made at run time: four photographs of Debian's python3-skimage
# (astronaut, chelsea, coffee, motorcycle_left) and three game pictures from
# Debian's game data (the Wesnoth campaign map background, a 512x500 piece of
# a Freedroid tile sheet, the Pingus tutorial world map), each scaled to 512
# pixels wide with ImageMagick. The score is tools/dither_quality --linear
# at sigma 1.2: both pictures blurred in linear light, then the mean
# CIEDE2000 difference; lower is better.
#
# Prints per configuration the score of every picture and the means over the
# photographs, the game pictures and all seven, then the speed of
# -Qk,256 -Dfloyd against pngquant on the same photograph (one hyperfine
# run), and checks the targets:
#   1. the best framefuse configuration with -Qk and error diffusion beats
#      every peer's best configuration by at least 4 % (mean of all seven),
#      at 16 and at 256 colours;
#   2. -Qk,256 -Dfloyd takes at most the time of pngquant at 256 colours;
#   3. the best positional (flicker-free) framefuse configuration scores
#      better than ffmpeg's bayer, at both sizes.
# Exits with status 1 when a target is not met.
#
# Environment:
#   FRAMEFUSE_BUILD_DIR  build directory (default: <project>/build)
#   BENCH_RUNS           hyperfine runs per command (default 5)
#   BENCH_JOBS           parallel build jobs (default 2)
#   BENCH_KEEP           directory to copy the pictures and outputs into
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${BENCH_RUNS:-5}"

ff_install_packages pngquant ffmpeg imagemagick python3-skimage wesnoth-1.16-data freedroid-data pingus-data
bench_setup framefuse dither_quality

photos=/usr/lib/python3/dist-packages/skimage/data
games=/usr/share/games
mkdir -p "$work/in" "$work/out"
for name in astronaut chelsea coffee motorcycle_left; do
    [ -f "$photos/$name.png" ] || { echo "missing $photos/$name.png (python3-skimage)" >&2; exit 1; }
    convert "$photos/$name.png" -resize 512x -strip "PNG24:$work/in/$name.png"
done
wesnoth="$(ls -d "$games"/wesnoth/*/data/core/images/maps/background.jpg 2>/dev/null | head -n 1)"
freedroid="$games/freedroid/graphics/lanzz_theme/map_blocks.png"
pingus="$games/pingus/data/images/worldmaps/tutorial_layer0.jpg"
for f in "$wesnoth" "$freedroid" "$pingus"; do
    [ -n "$f" ] && [ -f "$f" ] || { echo "missing game picture ${f:-(wesnoth map background)}" >&2; exit 1; }
done
convert "$wesnoth" -resize 512x -strip "PNG24:$work/in/wesnoth_map.png"
convert "$freedroid" -crop 512x500+0+0 +repage -background black -flatten -strip "PNG24:$work/in/freedroid_tiles.png"
convert "$pingus" -resize 512x -strip "PNG24:$work/in/pingus_world.png"
pictures=(astronaut chelsea coffee motorcycle_left wesnoth_map freedroid_tiles pingus_world)
photo_count=4

# One configuration per line: a label, the kind (k: -Qk with error
# diffusion, p: framefuse positional, f: other framefuse, or the peer's
# name) and the command, with {SRC}, {OUT} and {N} for the source, the output
# and the colour count.
configs() {
    cat <<'EOF'
Qk-floyd|k|framefuse --noalign -Qk,{N} -Dfloyd -o {OUT} {SRC}
Qk-floyd-cie76|k|framefuse --noalign -Qk,{N} -Dfloyd --deltae=cie76 -o {OUT} {SRC}
Qk-floyd-oklab|k|framefuse --noalign -Qk,{N} -Dfloyd --deltae=oklab -o {OUT} {SRC}
Qk-s24a-cie76|k|framefuse --noalign -Qk,{N} -Ds24a --deltae=cie76 -o {OUT} {SRC}
Qk-s24a-oklab|k|framefuse --noalign -Qk,{N} -Ds24a --deltae=oklab -o {OUT} {SRC}
Qk-kv-cie76|p|framefuse --noalign -Qk,{N} --deltae=cie76 -o {OUT} {SRC}
Qk-kv-oklab|p|framefuse --noalign -Qk,{N} --deltae=oklab -o {OUT} {SRC}
Qb-kv-cie76|p|framefuse --noalign -Qb,{N} --deltae=cie76 -o {OUT} {SRC}
Qk-none-oklab|f|framefuse --noalign -Qk,{N} --dm 1x1 --dc 1 --deltae=oklab -o {OUT} {SRC}
Qm-floyd|f|framefuse --noalign -Qm,{N} -Dfloyd -o {OUT} {SRC}
Qb-floyd|f|framefuse --noalign -Qb,{N} -Dfloyd -o {OUT} {SRC}
Qb-floyd-cie76|f|framefuse --noalign -Qb,{N} -Dfloyd --deltae=cie76 -o {OUT} {SRC}
pngquant|pngquant|pngquant --force --output {OUT} {N} {SRC}
pngquant-nofs|pngquant|pngquant --nofs --force --output {OUT} {N} {SRC}
im-colors|imagemagick|convert {SRC} -colors {N} PNG8:{OUT}
im-colors-fs|imagemagick|convert {SRC} -dither FloydSteinberg -colors {N} PNG8:{OUT}
ffmpeg-sierra2_4a|ffmpeg|FFMPEG sierra2_4a
ffmpeg-floyd|ffmpeg|FFMPEG floyd_steinberg
ffmpeg-bayer|ffmpeg|FFMPEG bayer
EOF
}

run_config() {  # command, source, output, colours
    local cmd="$1" src="$2" out="$3" n="$4"
    if [[ "$cmd" == FFMPEG* ]]; then
        ffmpeg -nostdin -loglevel error -y -i "$src" -vf "palettegen=max_colors=$n" "$out.pal.png"
        ffmpeg -nostdin -loglevel error -y -i "$src" -i "$out.pal.png" -lavfi "paletteuse=dither=${cmd#FFMPEG }" "$out"
        return
    fi
    cmd="${cmd//\{SRC\}/$src}"
    cmd="${cmd//\{OUT\}/$out}"
    cmd="${cmd//\{N\}/$n}"
    cmd="${cmd/#framefuse/$framefuse}"
    # shellcheck disable=SC2086 # the command is words
    (cd "$work/out" && $cmd >/dev/null 2>"$out.err") || { echo "failed: $cmd" >&2; cat "$out.err" >&2; exit 1; }
}

scores="$work/scores.txt"
: >"$scores"
for n in 16 256; do
    while IFS='|' read -r label kind cmd; do
        line="$n $label $kind"
        for p in "${pictures[@]}"; do
            out="$work/out/$p-$label-$n.png"
            run_config "$cmd" "$work/in/$p.png" "$out" "$n" </dev/null
            line="$line $("$build/dither_quality" --linear "$work/in/$p.png" "$out" 1.2)"
        done
        echo "$line" >>"$scores"
    done < <(configs)
done

report="$work/report.txt"
awk -v photos="$photo_count" -v names="${pictures[*]}" '
    BEGIN { np = split(names, pic, " ") }
    {
        n = $1; label = $2; kind = $3; s = 0; sp = 0; sg = 0
        for (i = 1; i <= np; ++i) { v = $(3 + i); s += v; if (i <= photos) sp += v; else sg += v }
        mean = s / np
        rows[n] = rows[n] sprintf("%-20s %-11s", label, kind)
        for (i = 1; i <= np; ++i) rows[n] = rows[n] sprintf(" %7.3f", $(3 + i))
        rows[n] = rows[n] sprintf("  %7.3f %7.3f %7.3f\n", sp / photos, sg / (np - photos), mean)
        if (kind == "k" || kind == "p" || kind == "f") group = "framefuse-" kind; else group = kind
        if (!((n, group) in best) || mean < best[n, group]) { best[n, group] = mean; bestLabel[n, group] = label }
        if (label == "ffmpeg-bayer") bayer[n] = mean
        groups[group] = 1
    }
    END {
        status = 0
        for (n = 16; n <= 256; n += 240) {
            printf "%d colours\n%-20s %-11s", n, "configuration", "kind"
            for (i = 1; i <= np; ++i) printf " %7.7s", pic[i]
            printf "  %7s %7s %7s\n%s", "photos", "games", "all", rows[n]
            k = best[n, "framefuse-k"]
            printf "best -Qk with diffusion: %s %.3f\n", bestLabel[n, "framefuse-k"], k
            for (peer in groups) {
                if (peer ~ /^framefuse/) continue
                ok = k <= 0.96 * best[n, peer]
                if (!ok) status = 1
                printf "  vs %-12s best %-18s %.3f: %+.1f %%  %s\n", peer, bestLabel[n, peer], best[n, peer],
                       100 * (k / best[n, peer] - 1), ok ? "met (at least 4 % better)" : "NOT MET (needs 4 % better)"
            }
            p = best[n, "framefuse-p"]
            ok = p < bayer[n]
            if (!ok) status = 1
            printf "best positional: %s %.3f vs ffmpeg-bayer %.3f  %s\n\n", bestLabel[n, "framefuse-p"], p, bayer[n],
                   ok ? "met" : "NOT MET"
        }
        exit status
    }' "$scores" | tee "$report" || status=1
status="${status:-0}"

# Speed: -Qk,256 -Dfloyd against pngquant at 256 colours on the same
# photograph. (The names carry no comma: the table is read as CSV.)
src="$work/in/astronaut.png"
hyperfine --warmup 1 --runs "$runs" --export-csv "$work/times.csv" \
    -n "framefuse_Qk256_floyd" "cd $(printf '%q' "$work/out") && $(printf '%q' "$framefuse") --noalign -Qk,256 -Dfloyd -o speed.png $(printf '%q' "$src")" \
    -n "pngquant_256" "pngquant --force --output $(printf '%q' "$work/out/speed-pq.png") 256 $(printf '%q' "$src")" >/dev/null
awk -F, '
    NR == 2 { k = $2 } NR == 3 { q = $2 }
    END {
        printf "speed on astronaut (512x512), 256 colours: -Qk,256 -Dfloyd %.3f s, pngquant %.3f s, ratio %.2f  %s\n",
               k, q, k / q, k <= q ? "met" : "NOT MET"
        exit k <= q ? 0 : 1
    }' "$work/times.csv" | tee -a "$report" || status=1

if [ -n "${BENCH_KEEP:-}" ]; then mkdir -p "$BENCH_KEEP" && cp -r "$work/in" "$work/out" "$report" "$BENCH_KEEP/"; fi
exit "$status"
