#!/usr/bin/env bash
# Runs a fixed set of framefuse runs with two builds on the same generated
# scenes and compares, run by run, the exit status, the standard output, the
# standard error and every file the run wrote.
#
#   tools/byte_identity.sh [--pixels] BEFORE AFTER
#
# BEFORE and AFTER are build directories (holding framefuse and scenegen) or
# framefuse binaries; the scenes come from the first scenegen found, so both
# builds read the very same frames. By default output files must be equal
# byte for byte; with --pixels they are compared by their decoded pixels
# (tools/pixel_hash.cpp, built on the fly), for changes that may re-encode a
# file but must not change the picture. Prints one line per run and exits 1
# when any run differs. KEEP=1 keeps the scratch directory for inspection.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mode=bytes
if [ "${1:-}" = "--pixels" ]; then mode=pixels; shift; fi
if [ $# -ne 2 ]; then
    echo "usage: $0 [--pixels] BEFORE AFTER   (build directories or framefuse binaries)" >&2
    exit 2
fi

# shellcheck source=framefuse_binary.sh
. "$here/framefuse_binary.sh"
before="$(binary_of "$1")"
after="$(binary_of "$2")"
scenegen=""
for d in "$(dirname "$before")" "$(dirname "$after")"; do
    if [ -x "$d/scenegen" ]; then scenegen="$d/scenegen"; break; fi
done
[ -n "$scenegen" ] || { echo "no scenegen next to either framefuse binary" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/framefuse-identity.XXXXXX")"
if [ "${KEEP:-0}" = 1 ]; then echo "scratch: $work"; else trap 'rm -rf "$work"' EXIT; fi

hasher=""
if [ "$mode" = pixels ]; then
    hasher="$work/pixel_hash"
    # shellcheck disable=SC2046
    g++ -std=c++17 -O2 -o "$hasher" "$here/pixel_hash.cpp" $(pkg-config --cflags --libs gdlib)
fi

# The scenes: small, so that the whole comparison stays well under a minute.
mkdir -p "$work/scenes"
scene() {  # name, scenegen arguments...
    local name="$1"; shift
    "$scenegen" --out "$work/scenes/$name" --seed 11 "$@" >/dev/null
}
scene steady --frames 24 --width 96 --height 72 --path steady
scene jumps --frames 24 --width 96 --height 72 --path jumps
scene mixed --frames 30 --width 96 --height 72 --path mixed
scene back --frames 20 --width 80 --height 64 --path back
scene sprites --frames 24 --width 96 --height 72 --path mixed --sprites 3
scene status --frames 24 --width 96 --height 80 --path mixed --statusbar
scene holes --frames 24 --width 96 --height 72 --path mixed --transparent
scene flat --frames 16 --width 96 --height 72 --path steady --flat
# A many-coloured picture for the palette runs: the mixed scene's average
# shifted by colour gradients (made by BEFORE, so both builds read the same
# file), about 5000 colours for the quantisers to reduce; and frames cut from
# it with moving sprites, for dithered animations.
mkdir -p "$work/scenes/photo" "$work/scenes/photo-make"
(cd "$work/scenes/photo-make" &&
    "$before" -p a --transform 'r=r*0.6+x*0.5' --transform 'g=g*0.6+y*0.9' --transform 'b=b*0.5+(x+y)*0.3' \
        ../mixed/frame*.png >/dev/null 2>&1) || { echo "could not make the many-coloured picture" >&2; exit 2; }
mv "$work/scenes/photo-make/tile-0000.png" "$work/scenes/photo/frame0000.png"
scene photoanim --frames 16 --width 64 --height 48 --path mixed --sprites 3 \
    --world-image "$work/scenes/photo/frame0000.png"
bar="$(sed -n 's/^# statusbar //p' "$work/scenes/status/truth.txt")"
[ -n "$bar" ] || { echo "the status bar scene has no status bar line" >&2; exit 2; }
# A damaged palette file: the image library's own complaints are part of the output.
head -c 300 "$work/scenes/steady/frame0000.png" >"$work/scenes/truncated.png"

# One run: a name, a scene, then the framefuse arguments (the frames are
# appended). Each run starts in an empty directory, so every file it writes
# is compared; frames are named relative to it, so messages match.
runs=()
add() { runs+=("$*"); }
add "default|steady|"
add "all-methods|mixed|-p *"
add "all-methods-gif|jumps|-p * --gif=always"
add "statics|back|-p f,l,O,F,L,a,A,t,m,e -f 3"
add "firstlast-negative|mixed|-p F,L -f -2"
add "changelog|sprites|-p c -l 8 -B 2"
add "looping|sprites|-p v,s,o -l 6 --bgmethod0 f --bgmethod1 l"
add "changelog-png|sprites|-p c --gif=never -l 4"
add "changelog-bg|steady|-p c,m -b a -l 3"
add "yuv-average|holes|-p a,v -y -l 4"
add "holes|holes|-p m,c,f -l 4"
add "mask-hole|status|-m $bar -u hole -p m,a"
add "mask-delogo|status|-m $bar -u delogo -p m,a"
add "mask-delogo-yuv|status|-m $bar -u blur -y -p a"
add "mask-pattern|status|-m $bar -u pattern -p m"
add "mask-blank|status|-m $bar -u blank -p m"
add "mask-colours|status|-m 0,0,40,40,000000,ffffff -p m"
add "transform|mixed|--transform r=g=b=(r+g+b)/3 -p m,a"
add "transform-channels|sprites|--transform r=b --transform b=r -p m,c -l 4"
add "noalign|steady|--noalign -p m,l"
add "forcealign|jumps|--forcealign 0-5=3,0 --forcealign 9,12=2,1 -p m"
add "nofastalign|mixed|--nofastalign -p m"
add "mvrange|steady|-a -8,-8,8,8 -r 8,8 -p m"
add "gif-always|steady|--gif=always -p m,a"
add "padding|steady|--padding 3,4,5,6 -p m"
add "output-pattern|steady|-o map-%2\$s-%1\$03u.%3\$s -p m,l"
add "verbose|mixed|-v -p m,c -l 3"
add "verbose-2|steady|-vv -p m"
add "verbose-3|jumps|-vvv -p m"
add "dither-report|steady|-v -Q m,16 -g -D fs,v3 --de 0.5 --dc 4 -G 2.2 --deltae=2000 -p m"
add "dither-report-2|steady|-v -Q o,8 -D sierra-2-4a --deltae -p m,a"
add "dither-words|steady|-v -Q o,8 -D jarvis-judice-ninke,stevenson-arce --deltae=bfd -p m"
add "dither-words-2|steady|-v -Q m,8 -D Vantor1Iterative,as -g -p m"
add "startup-warnings|steady|--bgmethod0 f -D v3 --dr 1,5,7 -Q d,16 --dm 3x4 --dc 64 --de 2"
add "vantor1-warning|steady|-D v1 --dr=1,1 -Q m,8 -p m"
add "quantize-report|steady|-v -Q m,16 -D v2 --dm 4x4 --deltae=cie94 -p m"
add "flat|flat|-p m,a"
# Palettes and dithering: every quantiser at 16 and 256 colours (merging on
# the few colours of a generated scene only: it is cubic in the colour
# count), every positional method, error diffusion alone and after a
# positional method with three kernels, temporal matrices in stills and
# animations, the scanning colour differences, and transparency with a free
# palette entry and with a full palette.
add "q-median-16-v1|photo|-Q m,16 -D v1"
add "q-diversity-16-kv|photo|-Q d,16 -D kv"
add "q-blend-16-v2|photo|-Q b,16 -D v2"
add "q-octree-16-v3|photo|-Q o,16 -D v3"
add "q-neuquant-16-floyd|photo|-Q q,16 -D floyd"
add "q-merging-16-kv|steady|-Q g,16 -D kv -p m"
add "q-median-256-v2|photo|-Q m,256 -D v2 --dm 4x4"
add "q-diversity-256-v2|photo|-Q d,256 -D v2 --dc 8"
add "q-diversity-256-kv|photo|-Q d,256 -D kv"
add "q-blend-256-kv|photo|-Q b,256 -D kv"
add "q-neuquant-256-stucki|photo|-Q q,256 -D kv,stucki"
add "q-octree-256-atkinson|photo|-Q o,256 -D v3,atkinson"
add "q-median-256-floyd|photo|-Q m,256 -D floyd"
add "q-chain|photo|-Q m,64 -Q d,16 -D kv --dm 2x2x4"
add "q-deltae-cie76|photo|-Q m,16 -D kv --deltae 1"
add "q-deltae-cie94|photo|-Q d,16 -D v1 --deltae 94 --dm 4x4"
add "q-deltae-2000-v2|photo|-Q m,16 -D v2 --deltae 2000 --dm 2x2"
add "q-gamma|photo|-Q d,16 -D kv -G 2.2 --de 0.7"
add "q-temporal-still|photo|-Q m,16 -D kv --dm 4x4x2"
add "anim-kv-256|photoanim|-p c -Q d,256 -D kv -l 4"
add "anim-floyd-16|photoanim|-p c -Q d,16 -D floyd -l 4"
add "anim-temporal|photoanim|-p c -Q m,16 -D kv --dm 4x4x3"
add "anim-temporal-msb|photoanim|-p c,s -Q m,16 -D v2 --dm 2x2x-4"
add "anim-png-sierra|photoanim|-p c,a,m -Q d,64 -D v3,sierra-2-4a --gif=never"
add "anim-holes-full|holes|-p c,m -Q m,256 -D kv -l 4"
add "anim-holes-16|holes|-p c -Q d,16 -D floyd -l 4"
# One animated GIF per method: one table for all frames, local tables past
# 255 colours, a palette of ours, a transformation, margins.
add "anim-gif|sprites|-p c -o anim.gif"
add "anim-gif-looping|sprites|-p o,v -l 6 -o anim-%2\$s.gif"
add "anim-gif-photo|photoanim|-p c -o anim.gif"
add "anim-gif-holes-16|holes|-p c -Q m,16 -D kv -o anim.gif"
add "anim-gif-transform|sprites|--transform r=b -p c -o anim.gif"
add "anim-gif-padding|holes|-p c --padding 1,2,3,4 -o anim.gif"
add "palette-file|steady|-v -Q ../../../scenes/steady/frame0001.png -g -p m"
add "palette-damaged|steady|-Q ../../../scenes/truncated.png"
add "bad-method|steady|-p q"
add "bad-values|steady|-l 0 -B -1 -r 0,0 --gif=maybe -u nothing"
add "scanner-messages|steady|--d 1 --ma 0,0,4,4 -k --quantize -- -p"
add "help|steady|--help"
add "longhelp|steady|--longhelp"
add "fullhelp|steady|--fullhelp"

run_one() {  # binary, out dir, scene, args...
    local bin="$1" out="$2" scn="$3"; shift 3
    mkdir -p "$out/files"
    local frames=()
    local f
    for f in "$work/scenes/$scn"/frame*.png; do frames+=("../../../scenes/$scn/$(basename "$f")"); done
    local status=0
    (cd "$out/files" && OMP_NUM_THREADS="${OMP_NUM_THREADS:-4}" "$bin" "$@" "${frames[@]}" \
        >"$out/stdout" 2>"$out/stderr") || status=$?
    echo "$status" >"$out/status"
}

describe_files() {  # dir -> listing on stdout
    local dir="$1"
    (cd "$dir" && find . -type f | LC_ALL=C sort | while read -r f; do
        if [ "$mode" = pixels ]; then
            case "$f" in
            *.png|*.gif) "$hasher" "$f" ;;
            *) echo "$(sha256sum <"$f" | cut -c1-16) bytes $f" ;;
            esac
        else
            echo "$(sha256sum <"$f" | cut -c1-64) $f"
        fi
    done)
}

