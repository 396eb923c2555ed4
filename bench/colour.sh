#!/usr/bin/env bash
# The colour half beside the tools a user would pick instead: palette
# reduction with dithering of stills and of an animation, timed as whole
# processes in one table.
#
# Stills: 512x512 pictures from Debian game data (two painted landscapes of
# wesnoth-1.16-data, cut and scaled with ImageMagick; BENCH_PHOTOS names other
# pictures), at 16 and 256 colours:
#   - pngquant on one thread (the yardstick of the ratios), ImageMagick's
#     `convert -colors`, ffmpeg's palettegen + paletteuse (bayer);
#   - framefuse with every quantiser but merging and the default dithering
#     (-Dkv), diversity and median cut with -Dfloyd and -Dv2, and -Qd -Dkv
#     on one thread (its CPU time against the threaded run's).
# Animation: 200 frames of 320x240 cut from the freedroid-data map blocks
# with 8 moving sprites; ffmpeg making one GIF of the frames (palettegen +
# paletteuse, bayer for 256 colours, floyd_steinberg for 16) against
# framefuse -pc -Qd,256 -Dkv and -pc -Qd,16 -Dfloyd, each written as numbered
# GIF files, as one animated GIF and as numbered PNG files.
# Long animations (BENCH_LONG=1): -p a,m,c over 500 and 5000 frames of 64x48,
# the cost per frame of both.
#
# Row names carry no commas: they are looked up in hyperfine's CSV.
# Each row: median wall seconds (hyperfine), mean CPU seconds, the peak memory
# of one run (/usr/bin/time -v) and the wall ratio to the row's yardstick.
# Targets print beside the rows; the script fails only when a run fails.
#
# Environment:
#   FRAMEFUSE_BUILD_DIR  build directory (default: <project>/build)
#   BENCH_RUNS           hyperfine runs per command (default 5)
#   BENCH_PHOTOS         pictures for the stills (scaled and cut to 512x512)
#   BENCH_SLOW=1         also -Qd,256 -Dv2 (minutes where the plan search is slow)
#   BENCH_LONG=1         also the long animations
#   BENCH_JOBS           parallel build jobs (default 2)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${BENCH_RUNS:-5}"
ff_install_packages pngquant imagemagick ffmpeg wesnoth-1.16-data
bench_setup framefuse scenegen
q() { printf '%q' "$1"; }

story=/usr/share/games/wesnoth/1.16/data/core/images/story
read -r -a photos <<<"${BENCH_PHOTOS:-$story/landscape-castle.jpg $story/landscape-coast.jpg}"
art=/usr/share/games/freedroid/graphics/classic_theme/map_blocks.png
for f in "${photos[@]}" "$art"; do [ -f "$f" ] || { echo "missing $f" >&2; exit 1; }; done

report="$work/report.txt"
printf '%-34s %8s %8s %9s %8s  %s\n' row "wall s" "cpu s" "peak MiB" ratio target | tee "$report"

# Times the named commands (name|command pairs) in one hyperfine call after
# one checked run each under /usr/bin/time; prints a row per command with
# the wall ratio to the first command. `targets` maps names to a target.
declare -A targets
time_group() {  # title, name|command ...
    local title="$1"; shift
    local args=() names=() entry name cmd
    for entry in "$@"; do
        name="${entry%%|*}"; cmd="${entry#*|}"
        names+=("$name")
        if ! /usr/bin/time -v -o "$work/$name.time" bash -c "$cmd" >/dev/null 2>"$work/$name.err"; then
            echo "$name failed: $cmd" >&2; cat "$work/$name.err" >&2; exit 1
        fi
        args+=(-n "$name" "$cmd")
    done
    hyperfine --warmup 1 --runs "$runs" --export-csv "$work/group.csv" "${args[@]}" >/dev/null 2>&1
    echo "$title" | tee -a "$report"
    local base="" wall cpu peak ratio
    for name in "${names[@]}"; do
        # command,mean,stddev,median,user,system,min,max
        wall="$(awk -F, -v n="$name" '$1 == n { print $4 }' "$work/group.csv")"
        cpu="$(awk -F, -v n="$name" '$1 == n { printf "%.3f", $5 + $6 }' "$work/group.csv")"
        peak="$(awk -F: '/Maximum resident/ { printf "%.1f", $2 / 1024 }' "$work/$name.time")"
        [ -n "$base" ] || base="$wall"
        ratio="$(awk -v a="$wall" -v b="$base" 'BEGIN { printf "%.2f", a / b }')"
        printf '  %-32s %8.3f %8s %9s %8s  %s\n' "$name" "$wall" "$cpu" "$peak" "$ratio" "${targets[$name]:-}" |
            tee -a "$report"
    done
}

