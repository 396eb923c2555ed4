#!/usr/bin/env bash
# Dithering benchmark: what does each dithering method cost over the plain
# nearest-colour write of the same palette, and how close does its result
# look to the source?
#
# On a 512x512 photograph (astronaut.png from Debian's python3-skimage), for
# the palettes -Qd,16 and -Qm,256, times with hyperfine each --dithmethod
# (v1, kv, v2, v3, floyd, s24a, v2+floyd) against the undithered write
# (--dm 1x1 --dc 1), and pngquant and ffmpeg's paletteuse (bayer and
# floyd_steinberg) at the same colour counts beside them. The quality figure
# is the mean CIEDE2000 difference between the source and the output, both
# blurred with a Gaussian of sigma 1 pixel (tools/dither_quality.cpp);
# lower is better. At 16 colours every positional method should beat the
# undithered write; the script reports those that do not and then exits
# with status 1.
#
# Then times `-p c` (ChangeLog animation) over generated frames with -Qd,64
# against the same run without -Q.
#
# Environment:
#   FRAMEFUSE_BUILD_DIR  build directory (default: <project>/build)
#   BENCH_RUNS           hyperfine runs per command (default 3)
#   BENCH_WARMUP         hyperfine warm-up runs (default 1)
#   BENCH_FRAMES         frames of the animation run (default 200)
#   BENCH_JOBS           parallel build jobs (default 2)
#   BENCH_KEEP           directory to copy the pictures into, for looking at them
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${BENCH_RUNS:-3}"
warmup="${BENCH_WARMUP:-1}"
frames="${BENCH_FRAMES:-200}"

# pngquant and ffmpeg run beside the program; the photograph comes with
# Debian's scikit-image.
ff_install_packages pngquant ffmpeg python3-skimage
photo_src=/usr/lib/python3/dist-packages/skimage/data/astronaut.png
[ -f "$photo_src" ] || { echo "missing $photo_src (python3-skimage)" >&2; exit 1; }

bench_setup framefuse scenegen dither_quality
photo="$work/photo.png"
cp "$photo_src" "$photo"
quality() { "$build/dither_quality" "$photo" "$1" 2>/dev/null; }
q() { printf '%q' "$1"; }

methods=("none:--dm 1x1 --dc 1" "v1:--dithmethod v1" "kv:--dithmethod kv" "v2:--dithmethod v2"
         "v3:--dithmethod v3" "floyd:--dithmethod floyd" "s24a:--dithmethod s24a" "v2+floyd:--dithmethod v2,floyd")
status=0
report="$work/report.txt"
for palette in d,16 m,256; do
    colours="${palette#*,}"
    dir="$work/p$colours"
    mkdir -p "$dir"
    commands=()
    for entry in "${methods[@]}"; do
        name="${entry%%:*}"
        opts="${entry#*:}"
        # shellcheck disable=SC2086 # the options are words
        (cd "$dir" && "$framefuse" --noalign "-Q$palette" $opts -o "$name.png" "$photo" >/dev/null 2>"$dir/$name.err") ||
            { echo "framefuse $opts failed:" >&2; cat "$dir/$name.err" >&2; exit 1; }
        commands+=(-n "$name" "cd $(q "$dir") && $(q "$framefuse") --noalign -Q$palette $opts -o $name.png $(q "$photo")")
    done
    ffmpeg -loglevel error -y -i "$photo" -vf "palettegen=max_colors=$colours" "$dir/ffpal.png"
    for d in bayer floyd_steinberg; do
        ffmpeg -loglevel error -y -i "$photo" -i "$dir/ffpal.png" -lavfi "paletteuse=dither=$d" "$dir/ff-$d.png"
        commands+=(-n "ffmpeg-$d" "ffmpeg -loglevel error -y -i $(q "$photo") -vf palettegen=max_colors=$colours $(q "$dir/ffpal2.png") && ffmpeg -loglevel error -y -i $(q "$photo") -i $(q "$dir/ffpal2.png") -lavfi paletteuse=dither=$d $(q "$dir/ff-$d.png")")
    done
    pngquant --force --output "$dir/pngquant.png" "$colours" "$photo"
    commands+=(-n pngquant "pngquant --force --output $(q "$dir/pngquant.png") $colours $(q "$photo")")

    hyperfine --warmup "$warmup" --runs "$runs" --export-csv "$dir/times.csv" "${commands[@]}" >/dev/null
    {
        echo "-Q$palette (512x512 photograph)"
        printf '%-18s %10s %10s %10s\n' method "time (s)" "vs none" "dE2000"
    } | tee -a "$report"
    none_q="$(quality "$dir/none.png")"
    while IFS=, read -r cmd mean _; do
        [ "$cmd" = command ] && continue
        case "$cmd" in
            ffmpeg-*) file="$dir/ff-${cmd#ffmpeg-}.png" ;;
            *) file="$dir/$cmd.png" ;;
        esac
        echo "$cmd $mean $(quality "$file")"
    done <"$dir/times.csv" | awk -v nq="$none_q" -v colours="$colours" '
        { name[NR] = $1; t[NR] = $2; qual[NR] = $3; if ($1 == "none") base = $2 }
        END {
            for (i = 1; i <= NR; ++i) {
                flag = ""
                if (colours == 16 && name[i] ~ /^(v1|kv|v2|v3)$/ && qual[i] >= nq) flag = "  NOT BETTER THAN UNDITHERED"
                printf "%-18s %10.3f %10.2f %10.3f%s\n", name[i], t[i], t[i] / base, qual[i], flag
            }
        }' | tee -a "$report"
    echo | tee -a "$report"
    if grep -q "NOT BETTER" "$report"; then status=1; fi
    if [ -n "${BENCH_KEEP:-}" ]; then mkdir -p "$BENCH_KEEP/p$colours" && cp "$dir"/*.png "$BENCH_KEEP/p$colours/"; fi
done

# The animation: ChangeLog frames over a generated scrolling scene.
mkdir -p "$work/frames" "$work/anim-q" "$work/anim-plain"
"$build/scenegen" --out "$work/frames" --frames "$frames" --width 320 --height 240 --seed 1 --sprites 4 >/dev/null
frames_glob="$(q "$work/frames")/frame*.png"
for dir in anim-q anim-plain; do
    opts=""
    [ "$dir" = anim-q ] && opts="-Qd,64"
    # shellcheck disable=SC2086
    (cd "$work/$dir" && "$framefuse" -p c $opts "$work/frames"/frame*.png >/dev/null 2>"$work/$dir.err") ||
        { echo "framefuse -p c $opts failed:" >&2; cat "$work/$dir.err" >&2; exit 1; }
done
hyperfine --warmup "$warmup" --runs "$runs" --export-csv "$work/anim.csv" \
    -n "ChangeLog_Qd64" "cd $(q "$work/anim-q") && $(q "$framefuse") -p c -Qd,64 $frames_glob" \
    -n "ChangeLog_plain" "cd $(q "$work/anim-plain") && $(q "$framefuse") -p c $frames_glob" >/dev/null
awk -F, -v n="$frames" '
    $1 == "ChangeLog_Qd64" { q = $2 }
    $1 == "ChangeLog_plain"  { p = $2 }
    END { printf "-p c over %d frames of 320x240: with -Qd,64 %.3f s, without -Q %.3f s, ratio %.2f\n", n, q, p, q / p }
' "$work/anim.csv" | tee -a "$report"
exit "$status"