failed=0
for entry in "${runs[@]}"; do
    IFS='|' read -r name scn args <<<"$entry"
    # shellcheck disable=SC2086
    set -f; read -r -a argv <<<"$args"; set +f
    run_one "$before" "$work/before/$name" "$scn" "${argv[@]}"
    run_one "$after" "$work/after/$name" "$scn" "${argv[@]}"
    diffs=()
    for part in status stdout stderr; do
        cmp -s "$work/before/$name/$part" "$work/after/$name/$part" || diffs+=("$part")
    done
    describe_files "$work/before/$name/files" >"$work/before/$name/listing"
    describe_files "$work/after/$name/files" >"$work/after/$name/listing"
    cmp -s "$work/before/$name/listing" "$work/after/$name/listing" || diffs+=("files")
    count=$(wc -l <"$work/before/$name/listing")
    if [ ${#diffs[@]} -eq 0 ]; then
        printf 'same     %-20s status %s, %s files\n' "$name" "$(cat "$work/before/$name/status")" "$count"
    else
        printf 'DIFFERS  %-20s %s\n' "$name" "${diffs[*]}"
        for part in stdout stderr listing; do
            if ! cmp -s "$work/before/$name/$part" "$work/after/$name/$part"; then
                # diff's status 1 must not end the script under pipefail.
                { diff "$work/before/$name/$part" "$work/after/$name/$part" || true; } | head -n 6 | sed 's/^/         /'
            fi
        done
        failed=1
    fi
done
if [ "$failed" = 0 ]; then
    echo "byte identity ($mode): all ${#runs[@]} runs the same"
else
    echo "byte identity ($mode): some runs differ"
fi
exit "$failed"