# The stills.
k=0
for source in "${photos[@]}"; do
    k=$((k + 1))
    photo="$work/photo$k.png"
    convert "$source" -resize '512x512^' -gravity center -extent 512x512 -strip "PNG24:$photo"
    for n in 16 256; do
        out="$work/out-$k-$n"
        mkdir -p "$out"
        ff="cd $(q "$out") && $(q "$framefuse") --noalign"
        p="$(q "$photo")"
        entries=(
            "pngquant|OMP_NUM_THREADS=1 pngquant --force --output $(q "$out/pq.png") $n $p"
            "convert-colors|convert $p -colors $n $(q "$out/im.png")"
            "ffmpeg-bayer|ffmpeg -loglevel error -y -i $p -vf 'split[a][b];[a]palettegen=max_colors=$n[p];[b][p]paletteuse=dither=bayer' $(q "$out/ff.png")"
        )
        for quantiser in d m b o q; do
            entries+=("Q$quantiser$n-Dkv|$ff -Q$quantiser,$n -Dkv -o kv-$quantiser.png $p")
            targets["Q$quantiser$n-Dkv"]="<= 1.5"
        done
        entries+=("Qd$n-Dkv-1thread|OMP_NUM_THREADS=1 $ff -Qd,$n -Dkv -o kv1.png $p")
        for quantiser in d m; do
            entries+=("Q$quantiser$n-Dfloyd|$ff -Q$quantiser,$n -Dfloyd -o floyd-$quantiser.png $p")
            targets["Q$quantiser$n-Dfloyd"]="<= 1.0"
        done
        entries+=("Qm$n-Dv2|$ff -Qm,$n -Dv2 -o v2-m.png $p")
        targets["Qm$n-Dv2"]="<= $([ "$n" = 16 ] && echo 5 || echo 20)"
        if [ "$n" = 16 ] || [ "${BENCH_SLOW:-0}" = 1 ]; then
            entries+=("Qd$n-Dv2|$ff -Qd,$n -Dv2 -o v2-d.png $p")
            targets["Qd$n-Dv2"]="${targets["Qm$n-Dv2"]}"
        fi
        time_group "$(basename "$source") at 512x512, $n colours (ratio: wall / pngquant's)" "${entries[@]}"
        awk -F, -v a="Qd$n-Dkv" -v b="Qd$n-Dkv-1thread" '
            $1 == a { t = $5 + $6 } $1 == b { o = $5 + $6 }
            END { printf "  %-32s %8.2f %37s\n", "CPU threaded / one thread", t / o, "<= 1.3" }' "$work/group.csv" |
            tee -a "$report"
    done
done

# The animation.
"$build/scenegen" --out "$work/art" --frames 200 --width 320 --height 240 --seed 1 --path steady --sprites 8 \
    --world-image "$art" >/dev/null
mkdir -p "$work/anim"
frames="$(q "$work/art")/frame*.png"
ffin="-framerate 25 -i $(q "$work/art")/frame%04d.png"
# Each framefuse animation in three forms: numbered GIF files (the default
# names), one animated GIF as ffmpeg makes, and numbered PNG files.
targets["pc-Qd256-Dkv"]="<= 1.5 (and peak <= ffmpeg's)"
time_group "animation, 200 frames of 320x240 (ratio: wall / ffmpeg's GIF at 256 colours)" \
    "ffmpeg-gif-256|ffmpeg -loglevel error -y $ffin -vf 'split[a][b];[a]palettegen=max_colors=256[p];[b][p]paletteuse=dither=bayer' $(q "$work/ff256.gif")" \
    "pc-Qd256-Dkv|cd $(q "$work/anim") && $(q "$framefuse") -pc -Qd,256 -Dkv $frames" \
    "pc-Qd256-Dkv-one-gif|cd $(q "$work/anim") && $(q "$framefuse") -pc -Qd,256 -Dkv -o anim.gif $frames" \
    "pc-Qd256-Dkv-png-files|cd $(q "$work/anim") && $(q "$framefuse") -pc -Qd,256 -Dkv -o 'f%04u.png' $frames"
targets["pc-Qd16-Dfloyd"]="<= 2.0 (and peak <= ffmpeg's)"
time_group "animation, 200 frames of 320x240 (ratio: wall / ffmpeg's GIF at 16 colours)" \
    "ffmpeg-gif-16|ffmpeg -loglevel error -y $ffin -vf 'split[a][b];[a]palettegen=max_colors=16[p];[b][p]paletteuse=dither=floyd_steinberg' $(q "$work/ff16.gif")" \
    "pc-Qd16-Dfloyd|cd $(q "$work/anim") && $(q "$framefuse") -pc -Qd,16 -Dfloyd $frames" \
    "pc-Qd16-Dfloyd-one-gif|cd $(q "$work/anim") && $(q "$framefuse") -pc -Qd,16 -Dfloyd -o anim.gif $frames" \
    "pc-Qd16-Dfloyd-png-files|cd $(q "$work/anim") && $(q "$framefuse") -pc -Qd,16 -Dfloyd -o 'f%04u.png' $frames"

if [ "${BENCH_LONG:-0}" = 1 ]; then
    for n in 500 5000; do
        "$build/scenegen" --out "$work/long$n" --frames "$n" --width 64 --height 48 --seed 3 --sprites 2 >/dev/null
        mkdir -p "$work/long$n-out"
    done
    targets["pamc-5000"]="per frame <= 1.2 x that of 500"
    time_group "long animations, -p a,m,c over frames of 64x48 (ratio: wall / 500 frames')" \
        "pamc-500|cd $(q "$work/long500-out") && $(q "$framefuse") -p a,m,c $(q "$work/long500")/frame*.png" \
        "pamc-5000|cd $(q "$work/long5000-out") && $(q "$framefuse") -p a,m,c $(q "$work/long5000")/frame*.png"
    awk -F, '$1 == "pamc-500" { a = $4 } $1 == "pamc-5000" { b = $4 }
        END { printf "  %-32s %8.2f %37s\n", "per frame, 5000 / 500", (b / 5000) / (a / 500), "<= 1.2" }' \
        "$work/group.csv" | tee -a "$report"
fi
